// Runs of a repeating period of packets. Only header words decide, so a
// period is compared in one of two ways, several periods between two
// branches: where headers are dense (a period of at most 16 words, as the
// vertex-shaped streams are) every word of the run is compared in vector
// lanes, data words masked out, against a pattern of the headers laid out
// over a chunk of periods; otherwise each header word is read alone.
#include "stream_runs.h"

#include <algorithm>
#include <numeric>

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

// A chunk of whole periods laid out word by word: the header words where
// they stand, with an all-ones mask there, and zero in both at data words.
// The chunk is a whole number of periods and of the widest lanes (8 words)
// and at least kMinChunkWords long, so a run is compared with one branch a
// chunk and no lane straddles two layouts.
constexpr uint32_t kLaneWords = 8;
constexpr uint32_t kMaxDensePeriodWords = 16;
constexpr uint32_t kMinChunkWords = 64;
constexpr uint32_t kMaxChunkWords = kMaxDensePeriodWords * kLaneWords; // the longest period of odd length

struct MaskedChunk {
  alignas(32) uint32_t pattern[kMaxChunkWords];
  alignas(32) uint32_t mask[kMaxChunkWords];
  uint32_t words;
};

void layOut(const KdsmStreamPeriod &period, MaskedChunk &chunk) {
  const uint32_t lanes = std::lcm(period.words, kLaneWords);
  chunk.words = lanes * ((kMinChunkWords + lanes - 1) / lanes);
  chunk.words = std::min(chunk.words, std::max(lanes, kMaxChunkWords / lanes * lanes));
  std::fill_n(chunk.pattern, chunk.words, 0u);
  std::fill_n(chunk.mask, chunk.words, 0u);
  for (uint32_t start = 0; start < chunk.words; start += period.words)
    for (uint32_t k = 0; k < period.packets; ++k) {
      chunk.pattern[start + period.offset[k]] = period.header[k];
      chunk.mask[start + period.offset[k]] = ~0u;
    }
}

// The whole chunks from `words` that match, in words.
__attribute__((target("avx2"))) uint32_t maskedRunWordsAvx2(const uint32_t *words, uint32_t available,
                                                              const MaskedChunk &chunk) {
  uint32_t done = 0;
  while (available - done >= chunk.words) {
    const uint32_t *at = words + done;
    __m256i differ = _mm256_setzero_si256();
#pragma GCC unroll 4
    for (uint32_t t = 0; t < chunk.words; t += 8) {
      const __m256i word = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + t));
      const __m256i pattern = _mm256_load_si256(reinterpret_cast<const __m256i *>(chunk.pattern + t));
      const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i *>(chunk.mask + t));
      differ = _mm256_or_si256(differ, _mm256_and_si256(_mm256_xor_si256(word, pattern), mask));
    }
    if (!_mm256_testz_si256(differ, differ))
      break;
    done += chunk.words;
  }
  return done;
}

uint32_t maskedRunWordsSse2(const uint32_t *words, uint32_t available, const MaskedChunk &chunk) {
  uint32_t done = 0;
  while (available - done >= chunk.words) {
    const uint32_t *at = words + done;
    __m128i differ = _mm_setzero_si128();
#pragma GCC unroll 4
    for (uint32_t t = 0; t < chunk.words; t += 4) {
      const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + t));
      const __m128i pattern = _mm_load_si128(reinterpret_cast<const __m128i *>(chunk.pattern + t));
      const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i *>(chunk.mask + t));
      differ = _mm_or_si128(differ, _mm_and_si128(_mm_xor_si128(word, pattern), mask));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) != 0xFFFF)
      break;
    done += chunk.words;
  }
  return done;
}

using MaskedRunWords = uint32_t (*)(const uint32_t *, uint32_t, const MaskedChunk &);

// The processor is asked once, when the module is loaded.
const MaskedRunWords maskedRunWords = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? maskedRunWordsAvx2 : maskedRunWordsSse2;
}();

#endif

} // namespace

uint32_t vtKdsm_repeatedPeriodWords(const uint32_t *words, uint32_t available, const KdsmStreamPeriod &period) {
  uint32_t done = 0;
#if defined(__x86_64__)
  if (period.words <= kMaxDensePeriodWords && available >= 2 * kMinChunkWords) {
    MaskedChunk chunk;
    layOut(period, chunk);
    done = maskedRunWords(words, available, chunk);
  }
#endif
  // The rest of the run, up to the period that differs.
  return done + headerRunWords(words + done, available - done, period);
}
