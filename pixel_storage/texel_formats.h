// The device texel formats: one table of storage, component sizes and the
// kernel's code for each, and the choice of a format for an internal format
// and type.
#pragma once

#include <GL/gl.h>
#include <cstdint>

enum DsmTexelFormat : uint32_t {
  DSM_TEXEL_NONE = 0,
  DSM_TEXEL_RGBA8 = 1,
  DSM_TEXEL_RGB8 = 2,
  DSM_TEXEL_LA16 = 3,
  DSM_TEXEL_LA8 = 4,
  DSM_TEXEL_L16 = 5,
  DSM_TEXEL_L8 = 6,
  DSM_TEXEL_A16 = 7,
  DSM_TEXEL_A8 = 8,
  DSM_TEXEL_I16 = 9,
  DSM_TEXEL_I8 = 10,
  DSM_TEXEL_DEPTH16 = 11,
  DSM_TEXEL_DEPTH32 = 12,
  DSM_TEXEL_FORMATS = 13,
};

// The kernel's texel codes (texture requests and its converters).
enum DsmHwTexelFormat : uint32_t {
  DSM_HW_RGBA32 = 1,
  DSM_HW_LA16 = 3,
  DSM_HW_LA8 = 4,
  DSM_HW_L16 = 5,
  DSM_HW_I16 = 6,
  DSM_HW_A16 = 7,
  DSM_HW_DEPTH16 = 8,
  DSM_HW_L8 = 9,
  DSM_HW_I8 = 10,
  DSM_HW_A8 = 11,
  DSM_HW_DEPTH32 = 12,
};

// Where a texel's value goes when it is read or written: the channel of
// each stored component (0 red .. 3 alpha, 4 depth, -1 none).
struct DsmTexelFormatInfo {
  uint32_t bytes;
  uint8_t componentSizes[4]; // bytes of the first, second, third, fourth component
  uint32_t hwFormat;
  uint8_t componentCount;    // components stored, in memory order
  uint8_t componentBytes;    // bytes of each stored component
  int8_t channel[4];         // the channel each stored component holds
};

extern const DsmTexelFormatInfo vtCorvanDSM_texelFormats[DSM_TEXEL_FORMATS];

// Null for codes outside the table.
const DsmTexelFormatInfo *vtCorvanDSM_texelFormatInfo(uint32_t code);

// The code for (internal format, type) and its four component sizes;
// DSM_TEXEL_NONE and zero sizes for an internal format outside the table.
uint32_t vtCorvanDSM_texelFormatFor(GLenum internalFormat, GLint type, uint32_t sizes[4]);

// The device slot: writes the code (left alone when unknown), the bytes per
// texel and the sizes (when asked).
void vtCorvanDSM_chooseTexelFormat(GLenum internalFormat, GLint type, uint32_t *texelFormat, uint32_t *bytesPerTexel,
                                   uint32_t *componentSizes);

// 0 for n <= 1, else the halvings that reach 1.
uint32_t vtCorvanDSM_floorLog2(uint32_t n);
