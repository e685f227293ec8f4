// The store of device images a display list carries (see
// include/dlm_device_images.h): made at the first image kept, freed with the
// list.
#pragma once

struct DlmDeviceImages;

void dlmFreeDeviceImages(DlmDeviceImages *images);
