// Single-texel look-ups at level 0 for one position (a bitmap's raster
// position, a pixel image, a point): divide by q, wrap with level 0's
// bounds, and sample with the magnification filter: the coordinates are
// the same over every fragment, so the level of detail is that of no
// change at all, which magnifies. The result goes to texels[0].
#include "sampler.h"
#include "dsm_selection_flags.h"

namespace {

struct Position {
  float s, t, r;
};

bool ready(const DsmSamplerState *state, const DsmTextureSpan *span) {
  return state->texture && state->params && span->texels && span->texCoords && state->texture->levels[0].data;
}

Position divided(const DsmTextureSpan *span) {
  const float *tc = span->texCoords;
  const float q = tc[DSM_TC_Q];
  if (!vtCorvanDSM_usableQ(q)) return Position{1.0f, 1.0f, 1.0f};
  return Position{tc[DSM_TC_S] / q, tc[DSM_TC_T] / q, tc[DSM_TC_R] / q};
}

void wrap(const DsmSamplerState *state, int dimension, uint32_t mode, float *c) {
  vtCorvanDSM_wrapCoord(mode, c, state->bounds[dimension][0].lower, state->bounds[dimension][0].upper);
}

uint32_t filterOf(const DsmSamplerState *state) {
  return state->params->textureMagFilter == GL_NEAREST ? GL_NEAREST : GL_LINEAR;
}

bool comparesDepth(const DsmSamplerState *state) {
  return state->rmmf & (RMMF_TEXTURE_LEQUAL_R | RMMF_TEXTURE_GEQUAL_R);
}

} // namespace

void vtCorvanDSM_lookupTexel2D(const DsmSamplerState *state, DsmTextureSpan *span) {
  if (!ready(state, span)) return;
  Position p = divided(span);
  wrap(state, 0, state->params->textureWrapS, &p.s);
  wrap(state, 1, state->params->textureWrapT, &p.t);
  if (comparesDepth(state)) vtCorvanDSM_fetchDepth2D(state, p.s, p.t, p.r, 0, filterOf(state), span->texels);
  else vtCorvanDSM_fetch2D(state, p.s, p.t, 0, filterOf(state), span->texels);
}

void vtCorvanDSM_lookupTexel1D(const DsmSamplerState *state, DsmTextureSpan *span) {
  if (!ready(state, span)) return;
  Position p = divided(span);
  const uint32_t mode = state->params->textureWrapS;
  wrap(state, 0, mode, &p.s);
  const int32_t n = state->texture->levels[0].width;
  const bool depth = comparesDepth(state);
  if (filterOf(state) == GL_NEAREST) {
    const int32_t i = vtCorvanDSM_nearestIndexFor(mode, p.s, n);
    if (depth) vtCorvanDSM_fetchDepthNearest(state, 0, i, 0, p.r, span->texels);
    else vtCorvanDSM_fetchNearest2D(state, 0, i, 0, span->texels);
    return;
  }
  const float u = vtCorvanDSM_linearCoord(mode, p.s, n);
  if (depth) vtCorvanDSM_fetchDepthLinear1D(state, 0, u, p.r, span->texels);
  else vtCorvanDSM_fetchLinear1D(state, 0, u, span->texels);
}

void vtCorvanDSM_lookupTexel3D(const DsmSamplerState *state, DsmTextureSpan *span) {
  if (!ready(state, span)) return;
  Position p = divided(span);
  wrap(state, 0, state->params->textureWrapS, &p.s);
  wrap(state, 1, state->params->textureWrapT, &p.t);
  wrap(state, 2, state->params->textureWrapR, &p.r);
  vtCorvanDSM_fetch3D(state, p.s, p.t, p.r, 0, filterOf(state), span->texels);
}
