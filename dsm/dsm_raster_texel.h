// Texturing at the raster position: the one texel a bitmap, an image or a
// depth image takes at the raster texture coordinates, and the raster colour
// that texel gives through the texture environment.
#pragma once

#include "dsm_private_context.h"
#include "sampler.h"
#include "ogl_context.h"

// The colour scale of the software texture paths. They hand the board whole
// bytes (pixel runs, the texture-colour packet), and the board keeps the
// nearest step of a narrower 3-3-2 or 4-4-4 buffer itself: colours, texels
// and the fog colour are worked on the byte's scale, white as 0xFF, not on
// the channel field's (0xE0 or 0xF0), which would draw it a step short.
inline constexpr float kDsmByteLevels[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// The bound-texture slot (OGL_TARGET_1D, _2D or _3D) the raster position
// takes its texel from, or OGL_TEXTURE_TARGETS when it takes none: the
// dimension the selection bits enable, or a 3-D texture the board's texture
// unit applies while the selection bits leave 3-D textures out (they name
// them only when the environment asks for it, but the unit textures with
// them all the same).
uint32_t vtCorvanDSM_rasterTextureTarget(const DsmPrivateContext *context, const OglContext *gl);
inline bool vtCorvanDSM_rasterTextured(const DsmPrivateContext *context, const OglContext *gl) {
  return vtCorvanDSM_rasterTextureTarget(context, gl) < uint32_t(OGL_TEXTURE_TARGETS);
}
// The texel of the enabled texture at the raster texture coordinates s, t
// and r (q taken as 1); a 3-D texture's r picks the slice. Texels a direct
// path wrote into texture memory are brought back into the client's storage
// first. False when no texture is enabled or bound.
bool vtCorvanDSM_rasterTexel(DsmPrivateContext *context, const OglContext *gl, DsmSamplerState *sampler,
                             TexelRgba *texel);
// The texel as the texture-colour word: A, R, G, B bytes from high to low.
uint32_t vtCorvanDSM_texelColourWord(const DsmPrivateContext *context, const TexelRgba &texel);
// colour (byte units, kDsmByteLevels) through the texture environment with
// the raster texel; false, colour unchanged, when no texture is bound.
bool vtCorvanDSM_textureRasterColour(DsmPrivateContext *context, const OglContext *gl, float colour[4]);
