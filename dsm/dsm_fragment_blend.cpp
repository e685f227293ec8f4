// Blending per colour-buffer layout: the source colour against the pixel
// already at the fragment's address.
#include "dsm_fragment_layouts.h"
#include "dsm_fragment_ops.h"

#include <GL/gl.h>

namespace {

// Mixes a fragment's colour with the pixel already in the colour buffer and leaves the result in
// span->color, still as floats in channel units. vtCorvanDSM_blendLayout loads the pixel, turns
// both colours into fractions, has factors work out the source side and the destination side, then
// sums and limits each channel. The short members differ only in the layout they pass.
// vtCorvanDSM_ditherColor turns colours of this form into integers, so blending has to come before
// it.
struct Factors {
  float k[4];
};

// The factors of one side. D holds the destination fractions (alpha 1 on a
// layout without alpha), S the source fractions.
Factors factors(uint32_t factor, const float *S, const float *D) {
  // Starts at zero, so an unknown factor acts as GL_ZERO.
  Factors f{};
  auto all = [&](float v) {
    for (float &x : f.k) x = v;
  };
  switch (factor) {
  case GL_ZERO: all(0.0f); break;
  case GL_ONE: all(1.0f); break;
  case GL_SRC_ALPHA: all(S[3]); break;
  case GL_ONE_MINUS_SRC_ALPHA: all(1.0f - S[3]); break;
  case GL_DST_ALPHA: all(D[3]); break;
  case GL_ONE_MINUS_DST_ALPHA: all(1.0f - D[3]); break;
  case GL_SRC_COLOR:
    for (int i = 0; i < 4; ++i) f.k[i] = S[i];
    break;
  case GL_ONE_MINUS_SRC_COLOR:
    for (int i = 0; i < 4; ++i) f.k[i] = 1.0f - S[i];
    break;
  case GL_DST_COLOR:
    for (int i = 0; i < 4; ++i) f.k[i] = D[i];
    break;
  case GL_ONE_MINUS_DST_COLOR:
    for (int i = 0; i < 4; ++i) f.k[i] = 1.0f - D[i];
    break;
  case GL_SRC_ALPHA_SATURATE: {
    // The smaller of source alpha and the room left in destination alpha; where D[3] is 1 the
    // source adds no red, green or blue.
    const float v = 1.0f - D[3] > S[3] ? S[3] : 1.0f - D[3];
    f.k[0] = f.k[1] = f.k[2] = v;
    f.k[3] = 1.0f;
    break;
  }
  default: break;
  }
  return f;
}

} // namespace

void vtCorvanDSM_blendLayout(DsmPrivateContext *c, DsmSpanContext *span, const DsmColourLayoutDesc &l) {
  const DsmFragmentState &s = c->fragment;
  const bool alpha = dsmHasAlpha(l);
  float inverse[4], D[4], S[4];
  for (int k = 0; k < 3; ++k) inverse[k] = 1.0f / float(l.max[k]);
  inverse[3] = alpha && l.max[3] ? 1.0f / float(l.max[3]) : 1.0f;
  const uint32_t pixel = vtCorvanDSM_loadPixel(vtCorvanDSM_fragmentAddress(c, span), l.bytes);
  for (int k = 0; k < 4; ++k) {
    D[k] = float(dsmChannel(l, pixel, k)) * inverse[k];
    S[k] = span->color[k] * inverse[k];
  }
  if (!alpha) D[3] = 1.0f; // a layout without alpha reads as opaque
  const Factors F = factors(s.blendSrc, S, D), G = factors(s.blendDst, S, D);
  // Without alpha, span->color[3] passes through unchanged.
  const int channels = alpha ? 4 : 3;
  for (int k = 0; k < channels; ++k) {
    const float m = float(l.max[k]);
    // With GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA on 8888, source red 200, source alpha 51 and
    // stored red 100 give 100 * 0.8 + 200 * 0.2 = 120.
    float v = D[k] * m * G.k[k] + span->color[k] * F.k[k];
    // Limited at both ends: a subtractive result never goes below 0.
    if (v > m) v = m;
    if (v < 0.0f) v = 0.0f;
    span->color[k] = v;
  }
}

// The table index is the writer class, so reordering kDsmLayouts would change what these members
// blend.
void vtCorvanDSM_blend8888(DsmPrivateContext *c, DsmSpanContext *s) { vtCorvanDSM_blendLayout(c, s, kDsmLayouts[0]); }
void vtCorvanDSM_blend4444(DsmPrivateContext *c, DsmSpanContext *s) { vtCorvanDSM_blendLayout(c, s, kDsmLayouts[1]); }
void vtCorvanDSM_blend0888(DsmPrivateContext *c, DsmSpanContext *s) { vtCorvanDSM_blendLayout(c, s, kDsmLayouts[2]); }
void vtCorvanDSM_blend0444(DsmPrivateContext *c, DsmSpanContext *s) { vtCorvanDSM_blendLayout(c, s, kDsmLayouts[3]); }
void vtCorvanDSM_blend0332(DsmPrivateContext *c, DsmSpanContext *s) { vtCorvanDSM_blendLayout(c, s, kDsmLayouts[4]); }
void vtCorvanDSM_blendGeneric(DsmPrivateContext *c, DsmSpanContext *s) {
  vtCorvanDSM_blendLayout(c, s, vtCorvanDSM_contextLayout(c));
}
