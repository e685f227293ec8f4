// The plug-in's one export and its process-wide state.
#include "varn_device.h"

#include <map>
#include <mutex>

#include "win32/win32.h"

VarnProcessState &varnProcessState(void) {
  static std::mutex lock;
  static auto *byProcess = new std::map<uint64_t, VarnProcessState>; // never destroyed: render threads may outlive exit
  std::lock_guard<std::mutex> guard(lock);
  return (*byProcess)[win32_currentProcessInstance()];
}

extern "C" __attribute__((visibility("default"))) HT_Device_Data *HD_Device(void) {
  VarnDevice *device = new VarnDevice;
  if (!device)
    return nullptr;
  if (varnHardwareStatus == 1)
    return device;
  delete device; // stops the render thread the probe started
  return nullptr;
}
