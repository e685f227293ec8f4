// Window depth in the depth plane's fixed-point form, one rule for every
// route that writes or tests depth: clears, the raster position (images,
// bitmaps, copies), depth images, the fragments of the board's rasterizers
// and the device module's software depth test. z in [0, 1] (NaN counts as 0) times the largest depth value,
// rounded to the nearest step; the word holds the step in bits 8-31, as the
// depth plane and the clear word do. A clear depth and a fragment depth of
// the same z therefore always compare equal.
#pragma once

#include <cstdint>

// The largest step of the board's 24-bit depth plane.
inline constexpr uint32_t kDepthPlaneLargestStep = (1u << 24) - 1;

inline uint32_t depthStepOf(double z, uint32_t depthMax) {
  if (!(z > 0.0)) return 0;
  if (z >= 1.0) return depthMax;
  return uint32_t(z * double(depthMax) + 0.5);
}

inline uint32_t depthWordOf(double z, uint32_t depthMax) { return depthStepOf(z, depthMax) << 8; }

// The window depth of a depth-plane word (step in bits 8-31): the step over
// the largest step, so a depth written as z reads back as z to within half
// a step, and the largest step as exactly 1.
inline double depthOfWord(uint32_t word) { return double(word >> 8) / double(kDepthPlaneLargestStep); }
