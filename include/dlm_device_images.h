// Words a device module derives from a display list's packed vertex data
// (the command-stream image of a primitive's vertex packets), kept with the
// list so that every later replay copies them whole instead of rebuilding
// them packet by packet. The list's data never changes once compiled, so an
// image stays right for as long as the list lives; it dies with the list.
#pragma once

#include "lark_export.h"

#include <cstdint>

// The image kept for the packed data at `data` of `list` under `key` (the
// device's own description of how the image was built), with its word count
// in *count; null when there is none under that key.
LARK_EXPORT_C const uint32_t *vtDlm_deviceImage(void *list, const void *data, uint32_t key, uint32_t *count);

// Keeps a copy of `count` words as the image of the packed data at `data`
// under `key`, and answers the kept image: the one another thread kept
// first when two race. Null when memory is short or an image of another
// length is kept there already.
LARK_EXPORT_C const uint32_t *vtDlm_keepDeviceImage(void *list, const void *data, uint32_t key,
                                                    const uint32_t *words, uint32_t count);
