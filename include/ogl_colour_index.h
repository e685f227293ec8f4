// The one conversion of a colour index to the whole index a frame buffer
// stores, shared by every path that writes one: the device module's
// per-vertex entries, raster index and software fragments, the kernel
// module's images and the board model's fragments. The GL state keeps the
// current, raster and material indexes as given; only the frame buffer
// takes the whole index. The nearest integer (a half goes up), with
// dithering on or off, so that device-direct and pipeline mode agree; the
// buffer keeps the low bits (a negative index wraps). What no 64-bit
// integer holds (not a number, infinities, beyond 2^62) gives 0.
#pragma once

#include <cmath>
#include <cstdint>

inline int64_t oglNearestIndex(double index) {
  if (!(std::fabs(index) < 4.6e18)) return 0;
  return int64_t(std::floor(index + 0.5));
}

// The same as a 32-bit integer: saturated at the ends, 0 for not a
// number.
inline int32_t oglStoredIndex(double index) {
  if (std::isnan(index)) return 0;
  if (index >= 2147483647.0) return INT32_MAX;
  if (index <= -2147483648.0) return INT32_MIN;
  return int32_t(oglNearestIndex(index));
}

// A smoothed point's or line's coverage in colour-index mode: the low four
// bits of the index's integer part take the coverage in fifteenths,
// rounded (all ones for a pixel covered whole, none for no coverage); the
// bits above them and the index's fraction stay. The device module's
// software fragments and the board model's both take it from here.
inline double oglCoveredIndex(double index, double coverage) {
  constexpr int64_t kCoverageBits = 0xF;
  if (!(std::fabs(index) < 4.6e18)) return index;
  const double whole = std::trunc(index);
  const double share = coverage > 0.0 ? (coverage < 1.0 ? coverage : 1.0) : 0.0;
  const int64_t low = int64_t(share * double(kCoverageBits) + 0.5);
  return double((int64_t(whole) & ~kCoverageBits) | low) + (index - whole);
}
