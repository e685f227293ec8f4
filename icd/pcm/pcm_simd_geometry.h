// The geometry stages' work in lanes of any width W (pcm_simd_lanes.h,
// pcm_simd_lanes8.h): a matrix broadcast once per call, the products summed
// in the scalar helpers' order (so results match them to the bit) and the
// view codes formed from lane masks. Internal linkage, as the lighting body:
// the eight-lane file compiles its own copy for AVX2.
#pragma once

#include "pcm_simd_lanes.h"
#include "pcm_vertex.h"

#include <cstdint>

namespace {

namespace geometry_lanes {

// A column-major 4 x 4 matrix in lanes.
template <class W> struct LaneMatrix {
  typename W::V m[16];
};

template <class W> inline LaneMatrix<W> lanesMatrix(const float *m) {
  LaneMatrix<W> out;
  for (int i = 0; i < 16; ++i) out.m[i] = W::set(m[i]);
  return out;
}

// out = m x p with the missing terms dropped: size is the position's (2, 3
// or 4 components); rows 3 leaves the last row out and sets w to 1.
template <class W>
inline void lanesTransform(const LaneMatrix<W> &M, int size, int rows, const typename W::V *p, typename W::V *out) {
  const typename W::V *m = M.m;
  // w of 1 unless the last row is taken.
  out[3] = W::set(1.0f);
  PCM_UNROLLED
  for (int r = 0; r < rows; ++r) {
    typename W::V acc = m[r] * p[0] + m[4 + r] * p[1];
    if (size >= 3) acc = acc + m[8 + r] * p[2];
    acc = size == 4 ? acc + m[12 + r] * p[3] : acc + m[12 + r];
    out[r] = acc;
  }
}

// The view-volume codes of clip coordinates against +-w, as lanes of code
// bits.
template <class W> inline typename W::V lanesViewCodes(const typename W::V *c, typename W::V w) {
  using V = typename W::V;
  const V minusW = W::set(0.0f) - w;
  V code = lanesAnd(lanesLt(c[0], minusW), W::wordBits(PCM_CLIP_LEFT));
  code = lanesOr(code, lanesAnd(lanesGt(c[0], w), W::wordBits(PCM_CLIP_RIGHT)));
  code = lanesOr(code, lanesAnd(lanesLt(c[1], minusW), W::wordBits(PCM_CLIP_BOTTOM)));
  code = lanesOr(code, lanesAnd(lanesGt(c[1], w), W::wordBits(PCM_CLIP_TOP)));
  code = lanesOr(code, lanesAnd(lanesLt(c[2], minusW), W::wordBits(PCM_CLIP_NEAR)));
  return lanesOr(code, lanesAnd(lanesGt(c[2], w), W::wordBits(PCM_CLIP_FAR)));
}

} // namespace geometry_lanes

} // namespace
