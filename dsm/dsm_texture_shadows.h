// The software sampler's texture shadows that depend on the bound texture:
// the highest mipmap level used, the per-level coordinate limits, the
// colour-table scale, and the one-texel frame of each level image filled
// with the border colour.
#pragma once

#include "dsm_private_context.h"
#include "ogl_context.h"

#include <cstdint>

// 0 for GL_NEAREST and GL_LINEAR minification, else the level count - 1.
uint16_t vtCorvanDSM_highestTextureLevel(const OglTextureObject *texture, const OglTextureParams &params);
// For S, T and R and each level of the texture: GL_CLAMP_TO_EDGE keeps
// coordinates within [1/(2n), 1 - 1/(2n)], GL_CLAMP_TO_BORDER within
// [-1/(2n), 1 + 1/(2n)], the other wraps within [0, 1]. Entries beyond the
// level count keep their values.
void vtCorvanDSM_textureClampLimits(const OglTextureObject *texture, const OglTextureParams &params,
                                    DsmClampLimits *limits);
// (entries - 1) over the largest value of the format's components.
float vtCorvanDSM_colorTableScale(uint32_t entries, uint32_t texelFormat);

void vtCorvanDSM_resetTextureState(DsmPrivateContext *context, const OglContext *gl);
// The frames of levels 0 to the highest of the current texture receive the
// border colour when the filters and wraps can sample it (dimension: 0 1D,
// 1 2D, 2 3D).
void vtCorvanDSM_writeTextureBorders(DsmPrivateContext *context, uint32_t dimension);
// The border colour as the format stores a texel.
struct DsmBorderTexel {
  uint8_t bytes[4];
  uint32_t texelBytes;     // 1, 2 or 4
  uint32_t componentBytes; // 1, 2 or 4
};
// False for formats outside 1-12.
bool vtCorvanDSM_borderTexel(uint32_t texelFormat, const float rgba[4], DsmBorderTexel *texel);
// The frame of one level image of (width + 2) x (height + 2) [x (depth +
// 2)] texels, a 1D level being three rows of width + 2; a level whose first
// texel already holds the border texel is left alone. Whether it was
// written.
bool vtCorvanDSM_fillBorder1D(uint8_t *image, uint32_t width, const DsmBorderTexel &texel);
bool vtCorvanDSM_fillBorder2D(uint8_t *image, uint32_t width, uint32_t height, const DsmBorderTexel &texel);
bool vtCorvanDSM_fillBorder3D(uint8_t *image, uint32_t width, uint32_t height, uint32_t depth,
                              const DsmBorderTexel &texel);
