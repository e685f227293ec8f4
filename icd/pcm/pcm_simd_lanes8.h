// Eight float lanes (AVX2) for the lighting stage's wide path: the same
// operations as the four lanes of pcm_simd_lanes.h, as overloads, plus the
// width record the lighting body wants. Included only by
// pcm_simd_lighting_avx2.cpp after it switches its code to AVX2, and kept
// there with internal linkage, so no AVX2 instruction reaches code that
// runs on a processor without it.
#pragma once

#include "pcm_simd_lanes.h"

#include <immintrin.h>

#include <cstdint>

namespace {

struct PcmLanes8 {
  __m256 v;
};

inline PcmLanes8 operator+(PcmLanes8 a, PcmLanes8 b) { return {_mm256_add_ps(a.v, b.v)}; }
inline PcmLanes8 operator-(PcmLanes8 a, PcmLanes8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline PcmLanes8 operator*(PcmLanes8 a, PcmLanes8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline PcmLanes8 operator/(PcmLanes8 a, PcmLanes8 b) { return {_mm256_div_ps(a.v, b.v)}; }
// max(a, b) answers b when a is NaN, as `a > b ? a : b` does.
inline PcmLanes8 lanesMax(PcmLanes8 a, PcmLanes8 b) { return {_mm256_max_ps(a.v, b.v)}; }
inline PcmLanes8 lanesMin(PcmLanes8 a, PcmLanes8 b) { return {_mm256_min_ps(a.v, b.v)}; }
// The ordered, non-signalling predicates: what SSE2's cmpgt/cmpge/cmplt/cmpeq give.
inline PcmLanes8 lanesGt(PcmLanes8 a, PcmLanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OS)}; }
inline PcmLanes8 lanesGe(PcmLanes8 a, PcmLanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OS)}; }
inline PcmLanes8 lanesLt(PcmLanes8 a, PcmLanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
inline PcmLanes8 lanesEq(PcmLanes8 a, PcmLanes8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
inline PcmLanes8 lanesAnd(PcmLanes8 m, PcmLanes8 a) { return {_mm256_and_ps(m.v, a.v)}; }
inline PcmLanes8 lanesAndNot(PcmLanes8 m, PcmLanes8 a) { return {_mm256_andnot_ps(m.v, a.v)}; }
inline PcmLanes8 lanesOr(PcmLanes8 a, PcmLanes8 b) { return {_mm256_or_ps(a.v, b.v)}; }
inline PcmLanes8 lanesSelect(PcmLanes8 m, PcmLanes8 a, PcmLanes8 b) { return {_mm256_blendv_ps(b.v, a.v, m.v)}; }
// Bit i set when lane i of the mask is set.
inline uint32_t lanesBits(PcmLanes8 m) { return uint32_t(_mm256_movemask_ps(m.v)); }
// 1/sqrt(q) from the correctly rounded root and quotient, as the four lanes do it.
inline PcmLanes8 lanesRsqrt(PcmLanes8 q) { return {_mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(q.v))}; }
// Lanes whose bits, read as a signed word, exceed bits.
inline PcmLanes8 lanesWordsGt(PcmLanes8 a, int32_t bits) {
  return {_mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_castps_si256(a.v), _mm256_set1_epi32(bits)))};
}

// The 4 x 4 transpose of each half: rows a-d of the low half and e-h of
// the high half become component lanes.
inline void lanes8Transpose(__m256 &r0, __m256 &r1, __m256 &r2, __m256 &r3) {
  const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
  const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
  r0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
  r1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
  r2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  r3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}
