// Span texturing: per pixel the perspective divide, the level of detail
// (once for the span when q does not change across it), wrap per level,
// the fetch from one or two levels and their blend, and the colour-table
// look-up after filtering. Masked pixels keep their texel but still step
// the coordinates.
#include "sampler.h"
#include "dsm_selection_flags.h"
#include "texel_formats.h"

#include <cfloat>
#include <cmath>

namespace {

// The homogeneous coordinates at the current pixel and their x steps.
struct Coords {
  float s, t, r, q;
  float ds, dt, dr, dq;
  void step() {
    s += ds;
    t += dt;
    r += dr;
    q += dq;
  }
};

Coords readCoords(const DsmTextureSpan *span) {
  Coords c{};
  c.s = vtCorvanDSM_spanAttribute(DSM_TC_S, span, &c.ds);
  c.t = vtCorvanDSM_spanAttribute(DSM_TC_T, span, &c.dt);
  c.r = vtCorvanDSM_spanAttribute(DSM_TC_R, span, &c.dr);
  c.q = vtCorvanDSM_spanAttribute(DSM_TC_Q, span, &c.dq);
  return c;
}

// The divided coordinates and 1/q; (1, 1, 1) for a q too near zero.
struct Divided {
  float s, t, r, invQ;
};

Divided divide(const Coords &c) {
  if (!vtCorvanDSM_usableQ(c.q)) return Divided{1.0f, 1.0f, 1.0f, FLT_MAX};
  return Divided{c.s / c.q, c.t / c.q, c.r / c.q, 1.0f / c.q};
}

bool pixelEnabled(const DsmTextureSpan *span, int32_t i) {
  if (!(span->flags & DSM_TEXTURE_SPAN_MASKED) || !span->pixelMask) return true;
  return (span->pixelMask[i >> 5] >> (31 - (i & 31))) & 1;
}

// The level-of-detail outcome, for the span or for one pixel.
struct Lod {
  float lambda = 0.0f;
  uint32_t filter = GL_NEAREST;
  int32_t levels[2] = {0, -1};
};

bool lodPerPixel(const DsmTextureSpan *span) {
  return !(span->texCoords[DSM_TC_Q + 1] == 0.0f && span->texCoords[DSM_TC_Q + 2] == 0.0f);
}

bool comparesDepth(const DsmSamplerState *state) {
  return state->rmmf & (RMMF_TEXTURE_LEQUAL_R | RMMF_TEXTURE_GEQUAL_R);
}

void fetch2DAt(const DsmSamplerState *state, const Divided &d, int32_t level, uint32_t filter, TexelRgba *out) {
  float s = d.s, t = d.t;
  const OglTextureParams *p = state->params;
  vtCorvanDSM_wrapCoord(p->textureWrapS, &s, state->bounds[0][level].lower, state->bounds[0][level].upper);
  vtCorvanDSM_wrapCoord(p->textureWrapT, &t, state->bounds[1][level].lower, state->bounds[1][level].upper);
  if (comparesDepth(state)) vtCorvanDSM_fetchDepth2D(state, s, t, d.r, level, filter, out);
  else vtCorvanDSM_fetch2D(state, s, t, level, filter, out);
}

void fetch1DAt(const DsmSamplerState *state, const Divided &d, int32_t level, uint32_t filter, TexelRgba *out) {
  float s = d.s;
  const uint32_t wrap = state->params->textureWrapS;
  vtCorvanDSM_wrapCoord(wrap, &s, state->bounds[0][level].lower, state->bounds[0][level].upper);
  const int32_t n = state->texture->levels[level].width;
  if (filter == GL_NEAREST) {
    const int32_t i = vtCorvanDSM_nearestIndexFor(wrap, s, n);
    if (comparesDepth(state)) vtCorvanDSM_fetchDepthNearest(state, level, i, 0, d.r, out);
    else vtCorvanDSM_fetchNearest2D(state, level, i, 0, out);
    return;
  }
  const float u = vtCorvanDSM_linearCoord(wrap, s, n);
  if (comparesDepth(state)) vtCorvanDSM_fetchDepthLinear1D(state, level, u, d.r, out);
  else vtCorvanDSM_fetchLinear1D(state, level, u, out);
}

void fetch3DAt(const DsmSamplerState *state, const Divided &d, int32_t level, uint32_t filter, TexelRgba *out) {
  float s = d.s, t = d.t, r = d.r;
  const OglTextureParams *p = state->params;
  vtCorvanDSM_wrapCoord(p->textureWrapS, &s, state->bounds[0][level].lower, state->bounds[0][level].upper);
  vtCorvanDSM_wrapCoord(p->textureWrapT, &t, state->bounds[1][level].lower, state->bounds[1][level].upper);
  vtCorvanDSM_wrapCoord(p->textureWrapR, &r, state->bounds[2][level].lower, state->bounds[2][level].upper);
  vtCorvanDSM_fetch3D(state, s, t, r, level, filter, out);
}

typedef void (*FetchAt)(const DsmSamplerState *, const Divided &, int32_t, uint32_t, TexelRgba *);
enum class Dim { One, Two, Three };

// The one span loop of the three dimensions.
void textureSpan(const DsmSamplerState *state, DsmTextureSpan *span, Dim dim, FetchAt fetch) {
  if (!state->texture || !state->params || !span->texels) return;
  Coords c = readCoords(span);
  const float threshold = vtCorvanDSM_lodThreshold(state->params);
  const auto computeLod = [&](const Divided &d, Lod *lod) {
    if (dim == Dim::Three)
      vtCorvanDSM_computeLod3D(state, span, d.s, d.t, d.r, d.invQ, &lod->lambda, threshold, &lod->filter,
                               lod->levels);
    else
      vtCorvanDSM_computeLod2D(state, span, d.s, dim == Dim::One ? 0.0f : d.t, d.invQ, &lod->lambda, threshold,
                               &lod->filter, lod->levels);
  };
  const bool perPixel = lodPerPixel(span);
  Lod spanLod;
  if (!perPixel) computeLod(divide(c), &spanLod);
  const bool postFilter = dim == Dim::Two && (state->remf & REMF_POSTFILTER_INDEX_TEXTURE);
  for (int32_t i = 0; i < span->count; ++i, c.step()) {
    if (!pixelEnabled(span, i)) continue;
    const Divided d = divide(c);
    Lod lod = spanLod;
    if (perPixel) computeLod(d, &lod);
    TexelRgba texel{0.0f, 0.0f, 0.0f, 1.0f};
    fetch(state, d, lod.levels[0], lod.filter, &texel);
    if (lod.levels[1] >= 0) {
      TexelRgba finer = texel;
      fetch(state, d, lod.levels[1], lod.filter, &finer);
      vtCorvanDSM_blendLevels(lod.lambda, &texel, &finer);
    }
    if (postFilter) vtCorvanDSM_lookupPostFilter(state, &texel);
    span->texels[i] = texel;
  }
}

} // namespace

