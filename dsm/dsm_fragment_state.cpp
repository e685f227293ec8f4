// The software fragment and span state that the pixel paths and software
// rasterizers read.
#include "dsm_context_state.h"

#include "dsm_process_data.h"
#include "dsm_selection_flags.h"

#include <climits>

namespace {


// Fills in the fragment part of a private context so the software pixel code can start from known
// limits, scales and pointers. Colour limits follow the context's colour mode and mask, while the
// scratch and span areas are borrowed from the process data and stay null without it.
constexpr uint8_t kDither[16] = {10, 2, 8, 0, 6, 14, 4, 12, 9, 1, 11, 3, 5, 13, 7, 15};

} // namespace

void vtCorvanDSM_setColourModeBits(DsmPrivateContext *c) {
  // vtCorvanDSM_contextLayout later reads this bit to choose between an index and a four-channel
  // layout.
  if (c->colourMode == DSM_COLOUR_INDEX) c->rmmf &= ~RMMF_COLOR_RGBA;
  else c->rmmf |= RMMF_COLOR_RGBA;
  c->fragment.modeWord |= 0x800000;
  c->fragment.spanModeWord |= 0x2;
}

void vtCorvanDSM_initFragmentState(DsmPrivateContext *c, OglContext *gl) {
  DsmFragmentState &f = c->fragment;
  f.spanStep = 16;
  for (uint32_t &counter : f.spanCounters) counter = 0;
  f.depthRange = float(c->depthMax) * 256.0f;
  f.depthRangeHalf = f.depthRange * 0.5f;
  f.depthRangeInverse = 1.0f / f.depthRange;
  f.unitWord = 1;
  // The scratch and span areas are the process's, shared by every context
  // of the process (dsm_process_data.h).
  DsmProcessData *process = vtCorvanDSM_processData();
  f.scratch = process ? process->fragmentScratch : nullptr;
  // The box starts inverted and therefore empty.
  f.boundsMin[0] = f.boundsMin[1] = INT32_MAX;
  f.boundsMax[0] = f.boundsMax[1] = 0;
  for (int i = 0; i < 16; ++i) f.ditherMatrix[i] = kDither[i];
  if (gl) {
    f.currentValues = &gl->current;
    f.pixelTransfer = &gl->pixelMode;
    f.pixelPack = &gl->pixelStore.pack;
    f.pixelMaps = gl->pixelMaps;
  }

  if (c->colourMode == DSM_COLOUR_INDEX) {
    const float largest = c->colourBits == 12 ? 4095.0f : 255.0f;
    for (float &m : f.colourMax) m = largest;
    for (float &r : f.colourInverse) r = 1.0f / largest;
  } else {
    f.colourMax[0] = float((c->colourMask >> 16) & 0xFF);
    f.colourMax[1] = float((c->colourMask >> 8) & 0xFF);
    f.colourMax[2] = float(c->colourMask & 0xFF);
    f.colourMax[3] = 255.0f;
    for (int i = 0; i < 3; ++i) f.colourInverse[i] = 1.0f / f.colourMax[i];
    // Without bits in the top byte the alpha scale reuses red's, which avoids dividing by zero.
    f.colourInverse[3] = c->colourMask > 0xFFFFFF ? 1.0f / float(c->colourMask >> 24) : f.colourInverse[0];
  }
  vtCorvanDSM_setColourModeBits(c);

  f.spanBuffers[0] = process ? process->spanBuffers[0] : nullptr;
  f.spanBuffers[1] = process ? process->spanBuffers[1] : nullptr;
  f.spanWidth = 1600;
  // Eight bits give (1 << 8) - 1 = 255 and none give 0; the 32-bit test keeps the shift count in
  // range.
  f.stencilMax = c->stencilBits >= 32 ? 0xFFFFFFFFu : uint32_t((uint64_t(1) << c->stencilBits) - 1);
}
