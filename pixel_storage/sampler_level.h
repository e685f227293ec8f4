// One level of the bound texture as the fetches read it (no format info for
// an undefined level: the fetches then leave their result alone): its framed storage,
// sizes, texel format, and the stored components of a texel in stored units
// (0..255, 0..65535 or 0..2^32-1), which the filters weigh before a value
// becomes a fraction.
#pragma once

#include "sampler.h"
#include "texel_formats.h"

#include <algorithm>
#include <cmath>

struct DsmSamplerLevel {
  const uint8_t *data; // texel (-1, -1, -1) of the framed block
  int32_t width, height, depth;
  int32_t slices;      // 0 for one- and two-dimensional levels
  uint32_t format;     // DsmTexelFormat
  const DsmTexelFormatInfo *info;
  bool border;         // the frame holds the image's own border
  const float *borderColor;
};

// The stored components of one texel, in memory order.
struct DsmStoredTexel {
  float c[4];
};

inline DsmSamplerLevel vtCorvanDSM_samplerLevel(const DsmSamplerState *state, int32_t level) {
  const OglTextureObject *object = state->texture;
  const OglTextureLevel &l = object->levels[level];
  const uint32_t format = object->levels[0].texelFormat & 0xF;
  return DsmSamplerLevel{static_cast<const uint8_t *>(l.data),
                         l.width,
                         object->target == OGL_TARGET_1D ? 1 : int32_t(l.height),
                         l.depth,
                         object->target == OGL_TARGET_3D ? 1 : 0,
                         format,
                         l.data ? vtCorvanDSM_texelFormatInfo(format) : nullptr,
                         (l.layout & OGL_LEVEL_BORDER_MASK) != 0,
                         state->params->textureBorderColor};
}

// The largest stored value of a component of the given byte size, and its
// reciprocal as a 32-bit float.
inline double vtCorvanDSM_storedMax(int bytes) {
  return bytes == 1 ? 255.0 : bytes == 2 ? 65535.0 : 4294967295.0;
}
inline float vtCorvanDSM_storedInverse(int bytes) {
  return bytes == 1 ? 1.0f / 255.0f : bytes == 2 ? 1.0f / 65535.0f : float(1.0 / 4294967295.0);
}

inline uint32_t vtCorvanDSM_readStoredComponent(const uint8_t *p, int bytes) {
  uint32_t v = 0;
  for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | p[b];
  return v;
}

inline void vtCorvanDSM_readStoredTexel(const DsmTexelFormatInfo *info, const uint8_t *p, DsmStoredTexel *out) {
  for (int k = 0; k < info->componentCount; ++k)
    out->c[k] = float(vtCorvanDSM_readStoredComponent(p + k * info->componentBytes, info->componentBytes));
}

// Texel (i, j, k) of a level. Indices are kept within the frame, so a
// coordinate that escaped wrapping (a NaN, say) still reads the level's own
// storage. A frame texel of a level without a border is the texture's
// border colour, not the bytes the frame happens to hold.
inline void vtCorvanDSM_storedAt(const DsmSamplerLevel &l, int32_t i, int32_t j, int32_t k, DsmStoredTexel *out) {
  i = std::clamp(i, -1, l.width);
  j = std::clamp(j, -1, l.height);
  k = l.slices ? std::clamp(k, -1, l.depth) : 0;
  const bool frame = i < 0 || i >= l.width || j < 0 || j >= l.height || (l.slices && (k < 0 || k >= l.depth));
  if (frame && !l.border) {
    const double max = vtCorvanDSM_storedMax(l.info->componentBytes);
    for (int c = 0; c < l.info->componentCount; ++c) {
      const int channel = l.info->channel[c] == 4 ? 0 : l.info->channel[c];
      const float v = std::clamp(l.borderColor[channel], 0.0f, 1.0f);
      out->c[c] = float(uint32_t(double(v) * max + 0.5));
    }
    return;
  }
  const int64_t row = int64_t(l.width) + 2;
  const int64_t slice = l.slices ? int64_t(k + 1) * (int64_t(l.height) + 2) : 0;
  const int64_t index = (slice + j + 1) * row + (i + 1);
  vtCorvanDSM_readStoredTexel(l.info, l.data + index * l.info->bytes, out);
}

// Stored components (fractions already) into a result by the format's
// table: luminance to red, green and blue; intensity to all four; colour
// left alone for alpha formats; depth to alpha.
inline void vtCorvanDSM_expandTexel(uint32_t format, const float f[4], TexelRgba *out) {
  switch (format) {
  case DSM_TEXEL_RGBA8: *out = {f[0], f[1], f[2], f[3]}; break;
  case DSM_TEXEL_RGB8: *out = {f[0], f[1], f[2], 1.0f}; break;
  case DSM_TEXEL_LA16:
  case DSM_TEXEL_LA8: *out = {f[0], f[0], f[0], f[1]}; break;
  case DSM_TEXEL_L16:
  case DSM_TEXEL_L8: *out = {f[0], f[0], f[0], 1.0f}; break;
  case DSM_TEXEL_A16:
  case DSM_TEXEL_A8: out->alpha = f[0]; break;
  case DSM_TEXEL_I16:
  case DSM_TEXEL_I8: *out = {f[0], f[0], f[0], f[0]}; break;
  case DSM_TEXEL_DEPTH16:
  case DSM_TEXEL_DEPTH32: *out = {0.0f, 0.0f, 0.0f, f[0]}; break;
  default: break;
  }
}

// A weighted sum of stored values becomes a fraction: truncated to the
// stored width first.
inline float vtCorvanDSM_storedFraction(float sum, int bytes) {
  const double v = std::clamp(double(sum), 0.0, vtCorvanDSM_storedMax(bytes));
  return float(uint32_t(v)) * vtCorvanDSM_storedInverse(bytes);
}
