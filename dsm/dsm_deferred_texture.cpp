// The texture group's deferred worker: the texture-change bits turned into
// the selection flags that choose between the device-coordinate rasterizers
// and the software textured ones, and into the shadows the software texture
// sampler reads (current texture, parameters, highest level, clamp limits,
// environment, colour-table scale).
#include "dsm_deferred_validation.h"

#include "dsm_deferred_flags.h"
#include "dsm_selection_flags.h"
#include "texel_formats.h"
#include "dsm_texture_registers.h"
#include "dsm_texture_shadows.h"
#include "ogl_env.h"

#include <GL/gl.h>

namespace {

void remf(DsmPrivateContext *c, uint32_t bits, bool on) { dsmWriteFlag(c, DSM_WORD_REMF, bits, on); }
void rmmf(DsmPrivateContext *c, uint32_t bits, bool on) { dsmWriteFlag(c, DSM_WORD_RMMF, bits, on); }

uint32_t dimensionOf(const OglTextureObject *t) { return t->target > OGL_TARGET_3D ? OGL_TARGET_3D : t->target; }

void environmentShadows(DsmTextureShadows &s, const OglContext *gl) {
  s.envMode = gl->texture.textureEnvMode;
  for (int i = 0; i < 4; ++i) s.envColor[i] = gl->texture.textureEnvColor[i];
}

void objectChanged(DsmPrivateContext *c, const OglContext *gl, const OglTextureObject *t) {
  DsmTextureShadows &s = c->textureShadows;
  const uint32_t dimension = dimensionOf(t);
  const OglTextureParams &p = gl->texture.textureParams[dimension];
  s.parameters = &p;
  s.highestLevel = vtCorvanDSM_highestTextureLevel(t, p);
  vtCorvanDSM_writeTextureBorders(c, dimension);

  const uint32_t format = t->levels[0].texelFormat & 0xF;
  const bool simple = dimension == OGL_TARGET_2D && p.textureMinFilter == GL_NEAREST &&
                      p.textureMagFilter == GL_NEAREST && p.textureWrapS == GL_REPEAT && p.textureWrapT == GL_REPEAT &&
                      (format == DSM_TEXEL_RGBA8 || format == DSM_TEXEL_RGB8);
  remf(c, REMF_TEXTURE_SIMPLE, simple);

  const bool depth = format == DSM_TEXEL_DEPTH16 || format == DSM_TEXEL_DEPTH32;
  if (depth && dimension != OGL_TARGET_3D) {
    // A cleared compare flag or another operator keeps the bits.
    if (p.textureCompare && p.textureCompareOperator == 0x819C) {
      rmmf(c, RMMF_TEXTURE_LEQUAL_R, true);
      rmmf(c, RMMF_TEXTURE_GEQUAL_R, false);
    } else if (p.textureCompare && p.textureCompareOperator == 0x819D) {
      rmmf(c, RMMF_TEXTURE_GEQUAL_R, true);
      rmmf(c, RMMF_TEXTURE_LEQUAL_R, false);
    }
  } else {
    rmmf(c, RMMF_TEXTURE_LEQUAL_R | RMMF_TEXTURE_GEQUAL_R, false);
  }

  vtCorvanDSM_textureClampLimits(t, p, &s.clamp);

  switch (format) {
  case DSM_TEXEL_RGB8:
  case DSM_TEXEL_L16:
  case DSM_TEXEL_L8:
    rmmf(c, RMMF_TEXTURE_NO_ALPHA, true);
    rmmf(c, RMMF_TEXTURE_NO_COLOR, false);
    break;
  case DSM_TEXEL_A16:
  case DSM_TEXEL_A8:
  case DSM_TEXEL_DEPTH16:
  case DSM_TEXEL_DEPTH32:
    rmmf(c, RMMF_TEXTURE_NO_COLOR, true);
    rmmf(c, RMMF_TEXTURE_NO_ALPHA, false);
    break;
  case DSM_TEXEL_RGBA8:
  case DSM_TEXEL_LA16:
  case DSM_TEXEL_LA8:
  case DSM_TEXEL_I16:
  case DSM_TEXEL_I8: rmmf(c, RMMF_TEXTURE_NO_ALPHA | RMMF_TEXTURE_NO_COLOR, false); break;
  default: break;
  }
}

void colorTableChanged(DsmPrivateContext *c, const OglContext *gl, const OglTextureObject *t) {
  DsmTextureShadows &s = c->textureShadows;
  s.colorTable = gl->currentColorTable;
  if (!s.colorTable || !t) {
    remf(c, REMF_PREFILTER_INDEX_TEXTURE | REMF_POSTFILTER_INDEX_TEXTURE, false);
    return;
  }
  const uint32_t format = t->levels[0].texelFormat & 0xF;
  switch (format) {
  case DSM_TEXEL_L16:
  case DSM_TEXEL_L8:
  case DSM_TEXEL_A16:
  case DSM_TEXEL_A8:
  case DSM_TEXEL_I16:
  case DSM_TEXEL_I8:
    remf(c, s.colorTable->flagBytes[1] ? REMF_PREFILTER_INDEX_TEXTURE : REMF_POSTFILTER_INDEX_TEXTURE, true);
    break;
  default: remf(c, REMF_PREFILTER_INDEX_TEXTURE | REMF_POSTFILTER_INDEX_TEXTURE, false); break;
  }
  s.colorTableScale = vtCorvanDSM_colorTableScale(s.colorTable->entryCount, format);
}

void enabled(DsmPrivateContext *c, const OglTextureObject *t) {
  switch (dimensionOf(t)) {
  case OGL_TARGET_1D:
    remf(c, REMF_TEXTURE_1D, true);
    remf(c, REMF_TEXTURE_2D | REMF_TEXTURE_3D, false);
    break;
  case OGL_TARGET_2D:
    remf(c, REMF_TEXTURE_2D, true);
    remf(c, REMF_TEXTURE_1D | REMF_TEXTURE_3D, false);
    break;
  default:
    remf(c, REMF_TEXTURE_1D | REMF_TEXTURE_2D, false);
    remf(c, REMF_TEXTURE_3D, vtOgl_envTable[OGL_ENV_VTOGLTEMP_TEXTURE3D].value != nullptr);
    break;
  }
}

void hint(DsmPrivateContext *c, const OglContext *gl) {
  const GLenum h = gl->hint.perspectiveCorrectionHint;
  rmmf(c, RMMF_PERSPECTIVE_HINT_FAST, h == GL_FASTEST);
  rmmf(c, RMMF_PERSPECTIVE_HINT_NICE, h == GL_NICEST);
}

} // namespace

