// The pixel engine's store-address check. The kernel module's build stores
// only inside the client range its running command secured (kernel images
// write no other address on a client's say-so); the device module's build
// writes its own process's memory and checks nothing.
#include "pixel_engine.h"

bool vtCorvanDSM_storeAllowed(const void *address, size_t bytes) {
#ifdef LARK_KERNEL_PIXEL_ENGINE
  const DsmPixelEnv *env = vtCorvanDSM_pixelEnv();
  const uintptr_t p = reinterpret_cast<uintptr_t>(address);
  return env && p >= env->storeLow && p <= env->storeHigh && bytes <= env->storeHigh - p;
#else
  (void)address;
  (void)bytes;
  return true;
#endif
}
