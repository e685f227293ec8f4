// The texture unit's registers decoded once per primitive, and the texture
// environment that combines a texel with the fragment's colour.
#include "board_texture_unit.h"

#include "board_pixel_engine.h"
#include "board_raster_registers.h"

namespace {

// Turns register words into the BoardTextureUnit that the sampler and the texel reader work from,
// then textures fragments with it. boardTextureSetup fills the struct; boardTextureFragment only
// reads it, deriving a level of detail, sampling a texel and blending that into the colour in
// place. Setup must therefore run before the first fragment. The fragment path does not test
// enabled, so its callers have to.
float unit8(uint32_t v) { return float(v & 0xFFu) / 255.0f; }
float unit16(uint32_t v) { return float(v & 0xFFFFu) / 65535.0f; }

// The border colour word holds a texel of the unit's layout: RGB(A) as
// A << 24 | R << 16 | G << 8 | B, luminance-alpha as L << 8 | A (16-bit
// components L << 16 | A), one component in the low bits, depth in the top
// byte.
void borderColour(BoardTextureUnit *u, uint32_t word) {
  float *c = u->borderColour;
  const bool wide = u->componentBytes > 1;
  const float one = wide ? unit16(word) : unit8(word);
  switch (u->layout) {
  case BOARD_TEXELS_RGB:
  case BOARD_TEXELS_RGBA:
    c[0] = unit8(word >> 16), c[1] = unit8(word >> 8), c[2] = unit8(word);
    c[3] = u->layout == BOARD_TEXELS_RGBA ? unit8(word >> 24) : 1.0f;
    break;
  case BOARD_TEXELS_LUMINANCE_ALPHA: {
    // With 8-bit components a word of 0x80FF gives luminance 128/255 and, through the low byte,
    // alpha 1.
    const float l = wide ? unit16(word >> 16) : unit8(word >> 8);
    c[0] = c[1] = c[2] = l, c[3] = one;
    break;
  }
  case BOARD_TEXELS_LUMINANCE: c[0] = c[1] = c[2] = one, c[3] = 1.0f; break;
  case BOARD_TEXELS_ALPHA: c[0] = c[1] = c[2] = 0.0f, c[3] = one; break;
  case BOARD_TEXELS_DEPTH: c[0] = c[1] = c[2] = c[3] = unit8(word >> 24); break;
  default: c[0] = c[1] = c[2] = c[3] = one; break; // intensity
  }
}

uint32_t componentsOf(uint32_t layout, uint32_t componentBytes) {
  switch (layout) {
  case BOARD_TEXELS_LUMINANCE_ALPHA: return 2;
  // The padding makes an 8-bit RGB texel 4 bytes, a size boardTextureTexel accepts; it refuses 3.
  case BOARD_TEXELS_RGB: return componentBytes == 1 ? 4 : 3; // 8-bit RGB texels are padded to four bytes
  case BOARD_TEXELS_RGBA: return 4;
  default: return 1;
  }
}

} // namespace

