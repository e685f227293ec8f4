// Depth-comparison fetches: each depth texel compared with the reference r
// gives 1 or 0, and the linear filter weighs those results like texels
// (percentage-closer filtering). The result goes to alpha, colour is 0.
#include "sampler.h"
#include "sampler_level.h"
#include "dsm_selection_flags.h"

namespace {

// Both comparisons include equality, and a NaN reference gives 0 in either. Without the LEQUAL
// flag the test is greater-or-equal.
float compareAt(const DsmSamplerState *state, const DsmSamplerLevel &l, int32_t i, int32_t j, float r) {
  DsmStoredTexel t{};
  vtCorvanDSM_storedAt(l, i, j, -1, &t);
  const float d = t.c[0] * vtCorvanDSM_storedInverse(l.info->componentBytes);
  if (state->rmmf & RMMF_TEXTURE_LEQUAL_R) return d <= r ? 1.0f : 0.0f;
  return d >= r ? 1.0f : 0.0f;
}

} // namespace

void vtCorvanDSM_fetchDepthNearest(const DsmSamplerState *state, int32_t level, int32_t i, int32_t j, float r,
                                   TexelRgba *out) {
  const DsmSamplerLevel l = vtCorvanDSM_samplerLevel(state, level);
  if (!l.info) return;
  *out = {0.0f, 0.0f, 0.0f, compareAt(state, l, i, j, r)};
}

void vtCorvanDSM_fetchDepthLinear1D(const DsmSamplerState *state, int32_t level, float u, float r,
                                    TexelRgba *out) {
  const DsmSamplerLevel l = vtCorvanDSM_samplerLevel(state, level);
  if (!l.info) return;
  const DsmLinearPair p = vtCorvanDSM_linearPair(state->params->textureWrapS, u, l.width);
  // A one-dimensional level has a single row, so j is 0; -1 or 1 would read the frame. If only the
  // first texel passes and the fraction is 0.25, the result is 0.75.
  const float a = (1.0f - p.fraction) * compareAt(state, l, p.i0, 0, r) + p.fraction * compareAt(state, l, p.i1, 0, r);
  *out = {0.0f, 0.0f, 0.0f, a};
}

void vtCorvanDSM_fetchDepthLinear2D(const DsmSamplerState *state, int32_t level, float u, float v, float r,
                                    TexelRgba *out) {
  const DsmSamplerLevel l = vtCorvanDSM_samplerLevel(state, level);
  if (!l.info) return;
  const DsmLinearPair a = vtCorvanDSM_linearPair(state->params->textureWrapS, u, l.width);
  const DsmLinearPair b = vtCorvanDSM_linearPair(state->params->textureWrapT, v, l.height);
  const float fu = a.fraction, fv = b.fraction;
  // Results are weighed, not depths. With LEQUAL, r = 0.5 and depths 0.2 and 0.8 weighed equally,
  // this gives 0.5, whereas comparing the average depth would give a hard 1.
  const float result = (1.0f - fu) * (1.0f - fv) * compareAt(state, l, a.i0, b.i0, r) +
                       fu * (1.0f - fv) * compareAt(state, l, a.i1, b.i0, r) +
                       (1.0f - fu) * fv * compareAt(state, l, a.i0, b.i1, r) +
                       fu * fv * compareAt(state, l, a.i1, b.i1, r);
  *out = {0.0f, 0.0f, 0.0f, result};
}

// Needs a bound texture, since the level's sizes are read before anything is checked. An undefined
// level is caught later, by the fetch called, which leaves the result alone.
void vtCorvanDSM_fetchDepth2D(const DsmSamplerState *state, float s, float t, float r, int32_t level,
                              uint32_t filter, TexelRgba *out) {
  const OglTextureLevel &l = state->texture->levels[level];
  // The height of 1 for a one-dimensional target matches what the level record uses, so the t
  // index is computed for the same size the fetch clamps to.
  const int32_t w = l.width, h = state->texture->target == OGL_TARGET_1D ? 1 : int32_t(l.height);
  const OglTextureParams *p = state->params;
  // Every filter value other than GL_NEAREST takes the linear path, so a mipmap filter must
  // already be reduced to the one wanted within this level.
  if (filter == GL_NEAREST) {
    vtCorvanDSM_fetchDepthNearest(state, level, vtCorvanDSM_nearestIndexFor(p->textureWrapS, s, w),
                                  vtCorvanDSM_nearestIndexFor(p->textureWrapT, t, h), r, out);
    return;
  }
  vtCorvanDSM_fetchDepthLinear2D(state, level, vtCorvanDSM_linearCoord(p->textureWrapS, s, w),
                                 vtCorvanDSM_linearCoord(p->textureWrapT, t, h), r, out);
}
