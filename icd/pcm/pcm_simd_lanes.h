// Four float lanes for the stages that run over a batch structure-of-arrays:
// SSE2 on x86-64 (always there), plain arrays elsewhere. Masks are lanes of
// all ones or all zeros, as the comparisons leave them.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr uint32_t PCM_LANES = 4;

// Put before the short loops over components or lanes (up to eight) in the
// stages: the
// optimised build leaves such loops rolled, with the lanes in arrays in
// memory and a loop counter; unrolled they stay in registers.
#define PCM_UNROLLED _Pragma("GCC unroll 8")

#if defined(__SSE2__)

struct PcmLanes {
  __m128 v;
};

inline PcmLanes lanesSet(float f) { return {_mm_set1_ps(f)}; }
inline PcmLanes lanesTrue() { return {_mm_castsi128_ps(_mm_set1_epi32(-1))}; }
inline PcmLanes lanesOf(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
inline PcmLanes lanesLoad(const float *p) { return {_mm_loadu_ps(p)}; }
inline void lanesStore(float *p, PcmLanes a) { _mm_storeu_ps(p, a.v); }
inline PcmLanes operator+(PcmLanes a, PcmLanes b) { return {_mm_add_ps(a.v, b.v)}; }
inline PcmLanes operator-(PcmLanes a, PcmLanes b) { return {_mm_sub_ps(a.v, b.v)}; }
inline PcmLanes operator*(PcmLanes a, PcmLanes b) { return {_mm_mul_ps(a.v, b.v)}; }
inline PcmLanes operator/(PcmLanes a, PcmLanes b) { return {_mm_div_ps(a.v, b.v)}; }
// max(a, b) answers b when a is NaN, as `a > b ? a : b` does.
inline PcmLanes lanesMax(PcmLanes a, PcmLanes b) { return {_mm_max_ps(a.v, b.v)}; }
inline PcmLanes lanesMin(PcmLanes a, PcmLanes b) { return {_mm_min_ps(a.v, b.v)}; }
inline PcmLanes lanesGt(PcmLanes a, PcmLanes b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline PcmLanes lanesGe(PcmLanes a, PcmLanes b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline PcmLanes lanesLt(PcmLanes a, PcmLanes b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline PcmLanes lanesEq(PcmLanes a, PcmLanes b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
inline PcmLanes lanesAnd(PcmLanes m, PcmLanes a) { return {_mm_and_ps(m.v, a.v)}; }
inline PcmLanes lanesAndNot(PcmLanes m, PcmLanes a) { return {_mm_andnot_ps(m.v, a.v)}; }
inline PcmLanes lanesSelect(PcmLanes m, PcmLanes a, PcmLanes b) {
  return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
}
// Bit i set when lane i of the mask is set.
inline uint32_t lanesBits(PcmLanes m) { return uint32_t(_mm_movemask_ps(m.v)); }
// 1/sqrt(q) from the correctly rounded root and quotient, not the
// processor's estimate: estimates differ between processor makers, and a
// unit vector must stay exactly unit on every machine (a spot light's cone
// boundary, normals that are already normal).
inline PcmLanes lanesRsqrt(PcmLanes q) { return {_mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(q.v))}; }
// Lane values truncated towards zero, for table indexes of values that fit.
inline void lanesTruncate(PcmLanes a, int32_t *out) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_cvttps_epi32(a.v));
}
inline PcmLanes lanesOr(PcmLanes a, PcmLanes b) { return {_mm_or_ps(a.v, b.v)}; }
// Lanes whose bits, read as a signed word, exceed bits.
inline PcmLanes lanesWordsGt(PcmLanes a, int32_t bits) {
  return {_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_castps_si128(a.v), _mm_set1_epi32(bits)))};
}
// Four rows of four floats (one vertex each) into lanes by component, and
// back: out[c] holds component c of rows 0-3.
inline void lanesLoadRows(const float *const *rows, PcmLanes *out) {
  __m128 r0 = _mm_loadu_ps(rows[0]), r1 = _mm_loadu_ps(rows[1]), r2 = _mm_loadu_ps(rows[2]), r3 = _mm_loadu_ps(rows[3]);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  out[0].v = r0, out[1].v = r1, out[2].v = r2, out[3].v = r3;
}
// Stores rows 0 to count - 1 (at most 4) of the four component lanes.
inline void lanesStoreRows(const PcmLanes *in, float *const *rows, uint32_t count) {
  __m128 r0 = in[0].v, r1 = in[1].v, r2 = in[2].v, r3 = in[3].v;
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  const __m128 r[4] = {r0, r1, r2, r3};
  PCM_UNROLLED
  for (uint32_t j = 0; j < 4; ++j)
    if (j < count) _mm_storeu_ps(rows[j], r[j]);
}