void vtCorvanDSM_textureSpan2D(const DsmSamplerState *state, DsmTextureSpan *span) {
  if (state->remf & REMF_TEXTURE_SIMPLE) {
    vtCorvanDSM_textureSpanSimple2D(state, span);
    return;
  }
  textureSpan(state, span, Dim::Two, fetch2DAt);
}

// The level of detail follows s alone.
void vtCorvanDSM_textureSpan1D(const DsmSamplerState *state, DsmTextureSpan *span) {
  span->texCoords[DSM_TC_T + 1] = 0.0f;
  span->texCoords[DSM_TC_T + 2] = 0.0f;
  textureSpan(state, span, Dim::One, fetch1DAt);
}

void vtCorvanDSM_textureSpan3D(const DsmSamplerState *state, DsmTextureSpan *span) {
  textureSpan(state, span, Dim::Three, fetch3DAt);
}

// Level 0, nearest, repeat in s and t whatever the parameters say, 4-byte
// texels; the state validation chooses this path only for such textures.
void vtCorvanDSM_textureSpanSimple2D(const DsmSamplerState *state, DsmTextureSpan *span) {
  if (!state->texture || !span->texels) return;
  const OglTextureLevel &l = state->texture->levels[0];
  if (!l.data || (l.layout & OGL_LEVEL_BYTES_PER_TEXEL) != 4 || l.width == 0 || l.height == 0) return;
  const int32_t w = l.width, h = l.height;
  const uint8_t *data = static_cast<const uint8_t *>(l.data);
  const bool opaque = (l.texelFormat & 0xF) == DSM_TEXEL_RGB8;
  constexpr float inverse = 1.0f / 255.0f;
  Coords c = readCoords(span);
  // q keeps its sign along the span: no pixel needs the test.
  const bool direct = c.q * (c.q + float(span->count - 1) * c.dq) > 0.0f;
  for (int32_t n = 0; n < span->count; ++n, c.step()) {
    if (!pixelEnabled(span, n)) continue;
    float s = 1.0f, t = 1.0f;
    if (direct || vtCorvanDSM_usableQ(c.q)) {
      s = c.s / c.q;
      t = c.t / c.q;
    }
    const int32_t i = vtCorvanDSM_floorInt(float(w) * (s - std::floor(s))) & (w - 1);
    const int32_t j = vtCorvanDSM_floorInt(float(h) * (t - std::floor(t))) & (h - 1);
    const uint8_t *p = data + ((int64_t(j) + 1) * (w + 2) + i + 1) * 4;
    span->texels[n] = TexelRgba{p[0] * inverse, p[1] * inverse, p[2] * inverse, opaque ? 1.0f : p[3] * inverse};
  }
}
