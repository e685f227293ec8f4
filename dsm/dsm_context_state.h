// Context state initialisation at the first window bind: configuration,
// capabilities and options, the pixel format's sizes and colour mode, the
// precomputed packet headers, the per-vertex table with its latch-only
// patches, the initial register state, and the DsmPublicContext data words.
#pragma once

#include "dsm_private_context.h"
#include "sum_context.h"

// Slot 145. May lower the pixel format's alpha, accumulation-alpha and depth
// sizes. Always 0.
int32_t vtCorvanDSM_initContextState(SumPixelFormat *format, int32_t version);
// The software fragment and span state; called only from the above.
void vtCorvanDSM_initFragmentState(DsmPrivateContext *context, OglContext *gl);

// RMMF_COLOR_RGBA by the colour mode, and the fragment state's mode bits.
void vtCorvanDSM_setColourModeBits(DsmPrivateContext *context);

// The device extension string (data word 37).
extern const char vtCorvanDSM_extensionString[];
