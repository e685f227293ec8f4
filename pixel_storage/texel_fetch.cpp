// Texel fetch at one level: coordinates to texel indices under each wrap
// mode, nearest and linear filtering in one, two and three dimensions.
// Linear filters weigh the stored values and truncate the sum to the stored
// width before it becomes a fraction.
#include "sampler.h"
#include "sampler_level.h"
#include "dsm_selection_flags.h"

#include <cmath>

int32_t vtCorvanDSM_floorInt(float x) {
  if (!(x == x)) return 0; // NaN
  const float f = std::floor(x);
  if (f <= -2147483648.0f) return INT32_MIN;
  if (f >= 2147483648.0f) return INT32_MAX;
  return int32_t(f);
}

float vtCorvanDSM_clampFloat(float lo, float hi, float x) { return x < lo ? lo : x > hi ? hi : x; }

// s >= 1 takes the last texel. GL_CLAMP keeps s in [0, 1] and OpenGL's
// nearest rule takes the last texel at s = 1 too, never the frame: taking
// the frame there painted the border colour over every clamped pixel past
// the texture's far edge, where the board's own texture unit (and OpenGL)
// repeat the edge texel.
int32_t vtCorvanDSM_nearestIndex(float s, int32_t n) { return s >= 1.0f ? n - 1 : vtCorvanDSM_floorInt(float(n) * s); }
int32_t vtCorvanDSM_nearestIndexClamp(float s, int32_t n) { return vtCorvanDSM_nearestIndex(s, n); }

int32_t vtCorvanDSM_nearestIndexFor(uint32_t wrap, float s, int32_t n) {
  if (wrap == GL_CLAMP) return vtCorvanDSM_nearestIndexClamp(s, n);
  // Clamping to the border reaches the frame on both sides.
  if (wrap == DSM_WRAP_CLAMP_TO_BORDER) return std::clamp(vtCorvanDSM_floorInt(float(n) * s), -1, n);
  return vtCorvanDSM_nearestIndex(s, n);
}

// The edge bounds [1/(2n), 1 - 1/(2n)] already keep u within half a texel
// of the edge; the fraction stays, so the filter still weighs neighbours by
// distance. A level of one texel samples that texel alone.
float vtCorvanDSM_edgeClampCoord(int32_t n, float u) {
  if (n <= 1) return 0.5f;
  return vtCorvanDSM_clampFloat(0.5f, float(n) - 0.5f, u);
}

DsmLinearPair vtCorvanDSM_linearPair(uint32_t wrap, float u, int32_t n) {
  const float b = u - 0.5f;
  const float floorB = std::floor(b);
  int32_t i0 = vtCorvanDSM_floorInt(b);
  const float fraction = b == b ? b - floorB : 0.0f;
  int32_t i1;
  if (wrap == GL_REPEAT) {
    i0 &= n - 1;
    i1 = (i0 + 1) & (n - 1);
  } else if (wrap == DSM_WRAP_CLAMP_TO_EDGE) {
    i0 = std::clamp(i0, 0, n - 1);
    i1 = std::min(i0 + 1, n - 1);
  } else {
    i0 = std::clamp(i0, -1, n);
    i1 = std::min(i0 + 1, n);
  }
  return DsmLinearPair{i0, i1, fraction};
}

void vtCorvanDSM_decodeTexel(uint32_t texelFormat, const uint8_t *texel, TexelRgba *out) {
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(texelFormat);
  if (!info) return;
  DsmStoredTexel stored{};
  vtCorvanDSM_readStoredTexel(info, texel, &stored);
  float f[4];
  for (int k = 0; k < 4; ++k) f[k] = stored.c[k] * vtCorvanDSM_storedInverse(info->componentBytes);
  vtCorvanDSM_expandTexel(texelFormat, f, out);
}

namespace {

// Up to eight texels and their weights, filtered component by component.
void filterStored(const DsmSamplerLevel &l, const int32_t (*at)[3], const float *weights, int count,
                  TexelRgba *out) {
  float sums[4] = {0, 0, 0, 0};
  for (int n = 0; n < count; ++n) {
    DsmStoredTexel t{};
    vtCorvanDSM_storedAt(l, at[n][0], at[n][1], at[n][2], &t);
    for (int k = 0; k < l.info->componentCount; ++k) sums[k] += weights[n] * t.c[k];
  }
  float f[4];
  for (int k = 0; k < 4; ++k) f[k] = vtCorvanDSM_storedFraction(sums[k], l.info->componentBytes);
  vtCorvanDSM_expandTexel(l.format, f, out);
}

void nearestStored(const DsmSamplerLevel &l, int32_t i, int32_t j, int32_t k, TexelRgba *out) {
  if (!l.info) return;
  DsmStoredTexel t{};
  vtCorvanDSM_storedAt(l, i, j, k, &t);
  float f[4];
  for (int c = 0; c < 4; ++c) f[c] = t.c[c] * vtCorvanDSM_storedInverse(l.info->componentBytes);
  vtCorvanDSM_expandTexel(l.format, f, out);
}

} // namespace

void vtCorvanDSM_fetchNearest2D(const DsmSamplerState *state, int32_t level, int32_t i, int32_t j, TexelRgba *out) {
  nearestStored(vtCorvanDSM_samplerLevel(state, level), i, j, -1, out);
}

void vtCorvanDSM_fetchNearest3D(const DsmSamplerState *state, int32_t level, int32_t i, int32_t j, int32_t k,
                                TexelRgba *out) {
  nearestStored(vtCorvanDSM_samplerLevel(state, level), i, j, k, out);
}

