// The device module's pixel-engine environment: the calling thread's, filled
// from its context's GL state before each texture-image operation.
#include "dsm_pixel_env.h"

namespace {
thread_local DsmPixelEnv threadEnv;
} // namespace

DsmPixelEnv *vtCorvanDSM_pixelEnv(void) { return &threadEnv; }

void vtCorvanDSM_bindPixelEnv(const DsmPrivateContext *c, const OglContext *gl, uint32_t stageBits) {
  DsmPixelEnv &env = threadEnv;
  env.pack = &gl->pixelStore.pack;
  env.unpack = &gl->pixelStore.unpack;
  env.transfer = &gl->pixelMode;
  env.maps = gl->pixelMaps;
  // The transfer bit is the pixel state's own (set while a transfer term is
  // not the identity); the other stage bits are the running operation's.
  env.pathFlags = (c->fragment.pixelPathFlags & ~uint32_t(DSM_STAGE_BITS & ~DSM_STAGE_TRANSFER)) | stageBits;
  env.rgbaMode = c->colourMode != DSM_COLOUR_INDEX;
  for (int i = 0; i < 4; ++i) env.channelInverse[i] = c->fragment.colourInverse[i];
  // Texels hold depth as a fraction already.
  env.depthScale = env.depthInverse = 1.0f;
  env.storeLow = 0;
  env.storeHigh = UINTPTR_MAX;
}
