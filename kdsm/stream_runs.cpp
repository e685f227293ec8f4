// Runs of a repeating period of packets. Only header words decide, so a
// period is compared in one of two ways, many periods between two branches:
// where headers are dense (a period of at most 16 words, as the
// vertex-shaped streams are) every word of the run is compared in vector
// lanes against the headers laid out over a few periods, data words masked
// out; otherwise, and for the last periods of a run, each header word is
// read alone.
#include "stream_runs.h"

#include <algorithm>
#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Periods compared between two branches when header words are read alone.
constexpr uint32_t kPeriodsAChunk = 8;

template <uint32_t Packets>
struct PeriodHeaders {
  uint32_t offset[Packets], header[Packets];

  explicit PeriodHeaders(const KdsmStreamPeriod &period) {
    for (uint32_t k = 0; k < Packets; ++k) {
      offset[k] = period.offset[k];
      header[k] = period.header[k];
    }
  }
  // Nonzero when a header of the period at `start` differs.
  uint32_t differences(const uint32_t *start) const {
    uint32_t differ = 0;
    for (uint32_t k = 0; k < Packets; ++k) differ |= start[offset[k]] ^ header[k];
    return differ;
  }
};

template <uint32_t Packets>
uint32_t repeatedWords(const uint32_t *words, uint32_t available, const KdsmStreamPeriod &period) {
  const PeriodHeaders<Packets> headers(period);
  const uint32_t step = period.words, chunk = kPeriodsAChunk * step;
  uint32_t done = 0;
  while (available - done >= chunk) {
    uint32_t differ = 0;
#pragma GCC unroll 8
    for (uint32_t p = 0; p < kPeriodsAChunk; ++p) differ |= headers.differences(words + done + p * step);
    if (differ)
      break;
    done += chunk;
  }
  // The periods of the last chunk up to the one that differs, or the end.
  while (available - done >= step && headers.differences(words + done) == 0)
    done += step;
  return done;
}

uint32_t headerRunWords(const uint32_t *words, uint32_t available, const KdsmStreamPeriod &period) {
  switch (period.packets) {
  case 1: return repeatedWords<1>(words, available, period);
  case 2: return repeatedWords<2>(words, available, period);
  case 3: return repeatedWords<3>(words, available, period);
  case 4: return repeatedWords<4>(words, available, period);
  default: return 0;
  }
}

#if defined(__x86_64__)

// The headers of a dense period laid out word by word over the shortest
// stretch that is a whole number of periods and of the widest lanes (8
// words): the header words where they stand, with an all-ones mask there,
// and zero in both at data words. A run is a sequence of such stretches.
constexpr uint32_t kLaneWords = 8;
constexpr uint32_t kMaxDensePeriodWords = 16;
constexpr uint32_t kMaxLayoutWords = kMaxDensePeriodWords * kLaneWords; // the longest period of odd length

struct HeaderLayout {
  alignas(32) uint32_t pattern[kMaxLayoutWords];
  alignas(32) uint32_t mask[kMaxLayoutWords];
  uint32_t words;
};

void layOut(const KdsmStreamPeriod &period, HeaderLayout &layout) {
  // One lane is laid out twice, so that its compares run in two chains.
  const uint32_t shared = 1u << std::min(std::countr_zero(period.words), 3); // gcd with kLaneWords
  layout.words = period.words * (kLaneWords / shared);
  if (layout.words == kLaneWords)
    layout.words *= 2;
  std::fill_n(layout.pattern, layout.words, 0u);
  std::fill_n(layout.mask, layout.words, 0u);
  for (uint32_t start = 0; start < layout.words; start += period.words)
    for (uint32_t k = 0; k < period.packets; ++k) {
      layout.pattern[start + period.offset[k]] = period.header[k];
      layout.mask[start + period.offset[k]] = ~0u;
    }
}

// Blocks of stretches are compared lane by lane of the layout: each lane's
// pattern stays in a register while it is compared in every stretch of the
// block (one load and one exclusive or for each lane of stream, in two
// chains), the data words are masked out once a lane, and one branch
// answers the block. The block that differs is then compared stretch by
// stretch for the first stretch that differs. About kBlockWords words, and
// at least kMinBlockStretches stretches (fewer leave each lane's loop too
// short), make a block.
constexpr uint32_t kBlockWords = 128;
constexpr uint32_t kMinBlockStretches = 4;