inline __m256 lanes8Rows(const float *low, const float *high) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// Eight lanes as the lighting body wants them.
struct PcmWidth8 {
  using V = PcmLanes8;
  static constexpr uint32_t width = 8;
  static V set(float f) { return {_mm256_set1_ps(f)}; }
  static V trueMask() { return {_mm256_castsi256_ps(_mm256_set1_epi32(-1))}; }
  static V wordBits(uint32_t bits) { return {_mm256_castsi256_ps(_mm256_set1_epi32(int32_t(bits)))}; }
  static void storeWords(uint32_t *out, V a) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_castps_si256(a.v)); }
  static V load(const float *p) { return {_mm256_loadu_ps(p)}; }
  static void store(float *p, V a) { _mm256_storeu_ps(p, a.v); }
  // Eight rows of four floats (one vertex each) into lanes by component:
  // out[c] holds component c of rows 0-7.
  static void loadRows(const float *const *rows, V *out) {
    __m256 r0 = lanes8Rows(rows[0], rows[4]), r1 = lanes8Rows(rows[1], rows[5]);
    __m256 r2 = lanes8Rows(rows[2], rows[6]), r3 = lanes8Rows(rows[3], rows[7]);
    lanes8Transpose(r0, r1, r2, r3);
    out[0].v = r0, out[1].v = r1, out[2].v = r2, out[3].v = r3;
  }
  // Stores rows 0 to count - 1 (at most 8) of the four component lanes.
  static void storeRows(const V *in, float *const *rows, uint32_t count) {
    __m256 r0 = in[0].v, r1 = in[1].v, r2 = in[2].v, r3 = in[3].v;
    lanes8Transpose(r0, r1, r2, r3);
    const __m256 r[4] = {r0, r1, r2, r3};
    // Unrolled with each store guarded: a full block's count is a constant
    // and the guards fold away.
    PCM_UNROLLED
    for (uint32_t j = 0; j < 8; ++j)
      if (j < count) _mm_storeu_ps(rows[j], j < 4 ? _mm256_castps256_ps128(r[j & 3]) : _mm256_extractf128_ps(r[j & 3], 1));
  }
  // Rows of three floats, read one by one (the last row may end an array).
  static void loadColumns3(const float *const *rows, V *out) {
    for (int c = 0; c < 3; ++c)
      out[c].v = _mm256_setr_ps(rows[0][c], rows[1][c], rows[2][c], rows[3][c], rows[4][c], rows[5][c], rows[6][c], rows[7][c]);
  }
  // The same from tables of 32 segments (the specular factor's): each
  // table's four registers of eight are permuted by the index's low three
  // bits and blended by its bits 3 and 4, which costs less than a gather.
  static V segment32(const float *slope, const float *intercept, V p, V x) {
    const __m256i i = _mm256_cvttps_epi32(p.v);
    const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(i, 28)), bit4 = _mm256_castsi256_ps(_mm256_slli_epi32(i, 27));
    const auto pick = [&](const float *t) {
      const __m256 a = _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(t), i),
                                        _mm256_permutevar8x32_ps(_mm256_loadu_ps(t + 8), i), bit3);
      const __m256 b = _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(t + 16), i),
                                        _mm256_permutevar8x32_ps(_mm256_loadu_ps(t + 24), i), bit3);
      return _mm256_blendv_ps(a, b, bit4);
    };
    return {_mm256_add_ps(_mm256_mul_ps(pick(slope), x.v), pick(intercept))};
  }
  // Eight rows of three floats stored one after another (24 floats) into
  // lanes by component: six half loads and five shuffles.
  static void loadPacked3(const float *p, V *out) {
    const __m256 m03 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + 12), 1);
    const __m256 m14 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4)), _mm_loadu_ps(p + 16), 1);
    const __m256 m25 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 8)), _mm_loadu_ps(p + 20), 1);
    const __m256 xy = _mm256_shuffle_ps(m14, m25, _MM_SHUFFLE(2, 1, 3, 2));
    const __m256 yz = _mm256_shuffle_ps(m03, m14, _MM_SHUFFLE(1, 0, 2, 1));
    out[0].v = _mm256_shuffle_ps(m03, xy, _MM_SHUFFLE(2, 0, 3, 0));
    out[1].v = _mm256_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
    out[2].v = _mm256_shuffle_ps(yz, m25, _MM_SHUFFLE(3, 0, 3, 1));
  }
  // slope[i] x + intercept[i] for each lane, i the truncated p, by gathers.
  static V segment(const float *slope, const float *intercept, V p, V x) {
    const __m256i i = _mm256_cvttps_epi32(p.v);
    return {_mm256_add_ps(_mm256_mul_ps(_mm256_i32gather_ps(slope, i, 4), x.v), _mm256_i32gather_ps(intercept, i, 4))};
  }
};

} // namespace
