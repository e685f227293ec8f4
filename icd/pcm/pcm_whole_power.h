// c^n for a whole n by repeated squaring, the multiplies in one fixed order
// so that the lanes (four or eight wide) and the scalar stage give the same
// value to the bit. T is float or a lane type.
//
// Kept apart from pcm_simd_lighting.h on purpose: the eight-lane lighting
// file includes it only after switching its code to AVX2, so that this
// template is compiled there for the wide lane type (a template defined
// before the switch could not use the AVX2 lane operations).
#pragma once

#include <cstdint>

template <class T> inline T vtPcm_wholePower(T c, uint32_t n, T one) {
  T r = one;
  bool first = true;
  for (T b = c;; b = b * b) {
    if (n & 1) {
      r = first ? b : r * b;
      first = false;
    }
    n >>= 1;
    if (!n) return r;
  }
}
