// The kernel module's side of the pixel engine's environment: the records a
// command copied or secured, and the client range its stores may reach.
#pragma once

#include "pixel_engine.h"

struct KdsmPixelEnvArgs {
  const OglPixelStoreModes *pack;
  const OglPixelStoreModes *unpack;
  const OglPixelModeAttrib *transfer;
  const OglPixelMap *maps;
  uint32_t pathFlags;
  uint32_t rgbaMode;
  const float *channelInverse; // four floats
  float depthScale;
  // The secured client range the command writes into.
  const void *storeBase;
  size_t storeBytes;
};

// Binds the calling thread's environment for one command; unbinding leaves
// an environment that stores nothing.
void vtKdsm_bindPixelEnv(const KdsmPixelEnvArgs &args);
void vtKdsm_unbindPixelEnv(void);
