// The texture unit: the bound texture and the texture state turned into the
// board's texture-unit registers, and the switch between texturing on the
// board and texturing in software when the texture cannot be placed in
// texture memory.
#pragma once

#include "board_registers.h"
#include "di_public_context.h"
#include "dsm_private_context.h"
#include "dsm_texture_handles.h"
#include "ogl_context.h"

#include <cstdint>

// Change flags the client driver passes to the validation.
enum : uint32_t {
  DSM_TEX_OBJECT = 0x1,         // bound object, its image or parameters
  DSM_TEX_MATRIX = 0x2,
  DSM_TEX_GEN_S = 0x4,          // 0x4, 0x8, 0x10, 0x20: S, T, R, Q generation
  DSM_TEX_GEN_ALL = 0x3C,
  DSM_TEX_ENVIRONMENT = 0x40,
  DSM_TEX_COLOR_TABLE = 0x80,
  DSM_TEX_HINT = 0x100,
  DSM_TEX_ENABLE = 0x200,
  DSM_TEX_DISABLE = 0x400,
  DSM_TEX_RESET = 0x1000,       // every software shadow again (make-current)
  DSM_TEX_MAKE_CURRENT = 0x1DFF,
};

// Fields of texUnitControl (BOARD_REG_TEX_UNIT_CONTROL).
enum : uint32_t {
  DSM_TUC_COLOR_TABLE = 0x1,
  DSM_TUC_TABLE_IN_MEMORY = 0x2,
  DSM_TUC_WRAP_R_SHIFT = 2,
  DSM_TUC_WRAP_T_SHIFT = 5,
  DSM_TUC_WRAP_S_SHIFT = 8,
  DSM_TUC_WRAP_MASK = 0x7,
  DSM_TUC_NO_BORDER = 0x800,
  DSM_TUC_LAYOUT_SHIFT = 12,
  DSM_TUC_SIZE_SHIFT = 15,
  DSM_TUC_MAG_LINEAR = 0x40000,
  DSM_TUC_MIN_SHIFT = 19,
  DSM_TUC_PROGRAMMED = 1u << 22,
  DSM_TUC_DIMENSION_SHIFT = 23,
  DSM_TUC_COMPARE_GEQUAL = 0x2000000,
  DSM_TUC_COMPARE = 0x4000000,
  DSM_TUC_TABLE_FORMAT_SHIFT = 27,
  DSM_TUC_TABLE_FORMAT_MASK = 0x38000000,
};

// Fields of the words the texture unit shares with other state.
enum : uint32_t {
  DSM_RC_TEXTURE_MATRIX_LOADED = 0x2,
  DSM_RC_TEXTURE_LIGHTING = 0x1000,
  DSM_RC_TEXTURE_FILTERS_DIFFER = 0x2000,
  DSM_RC_TEXTURE_MATRIX = 0x8000,
  DSM_RC_TEXGEN_S = 0x80000, // 0x80000 >> k for coordinate k
  DSM_RC_TEXGEN_ALL = 0xF0000,
  DSM_RC_TEXTURE_DIMENSION_SHIFT = 20,
  DSM_RC_TEXTURE_DIMENSION = 3u << 20,
  DSM_RC_MIPMAP = 1u << 22,
  DSM_TEXGEN_SPHERE_S = 0x10000000, // formatSelectData, the texture-generation word
  DSM_TEXGEN_SPHERE_T = 0x8000000,
  DSM_ENV_ALPHA_SHIFT = 24, // fogControl (BOARD_REG_STREAM_FOG_CONTROL)
  DSM_ENV_COLOUR_SHIFT = 20,
  DSM_ENV_OPS = 0x7700000,
  DSM_ENV_ALWAYS = 0x10000,
  DSM_ENV_NEVER = 0x20000,
};

// The texture-lighting modes that apply the texture before the specular
// colour.
inline bool dsmTextureLightingMode(uint32_t mode) { return mode == 0x8169 || mode == 0x2103; }

// Slot 159.
void vtCorvanDSM_validateTextureUnit(uint32_t flags);
// The same on a given context (the slot's body).
void vtCorvanDSM_programTextureUnit(DsmPrivateContext *context, const OglContext *gl, DiPublicContext *di,
                                    uint32_t flags);

// The environment fields of fogControl from the environment mode and the
// bound texture's level-0 format; modes and formats outside the table leave
// them.
void vtCorvanDSM_textureEnvironmentWord(DsmPrivateContext *context, const OglContext *gl);
// The texture unit never looks a colour table up in texture memory.
void vtCorvanDSM_checkColorTableLookup(DsmPrivateContext *context);
// The border colour as a texel of the format (0 for codes outside 1-12).
uint32_t vtCorvanDSM_borderColorWord(uint32_t format, const float rgba[4]);
// The log2 sizes word of level 0 (texUnitSizes).
uint32_t vtCorvanDSM_textureSizesWord(uint32_t width, uint32_t height, uint32_t depth);
// The texture-unit control fields of the object's filters, wraps, format,
// border, dimension and depth comparison.
uint32_t vtCorvanDSM_textureControlFields(const OglTextureObject *object, const OglTextureParams &params,
                                          bool forceBilinear);

