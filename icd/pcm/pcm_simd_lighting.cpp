// RGBA lighting in lanes: the four-lane width (SSE2, always there on
// x86-64, or plain arrays elsewhere) or the eight-lane one, and the
// spot-exponent tables.
#include "pcm_simd_lighting.h"
#include "pcm_simd_lanes.h"
#include "pcm_simd_lighting_body.h"
#include "pcm_simd_width.h"

#include "alloc_tracker.h"

#include <cmath>

// Lights a run in eight lanes or four, whichever the lane width asks for, and keeps one spot table
// per light so that repeated batches reuse it. The tables are allocated zeroed on first request;
// preparing one picks how its exponent is evaluated. The factor lookup switches on that choice, so
// a table must be prepared before it is read.
void vtPcm_lightRgbaLanes4(const PcmLaneRun &r, uint32_t n, PcmVertexPtrBlock *list) {
  lighting_lanes::lightRgba<PcmWidth4>(r, n, list);
}

void vtPcm_lightRgbaLanes(const PcmLaneRun &r, uint32_t n, PcmVertexPtrBlock *list) {
  if (vtPcm_laneWidth() == 8) vtPcm_lightRgbaLanes8(r, n, list);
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
  // Zeroed memory has built false, so a new table can't pass for one prepared with exponent 0 and
  // cut-off 0.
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
  // Exponents below 1 arrive with low at 1.0 and take the power, as does a cut-off so near 1 that
  // no usable range is left.
  if (!(low < 1.0 - 1.0 / 65536)) {
    t->kind = PCM_SPOT_POW;
    return;
  }
  t->kind = PCM_SPOT_TABLE;
  t->low = float(low);
  // Starts from the rounded float, the same value the lookup subtracts. With low 0.5, step is
  // 1/2048 and scale 2048, so c = 0.75 falls in segment 512.
  const double x0 = double(t->low), step = (1.0 - x0) / PCM_SPOT_SEGMENTS;
  t->scale = float(1.0 / step);
  for (uint32_t i = 0; i < PCM_SPOT_SEGMENTS; ++i) {
    const double a = x0 + step * i, b = x0 + step * (i + 1);
    const double ya = std::pow(a, double(e)), yb = std::pow(b, double(e));
    // The chord through both end points, so neighbouring segments meet.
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
    // Negated so that a NaN cosine also gives 0 and never reaches the integer conversion.
    if (!(c >= t->low)) return 0.0f;
    const float p = (c - t->low) * t->scale;
    const uint32_t last = PCM_SPOT_SEGMENTS - 1;
    // c = 1 gives p = 1024, one past the end, hence the clamp to 1023.
    const uint32_t i = p >= float(last) ? last : uint32_t(p);
    return t->slope[i] * c + t->intercept[i];
  }
  default: return std::pow(c, t->exponent);
  }
}
