// The stage bodies in eight lanes: lighting, the clip and eye transforms
// and the normals, compiled for AVX2 (without FMA, so each product is
// rounded as in the four lanes and both widths give the same values). Only
// the code after the switch below is AVX2; the shared headers come first so
// their inline functions stay as every other file has them, and the bodies
// and the lane type have internal linkage.
#include "pcm_lighting_stages.h"
#include "pcm_simd_lanes.h"
#include "pcm_simd_lighting.h"
#include "pcm_simd_transform.h"
#include "pcm_simd_width.h"
#include "pcm_stages.h"
#include "pcm_vertex.h"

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
#include "pcm_simd_transform_body.h"

void vtPcm_lightRgbaLanes8(const PcmLaneRun &r, uint32_t n, PcmVertexPtrBlock *list) {
  lighting_lanes::lightRgba<PcmWidth8>(r, n, list);
}

int32_t vtPcm_clipTransformLanes8(const PcmStageEnv &env, uint32_t numVertices, PcmVertexPtrBlock *list, int size, bool affine,
                                  bool userClip) {
  return geometry_lanes::clipTransform<PcmWidth8>(env, numVertices, list, size, affine, userClip);
}

void vtPcm_normalLanes8(const PcmStageEnv &env, uint32_t numVertices, PcmVertexPtrBlock *list, bool throughMatrix, bool normalize,
                        bool rescale) {
  geometry_lanes::normals<PcmWidth8>(env, numVertices, list, throughMatrix, normalize, rescale);
}

void vtPcm_eyeTransformLanes8(const PcmStageEnv &env, uint32_t numVertices, PcmVertexPtrBlock *list, int size, int rows) {
  geometry_lanes::eyeTransform<PcmWidth8>(env, numVertices, list, size, rows);
}

#pragma GCC pop_options

#else

// Elsewhere the stages take the four lanes; these are never called.
bool vtPcm_hasEightLanes() { return false; }
void vtPcm_lightRgbaLanes8(const PcmLaneRun &r, uint32_t n, PcmVertexPtrBlock *list) { vtPcm_lightRgbaLanes4(r, n, list); }
int32_t vtPcm_clipTransformLanes8(const PcmStageEnv &, uint32_t, PcmVertexPtrBlock *, int, bool, bool) { return PCM_STAGE_OUTSIDE; }
void vtPcm_normalLanes8(const PcmStageEnv &, uint32_t, PcmVertexPtrBlock *, bool, bool, bool) {}
void vtPcm_eyeTransformLanes8(const PcmStageEnv &, uint32_t, PcmVertexPtrBlock *, int, int) {}

#endif
