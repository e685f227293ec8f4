// Texturing at the raster position: the one texel a bitmap, an image or a
// depth image takes at the raster texture coordinates, and the raster colour
// that texel gives through the texture environment.
#pragma once

#include "dsm_private_context.h"
#include "dsm_sampler.h"
#include "ogl_context.h"

// The texel of the enabled 1-D or 2-D texture at the raster texture
// coordinates (q taken as 1). Texels a direct path wrote into texture memory
// are brought back into the client's storage first. False when no texture
// is bound.
bool vtCorvanDSM_rasterTexel(DsmPrivateContext *context, const OglContext *gl, DsmSamplerState *sampler,
                             TexelRgba *texel);
// The texel as the texture-colour word: A, R, G, B bytes from high to low,
// each channel times its colour-buffer maximum.
uint32_t vtCorvanDSM_texelColourWord(const DsmPrivateContext *context, const TexelRgba &texel);
// colour (units of the channel maxima) through the texture environment with
// the raster texel; false, colour unchanged, when no texture is bound.
bool vtCorvanDSM_textureRasterColour(DsmPrivateContext *context, const OglContext *gl, float colour[4]);
