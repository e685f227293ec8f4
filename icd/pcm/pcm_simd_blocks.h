// The walk of a run in blocks of a lane width, for the stage bodies written
// for any width: the full blocks get the width itself as their count, so
// the spare-lane clamps of a short block fold away in them, and the short
// last block (if any) comes after. Internal linkage, as the bodies that
// include it (the eight-lane file compiles its own copy for AVX2).
#pragma once

#include <cstdint>

// On the block lambdas: inlined at both calls, so the full blocks see
// their count as a constant.
#define PCM_BLOCK_INLINE __attribute__((always_inline))

namespace {

template <uint32_t width, class Block> inline __attribute__((always_inline)) void vtPcm_forEachBlock(uint32_t n, Block &&block) {
  uint32_t base = 0;
  for (; n - base >= width && base < n; base += width) block(base, width);
  if (base < n) block(base, n - base);
}

} // namespace
