// Level of detail: the largest of the coordinate partials in texels (no
// square root), the minification or magnification choice against the
// threshold, the mip level or level pair; wrapping, the level blend and the
// perspective divide's q test.
#include "sampler.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

namespace {

// Decides which mip level or pair of levels a fragment samples, and with which filter. The two
// computeLod functions reduce the coordinate partials to one rho, in level 0 texels per pixel
// step, and chooseLevels compares it with the caller's threshold. Where a pair is chosen, lambda
// carries the fraction that vtCorvanDSM_blendLevels later uses to mix the two samples. Results go
// out through the pointers; the sampler state is only read.
constexpr float kSqrt2 = 1.4142135f;
// The low 23 bits of kSqrt2 as an IEEE single, so the two constants must change together.
constexpr uint32_t kSqrt2Mantissa = 0x3504f3;

int32_t limitLevel(const DsmSamplerState *state, int32_t level) {
  return std::clamp(level, 0, int32_t(state->textureMaxLevel));
}

// A second level of -1 means one sample and no blend. When magnifying, lambda is left as the
// caller set it.
void chooseLevels(const DsmSamplerState *state, float rho, float *lambda, float threshold, uint32_t *filter,
                  int32_t levels[2]) {
  levels[1] = -1;
  const OglTextureParams *p = state->params;
  // Written as a negation so that a NaN rho also takes the magnification path and level 0.
  if (!(rho > threshold)) {
    levels[0] = 0;
    *filter = p->textureMagFilter;
    return;
  }
  *lambda = 0.0f;
  switch (p->textureMinFilter) {
  case GL_NEAREST:
  case GL_LINEAR:
    *filter = p->textureMinFilter;
    levels[0] = 0;
    break;
  case GL_NEAREST_MIPMAP_NEAREST:
  case GL_LINEAR_MIPMAP_NEAREST:
    *filter = p->textureMinFilter == GL_NEAREST_MIPMAP_NEAREST ? GL_NEAREST : GL_LINEAR;
    levels[0] = limitLevel(state, vtCorvanDSM_roundLog2(rho));
    break;
  case GL_NEAREST_MIPMAP_LINEAR:
  case GL_LINEAR_MIPMAP_LINEAR: {
    *filter = p->textureMinFilter == GL_NEAREST_MIPMAP_LINEAR ? GL_NEAREST : GL_LINEAR;
    // An infinite rho (q near zero) stays a finite lambda past the last level.
    *lambda = std::min(std::log2(rho), 64.0f);
    // Truncation equals floor here, since a threshold of at least 1 makes the logarithm positive.
    // For rho 5, lambda is about 2.32 and the pair is levels 3 and 2. Past the last level both
    // indices clamp to the same level, so the blend changes nothing.
    const int32_t whole = int32_t(*lambda);
    // The coarser level comes first; its weight in the blend is the fraction of lambda.
    levels[0] = limitLevel(state, whole + 1);
    levels[1] = limitLevel(state, whole);
    break;
  }
  default: break;
  }
}

} // namespace

// The quotient rule for c/q, scaled to texels: c must already be divided by q. With c 0.5, dc
// 0.03, dq 0.02 and sizeOverQ 64, the result is (0.03 - 0.01) * 64 = 1.28 texels.
float vtCorvanDSM_lodPartial(float dc, float c, float dq, float sizeOverQ) {
  const float product = c * dq;
  return std::fabs(float((dc - product) * sizeOverQ));
}

// Rounds log2 to the nearest integer from the float's bits: the exponent goes up by one once the
// mantissa reaches sqrt(2). 2.5 is 1.25 * 2 and gives 1; 3 is 1.5 * 2 and gives 2. Infinity gives
// 128, which limitLevel brings back to the last level.
int32_t vtCorvanDSM_roundLog2(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const int32_t exponent = int32_t((bits >> 23) & 0xFF);
  return (bits & 0x7FFFFF) >= kSqrt2Mantissa ? exponent - 126 : exponent - 127;
}

// sqrt(2) only when magnification is linear and minification picks the
// nearest level: the two then meet without a jump.
float vtCorvanDSM_lodThreshold(const OglTextureParams *params) {
  // Below sqrt(2) the rounded level is still 0, so a rho of 1.2 can stay with the linear
  // magnification filter.
  if (params->textureMagFilter == GL_LINEAR &&
      (params->textureMinFilter == GL_NEAREST_MIPMAP_NEAREST || params->textureMinFilter == GL_LINEAR_MIPMAP_NEAREST))
    return kSqrt2;
  return 1.0f;
}

