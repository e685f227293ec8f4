// The constant colour and the provoking vertex.
#include "dsm_rasterizers_support.h"

#include <bit>

namespace {

// Supplies per-primitive constants to the textured rasterizers: the fragment state's constant
// colour, clamped here by comparing bit patterns, its constant index, unclamped, and the vertex
// that gives a flat-shaded primitive its colour, found from the header's flags.
float clampUnit(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  if (bits > 0x80000000u) return 0.0f;                       // negative, -0.0 excepted
  // Positive floats order like their bits: 1.5f is 0x3FC00000, above 0x3F800000, and becomes 1.0f,
  // as does a NaN with a clear sign bit.
  if (std::bit_cast<int32_t>(value) > 0x3F800000) return 1.0f; // above 1.0
  return value;
}

} // namespace

void vtCorvanDSM_getConstantColor(const DsmPrivateContext *c, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = clampUnit(c->fragment.constantColour[i]);
}

void vtCorvanDSM_getConstantIndex(const DsmPrivateContext *c, float *out) { *out = c->fragment.constantIndex; }

PcmVertex *vtCorvanDSM_selectVertexColor(const PcmPrimHeader *prim, uint32_t flags) {
  if (!prim || !prim->vertices) return nullptr;
  uint32_t entry = 0;
  if (flags & (PCM_PRIM_TRIANGLE | PCM_PRIM_STRIP_TRIANGLE | PCM_PRIM_FAN_TRIANGLE)) entry = 2;
  else if (flags & PCM_PRIM_QUAD) entry = 3;
  else if (flags & PCM_PRIM_QUAD_STRIP_QUAD) entry = (flags & PCM_PRIM_REVERSED) ? 3 : 2;
  else if (flags & (PCM_PRIM_LINES | PCM_PRIM_LINE_STRIP | PCM_PRIM_LINE_LOOP)) entry = 1; // OpenGL's provoking vertex
  return prim->vertices[entry].vertex;
}

uint32_t vtCorvanDSM_polygonOutcode(void) { return 0; }
