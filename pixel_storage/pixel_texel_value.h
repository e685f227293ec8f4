// One texel component from a value in 0..1: rounded to nearest, so a value
// read back and stored again is unchanged. Shared by the per-pixel store and
// the fast path so both write the same texels.
#pragma once

#include "pixel_engine.h"

#include <cstdint>

inline uint32_t vtCorvanDSM_texelComponent(double v, int bytes) {
  const double max = bytes == 1 ? 255.0 : bytes == 2 ? 65535.0 : 4294967295.0;
  if (!(v > 0.0)) return 0; // NaN included
  if (v >= 1.0) return uint32_t(max);
  return uint32_t(v * max + 0.5);
}

// Little-endian, through the store check.
inline void vtCorvanDSM_putTexelComponent(uint8_t *out, uint32_t v, int bytes) {
  if (!vtCorvanDSM_storeAllowed(out, size_t(bytes))) return;
  for (int b = 0; b < bytes; ++b) out[b] = uint8_t(v >> (8 * b));
}
