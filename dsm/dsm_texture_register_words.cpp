// The texture unit's register words from the texture object and the GL
// texture state: control fields, sizes, border colour and environment.
#include "texel_formats.h"
#include "dsm_texture_registers.h"

#include <GL/gl.h>

namespace {

constexpr GLenum kClampToBorder = 0x812D, kClampToEdge = 0x812F;
constexpr GLenum kCompareGequal = 0x819D; // 0x819C, less or equal, leaves the bit clear

// Texel layout (0 intensity .. 6 depth) and component size code (1 8-bit,
// 3 16-bit, 5 32-bit) by DsmTexelFormat.
struct TexelLayout {
  uint8_t layout, size;
};
// Indexed by texel format number, as kEnvColumn is, so a new format needs an entry in both at the
// same position. Entry 9, {0, 3}, is 16-bit intensity; entry 12, {6, 5}, is 32-bit depth.
constexpr TexelLayout kLayouts[DSM_TEXEL_FORMATS] = {
    {0, 0}, {5, 1}, {4, 1}, {3, 3}, {3, 1}, {2, 3}, {2, 1}, {1, 3}, {1, 1}, {0, 3}, {0, 1}, {6, 3}, {6, 5},
};

uint32_t wrapCode(GLenum wrap) {
  switch (wrap) {
  case GL_REPEAT: return 2;
  case kClampToBorder: return 4;
  case GL_CLAMP: return 5;
  case kClampToEdge: return 6;
  default: return 0;
  }
}

// GL_NEAREST has no case of its own and shares code 0 with unknown filters. Code 1, GL_LINEAR, is
// also the one forced bilinear filtering uses.
uint32_t minificationCode(GLenum filter) {
  switch (filter) {
  case GL_LINEAR: return 1;
  case GL_NEAREST_MIPMAP_NEAREST: return 2;
  case GL_LINEAR_MIPMAP_NEAREST: return 3;
  case GL_NEAREST_MIPMAP_LINEAR: return 4;
  case GL_LINEAR_MIPMAP_LINEAR: return 5;
  default: return 0;
  }
}

// Environment operations {alpha, colour} by mode row and format column
// (formats 1 | 2 | 3, 4 | 5, 6 | 7, 8 | 9, 10 | 11, 12). Colour operations:
// 0 modulate, 1 the fragment's, 2 the texel's, 3 blend with the environment
// colour, 4 decal; alpha operations the first four. {-1, -1} leaves both.
struct EnvOps {
  // Signed, so that -1 can mark a pair that does not apply.
  int8_t alpha, colour;
};
constexpr EnvOps kEnvOps[4][7] = {
    {{0, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 1}, {0, 0}, {0, 1}},           // GL_MODULATE
    {{2, 2}, {1, 2}, {2, 2}, {1, 2}, {2, 1}, {2, 2}, {2, 1}},           // GL_REPLACE
    {{0, 3}, {1, 3}, {0, 3}, {1, 3}, {0, 1}, {3, 3}, {0, 1}},           // GL_BLEND
    {{1, 4}, {1, 2}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}, // GL_DECAL
};
// Format 2 maps to column 1, so GL_REPLACE gives {1, 2}: the fragment's alpha with the texel's
// colour. Format 5 maps to column 3, where GL_DECAL holds {-1, -1}.
constexpr uint8_t kEnvColumn[DSM_TEXEL_FORMATS] = {0, 0, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};

// A mode without a row gives -1, on which vtCorvanDSM_textureEnvironmentWord leaves the register
// word untouched.
int envRow(GLenum mode) {
  switch (mode) {
  case GL_MODULATE: return 0;
  case GL_REPLACE: return 1;
  case GL_BLEND: return 2;
  case GL_DECAL: return 3;
  default: return -1;
  }
}

// Expects 0 to 1, as nothing is clamped here: 1.0 gives 255 at 8 bits, and 0.5 gives 127, not 128.
uint32_t scaled(float value, float scale) { return uint32_t(value * scale); } // truncated

} // namespace

uint32_t vtCorvanDSM_textureSizesWord(uint32_t width, uint32_t height, uint32_t depth) {
  const uint32_t w = vtCorvanDSM_floorLog2(width), h = vtCorvanDSM_floorLog2(height), d = vtCorvanDSM_floorLog2(depth);
  // Each logarithm is masked to 4 bits so that it cannot spill into its neighbour. 64 x 32 x 1
  // gives 6, 5 and 0, so half is 0x650 and the word, which carries it twice, 0x650650. A size that
  // is no power of two rounds down: 100 also gives 6.
  const uint32_t half = (w & 0xF) << 8 | (h & 0xF) << 4 | (d & 0xF);
  return half << 12 | half;
}

