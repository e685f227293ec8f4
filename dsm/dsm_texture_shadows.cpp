// The texture shadows the software sampler reads that follow from the bound
// texture: highest level, clamp limits and colour-table scale.
#include "dsm_texture_shadows.h"

#include "texel_formats.h"

#include <GL/gl.h>
#include <algorithm>

namespace {
// Computes values for the software sampler from a texture's levels and parameters, or from a
// colour table's size and format. The functions share no state and do not depend on each other's
// order.
constexpr GLenum kClampToBorder = 0x812D, kClampToEdge = 0x812F;
}

uint16_t vtCorvanDSM_highestTextureLevel(const OglTextureObject *t, const OglTextureParams &p) {
  // A mipmapped texture of 10 levels gives 9. The test for zero levels keeps the subtraction below
  // from wrapping to 65535.
  if (p.textureMinFilter == GL_NEAREST || p.textureMinFilter == GL_LINEAR || t->levelCount == 0) return 0;
  return uint16_t(t->levelCount - 1);
}

void vtCorvanDSM_textureClampLimits(const OglTextureObject *t, const OglTextureParams &p, DsmClampLimits *out) {
  const uint32_t wraps[3] = {p.textureWrapS, p.textureWrapT, p.textureWrapR};
  const uint32_t levels = std::min<uint32_t>(t->levelCount, OGL_TEXTURE_LEVELS);
  for (uint32_t axis = 0; axis < 3; ++axis)
    for (uint32_t i = 0; i < levels; ++i) {
      const OglTextureLevel &l = t->levels[i];
      const uint32_t size = std::max<uint32_t>(axis == 0 ? l.width : axis == 1 ? l.height : l.depth, 1);
      // Half a texel: with width 4, clamp to edge gives 0.125 to 0.875 and clamp to border -0.125
      // to 1.125.
      const float half = 0.5f / float(size);
      const float minimum = wraps[axis] == kClampToBorder ? -half : wraps[axis] == kClampToEdge ? half : 0.0f;
      out->minimum[axis][i] = minimum;
      out->maximum[axis][i] = 1.0f - minimum;
    }
}

float vtCorvanDSM_colorTableScale(uint32_t entries, uint32_t format) {
  // With 16 entries and 8-bit components the scale is 15/255, so a component of 255 reaches the
  // last entry, 15.
  const float span = float(entries) - 1.0f;
  switch (format) {
  case DSM_TEXEL_LA16:
  case DSM_TEXEL_L16:
  case DSM_TEXEL_A16:
  case DSM_TEXEL_I16:
  case DSM_TEXEL_DEPTH16: return span * (1.0f / 65535.0f);
  case DSM_TEXEL_DEPTH32: return span * (1.0f / 4294967295.0f);
  default: return span * (1.0f / 255.0f);
  }
}