void vtCorvanDSM_fetchLinear1D(const DsmSamplerState *state, int32_t level, float u, TexelRgba *out) {
  const DsmSamplerLevel l = vtCorvanDSM_samplerLevel(state, level);
  if (!l.info) return;
  const DsmLinearPair p = vtCorvanDSM_linearPair(state->params->textureWrapS, u, l.width);
  const int32_t at[2][3] = {{p.i0, 0, -1}, {p.i1, 0, -1}};
  const float weights[2] = {1.0f - p.fraction, p.fraction};
  filterStored(l, at, weights, 2, out);
}

void vtCorvanDSM_fetchLinear2D(const DsmSamplerState *state, int32_t level, float u, float v, TexelRgba *out) {
  const DsmSamplerLevel l = vtCorvanDSM_samplerLevel(state, level);
  if (!l.info) return;
  const DsmLinearPair a = vtCorvanDSM_linearPair(state->params->textureWrapS, u, l.width);
  const DsmLinearPair b = vtCorvanDSM_linearPair(state->params->textureWrapT, v, l.height);
  const int32_t at[4][3] = {{a.i0, b.i0, -1}, {a.i1, b.i0, -1}, {a.i0, b.i1, -1}, {a.i1, b.i1, -1}};
  const float weights[4] = {(1.0f - a.fraction) * (1.0f - b.fraction), a.fraction * (1.0f - b.fraction),
                            (1.0f - a.fraction) * b.fraction, a.fraction * b.fraction};
  filterStored(l, at, weights, 4, out);
}

void vtCorvanDSM_fetchLinear3D(const DsmSamplerState *state, int32_t level, float u, float v, float w,
                               TexelRgba *out) {
  const DsmSamplerLevel l = vtCorvanDSM_samplerLevel(state, level);
  if (!l.info) return;
  const DsmLinearPair a = vtCorvanDSM_linearPair(state->params->textureWrapS, u, l.width);
  const DsmLinearPair b = vtCorvanDSM_linearPair(state->params->textureWrapT, v, l.height);
  const DsmLinearPair c = vtCorvanDSM_linearPair(state->params->textureWrapR, w, l.depth);
  int32_t at[8][3];
  float weights[8];
  for (int n = 0; n < 8; ++n) {
    const bool x1 = n & 1, y1 = n & 2, z1 = n & 4;
    at[n][0] = x1 ? a.i1 : a.i0;
    at[n][1] = y1 ? b.i1 : b.i0;
    at[n][2] = z1 ? c.i1 : c.i0;
    weights[n] = (x1 ? a.fraction : 1.0f - a.fraction) * (y1 ? b.fraction : 1.0f - b.fraction) *
                 (z1 ? c.fraction : 1.0f - c.fraction);
  }
  filterStored(l, at, weights, 8, out);
}

// Texel coordinates for the linear filter: GL_CLAMP_TO_EDGE keeps u half a
// texel inside the edge.
float vtCorvanDSM_linearCoord(uint32_t wrap, float c, int32_t n) {
  const float u = float(n) * c;
  return wrap == DSM_WRAP_CLAMP_TO_EDGE ? vtCorvanDSM_edgeClampCoord(n, u) : u;
}

void vtCorvanDSM_fetch2D(const DsmSamplerState *state, float s, float t, int32_t level, uint32_t filter,
                         TexelRgba *out) {
  const OglTextureLevel &l = state->texture->levels[level];
  const int32_t w = l.width, h = state->texture->target == OGL_TARGET_1D ? 1 : int32_t(l.height);
  const OglTextureParams *p = state->params;
  const bool indexed = state->remf & REMF_PREFILTER_INDEX_TEXTURE;
  if (filter == GL_NEAREST) {
    const int32_t i = vtCorvanDSM_nearestIndexFor(p->textureWrapS, s, w);
    const int32_t j = vtCorvanDSM_nearestIndexFor(p->textureWrapT, t, h);
    if (indexed) vtCorvanDSM_fetchNearestIndexed2D(state, level, i, j, out);
    else vtCorvanDSM_fetchNearest2D(state, level, i, j, out);
    return;
  }
  const float u = vtCorvanDSM_linearCoord(p->textureWrapS, s, w);
  const float v = vtCorvanDSM_linearCoord(p->textureWrapT, t, h);
  if (indexed) vtCorvanDSM_fetchLinearIndexed2D(state, level, u, v, out);
  else vtCorvanDSM_fetchLinear2D(state, level, u, v, out);
}

void vtCorvanDSM_fetch3D(const DsmSamplerState *state, float s, float t, float r, int32_t level, uint32_t filter,
                         TexelRgba *out) {
  const OglTextureLevel &l = state->texture->levels[level];
  const OglTextureParams *p = state->params;
  if (filter == GL_NEAREST) {
    vtCorvanDSM_fetchNearest3D(state, level, vtCorvanDSM_nearestIndexFor(p->textureWrapS, s, l.width),
                               vtCorvanDSM_nearestIndexFor(p->textureWrapT, t, l.height),
                               vtCorvanDSM_nearestIndexFor(p->textureWrapR, r, l.depth), out);
    return;
  }
  vtCorvanDSM_fetchLinear3D(state, level, vtCorvanDSM_linearCoord(p->textureWrapS, s, l.width),
                            vtCorvanDSM_linearCoord(p->textureWrapT, t, l.height),
                            vtCorvanDSM_linearCoord(p->textureWrapR, r, l.depth), out);
}
