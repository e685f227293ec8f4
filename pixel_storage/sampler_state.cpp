// The sampler's state from the GL state: the bound texture of a target and
// its parameters, the levels sampling may use, the coordinate bounds of each
// level by wrap mode, the colour table, the environment and the flags that
// describe the texture to the span routines and the environment.
#include "sampler.h"
#include "sampler_level.h"
#include "dsm_selection_flags.h"
#include "texel_formats.h"

namespace {

bool mipmapped(uint32_t minFilter) { return minFilter != GL_NEAREST && minFilter != GL_LINEAR; }

// The levels 0..n sampling may use: defined, within the level count.
uint16_t maxLevel(const OglTextureObject *object, uint32_t minFilter) {
  if (!mipmapped(minFilter)) return 0;
  uint16_t last = 0;
  for (int n = 1; n < object->levelCount && n < OGL_TEXTURE_LEVELS && object->levels[n].data; ++n) last = uint16_t(n);
  return last;
}

bool powerOfTwo(uint32_t n) { return n && !(n & (n - 1)); }

bool colorTableApplies(const OglColorTable *table) {
  return table && table->storage && table->entryCount > 0 && table->flagBytes[DSM_COLOR_TABLE_ENABLE_BYTE];
}

} // namespace

// GL_CLAMP stays within [0, 1], blending with the border at the ends;
// GL_CLAMP_TO_EDGE stops half a texel inside the edge; GL_CLAMP_TO_BORDER
// half a texel outside it, on the border.
DsmCoordBounds vtCorvanDSM_coordBounds(uint32_t wrap, uint32_t size) {
  const float half = 1.0f / (2.0f * float(size ? size : 1));
  switch (wrap) {
  case DSM_WRAP_CLAMP_TO_EDGE: return DsmCoordBounds{half, 1.0f - half};
  case DSM_WRAP_CLAMP_TO_BORDER: return DsmCoordBounds{-half, 1.0f + half};
  default: return DsmCoordBounds{0.0f, 1.0f};
  }
}

void vtCorvanDSM_prepareSampler(DsmSamplerState *state, const OglContext *ogl, uint32_t target,
                                const float colorScale[3], float alphaScale) {
  *state = DsmSamplerState{};
  for (int k = 0; k < 3; ++k) state->colorScale[k] = colorScale[k];
  state->alphaScale = alphaScale;
  state->texEnvMode = ogl->texture.textureEnvMode;
  for (int k = 0; k < 4; ++k) state->texEnvColor[k] = ogl->texture.textureEnvColor[k];
  if (target > OGL_TARGET_3D || !ogl->boundTextures[target]) return;
  const OglTextureObject *object = ogl->boundTextures[target];
  const OglTextureParams *p = &ogl->texture.textureParams[target];
  state->texture = object;
  state->params = p;
  state->textureMaxLevel = maxLevel(object, p->textureMinFilter);
  const uint32_t wraps[3] = {p->textureWrapS, p->textureWrapT, p->textureWrapR};
  for (int n = 0; n <= state->textureMaxLevel; ++n) {
    const OglTextureLevel &l = object->levels[n];
    const uint32_t sizes[3] = {l.width, l.height, l.depth};
    for (int d = 0; d < 3; ++d) state->bounds[d][n] = vtCorvanDSM_coordBounds(wraps[d], sizes[d]);
  }
  state->remf = target == OGL_TARGET_1D ? REMF_TEXTURE_1D : target == OGL_TARGET_2D ? REMF_TEXTURE_2D : REMF_TEXTURE_3D;
  const uint32_t format = object->levels[0].texelFormat & 0xF;
  if (format == DSM_TEXEL_RGB8 || format == DSM_TEXEL_L16 || format == DSM_TEXEL_L8) state->rmmf |= RMMF_TEXTURE_NO_ALPHA;
  if (format == DSM_TEXEL_A16 || format == DSM_TEXEL_A8 || format == DSM_TEXEL_DEPTH16 || format == DSM_TEXEL_DEPTH32)
    state->rmmf |= RMMF_TEXTURE_NO_COLOR;
  const bool depth = format == DSM_TEXEL_DEPTH16 || format == DSM_TEXEL_DEPTH32;
  if (depth && p->textureCompare) {
    if (p->textureCompareOperator == DSM_COMPARE_LEQUAL_R) state->rmmf |= RMMF_TEXTURE_LEQUAL_R;
    if (p->textureCompareOperator == DSM_COMPARE_GEQUAL_R) state->rmmf |= RMMF_TEXTURE_GEQUAL_R;
  }
  const OglColorTable *table = ogl->currentColorTable;
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(format);
  if (colorTableApplies(table) && info && !depth) {
    state->colorTable = table;
    state->colorTableScale =
        float(int32_t(table->entryCount) - 1) * vtCorvanDSM_storedInverse(info->componentBytes);
    state->remf |= table->flagBytes[DSM_COLOR_TABLE_PREFILTER_BYTE] ? REMF_PREFILTER_INDEX_TEXTURE
                                                                     : REMF_POSTFILTER_INDEX_TEXTURE;
  }
  const OglTextureLevel &l0 = object->levels[0];
  if (target == OGL_TARGET_2D && p->textureMinFilter == GL_NEAREST && p->textureMagFilter == GL_NEAREST &&
      p->textureWrapS == GL_REPEAT && p->textureWrapT == GL_REPEAT &&
      (format == DSM_TEXEL_RGBA8 || format == DSM_TEXEL_RGB8) && !state->colorTable && l0.data &&
      powerOfTwo(l0.width) && powerOfTwo(l0.height))
    state->remf |= REMF_TEXTURE_SIMPLE;
}