void vtCorvanDSM_resetTextureState(DsmPrivateContext *c, const OglContext *gl) {
  DsmTextureShadows &s = c->textureShadows;
  s.parameterBase = &gl->texture;
  environmentShadows(s, gl);
  s.parameters = &gl->texture.textureParams[OGL_TARGET_2D];
  s.texture = gl->currentTexture;
  s.highestLevel = 0;
  remf(c, REMF_TEXTURE_1D | REMF_TEXTURE_2D, false);
  rmmf(c, RMMF_PERSPECTIVE_HINT_FAST | RMMF_PERSPECTIVE_HINT_NICE | RMMF_TEXTURE_NO_ALPHA | RMMF_TEXTURE_NO_COLOR,
       false);
}

void vtCorvanDSM_applyTextureState(DsmPrivateContext *c, const OglContext *gl, uint32_t bits) {
  const OglTextureObject *t = gl ? gl->currentTexture : nullptr;
  c->textureShadows.texture = t;
  if (gl) {
    if (bits & DSM_TEX_RESET) vtCorvanDSM_resetTextureState(c, gl);
    if ((bits & DSM_TEX_OBJECT) && t) objectChanged(c, gl, t);
    if (bits & DSM_TEX_COLOR_TABLE) colorTableChanged(c, gl, t);
    if ((bits & DSM_TEX_ENABLE) && t) enabled(c, t);
    if (bits & DSM_TEX_DISABLE) remf(c, REMF_TEXTURE_1D | REMF_TEXTURE_2D | REMF_TEXTURE_3D, false);
    if (bits & DSM_TEX_ENVIRONMENT) {
      environmentShadows(c->textureShadows, gl);
      remf(c, REMF_PRELIGHT_TEXTURE, dsmTextureLightingMode(gl->texture.textureLightingMode));
    }
    if (bits & DSM_TEX_HINT) hint(c, gl);
  }

  // Texturing is done in software when a texture is enabled and the board
  // does not apply it: always without a texture chip (or when the context
  // may not use it), and with one while the bound texture is applied in
  // software (it did not fit in texture memory). A 3-D texture whose
  // enable bit stays clear is neither: its runs reach the device-coordinate
  // rasterizers and are drawn untextured.
  const bool textured = c->remf & (REMF_TEXTURE_1D | REMF_TEXTURE_2D | REMF_TEXTURE_3D);
  const bool inSoftware = (c->deviceFlags & DSM_DEVICE_TEXTURE_CHIP) ? (c->softwareTexturing & 1) : true;
  dsmWriteFaceFlag(c, BFD_NO_HW_TEXTURE, textured && inSoftware);
  const bool noAccelerator =
      (c->optionWord & DSM_OPTION_GA_DISABLED) || !(c->deviceFlags & DSM_DEVICE_GEOMETRY_ACCELERATOR);
  dsmWriteFaceFlag(c, BFD_GA_DISABLED, noAccelerator);
}
