// The bits of the pixel operations' format/type masks (a format bit in the
// low 19 bits, a type bit in the high 13) and the masks the descriptor rows
// and the operations name, built from them.
#pragma once

#include <cstdint>

enum : uint32_t {
  // Formats.
  DSM_MASK_COLOR_INDEX = 0x1,
  DSM_MASK_STENCIL_INDEX = 0x2,
  DSM_MASK_DEPTH_COMPONENT = 0x4,
  DSM_MASK_RED = 0x8,
  DSM_MASK_GREEN = 0x10,
  DSM_MASK_BLUE = 0x20,
  DSM_MASK_ALPHA = 0x40,
  DSM_MASK_RGB = 0x80,
  DSM_MASK_RGBA = 0x100,
  DSM_MASK_RGBX = 0x200,
  DSM_MASK_LUMINANCE = 0x400,
  DSM_MASK_LUMINANCE_ALPHA = 0x800,
  DSM_MASK_INTENSITY = 0x1000,
  DSM_MASK_BGR = 0x2000,
  DSM_MASK_BGRA = 0x4000,
  DSM_MASK_BGR_PACKED = 0x8000,
  // Types: one bit each from bit 19.
  DSM_MASK_TYPE_4444 = 1u << 19,
  DSM_MASK_BYTE = 1u << 20,
  DSM_MASK_UNSIGNED_BYTE = 1u << 21,
  DSM_MASK_SHORT = 1u << 22,
  DSM_MASK_UNSIGNED_SHORT = 1u << 23,
  DSM_MASK_INT = 1u << 24,
  DSM_MASK_UNSIGNED_INT = 1u << 25,
  DSM_MASK_FLOAT = 1u << 26,
  DSM_MASK_BITMAP = 1u << 27,
  DSM_MASK_TYPE_332 = 1u << 28,

  // The frame-buffer sides of the operations.
  DSM_FB_MASK_BITMAP = DSM_MASK_COLOR_INDEX | DSM_MASK_BITMAP,
  DSM_FB_MASK_INDEX = DSM_MASK_COLOR_INDEX | DSM_MASK_UNSIGNED_INT,
  DSM_FB_MASK_RGBA = DSM_MASK_RGBA | DSM_MASK_UNSIGNED_BYTE,
  DSM_FB_MASK_RGBX = DSM_MASK_RGBX | DSM_MASK_UNSIGNED_BYTE,
  DSM_FB_MASK_STENCIL = DSM_MASK_STENCIL_INDEX | DSM_MASK_UNSIGNED_BYTE,
  DSM_FB_MASK_DEPTH = DSM_MASK_DEPTH_COMPONENT | DSM_MASK_UNSIGNED_INT,
};

// pixelPathFlags bits the read rows test: pack swap-bytes and LSB-first both
// off, and a bit that is always clear.
enum : uint32_t {
  DSM_PATH_PACK_PLAIN = 1u << 23,
  DSM_PATH_ALWAYS_CLEAR = 1u << 22,
  DSM_PATH_UNPACK_PLAIN = 0x01000000,
};