// Packs the colour the way the format lays out its components. For RGBA8, (1, 0.5, 0, 1) becomes
// 0xFFFF7F00, with alpha in the top byte. Luminance and intensity are taken from red.
uint32_t vtCorvanDSM_borderColorWord(uint32_t format, const float c[4]) {
  const float r = c[0], g = c[1], b = c[2], a = c[3];
  switch (format) {
  case DSM_TEXEL_RGBA8:
  case DSM_TEXEL_RGB8:
    return scaled(a, 255) << 24 | scaled(r, 255) << 16 | scaled(g, 255) << 8 | scaled(b, 255);
  case DSM_TEXEL_LA16: return scaled(r, 65535) << 16 | scaled(a, 65535);
  case DSM_TEXEL_LA8: return scaled(r, 255) << 8 | scaled(a, 255);
  case DSM_TEXEL_L16:
  case DSM_TEXEL_I16: return scaled(r, 65535);
  case DSM_TEXEL_L8:
  case DSM_TEXEL_I8: return scaled(r, 255);
  case DSM_TEXEL_A16: return scaled(a, 65535);
  case DSM_TEXEL_A8: return scaled(a, 255);
  case DSM_TEXEL_DEPTH16:
  case DSM_TEXEL_DEPTH32: return scaled(a, 255) << 24;
  default: return 0;
  }
}

// Builds the word from zero and returns it without storing it. Format and border come from level 0
// alone, so t must not be null.
uint32_t vtCorvanDSM_textureControlFields(const OglTextureObject *t, const OglTextureParams &p, bool forceBilinear) {
  uint32_t word = 0;
  // Forcing bilinear overrides both filters and, as code 1 is plain GL_LINEAR, also turns off
  // mipmap selection.
  const uint32_t minification = forceBilinear ? 1 : minificationCode(p.textureMinFilter);
  const bool magLinear = forceBilinear || p.textureMagFilter == GL_LINEAR;
  word |= minification << DSM_TUC_MIN_SHIFT;
  if (magLinear) word |= DSM_TUC_MAG_LINEAR;
  const OglTextureLevel &level0 = t->levels[0];
  const uint32_t format = level0.texelFormat & 0xF;
  // The 4-bit mask can yield numbers past the table's end; those leave layout and size at 0
  // instead of reading beyond it.
  if (format < DSM_TEXEL_FORMATS) {
    word |= uint32_t(kLayouts[format].layout) << DSM_TUC_LAYOUT_SHIFT;
    word |= uint32_t(kLayouts[format].size) << DSM_TUC_SIZE_SHIFT;
  }
  // Comparison is set for depth formats only, so a compare flag left on a colour texture has no
  // effect.
  if ((format == DSM_TEXEL_DEPTH16 || format == DSM_TEXEL_DEPTH32) && p.textureCompare) {
    word |= DSM_TUC_COMPARE;
    if (p.textureCompareOperator == kCompareGequal) word |= DSM_TUC_COMPARE_GEQUAL;
  }
  // The bit has the inverse sense: it is set when the level has no border.
  if (!(level0.layout & OGL_LEVEL_BORDER_MASK)) word |= DSM_TUC_NO_BORDER;
  word |= wrapCode(p.textureWrapS) << DSM_TUC_WRAP_S_SHIFT;
  word |= wrapCode(p.textureWrapT) << DSM_TUC_WRAP_T_SHIFT;
  word |= wrapCode(p.textureWrapR) << DSM_TUC_WRAP_R_SHIFT;
  // Targets beyond 3D are held at the 3D code.
  word |= (t->target > OGL_TARGET_3D ? OGL_TARGET_3D : t->target) << DSM_TUC_DIMENSION_SHIFT;
  return word | DSM_TUC_PROGRAMMED;
}

// Replaces only the environment bits of fogControl, so the other settings in that word survive. An
// unknown mode, a missing format or a {-1, -1} pair returns early and keeps the previous
// operations.
void vtCorvanDSM_textureEnvironmentWord(DsmPrivateContext *c, const OglContext *gl) {
  const OglTextureObject *t = gl->currentTexture;
  const int row = envRow(gl->texture.textureEnvMode);
  const uint32_t format = t ? t->levels[0].texelFormat & 0xF : 0;
  if (row < 0 || format == DSM_TEXEL_NONE || format >= DSM_TEXEL_FORMATS) return;
  const EnvOps ops = kEnvOps[row][kEnvColumn[format]];
  // Testing alpha is enough, because the table uses -1 only in pairs.
  if (ops.alpha < 0) return;
  // The old operation bits must be cleared first, as the new codes are merged with OR and would
  // otherwise mix with them.
  uint32_t word = (c->fogControl & ~(DSM_ENV_OPS | DSM_ENV_NEVER)) | DSM_ENV_ALWAYS;
  word |= uint32_t(ops.alpha) << DSM_ENV_ALPHA_SHIFT | uint32_t(ops.colour) << DSM_ENV_COLOUR_SHIFT;
  c->fogControl = word;
}

void vtCorvanDSM_checkColorTableLookup(DsmPrivateContext *c) {
  c->textureUnit.texUnitControl &= ~DSM_TUC_TABLE_IN_MEMORY;
  // Clears the top byte and keeps the low 24 bits: 0xAB123456 becomes 0x00123456.
  c->textureUnit.texUnitBase &= 0x00FFFFFFu;
}