uint32_t blockStretches(const HeaderLayout &layout) {
  return std::max(kMinBlockStretches, (kBlockWords + layout.words - 1) / layout.words);
}

__attribute__((target("avx2"))) inline __m256i load8(const uint32_t *at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

// Of the `stretches` stretches from `words`, how many lead that match: for
// the short stretches of the vertex-shaped streams (two or three lanes)
// with every lane's pattern, mask and running difference in registers,
// stretch after stretch.
template <uint32_t Lanes>
__attribute__((target("avx2"))) uint32_t matchingShortStretchesAvx2(const uint32_t *words, uint32_t stretches,
                                                                      const HeaderLayout &layout) {
  constexpr uint32_t step = 8 * Lanes;
  __m256i pattern[Lanes], mask[Lanes];
  _Pragma("GCC unroll 4") for (uint32_t lane = 0; lane < Lanes; ++lane) {
    pattern[lane] = load8(layout.pattern + 8 * lane);
    mask[lane] = load8(layout.mask + 8 * lane);
  }
  const uint32_t block = blockStretches(layout);
  for (uint32_t done = 0; done < stretches; done += block) {
    const uint32_t n = std::min(block, stretches - done);
    const uint32_t *const first = words + done * step;
    __m256i differ[Lanes];
    _Pragma("GCC unroll 4") for (uint32_t lane = 0; lane < Lanes; ++lane) differ[lane] = _mm256_setzero_si256();
    const uint32_t *at = first;
#pragma GCC unroll 2
    for (uint32_t s = 0; s < n; ++s, at += step)
      _Pragma("GCC unroll 4") for (uint32_t lane = 0; lane < Lanes; ++lane)
        differ[lane] = _mm256_or_si256(differ[lane], _mm256_xor_si256(load8(at + 8 * lane), pattern[lane]));
    __m256i any = _mm256_setzero_si256();
    _Pragma("GCC unroll 4") for (uint32_t lane = 0; lane < Lanes; ++lane) any = _mm256_or_si256(any, _mm256_and_si256(differ[lane], mask[lane]));
    if (_mm256_testz_si256(any, any))
      continue;
    at = first;
    for (uint32_t s = 0; s < n; ++s, at += step) {
      __m256i stretch = _mm256_setzero_si256();
      _Pragma("GCC unroll 4") for (uint32_t lane = 0; lane < Lanes; ++lane)
        stretch = _mm256_or_si256(stretch,
                                  _mm256_and_si256(_mm256_xor_si256(load8(at + 8 * lane), pattern[lane]), mask[lane]));
      if (!_mm256_testz_si256(stretch, stretch))
        return done + s;
    }
  }
  return stretches;
}

// The same for any stretch: lane by lane of the layout.
__attribute__((target("avx2"))) uint32_t matchingStretchesAvx2(const uint32_t *words, uint32_t stretches,
                                                                 const HeaderLayout &layout) {
  if (layout.words == 16)
    return matchingShortStretchesAvx2<2>(words, stretches, layout);
  if (layout.words == 24)
    return matchingShortStretchesAvx2<3>(words, stretches, layout);
  const uint32_t step = layout.words, block = blockStretches(layout);
  for (uint32_t done = 0; done < stretches; done += block) {
    const uint32_t n = std::min(block, stretches - done);
    const uint32_t *const first = words + done * step;
    __m256i differ = _mm256_setzero_si256();
    for (uint32_t lane = 0; lane < step; lane += 8) {
      const __m256i pattern = load8(layout.pattern + lane);
      __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
      const uint32_t *at = first + lane;
      uint32_t s = 0;
#pragma GCC unroll 2
      for (; s + 2 <= n; s += 2, at += 2 * step) {
        even = _mm256_or_si256(even, _mm256_xor_si256(load8(at), pattern));
        odd = _mm256_or_si256(odd, _mm256_xor_si256(load8(at + step), pattern));
      }
      if (s < n)
        even = _mm256_or_si256(even, _mm256_xor_si256(load8(at), pattern));
      differ = _mm256_or_si256(differ, _mm256_and_si256(_mm256_or_si256(even, odd), load8(layout.mask + lane)));
    }
    if (_mm256_testz_si256(differ, differ))
      continue;
    for (uint32_t s = 0; s < n; ++s) {
      __m256i stretch = _mm256_setzero_si256();
      for (uint32_t lane = 0; lane < step; lane += 8)
        stretch = _mm256_or_si256(stretch, _mm256_and_si256(_mm256_xor_si256(load8(first + s * step + lane),
                                                                             load8(layout.pattern + lane)),
                                                            load8(layout.mask + lane)));
      if (!_mm256_testz_si256(stretch, stretch))
        return done + s;
    }
  }
  return stretches;
}

inline __m128i load4(const uint32_t *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); }
inline bool anyBits(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) != 0xFFFF; }

