// The device module's side of the pixel engine's environment.
#pragma once

#include "pixel_engine.h"

// Points the calling thread's environment at the context's pixel-store,
// transfer and map state, with the stage bits of the running operation and
// the context's pixel-path bits.
void vtCorvanDSM_bindPixelEnv(const DsmPrivateContext *context, const OglContext *gl, uint32_t stageBits);
