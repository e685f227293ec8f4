// Runs of a repeating period of packets in a submitted command stream. The
// device module sends vertices as the same few packets over and over (one
// vertex packet, or colour, normal and vertex, or one data packet of a list
// format), so once one period of them has been decided to pass, a following
// period whose header words are the same words at the same offsets passes
// too: the decision is a function of the header alone, and equal headers
// mean equal lengths, so the walk would step through the same offsets.
#pragma once

#include <cstdint>

inline constexpr uint32_t KDSM_RUN_MAX_PACKETS = 4;

// One period: `packets` packets of `words` words in all, header k at
// `offset[k]` from the period's start. Every header has been decided to pass.
struct KdsmStreamPeriod {
  uint32_t packets;
  uint32_t words;
  uint32_t offset[KDSM_RUN_MAX_PACKETS];
  uint32_t header[KDSM_RUN_MAX_PACKETS];
};

// The lanes a dense period (one of at most 16 words) is compared in: none
// (header by header), SSE2, which every x86-64 has, or AVX2 where the
// processor has it. The check uses the widest there is, picked once when the
// module is loaded.
enum KdsmRunLanes : uint32_t { KDSM_RUN_LANES_NONE, KDSM_RUN_LANES_SSE2, KDSM_RUN_LANES_AVX2 };
bool vtKdsm_runLanesSupported(KdsmRunLanes lanes);

// The words from `words` (at most `available`) that are whole periods whose
// headers equal the period's, a multiple of period.words; 0 when the first
// period already differs.
uint32_t vtKdsm_repeatedPeriodWords(const uint32_t *words, uint32_t available, const KdsmStreamPeriod &period);
uint32_t vtKdsm_repeatedPeriodWordsIn(KdsmRunLanes lanes, const uint32_t *words, uint32_t available,
                                      const KdsmStreamPeriod &period);
