// The specular power of the lighting stages: the 32-segment table that
// stands in for x^s above shininess 1, and the factors both stages use.
#include "pcm_lighting_stages.h"
#include "pcm_stages.h"

#include <cmath>

namespace {

constexpr int32_t ONE_BITS = 0x3F800000;

// Shininess above 1 on the signed bit pattern: every s <= 1, negative values
// included, is not.
bool aboveOne(float s) { return int32_t(vtPcm_bits(s)) > ONE_BITS; }

} // namespace

void vtPcm_vectorToPoint(const float *point, const float *vertex, float *out) {
  const bool pointZero = vtPcm_isZero(point[3]), vertexZero = vtPcm_isZero(vertex[3]);
  for (int c = 0; c < 3; ++c) {
    if (pointZero == vertexZero) out[c] = point[c] - vertex[c];
    else if (pointZero) out[c] = point[c];
    else out[c] = -vertex[c];
  }
}

void vtPcm_prepareSpecularTable(PcmSpecularTable *t, float s) {
  if (s == t->cachedShininess) return;
  t->cachedShininess = s;
  if (!aboveOne(s)) {
    t->cutoff = 0.0f;
    return;
  }
  // cutoff^s = 1/512: below it the specular term is dropped.
  t->cutoff = float(std::exp2(-9.0 / double(s)));
  t->scale = 32.0f / (1.0f - t->cutoff);
  t->offset = -(t->scale * t->cutoff);
  const float step = 1.0f / t->scale;
  const float inv = 1.0f / step;
  float x0 = t->cutoff;
  double y0 = std::pow(double(x0), double(s));
  for (int i = 0; i < 32; ++i) {
    const float x1 = x0 + step;
    const double y1 = std::pow(double(x1), double(s));
    t->slope[i] = float((y1 - y0) * inv);
    t->intercept[i] = float((y0 * x1 - double(x0) * y1) * inv);
    x0 = x1;
    y0 = y1;
  }
}

float vtPcm_specularFactor(const PcmSpecularTable *t, float s, float x) {
  if (vtPcm_isZero(x)) return vtPcm_isZero(s) ? 1.0f : 0.0f;
  if (aboveOne(s)) {
    const float p = x * t->scale + t->offset;
    // Truncation towards zero: (-1, 0) still lands in segment 0.
    if (!(p > -1.0f)) return 0.0f;
    const int i = p >= 31.0f ? 31 : int(p);
    return t->slope[i] * x + t->intercept[i];
  }
  if (vtPcm_isZero(s)) return 1.0f;
  if (s == 1.0f) return x;
  return std::pow(x, s);
}

float vtPcm_indexSpecularFactor(float s, float x) {
  if (vtPcm_isZero(x)) return vtPcm_isZero(s) ? 1.0f : 0.0f;
  if (vtPcm_isZero(s)) return 1.0f;
  if (s == 1.0f) return x;
  return std::pow(x, s);
}

float vtPcm_indexSpecularCutoff(float s) {
  // 8192^(-1/s): below it the specular term is dropped.
  return int32_t(vtPcm_bits(s)) > 0 ? float(std::exp2(-13.0 / double(s))) : 0.0f;
}