void boardTextureSetup(Board *b, BoardTextureUnit *u) {
  const uint32_t control = boardRegister(b, BOARD_TREG_CONTROL);
  const uint32_t base = boardRegister(b, BOARD_TREG_BASE);
  const uint32_t sizes = boardRegister(b, BOARD_TREG_SIZES);
  const uint32_t environment = boardRegister(b, BOARD_TREG_ENVIRONMENT);
  const uint32_t sizeCode = (control >> BOARD_TC_SIZE_SHIFT) & 7u;
  u->group = (base & BOARD_TEX_UNIT_BASE_GROUP_MASK) >> BOARD_TEX_UNIT_BASE_GROUP_SHIFT;
  u->member = (base & BOARD_TEX_UNIT_BASE_MEMBER_MASK) >> BOARD_TEX_UNIT_BASE_MEMBER_SHIFT;
  u->dimension = ((control >> BOARD_TC_DIMENSION_SHIFT) & 3u) + 1;
  u->wrap[0] = (control >> BOARD_TC_WRAP_S_SHIFT) & 7u;
  u->wrap[1] = (control >> BOARD_TC_WRAP_T_SHIFT) & 7u;
  u->wrap[2] = (control >> BOARD_TC_WRAP_R_SHIFT) & 7u;
  u->border = !(control & BOARD_TC_NO_BORDER);
  u->layout = (control >> BOARD_TC_LAYOUT_SHIFT) & 7u;
  u->componentBytes = sizeCode == 5 ? 4 : sizeCode == 3 ? 2 : 1;
  u->texelBytes = u->componentBytes * componentsOf(u->layout, u->componentBytes);
  u->magLinear = (control & BOARD_TC_MAG_LINEAR) != 0;
  u->minification = (control >> BOARD_TC_MIN_SHIFT) & 7u;
  // The compare bit counts for depth layouts alone, so colour texels pass through compareDepth
  // unchanged.
  u->compare = u->layout == BOARD_TEXELS_DEPTH && (control & BOARD_TC_COMPARE);
  u->compareGequal = (control & BOARD_TC_COMPARE_GEQUAL) != 0;
  u->levels = (boardRegister(b, BOARD_TREG_LEVELS) >> 24) & 0x1Fu;
  // The sampler takes levels - 1 as its top level; a count of 0 would wrap to a huge unsigned
  // index.
  if (u->levels == 0) u->levels = 1;
  // Each size is a 4-bit log2: 0x870 gives width 256, height 128 and depth 1. Axes beyond the
  // dimension are held at 1.
  u->size[0] = 1u << ((sizes >> 8) & 0xFu);
  u->size[1] = u->dimension >= 2 ? 1u << ((sizes >> 4) & 0xFu) : 1u;
  u->size[2] = u->dimension >= 3 ? 1u << (sizes & 0xFu) : 1u;
  // Needs layout and componentBytes, so it must follow their decoding.
  borderColour(u, boardRegister(b, BOARD_TREG_BORDER_COLOUR));
  u->colourOp = (environment >> 20) & 7u;
  u->alphaOp = (environment >> 24) & 7u;
  const uint32_t env = boardRegister(b, BOARD_TREG_ENV_COLOUR);
  u->envColour[0] = unit8(env >> 16), u->envColour[1] = unit8(env >> 8), u->envColour[2] = unit8(env);
  u->envColour[3] = unit8(env >> 24);
  // The fields can hold codes with no meaning here: layout 7, minification 6 and 7, and dimension
  // 4, which would carry boardTextureLambda past the three sizes.
  u->enabled = (boardRegister(b, BOARD_REG_STREAM_PIXEL_ENABLE) & BOARD_STREAM_PIXEL_ENABLE_TEXTURE_MASK) &&
               u->layout <= BOARD_TEXELS_DEPTH && u->dimension <= 3 && u->minification <= 5;
}

// Colour operations: 0 modulate, 1 the fragment's, 2 the texel's, 3 blend
// with the environment colour, 4 decal (by the texel's alpha); alpha
// operations the first four.
void boardTextureEnvironment(const BoardTextureUnit &u, const float t[4], float c[4]) {
  for (int k = 0; k < 3; k++) {
    switch (u.colourOp) {
    case 0: c[k] *= t[k]; break;
    case 2: c[k] = t[k]; break;
    // Each texel component is its own blend weight: colour 0.5, texel 0.25 and environment 1 give
    // 0.375 + 0.25 = 0.625.
    case 3: c[k] = c[k] * (1.0f - t[k]) + u.envColour[k] * t[k]; break;
    case 4: c[k] = c[k] * (1.0f - t[3]) + t[k] * t[3]; break;
    default: break;
    }
  }
  switch (u.alphaOp) {
  case 0: c[3] *= t[3]; break;
  case 2: c[3] = t[3]; break;
  case 3: c[3] = c[3] * (1.0f - t[3]) + u.envColour[3] * t[3]; break;
  // Operation 1 and codes from 4 up keep the fragment's alpha.
  default: break;
  }
}

void boardTextureFragment(Board *b, const BoardTextureUnit &u, const BoardFragment &f, float colour[4]) {
  // boardTextureLambda replaces a zero q by 1 in the same way, so the level of detail matches the
  // coordinates sampled; change both together.
  const float q = f.texture[3] != 0.0f ? f.texture[3] : 1.0f;
  const float str[3] = {f.texture[0] / q, f.texture[1] / q, f.texture[2] / q};
  float texel[4];
  b->rasterizer.texturedFragments++;
  // The level of detail takes the undivided coordinates because it applies the quotient rule for q
  // itself.
  boardTextureSample(b, u, str, boardTextureLambda(u, f.texture, f.textureDx, f.textureDy), texel);
  boardTextureEnvironment(u, texel, colour);
}
