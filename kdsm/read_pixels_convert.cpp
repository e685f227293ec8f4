// Read pixels: the row converters from the board's pixel forms to the two
// intermediate forms, and the pixel-transfer steps on them.
//
// Packed form: one word a pixel, red bits 0-7, green 8-15, blue 16-23,
// alpha 24-31 (255: the board stores no alpha); an index, stencil value or
// depth word as it is. Wide form: four words a pixel (red, green, blue,
// alpha), each a fraction of 2^24 - 1.
#include <cmath>
#include <cstring>

#include "depth_steps.h"
#include "kdsm_pixels.h"

namespace {

// Widens a 4-bit component to 24 bits: the nibble repeated six times.
constexpr uint32_t kNibbleToWide = 0x11u * 0x10101u;

constexpr uint32_t kWideOne = (1u << 24) - 1;
// The 4-bit components of a 4-4-4 read word, the high nibble of each byte.
constexpr uint32_t kHighNibbles = 0xF0u << 16 | 0xF0u << 8 | 0xF0u;
constexpr float kInverse255 = 1.0f / 255.0f;
constexpr float kInverseWide = 1.0f / 16777215.0f;

uint32_t byteOf(uint32_t v, int k) { return (v >> (8 * k)) & 0xFFu; }

// Negative values give 0, values of 1 or more 255, all others floor(f x 256).
uint32_t toByte(float f) {
  if (!(f >= 0.0f))
    return 0;
  if (f >= 1.0f)
    return 255;
  return uint32_t(f * 256.0f);
}

float clamp01(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }

// In double: in float 16777215 + 0.5 rounds to 2^24, and a full component
// would wrap to 0 in a byte.
uint32_t roundWide(float f) { return uint32_t(double(f) * 16777215.0 + 0.5); }

float mapFloat(const KdsmTransferState &s, int map, uint32_t index) {
  float f;
  std::memcpy(&f, &s.map[map][index], sizeof f);
  return f;
}

// The index after shift and offset: v << s for s > 0, the signed v >> -s
// otherwise, counts modulo 32.
int32_t shiftedIndex(uint32_t v, const KdsmTransferState &s) {
  const int32_t shift = s.indexShift;
  int32_t shifted;
  if (shift > 0)
    shifted = int32_t(v << (uint32_t(shift) & 31u));
  else
    shifted = int32_t(v) >> ((0u - uint32_t(shift)) & 31u);
  return int32_t(uint32_t(s.indexOffset) + uint32_t(shifted));
}

} // namespace

void vtKdsm_convertIndexBytes(uint32_t *out, uint32_t count, const uint32_t *row) {
  for (uint32_t i = 0; i < count; ++i)
    out[i] = (row[i / 4] >> (24 - 8 * (i % 4))) & 0xFFu;
}

void vtKdsm_convertDepth(uint32_t *out, uint32_t count, const uint32_t *row) {
  std::memcpy(out, row, size_t(count) * 4);
}

void vtKdsm_convertRgb332(uint32_t *out, uint32_t count, const uint32_t *row) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = row[i], r = (v >> 5) & 7u, g = (v >> 13) & 7u, b = (v >> 22) & 3u;
    // Widened by repeating the bits: b2 b1 b0 b2 b1 b0 b2 b1 and b1 b0 x 4.
    const uint32_t r8 = r << 5 | r << 2 | r >> 1, g8 = g << 5 | g << 2 | g >> 1, b8 = b * 0x55u;
    out[i] = r8 | g8 << 8 | b8 << 16 | 0xFF000000u;
  }
}

void vtKdsm_convertRgb332Wide(uint32_t *out, uint32_t count, const uint32_t *row) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t v = row[i], r = (v >> 5) & 7u, g = (v >> 13) & 7u, b = (v >> 22) & 3u;
    uint32_t *p = out + 4 * size_t(i);
    p[0] = uint32_t((r * 33554430u + 7) / 14);
    p[1] = uint32_t((g * 33554430u + 7) / 14);
    p[2] = uint32_t((b * 33554430u + 3) / 6);
    p[3] = kWideOne;
  }
}

void vtKdsm_convertRgb444(uint32_t *out, uint32_t count, const uint32_t *row) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t high = row[i] & kHighNibbles;
    out[i] = high | high >> 4 | 0xFF000000u;
  }
}

void vtKdsm_convertRgb444Wide(uint32_t *out, uint32_t count, const uint32_t *row) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t *p = out + 4 * size_t(i);
    for (int k = 0; k < 3; ++k)
      p[k] = (byteOf(row[i], k) >> 4) * kNibbleToWide;
    p[3] = kWideOne;
  }
}

