// The geometry stages' work in lanes: a matrix broadcast once per call,
// positions and normals gathered four at a time, the products summed in the
// scalar helpers' order (so results match them to the bit) and the view
// codes formed from lane masks.
#pragma once

#include "pcm_simd_lanes.h"
#include "pcm_vertex.h"

#include <cstdint>

// A column-major 4 x 4 matrix in lanes.
struct PcmLaneMatrix {
  PcmLanes m[16];
};

inline PcmLaneMatrix lanesMatrix(const float *m) {
  PcmLaneMatrix out;
  for (int i = 0; i < 16; ++i) out.m[i] = lanesSet(m[i]);
  return out;
}

// Component c of four rows of floats, one row per lane.
inline PcmLanes lanesColumn(const float *const *rows, int c) {
  return lanesOf(rows[0][c], rows[1][c], rows[2][c], rows[3][c]);
}

// out = m x p with the missing terms dropped: size is the position's (2, 3
// or 4 components); rows 3 leaves the last row out and sets w to 1.
inline void lanesTransform(const PcmLaneMatrix &M, int size, int rows, const PcmLanes *p, PcmLanes *out) {
  const PcmLanes *m = M.m;
  PCM_UNROLLED
  for (int r = 0; r < rows; ++r) {
    PcmLanes acc = m[r] * p[0] + m[4 + r] * p[1];
    if (size >= 3) acc = acc + m[8 + r] * p[2];
    acc = size == 4 ? acc + m[12 + r] * p[3] : acc + m[12 + r];
    out[r] = acc;
  }
  if (rows == 3) out[3] = lanesSet(1.0f);
}

// The view-volume codes of four clip coordinates against +-w, as lanes of
// code bits.
inline PcmLanes lanesViewCodes(const PcmLanes *c, PcmLanes w) {
  const PcmLanes minusW = lanesZero() - w;
  PcmLanes code = lanesAnd(lanesLt(c[0], minusW), lanesWordBits(PCM_CLIP_LEFT));
  code = lanesOr(code, lanesAnd(lanesGt(c[0], w), lanesWordBits(PCM_CLIP_RIGHT)));
  code = lanesOr(code, lanesAnd(lanesLt(c[1], minusW), lanesWordBits(PCM_CLIP_BOTTOM)));
  code = lanesOr(code, lanesAnd(lanesGt(c[1], w), lanesWordBits(PCM_CLIP_TOP)));
  code = lanesOr(code, lanesAnd(lanesLt(c[2], minusW), lanesWordBits(PCM_CLIP_NEAR)));
  return lanesOr(code, lanesAnd(lanesGt(c[2], w), lanesWordBits(PCM_CLIP_FAR)));
}
