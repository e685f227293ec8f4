// The texture unit: what the texture-unit registers say about the texture
// a primitive samples, the sampling of texture memory by the filters and
// wraps, and the texture environment that combines the texel with the
// fragment's colour. Conventions in README.md ("Texture unit").
#pragma once

#include "board/texture_memory.h"
#include "board_internal.h"

// Registers the texture unit reads (named in the one register table), and
// their fields.
enum : uint32_t {
  BOARD_TREG_BASE = BOARD_REG_TEX_UNIT_BASE,              // slot group << 8 | member
  BOARD_TREG_CONTROL = BOARD_REG_TEX_UNIT_CONTROL,        // filters, wraps, layout, dimension
  BOARD_TREG_LEVELS = BOARD_REG_TEX_UNIT_LEVELS,          // level count in bits 24-28
  BOARD_TREG_BORDER_COLOUR = BOARD_REG_TEX_BORDER_COLOUR, // the border colour as a texel word
  BOARD_TREG_SIZES = BOARD_REG_TEX_UNIT_SIZES,            // log2 width << 8 | log2 height << 4 | log2 depth
  BOARD_TREG_ENVIRONMENT = BOARD_REG_STREAM_FOG_CONTROL,  // colour operation bits 20-22, alpha 24-26
  BOARD_TREG_ENV_COLOUR = BOARD_REG_TEX_ENV_COLOUR,       // A << 24 | R << 16 | G << 8 | B
};

enum : uint32_t {
  BOARD_TC_WRAP_R_SHIFT = 2,
  BOARD_TC_WRAP_T_SHIFT = 5,
  BOARD_TC_WRAP_S_SHIFT = 8,
  BOARD_TC_NO_BORDER = 0x800u,
  BOARD_TC_LAYOUT_SHIFT = 12,
  BOARD_TC_SIZE_SHIFT = 15,
  BOARD_TC_MAG_LINEAR = 0x40000u,
  BOARD_TC_MIN_SHIFT = 19,
  BOARD_TC_DIMENSION_SHIFT = 23,
  BOARD_TC_COMPARE_GEQUAL = 0x2000000u,
  BOARD_TC_COMPARE = 0x4000000u,
};

// Wrap codes.
enum : uint32_t { BOARD_WRAP_REPEAT = 2, BOARD_WRAP_CLAMP_TO_BORDER = 4, BOARD_WRAP_CLAMP = 5, BOARD_WRAP_CLAMP_TO_EDGE = 6 };
// Texel layouts.
enum : uint32_t {
  BOARD_TEXELS_INTENSITY = 0,
  BOARD_TEXELS_ALPHA = 1,
  BOARD_TEXELS_LUMINANCE = 2,
  BOARD_TEXELS_LUMINANCE_ALPHA = 3,
  BOARD_TEXELS_RGB = 4,
  BOARD_TEXELS_RGBA = 5,
  BOARD_TEXELS_DEPTH = 6,
};
// Minification codes: 0 nearest, 1 linear, 2 nearest-mipmap-nearest, 3
// linear-mipmap-nearest, 4 nearest-mipmap-linear, 5 linear-mipmap-linear.
enum : uint32_t { BOARD_MIN_NEAREST = 0, BOARD_MIN_LINEAR = 1 };

struct BoardTextureUnit {
  bool enabled;
  uint32_t group, member;
  uint32_t dimension; // 1 to 3
  uint32_t wrap[3];   // S, T, R
  bool border;        // the levels carry a border of their own in their frame
  uint32_t layout;
  uint32_t componentBytes; // 1, 2 or 4
  uint32_t texelBytes;
  bool magLinear;
  uint32_t minification;
  bool compare, compareGequal;
  uint32_t levels;
  uint32_t size[3];   // level 0's width, height and depth
  float borderColour[4];
  uint32_t colourOp, alphaOp;
  float envColour[4];
};

// The texture unit's registers, read once per primitive.
BOARD_API void boardTextureSetup(Board *b, BoardTextureUnit *unit);

// A sampled texel as red, green, blue and alpha in [0, 1]. s, t, r are the
// texture coordinates divided by q; lambda the level of detail (log2 of
// the texel-to-pixel scale, -infinity when it is not known).
void boardTextureSample(Board *b, const BoardTextureUnit &unit, const float str[3], double lambda, float out[4]);

// The level of detail of a fragment from its coordinates {s, t, r, q} and
// their screen derivatives.
double boardTextureLambda(const BoardTextureUnit &unit, const float texture[4], const float dx[4], const float dy[4]);

// The environment: colour (fragment colour in [0, 1]) combined with the
// texel.
void boardTextureEnvironment(const BoardTextureUnit &unit, const float texel[4], float colour[4]);

struct BoardFragment;
// Texturing of one fragment: its coordinates divided by q, its level of
// detail, the sample and the environment applied to colour.
void boardTextureFragment(Board *b, const BoardTextureUnit &unit, const BoardFragment &f, float colour[4]);

// The bytes of texel (x, y, z) of a level (0 the largest) of the texture in
// the unit's slot, x, y and z from -1 (the frame, kept as border texels) to
// the level's size; the unit's texelBytes bytes are written, in the order
// the sampler decodes (component by component). False when texture memory
// does not hold it.
bool boardTextureTexel(Board *b, const BoardTextureUnit &unit, uint32_t level, int32_t x, int32_t y, int32_t z,
                       uint8_t *out);
// The name of that texel in texture memory; false outside the level's frame.
BOARD_API bool boardTextureTexelKey(const BoardTextureUnit &unit, uint32_t level, int32_t x, int32_t y, int32_t z,
                                    BoardTexelKey *key);
// A texel's bytes (sampler order) as the chip holds them, and back: 8-bit
// RGBA as 0xAARRGGBB, two components with the first in the high half.
BOARD_API uint32_t boardTextureChipWord(const BoardTextureUnit &unit, const uint8_t *bytes);
BOARD_API void boardTextureTexelBytes(const BoardTextureUnit &unit, uint32_t word, uint8_t *out);