#else

struct PcmLanes {
  float v[4];
};

template <class F> inline PcmLanes lanesMap(PcmLanes a, PcmLanes b, F f) {
  PcmLanes r;
  for (uint32_t i = 0; i < PCM_LANES; ++i) r.v[i] = f(a.v[i], b.v[i]);
  return r;
}
inline float lanesMaskValue(bool b) {
  const uint32_t u = b ? ~0u : 0u;
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
inline uint32_t lanesWord(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline float lanesFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

inline PcmLanes lanesSet(float f) { return {{f, f, f, f}}; }
inline PcmLanes lanesTrue() { return lanesSet(lanesMaskValue(true)); }
inline PcmLanes lanesOf(float a, float b, float c, float d) { return {{a, b, c, d}}; }
inline PcmLanes lanesLoad(const float *p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void lanesStore(float *p, PcmLanes a) { std::memcpy(p, a.v, sizeof a.v); }
inline PcmLanes operator+(PcmLanes a, PcmLanes b) { return lanesMap(a, b, [](float x, float y) { return x + y; }); }
inline PcmLanes operator-(PcmLanes a, PcmLanes b) { return lanesMap(a, b, [](float x, float y) { return x - y; }); }
inline PcmLanes operator*(PcmLanes a, PcmLanes b) { return lanesMap(a, b, [](float x, float y) { return x * y; }); }
inline PcmLanes operator/(PcmLanes a, PcmLanes b) { return lanesMap(a, b, [](float x, float y) { return x / y; }); }
inline PcmLanes lanesMax(PcmLanes a, PcmLanes b) { return lanesMap(a, b, [](float x, float y) { return x > y ? x : y; }); }
inline PcmLanes lanesMin(PcmLanes a, PcmLanes b) { return lanesMap(a, b, [](float x, float y) { return x < y ? x : y; }); }
inline PcmLanes lanesGt(PcmLanes a, PcmLanes b) {
  return lanesMap(a, b, [](float x, float y) { return lanesMaskValue(x > y); });
}
inline PcmLanes lanesGe(PcmLanes a, PcmLanes b) {
  return lanesMap(a, b, [](float x, float y) { return lanesMaskValue(x >= y); });
}
inline PcmLanes lanesLt(PcmLanes a, PcmLanes b) {
  return lanesMap(a, b, [](float x, float y) { return lanesMaskValue(x < y); });
}
inline PcmLanes lanesEq(PcmLanes a, PcmLanes b) {
  return lanesMap(a, b, [](float x, float y) { return lanesMaskValue(x == y); });
}
inline PcmLanes lanesAnd(PcmLanes m, PcmLanes a) {
  return lanesMap(m, a, [](float x, float y) { return lanesFloat(lanesWord(x) & lanesWord(y)); });
}
inline PcmLanes lanesAndNot(PcmLanes m, PcmLanes a) {
  return lanesMap(m, a, [](float x, float y) { return lanesFloat(~lanesWord(x) & lanesWord(y)); });
}
inline PcmLanes lanesSelect(PcmLanes m, PcmLanes a, PcmLanes b) {
  PcmLanes r;
  for (uint32_t i = 0; i < PCM_LANES; ++i) r.v[i] = lanesWord(m.v[i]) ? a.v[i] : b.v[i];
  return r;
}
inline uint32_t lanesBits(PcmLanes m) {
  uint32_t bits = 0;
  for (uint32_t i = 0; i < PCM_LANES; ++i) bits |= (lanesWord(m.v[i]) >> 31) << i;
  return bits;
}
inline PcmLanes lanesRsqrt(PcmLanes q) {
  PcmLanes r;
  for (uint32_t i = 0; i < PCM_LANES; ++i) r.v[i] = 1.0f / __builtin_sqrtf(q.v[i]);
  return r;
}
inline void lanesTruncate(PcmLanes a, int32_t *out) {
  for (uint32_t i = 0; i < PCM_LANES; ++i) out[i] = int32_t(a.v[i]);
}
inline PcmLanes lanesOr(PcmLanes a, PcmLanes b) {
  return lanesMap(a, b, [](float x, float y) { return lanesFloat(lanesWord(x) | lanesWord(y)); });
}
inline PcmLanes lanesWordsGt(PcmLanes a, int32_t bits) {
  PcmLanes r;
  for (uint32_t i = 0; i < PCM_LANES; ++i) r.v[i] = lanesMaskValue(int32_t(lanesWord(a.v[i])) > bits);
  return r;
}
inline void lanesLoadRows(const float *const *rows, PcmLanes *out) {
  for (uint32_t c = 0; c < 4; ++c)
    for (uint32_t j = 0; j < PCM_LANES; ++j) out[c].v[j] = rows[j][c];
}
inline void lanesStoreRows(const PcmLanes *in, float *const *rows, uint32_t count) {
  for (uint32_t j = 0; j < count; ++j)
    for (uint32_t c = 0; c < 4; ++c) rows[j][c] = in[c].v[j];
}

#endif

inline PcmLanes lanesZero() { return lanesSet(0.0f); }
// |a|: the sign bit cleared.
inline PcmLanes lanesAbs(PcmLanes a) { return lanesAndNot(lanesSet(-0.0f), a); }
// Lanes holding the bits of a word, for building bit codes from masks with
// lanesAnd and lanesOr (no arithmetic is done on them).
inline PcmLanes lanesWordBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return lanesSet(f);
}
inline void lanesStoreWords(uint32_t *out, PcmLanes a) {
  float f[PCM_LANES];
  lanesStore(f, a);
  std::memcpy(out, f, sizeof f);
}
inline PcmLanes lanesDot3(const PcmLanes *a, const PcmLanes *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Unit vector of v in place; (0, 0, 0) where the squared length is not above 0.
inline void lanesNormalize(PcmLanes *v) {
  const PcmLanes q = lanesDot3(v, v);
  const PcmLanes r = lanesAnd(lanesGt(q, lanesZero()), lanesRsqrt(q));
  PCM_UNROLLED
  for (int c = 0; c < 3; ++c) v[c] = v[c] * r;
}

// Four lanes as the stage bodies written for any width want them (see
// pcm_simd_lanes8.h for eight): broadcasts, rows of a vertex in and out,
// table lookups and code words.
struct PcmWidth4 {
  using V = PcmLanes;
  static constexpr uint32_t width = PCM_LANES;
  static V set(float f) { return lanesSet(f); }
  static V trueMask() { return lanesTrue(); }
  static V wordBits(uint32_t bits) { return lanesWordBits(bits); }
  static V load(const float *p) { return lanesLoad(p); }
  static void store(float *p, V a) { lanesStore(p, a); }
  static void storeWords(uint32_t *out, V a) { lanesStoreWords(out, a); }
  static void loadRows(const float *const *rows, V *out) { lanesLoadRows(rows, out); }
  static void storeRows(const V *in, float *const *rows, uint32_t count) { lanesStoreRows(in, rows, count); }
  // Rows of three floats, read one by one (the last row may end an array).
  static void loadColumns3(const float *const *rows, V *out) {
    PCM_UNROLLED
    for (int c = 0; c < 3; ++c) out[c] = lanesOf(rows[0][c], rows[1][c], rows[2][c], rows[3][c]);
  }
  // Four rows of three floats stored one after another.
  static void loadPacked3(const float *p, V *out) {
    const float *rows[PCM_LANES] = {p, p + 3, p + 6, p + 9};
    loadColumns3(rows, out);
  }
  // Per-lane table lookup: slope[i] x + intercept[i], i the truncated p.
  static V segment(const float *slope, const float *intercept, V p, V x) {
    int32_t i[PCM_LANES];
    lanesTruncate(p, i);
    return lanesOf(slope[i[0]], slope[i[1]], slope[i[2]], slope[i[3]]) * x +
           lanesOf(intercept[i[0]], intercept[i[1]], intercept[i[2]], intercept[i[3]]);
  }
  // The same from tables of 32 segments (the specular factor's).
  static V segment32(const float *slope, const float *intercept, V p, V x) { return segment(slope, intercept, p, x); }
};
