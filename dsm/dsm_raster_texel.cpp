// The raster position's texel: looked up once per bitmap or image, in
// software from the client's copy of the texture.
#include "dsm_raster_texel.h"

#include "dsm_selection_flags.h"
#include "dsm_texmem_client.h"
#include "dsm_texture_handle_table.h"
#include "dsm_texture_registers.h"

namespace {

uint32_t toUnit(float v) {
  // Written as a negated test so that NaN also gives 0; converting NaN or a negative value to
  // unsigned would be undefined.
  if (!(v > 0.0f)) return 0;
  // Rounds to nearest, 127.5 giving 128. The cap comes first, so the result fits the 8 bits its
  // caller shifts it into.
  return v >= 255.0f ? 255u : uint32_t(v + 0.5f);
}

// A texture whose texels a direct path left newer in texture memory than in
// the client's storage: the image-changed request copies them back, so the
// look-up never reads stale texels.
void bringTexelsBack(OglTextureObject *object) {
  const DsmTextureHandleNode *node = vtCorvanDSM_findTextureHandle(uint32_t(object->deviceTexture));
  // Either mark is enough, and the object's own flag is tested even when the handle has no node.
  if ((node && (node->flags & DSM_TEXTURE_NODE_NEWER_IN_MEMORY)) || (object->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY))
    vtCorvanDSM_hwTextureImageChanged(object);
}

} // namespace

// 2D wins over 1D, and 1D over 3D, when several are enabled. OGL_TEXTURE_TARGETS, one past the
// last index, means no texture.
uint32_t vtCorvanDSM_rasterTextureTarget(const DsmPrivateContext *c, const OglContext *gl) {
  if (c->remf & REMF_TEXTURE_2D) return OGL_TARGET_2D;
  if (c->remf & REMF_TEXTURE_1D) return OGL_TARGET_1D;
  if (c->remf & REMF_TEXTURE_3D) return OGL_TARGET_3D;
  const OglTextureObject *current = gl ? gl->currentTexture : nullptr;
  // No REMF texture bit is set here, yet the board's texture enable is on: only a current texture
  // that is also the bound 3D one counts.
  if ((c->fragmentControl & BOARD_STREAM_PIXEL_ENABLE_TEXTURE_MASK) && current &&
      current == gl->boundTextures[OGL_TARGET_3D])
    return OGL_TARGET_3D;
  return uint32_t(OGL_TEXTURE_TARGETS);
}

// On false the texel is left untouched; on true the sampler stays prepared for the caller's
// texture environment.
bool vtCorvanDSM_rasterTexel(DsmPrivateContext *c, const OglContext *gl, DsmSamplerState *sampler, TexelRgba *texel) {
  const uint32_t target = vtCorvanDSM_rasterTextureTarget(c, gl);
  if (target >= uint32_t(OGL_TEXTURE_TARGETS)) return false;
  if (OglTextureObject *object = gl->boundTextures[target]) bringTexelsBack(object);
  vtCorvanDSM_prepareSampler(sampler, gl, target, kDsmByteLevels, kDsmByteLevels[3]);
  if (!sampler->texture) return false;
  const float *str = gl->current.currentRasterTextureCoords;
  float coords[DSM_TC_ELEMENTS] = {};
  coords[DSM_TC_S] = str[0];
  coords[DSM_TC_T] = target == OGL_TARGET_1D ? 0.0f : str[1];
  coords[DSM_TC_R] = target == OGL_TARGET_3D ? str[2] : 0.0f;
  coords[DSM_TC_Q] = 1.0f;
  DsmTextureSpan span{};
  span.texCoords = coords;
  span.count = 1;
  // The look-up writes straight into the caller's texel, preset to opaque black for whatever it
  // leaves unwritten.
  span.texels = texel;
  *texel = TexelRgba{0, 0, 0, 1};
  if (target == OGL_TARGET_1D) vtCorvanDSM_lookupTexel1D(sampler, &span);
  else if (target == OGL_TARGET_2D) vtCorvanDSM_lookupTexel2D(sampler, &span);
  else vtCorvanDSM_lookupTexel3D(sampler, &span);
  return true;
}

// Alpha goes in the top byte, then red, green and blue: with levels of 255, opaque red is
// 0xFFFF0000.
uint32_t vtCorvanDSM_texelColourWord(const DsmPrivateContext *, const TexelRgba &t) {
  const float *max = kDsmByteLevels;
  return toUnit(t.alpha * max[3]) << 24 | toUnit(t.red * max[0]) << 16 | toUnit(t.green * max[1]) << 8 |
         toUnit(t.blue * max[2]);
}

// Replaces colour in place; on false it keeps the caller's values.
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
