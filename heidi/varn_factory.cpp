// The plug-in's one export and its process-wide state.
#include "varn_device.h"

int varnFirstDevice = 1;
int varnHardwareStatus = 0;
int varnTextureHardware = 0;

extern "C" __attribute__((visibility("default"))) HT_Device_Data *HD_Device(void) {
  VarnDevice *device = new VarnDevice;
  if (!device)
    return nullptr;
  if (varnHardwareStatus == 1)
    return device;
  delete device; // stops the render thread the probe started
  return nullptr;
}
