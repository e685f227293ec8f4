// The lighting body in eight lanes, compiled for AVX2 (without FMA, so each
// product is rounded as in the four lanes and both give the same values).
// Only the code after the switch below is AVX2; the shared headers come
// first so their inline functions stay as every other file has them.
#include "pcm_lighting_stages.h"
#include "pcm_simd_lanes.h"
#include "pcm_simd_lighting.h"
#include "pcm_stages.h"

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)

bool vtPcm_hasEightLanes() { return __builtin_cpu_supports("avx2"); }

#pragma GCC push_options
#pragma GCC target("avx2")

// Included here so that its template is compiled for the eight lanes.
#include "pcm_whole_power.h"

#include "pcm_simd_lanes8.h"

#include "pcm_simd_lighting_body.h"

void vtPcm_lightRgbaLanes8(const PcmLaneRun &r, uint32_t n, PcmVertexPtrBlock *list) {
  lighting_lanes::lightRgba<Width8>(r, n, list);
}

#pragma GCC pop_options

#else

bool vtPcm_hasEightLanes() { return false; }
void vtPcm_lightRgbaLanes8(const PcmLaneRun &r, uint32_t n, PcmVertexPtrBlock *list) { vtPcm_lightRgbaLanes4(r, n, list); }

#endif
