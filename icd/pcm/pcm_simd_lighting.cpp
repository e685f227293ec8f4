// RGBA lighting in lanes: the four-lane width (SSE2, always there on
// x86-64, or plain arrays elsewhere), the choice between it and the
// eight-lane width once per process, and the spot-exponent tables.
#include "pcm_simd_lighting.h"
#include "pcm_simd_lanes.h"
#include "pcm_simd_lighting_body.h"

#include "alloc_tracker.h"

#include <atomic>
#include <cmath>

namespace {

// Four lanes as the lighting body wants them.
struct Width4 {
  using V = PcmLanes;
  static constexpr uint32_t width = PCM_LANES;
  static V set(float f) { return lanesSet(f); }
  static V trueMask() { return lanesTrue(); }
  static V load(const float *p) { return lanesLoad(p); }
  static void store(float *p, V a) { lanesStore(p, a); }
  static void loadRows(const float *const *rows, V *out) { lanesLoadRows(rows, out); }
  static void storeRows(const V *in, float *const *rows, uint32_t count) { lanesStoreRows(in, rows, count); }
  // Rows of three floats, read one by one (the last row may end an array).
  static void loadColumns3(const float *const *rows, V *out) {
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) out[c] = lanesOf(rows[0][c], rows[1][c], rows[2][c], rows[3][c]);
  }
  // Per-lane table lookup: slope[i] x + intercept[i], i the truncated p.
  static V segment(const float *slope, const float *intercept, V p, V x) {
    int32_t i[PCM_LANES];
    lanesTruncate(p, i);
    return lanesOf(slope[i[0]], slope[i[1]], slope[i[2]], slope[i[3]]) * x +
           lanesOf(intercept[i[0]], intercept[i[1]], intercept[i[2]], intercept[i[3]]);
  }
};

} // namespace

void vtPcm_lightRgbaLanes4(const PcmLaneRun &r, uint32_t n, PcmVertexPtrBlock *list) {
  lighting_lanes::lightRgba<Width4>(r, n, list);
}

namespace {

// 0 until the first lit run asks the processor; then 4 or 8. Threads that
// race to set it set the same value.
std::atomic<uint32_t> laneWidth{0};

} // namespace

uint32_t vtPcm_setLaneWidth(uint32_t width) {
  const uint32_t wide = vtPcm_hasEightLanes() ? 8 : 4;
  const uint32_t taken = width == 4 || width == 8 ? (width < wide ? width : wide) : wide;
  laneWidth.store(taken, std::memory_order_relaxed);
  return taken;
}

void vtPcm_lightRgbaLanes(const PcmLaneRun &r, uint32_t n, PcmVertexPtrBlock *list) {
  uint32_t width = laneWidth.load(std::memory_order_relaxed);
  if (!width) width = vtPcm_setLaneWidth(0);
  if (width == 8) vtPcm_lightRgbaLanes8(r, n, list);
  else vtPcm_lightRgbaLanes4(r, n, list);
}

const PcmSpotTable *vtPcm_spotTable(PcmContext *pcm, uint32_t light, float e, float cosCutoff) {
  // Rebuilt only when a light's exponent or cut-off changes, so a batch
  // costs no power per vertex.
  if (!pcm->spotTables) pcm->spotTables = static_cast<PcmSpotTable *>(vtGlob_calloc(8, sizeof(PcmSpotTable), 0));
  if (!pcm->spotTables) return nullptr;
  PcmSpotTable *t = &pcm->spotTables[light];
  vtPcm_prepareSpotTable(t, e, cosCutoff);
  return t;
}

void vtPcm_prepareSpotTable(PcmSpotTable *t, float e, float cosCutoff) {
  if (t->built && t->exponent == e && t->cosCutoff == cosCutoff) return;
  t->built = true;
  t->exponent = e;
  t->cosCutoff = cosCutoff;
  if (vtPcm_isZero(e)) {
    t->kind = PCM_SPOT_ONE;
    return;
  }
  if (e == 1.0f) {
    t->kind = PCM_SPOT_LINEAR;
    return;
  }
  if (e > 1.0f && e <= float(PCM_SPOT_WHOLE_MAX) && e == std::floor(e)) {
    t->kind = PCM_SPOT_WHOLE;
    t->whole = uint32_t(e);
    return;
  }
  // Below 2^-24 the factor is lost in a colour's rounding.
  const double low = e > 1.0f ? std::fmax(double(cosCutoff), std::exp2(-24.0 / double(e))) : 1.0;
  if (!(low < 1.0 - 1.0 / 65536)) {
    t->kind = PCM_SPOT_POW;
    return;
  }
  t->kind = PCM_SPOT_TABLE;
  t->low = float(low);
  const double x0 = double(t->low), step = (1.0 - x0) / PCM_SPOT_SEGMENTS;
  t->scale = float(1.0 / step);
  for (uint32_t i = 0; i < PCM_SPOT_SEGMENTS; ++i) {
    const double a = x0 + step * i, b = x0 + step * (i + 1);
    const double ya = std::pow(a, double(e)), yb = std::pow(b, double(e));
    const double slope = (yb - ya) / step;
    t->slope[i] = float(slope);
    t->intercept[i] = float(ya - slope * a);
  }
}

float vtPcm_spotFactor(const PcmSpotTable *t, float c) {
  switch (t->kind) {
  case PCM_SPOT_ONE: return 1.0f;
  case PCM_SPOT_LINEAR: return c;
  case PCM_SPOT_WHOLE: return vtPcm_wholePower(c, t->whole, 1.0f);
  case PCM_SPOT_TABLE: {
    if (!(c >= t->low)) return 0.0f;
    const float p = (c - t->low) * t->scale;
    const uint32_t last = PCM_SPOT_SEGMENTS - 1;
    const uint32_t i = p >= float(last) ? last : uint32_t(p);
    return t->slope[i] * c + t->intercept[i];
  }
  default: return std::pow(c, t->exponent);
  }
}
