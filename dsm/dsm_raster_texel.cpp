// The raster position's texel: looked up once per bitmap or image, in
// software from the client's copy of the texture.
#include "dsm_raster_texel.h"

#include "dsm_selection_flags.h"
#include "dsm_texmem_client.h"
#include "dsm_texture_handle_table.h"

namespace {

uint32_t toUnit(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255u : uint32_t(v + 0.5f);
}

// A texture whose texels a direct path left newer in texture memory than in
// the client's storage: the image-changed request copies them back, so the
// look-up never reads stale texels.
void bringTexelsBack(OglTextureObject *object) {
  const DsmTextureHandleNode *node = vtCorvanDSM_findTextureHandle(uint32_t(object->deviceTexture));
  if ((node && (node->flags & DSM_TEXTURE_NODE_NEWER_IN_MEMORY)) || (object->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY))
    vtCorvanDSM_hwTextureImageChanged(object);
}

} // namespace

bool vtCorvanDSM_rasterTexel(DsmPrivateContext *c, const OglContext *gl, DsmSamplerState *sampler, TexelRgba *texel) {
  const bool oneD = !(c->remf & REMF_TEXTURE_2D) && (c->remf & REMF_TEXTURE_1D);
  if (!(c->remf & (REMF_TEXTURE_1D | REMF_TEXTURE_2D))) return false;
  const uint32_t target = oneD ? OGL_TARGET_1D : OGL_TARGET_2D;
  if (OglTextureObject *object = gl->boundTextures[target]) bringTexelsBack(object);
  vtCorvanDSM_prepareSampler(sampler, gl, target, c->fragment.colourMax, c->fragment.colourMax[3]);
  if (!sampler->texture) return false;
  const float *st = gl->current.currentRasterTextureCoords;
  float coords[DSM_TC_ELEMENTS] = {};
  coords[DSM_TC_S] = st[0];
  coords[DSM_TC_T] = oneD ? 0.0f : st[1];
  coords[DSM_TC_Q] = 1.0f;
  DsmTextureSpan span{};
  span.texCoords = coords;
  span.count = 1;
  span.texels = texel;
  *texel = TexelRgba{0, 0, 0, 1};
  if (oneD) vtCorvanDSM_lookupTexel1D(sampler, &span);
  else vtCorvanDSM_lookupTexel2D(sampler, &span);
  return true;
}

uint32_t vtCorvanDSM_texelColourWord(const DsmPrivateContext *c, const TexelRgba &t) {
  const float *max = c->fragment.colourMax;
  return toUnit(t.alpha * max[3]) << 24 | toUnit(t.red * max[0]) << 16 | toUnit(t.green * max[1]) << 8 |
         toUnit(t.blue * max[2]);
}

bool vtCorvanDSM_textureRasterColour(DsmPrivateContext *c, const OglContext *gl, float colour[4]) {
  DsmSamplerState sampler{};
  TexelRgba texel{};
  if (!vtCorvanDSM_rasterTexel(c, gl, &sampler, &texel)) return false;
  DsmTextureSpan span{};
  span.texels = &texel;
  for (int k = 0; k < 4; ++k) span.color[k] = colour[k];
  vtCorvanDSM_textureEnvironment(&sampler, &span);
  for (int k = 0; k < 4; ++k) colour[k] = span.color[k];
  return true;
}