void vtKdsm_convertRgb888(uint32_t *out, uint32_t count, const uint32_t *row) {
  for (uint32_t i = 0; i < count; ++i)
    out[i] = row[i] | 0xFF000000u;
}

void vtKdsm_convertRgb888Wide(uint32_t *out, uint32_t count, const uint32_t *row) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t *p = out + 4 * size_t(i);
    for (int k = 0; k < 3; ++k)
      p[k] = byteOf(row[i], k) * 0x10101u;
    p[3] = kWideOne;
  }
}

void vtKdsm_transferColor(uint32_t *row, uint32_t count, const KdsmTransferState &s) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k)
      word |= toByte(float(byteOf(row[i], k)) * kInverse255 * s.scale[k] + s.bias[k]) << (8 * k);
    row[i] = word;
  }
}

void vtKdsm_transferColorWide(uint32_t *row, uint32_t count, const KdsmTransferState &s) {
  for (uint32_t i = 0; i < 4 * count; ++i) {
    const int k = int(i % 4);
    row[i] = roundWide(clamp01(float(row[i]) * kInverseWide * s.scale[k] + s.bias[k]));
  }
}

void vtKdsm_transferColorMapped(uint32_t *row, uint32_t count, const KdsmTransferState &s) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
      const int map = DSM_MAP_R_TO_R + k;
      const float f = clamp01(float(byteOf(row[i], k)) * kInverse255 * s.scale[k] + s.bias[k]);
      const uint32_t index = uint32_t(f * float(s.mapSize[map] - 1) + 0.5f);
      word |= toByte(mapFloat(s, map, index)) << (8 * k);
    }
    row[i] = word;
  }
}

void vtKdsm_transferColorMappedWide(uint32_t *row, uint32_t count, const KdsmTransferState &s) {
  for (uint32_t i = 0; i < 4 * count; ++i) {
    const int k = int(i % 4), map = DSM_MAP_R_TO_R + k;
    const float f = clamp01(float(row[i]) * kInverseWide * s.scale[k] + s.bias[k]);
    const uint32_t index = uint32_t(f * float(s.mapSize[map] - 1) + 0.5f);
    row[i] = roundWide(clamp01(mapFloat(s, map, index)));
  }
}

void vtKdsm_transferDepth(uint32_t *row, uint32_t count, const KdsmTransferState &s) {
  for (uint32_t i = 0; i < count; ++i) {
    const float f = clamp01(float(depthOfWord(row[i])) * s.depthScale + s.depthBias);
    const double scaled = double(f) * 0x1p32 + 0.5;
    row[i] = scaled >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(scaled);
  }
}

// Index and stencil transfers keep every bit: the packer masks the value to
// its type (GL_UNSIGNED_BYTE 8 bits, GL_UNSIGNED_SHORT 16, GL_FLOAT none),
// so a shifted, offset or mapped index is not cut to the buffer's bits.
void vtKdsm_transferIndex(uint32_t *row, uint32_t count, const KdsmTransferState &s) {
  for (uint32_t i = 0; i < count; ++i)
    row[i] = uint32_t(shiftedIndex(row[i], s));
}

void vtKdsm_transferIndexMapped(uint32_t *row, uint32_t count, const KdsmTransferState &s) {
  const uint32_t last = s.mapSize[DSM_MAP_I_TO_I] - 1;
  for (uint32_t i = 0; i < count; ++i)
    row[i] = s.map[DSM_MAP_I_TO_I][last & uint32_t(shiftedIndex(row[i], s))];
}

void vtKdsm_transferStencilMapped(uint32_t *row, uint32_t count, const KdsmTransferState &s) {
  const uint32_t last = s.mapSize[DSM_MAP_S_TO_S] - 1;
  for (uint32_t i = 0; i < count; ++i)
    row[i] = s.map[DSM_MAP_S_TO_S][last & uint32_t(shiftedIndex(row[i], s))];
}

void vtKdsm_transferIndexToColor(uint32_t *row, uint32_t count, const KdsmTransferState &s) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t g = uint32_t(shiftedIndex(row[i], s));
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
      const int map = DSM_MAP_I_TO_R + k;
      word |= toByte(mapFloat(s, map, (s.mapSize[map] - 1) & g)) << (8 * k);
    }
    row[i] = word;
  }
}

void vtKdsm_transferIndexToColorWide(uint32_t *row, uint32_t count, const KdsmTransferState &s) {
  for (uint32_t i = count; i-- > 0;) {
    const uint32_t g = uint32_t(shiftedIndex(row[i], s));
    uint32_t *p = row + 4 * size_t(i);
    for (int k = 0; k < 4; ++k) {
      const int map = DSM_MAP_I_TO_R + k;
      p[k] = roundWide(clamp01(mapFloat(s, map, (s.mapSize[map] - 1) & g)));
    }
  }
}
