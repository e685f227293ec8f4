// The eight-lane bodies of the clip transform, the normals and the eye
// transform (pcm_simd_transform_body.h compiled for AVX2), called by the
// stages only where vtPcm_hasEightLanes() (pcm_simd_width.h).
#pragma once

#include "pcm_stages.h"

#include <cstdint>

int32_t vtPcm_clipTransformLanes8(const PcmStageEnv &env, uint32_t numVertices, PcmVertexPtrBlock *list, int size, bool affine,
                                  bool userClip);
void vtPcm_normalLanes8(const PcmStageEnv &env, uint32_t numVertices, PcmVertexPtrBlock *list, bool throughMatrix, bool normalize,
                        bool rescale);
void vtPcm_eyeTransformLanes8(const PcmStageEnv &env, uint32_t numVertices, PcmVertexPtrBlock *list, int size, int rows);
