// The clip transform, the normals and the eye transform over a batch in
// lanes of any width W, written once: the four-lane stages include it as
// it is, the eight-lane file after its switch to AVX2 (hence the internal
// linkage). The stages in pcm_transform_stages.cpp pick the width and keep
// the paths that do not run in lanes.
#pragma once

#include "pcm_simd_blocks.h"
#include "pcm_simd_geometry.h"
#include "pcm_stages.h"

#include <cstdint>

namespace {

namespace geometry_lanes {

// Clip coordinates and codes of the list, and the batch's verdict: size is
// the positions' (2, 3 or 4 components); affine leaves w at 1.
template <class W>
int32_t clipTransform(const PcmStageEnv &env, uint32_t numVertices, PcmVertexPtrBlock *list, int size, bool affine,
                      bool userClip) {
  using V = typename W::V;
  constexpr uint32_t width = W::width;
  const uint32_t planes = env.ogl->geometryDerived.enabledClipPlanes;
  const float(*plane)[4] = env.ogl->geometryDerived.clipSpacePlanes;
  const LaneMatrix<W> M = lanesMatrix<W>(env.ogl->modelviewProjection.m);
  V planeLanes[6][4];
  for (uint32_t i = 0; i < 6; ++i)
    for (int c = 0; c < 4; ++c) planeLanes[i][c] = W::set(plane[i][c]);
  const int rows = affine ? 3 : 4;
  // The batch verdict over the lanes: a short block's spare lanes repeat a
  // real vertex, so they change neither the AND nor the OR.
  V andLanes = W::trueMask(), orLanes = W::set(0.0f);
  vtPcm_forEachBlock<width>(numVertices, [&](uint32_t base, uint32_t valid) PCM_BLOCK_INLINE {
    // A short last block repeats its last vertex in the spare lanes.
    const float *in[width];
    float *out[width];
    PCM_UNROLLED
    for (uint32_t j = 0; j < width; ++j) {
      const PcmVertexPtrBlock &block = list[base + (j < valid ? j : valid - 1)];
      in[j] = env.buffer->position[block.index];
      out[j] = block.vertex->clipCoord;
    }
    V p[4], c[4];
    W::loadRows(in, p);
    lanesTransform<W>(M, size, rows, p, c);
    V code = lanesViewCodes<W>(c, affine ? W::set(1.0f) : c[3]);
    // A w at or below the bound cannot be divided by: outside, like one
    // more plane, so clipping cuts it away or the batch is rejected.
    if (!affine) code = lanesOr(code, lanesAndNot(lanesGt(c[3], W::set(PCM_MIN_CLIP_W)), W::wordBits(PCM_CLIP_W_BOUND)));
    V user = W::set(0.0f);
    if (userClip)
      for (uint32_t i = 0; i < 6; ++i) {
        if (!(planes & (1u << i))) continue;
        const V *q = planeLanes[i];
        const V t0 = q[0] * c[0], t1 = q[1] * c[1], t2 = q[2] * c[2], t3 = q[3] * c[3];
        const V negative = W::set(-0.0f);
        const V size = lanesAndNot(negative, t0) + lanesAndNot(negative, t1) + lanesAndNot(negative, t2) +
                       lanesAndNot(negative, t3);
        const V outside = lanesLt(t0 + t1 + t2 + t3, W::set(-PCM_PLANE_SLACK) * size);
        user = lanesOr(user, lanesAnd(outside, W::wordBits(1u << (6 + i))));
      }
    W::storeRows(c, out, valid);
    uint32_t viewCodes[width], userCodes[width];
    W::storeWords(viewCodes, code);
    if (userClip) W::storeWords(userCodes, user);
    // Unrolled with each vertex guarded, as the row stores.
    PCM_UNROLLED
    for (uint32_t j = 0; j < width; ++j) {
      if (j >= valid) break;
      PcmVertex *v = list[base + j].vertex;
      v->vClipCodes = viewCodes[j];
      if (userClip) v->mClipCodes = userCodes[j];
    }
    const V all = lanesOr(code, user);
    andLanes = lanesAnd(andLanes, all);
    orLanes = lanesOr(orLanes, all);
  });
  uint32_t ands[width], ors[width];
  W::storeWords(ands, andLanes);
  W::storeWords(ors, orLanes);
  uint32_t andCode = ~0u, orCode = 0;
  for (uint32_t j = 0; j < width; ++j) andCode &= ands[j], orCode |= ors[j];
  if (andCode != 0) return PCM_STAGE_OUTSIDE;
  return orCode == 0 ? PCM_STAGE_INSIDE : PCM_STAGE_CLIP;
}

// The per-vertex normals of the list into processedNormal: through the
// normal matrix, then normalised or rescaled (at most one of the two).
template <class W>
void normals(const PcmStageEnv &env, uint32_t numVertices, PcmVertexPtrBlock *list, bool throughMatrix, bool normalize,
             bool rescale) {
  using V = typename W::V;
  constexpr uint32_t width = W::width;
  const float(*normals)[3] = env.buffer->normal + list[0].index;
  const float *N = env.ogl->modelviewTop->normalMatrix.m;
  const V row[3][3] = {{W::set(N[0]), W::set(N[1]), W::set(N[2])},
                       {W::set(N[4]), W::set(N[5]), W::set(N[6])},
                       {W::set(N[8]), W::set(N[9]), W::set(N[10])}};
  const V factor = W::set(env.ogl->geometryDerived.rescaleFactor);
  vtPcm_forEachBlock<width>(numVertices, [&](uint32_t base, uint32_t valid) PCM_BLOCK_INLINE {
    V n[3];
    if (valid == width) {
      // A full block's normals lie one after another in the batch.
      W::loadPacked3(normals[base], n);
    } else {
      const float *in[width];
      PCM_UNROLLED
      for (uint32_t j = 0; j < width; ++j) in[j] = normals[base + (j < valid ? j : valid - 1)];
      W::loadColumns3(in, n);
    }
    if (throughMatrix) {
      V t[3];
      PCM_UNROLLED
      for (int r = 0; r < 3; ++r) t[r] = row[r][0] * n[0] + row[r][1] * n[1] + row[r][2] * n[2];
      PCM_UNROLLED
      for (int c = 0; c < 3; ++c) n[c] = t[c];
    }
    if (normalize) {
      const V q = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
      // (0, 0, 0) where the squared length is not above 0.
      const V r = lanesAnd(lanesGt(q, W::set(0.0f)), lanesRsqrt(q));
      PCM_UNROLLED
      for (int c = 0; c < 3; ++c) n[c] = n[c] * r;
    } else if (rescale) {
      PCM_UNROLLED
      for (V &c : n) c = c * factor;
    }
    // Three floats a vertex: the word after processedNormal is clipCoord.
    float out[3][width];
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) W::store(out[c], n[c]);
    PCM_UNROLLED
    for (uint32_t j = 0; j < width; ++j) {
      if (j >= valid) break;
      float *o = list[base + j].vertex->processedNormal;
      PCM_UNROLLED
      for (int c = 0; c < 3; ++c) o[c] = out[c][j];
    }
  });
}

// Eye coordinates of the list; rows 3 leaves w at 1. A position given with
// w (size 4) is brought to w = 1 where w is neither 0 nor 1.
template <class W> void eyeTransform(const PcmStageEnv &env, uint32_t numVertices, PcmVertexPtrBlock *list, int size, int rows) {
  using V = typename W::V;
  constexpr uint32_t width = W::width;
  const LaneMatrix<W> M = lanesMatrix<W>(env.ogl->modelviewTop->matrix.m);
  const float(*positions)[4] = env.buffer->position + list[0].index;
  vtPcm_forEachBlock<width>(numVertices, [&](uint32_t base, uint32_t valid) PCM_BLOCK_INLINE {
    const float *in[width];
    float *out[width];
    PCM_UNROLLED
    for (uint32_t j = 0; j < width; ++j) {
      in[j] = positions[base + (j < valid ? j : valid - 1)];
      out[j] = list[base + (j < valid ? j : valid - 1)].vertex->eyeCoord;
    }
    V p[4], e[4];
    W::loadRows(in, p);
    lanesTransform<W>(M, size, rows, p, e);
    W::storeRows(e, out, valid);
    for (uint32_t j = 0; j < valid && size == 4; ++j) {
      float *o = out[j];
      if (!vtPcm_isZero(o[3]) && vtPcm_bits(o[3]) != 0x3F800000) {
        const float r = 1.0f / o[3];
        o[0] *= r;
        o[1] *= r;
        o[2] *= r;
        o[3] = 1.0f;
      }
    }
  });
}

} // namespace geometry_lanes

} // namespace