void vtCorvanDSM_computeLod2D(const DsmSamplerState *state, const DsmTextureSpan *span, float s, float t,
                              float invQ, float *lambda, float threshold, uint32_t *filter, int32_t levels[2]) {
  const OglTextureLevel &l0 = state->texture->levels[0];
  const float *tc = span->texCoords;
  const float wq = float(l0.width) * invQ, hq = float(l0.height) * invQ;
  // Each coordinate is followed by its partials in x and then y.
  const float dq = tc[DSM_TC_Q + 1], dqy = tc[DSM_TC_Q + 2];
  const float rho = std::max({vtCorvanDSM_lodPartial(tc[DSM_TC_S + 1], s, dq, wq),
                              vtCorvanDSM_lodPartial(tc[DSM_TC_S + 2], s, dqy, wq),
                              vtCorvanDSM_lodPartial(tc[DSM_TC_T + 1], t, dq, hq),
                              vtCorvanDSM_lodPartial(tc[DSM_TC_T + 2], t, dqy, hq)});
  chooseLevels(state, rho, lambda, threshold, filter, levels);
}

void vtCorvanDSM_computeLod3D(const DsmSamplerState *state, const DsmTextureSpan *span, float s, float t, float r,
                              float invQ, float *lambda, float threshold, uint32_t *filter, int32_t levels[2]) {
  const OglTextureLevel &l0 = state->texture->levels[0];
  const float *tc = span->texCoords;
  // dq3 is the depth scale for r, not a partial of q.
  const float wq = float(l0.width) * invQ, hq = float(l0.height) * invQ, dq3 = float(l0.depth) * invQ;
  const float dq = tc[DSM_TC_Q + 1], dqy = tc[DSM_TC_Q + 2];
  const float rho = std::max({vtCorvanDSM_lodPartial(tc[DSM_TC_S + 1], s, dq, wq),
                              vtCorvanDSM_lodPartial(tc[DSM_TC_S + 2], s, dqy, wq),
                              vtCorvanDSM_lodPartial(tc[DSM_TC_T + 1], t, dq, hq),
                              vtCorvanDSM_lodPartial(tc[DSM_TC_T + 2], t, dqy, hq),
                              vtCorvanDSM_lodPartial(tc[DSM_TC_R + 1], r, dq, dq3),
                              vtCorvanDSM_lodPartial(tc[DSM_TC_R + 2], r, dqy, dq3)});
  chooseLevels(state, rho, lambda, threshold, filter, levels);
}

void vtCorvanDSM_wrapCoord(uint32_t wrap, float *c, float lower, float upper) {
  // -0.25 becomes 0.75. A tiny negative value can round to exactly 1, which
  // vtCorvanDSM_nearestIndex takes as the last texel.
  if (wrap == GL_REPEAT) *c = *c - std::floor(*c);
  else *c = vtCorvanDSM_clampFloat(lower, upper, *c);
}

// The result overwrites coarser. Lambda 2.25 takes 0.75 of finer and 0.25 of coarser.
void vtCorvanDSM_blendLevels(float lambda, TexelRgba *coarser, const TexelRgba *finer) {
  const float f = lambda - std::floor(lambda);
  coarser->red = (1.0f - f) * finer->red + f * coarser->red;
  coarser->green = (1.0f - f) * finer->green + f * coarser->green;
  coarser->blue = (1.0f - f) * finer->blue + f * coarser->blue;
  coarser->alpha = (1.0f - f) * finer->alpha + f * coarser->alpha;
}

bool vtCorvanDSM_usableQ(float q) {
  const uint32_t bits = std::bit_cast<uint32_t>(q);
  // Compares bit patterns to test that the magnitude of q exceeds 2^-23: the signed test covers
  // positive values, the unsigned one negative values. Both zeros fail.
  return int32_t(bits) > 0x34000000 || bits > 0xb4000000u;
}

float vtCorvanDSM_spanAttribute(int k, const DsmTextureSpan *span, float *dx) {
  *dx = span->texCoords[k + 1];
  return span->texCoords[k];
}
