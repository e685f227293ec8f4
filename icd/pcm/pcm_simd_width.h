// The lane width of the stages that run over a batch: four (SSE2, on any
// x86-64) or eight (AVX2) where the processor has them, asked once. Both
// widths give the same values to the bit.
#pragma once

#include <cstdint>

// True when the processor (and the build) run the eight-lane bodies.
bool vtPcm_hasEightLanes();
// 4 or 8.
uint32_t vtPcm_laneWidth();
// The width taken from now on: 4, or 8 where the processor has it; 0 (or
// any other value) the widest there is. Answers the width taken. For
// comparing the two on the same work.
uint32_t vtPcm_setLaneWidth(uint32_t width);