uint32_t matchingStretchesSse2(const uint32_t *words, uint32_t stretches, const HeaderLayout &layout) {
  const uint32_t step = layout.words, block = blockStretches(layout);
  for (uint32_t done = 0; done < stretches; done += block) {
    const uint32_t n = std::min(block, stretches - done);
    const uint32_t *const first = words + done * step;
    __m128i differ = _mm_setzero_si128();
    for (uint32_t lane = 0; lane < step; lane += 4) {
      const __m128i pattern = load4(layout.pattern + lane);
      __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128();
      const uint32_t *at = first + lane;
      uint32_t s = 0;
#pragma GCC unroll 2
      for (; s + 2 <= n; s += 2, at += 2 * step) {
        even = _mm_or_si128(even, _mm_xor_si128(load4(at), pattern));
        odd = _mm_or_si128(odd, _mm_xor_si128(load4(at + step), pattern));
      }
      if (s < n)
        even = _mm_or_si128(even, _mm_xor_si128(load4(at), pattern));
      differ = _mm_or_si128(differ, _mm_and_si128(_mm_or_si128(even, odd), load4(layout.mask + lane)));
    }
    if (!anyBits(differ))
      continue;
    for (uint32_t s = 0; s < n; ++s) {
      __m128i stretch = _mm_setzero_si128();
      for (uint32_t lane = 0; lane < step; lane += 4)
        stretch = _mm_or_si128(stretch, _mm_and_si128(_mm_xor_si128(load4(first + s * step + lane),
                                                                    load4(layout.pattern + lane)),
                                                      load4(layout.mask + lane)));
      if (anyBits(stretch))
        return done + s;
    }
  }
  return stretches;
}

using MatchingStretches = uint32_t (*)(const uint32_t *, uint32_t, const HeaderLayout &);

// The whole stretches from `words` that match, in words: the header-by-header
// pass after it starts less than one stretch before the end of the run.
uint32_t denseRunWords(MatchingStretches matchingStretches, const uint32_t *words, uint32_t available,
                       const KdsmStreamPeriod &period) {
  HeaderLayout layout;
  layOut(period, layout);
  return matchingStretches(words, available / layout.words, layout) * layout.words;
}

#endif

bool lanesSupported(KdsmRunLanes lanes) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return lanes == KDSM_RUN_LANES_SSE2 || (lanes == KDSM_RUN_LANES_AVX2 && __builtin_cpu_supports("avx2"));
#else
  return lanes == KDSM_RUN_LANES_NONE;
#endif
}

// The widest lanes the processor has, asked once when the module is loaded.
const KdsmRunLanes kWidestLanes = lanesSupported(KDSM_RUN_LANES_AVX2)   ? KDSM_RUN_LANES_AVX2
                                  : lanesSupported(KDSM_RUN_LANES_SSE2) ? KDSM_RUN_LANES_SSE2
                                                                        : KDSM_RUN_LANES_NONE;

} // namespace

bool vtKdsm_runLanesSupported(KdsmRunLanes lanes) { return lanes == KDSM_RUN_LANES_NONE || lanesSupported(lanes); }

uint32_t vtKdsm_repeatedPeriodWordsIn(KdsmRunLanes lanes, const uint32_t *words, uint32_t available,
                                      const KdsmStreamPeriod &period) {
  uint32_t done = 0;
#if defined(__x86_64__)
  if (period.words <= kMaxDensePeriodWords && lanes != KDSM_RUN_LANES_NONE)
    done = denseRunWords(lanes == KDSM_RUN_LANES_AVX2 ? matchingStretchesAvx2 : matchingStretchesSse2, words, available,
                         period);
#endif
  // The rest of the run, up to the period that differs.
  return done + headerRunWords(words + done, available - done, period);
}

uint32_t vtKdsm_repeatedPeriodWords(const uint32_t *words, uint32_t available, const KdsmStreamPeriod &period) {
  return vtKdsm_repeatedPeriodWordsIn(kWidestLanes, words, available, period);
}
