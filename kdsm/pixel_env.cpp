// The kernel module's pixel-engine environment. Commands run in the calling
// thread, so each thread has its own; outside a command it allows no store.
#include "pixel_env.h"

namespace {
thread_local DsmPixelEnv threadEnv{};
} // namespace

DsmPixelEnv *vtCorvanDSM_pixelEnv(void) { return &threadEnv; }

void vtKdsm_bindPixelEnv(const KdsmPixelEnvArgs &a) {
  DsmPixelEnv &env = threadEnv;
  env.pack = a.pack;
  env.unpack = a.unpack;
  env.transfer = a.transfer;
  env.maps = a.maps;
  env.pathFlags = a.pathFlags;
  env.rgbaMode = a.rgbaMode;
  for (int i = 0; i < 4; ++i) env.channelInverse[i] = a.channelInverse ? a.channelInverse[i] : 1.0f / 255.0f;
  env.depthScale = a.depthScale;
  env.depthInverse = a.depthScale != 0.0f ? 1.0f / a.depthScale : 0.0f;
  env.storeLow = reinterpret_cast<uintptr_t>(a.storeBase);
  env.storeHigh = a.storeBase ? env.storeLow + a.storeBytes : 0;
}

void vtKdsm_unbindPixelEnv(void) { threadEnv = DsmPixelEnv{}; }
