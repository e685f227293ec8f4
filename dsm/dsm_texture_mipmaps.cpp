// Mipmap generation: each lower level the box filter of the one above,
// written behind it in level 0's storage block, with its frame filled from
// its own edge texels.
#include "dsm_texture_images.h"

#include "dsm_current.h"
#include "dsm_texel_formats.h"

#include <algorithm>

namespace {

uint64_t readComponent(const uint8_t *p, int bytes) {
  uint64_t v = 0;
  for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | p[b];
  return v;
}

void writeComponent(uint8_t *p, uint64_t v, int bytes) {
  for (int b = 0; b < bytes; ++b) p[b] = uint8_t(v >> (8 * b));
}

struct Level {
  uint8_t *base; // framed block
  int32_t width, height;
  int32_t bytes;
  uint8_t *texel(int32_t x, int32_t y) const { return base + (int64_t(y + 1) * (width + 2) + (x + 1)) * bytes; }
};

// The frame repeats the edge texels, corners included.
void fillFrame(const Level &l) {
  for (int32_t y = 0; y < l.height; ++y) {
    std::copy_n(l.texel(0, y), l.bytes, l.texel(-1, y));
    std::copy_n(l.texel(l.width - 1, y), l.bytes, l.texel(l.width, y));
  }
  const int64_t row = int64_t(l.width + 2) * l.bytes;
  std::copy_n(l.texel(-1, 0), row, l.texel(-1, -1));
  std::copy_n(l.texel(-1, l.height - 1), row, l.texel(-1, l.height));
}

// One level from the one above: components summed as integers (no
// overflow at any width) and rounded; a dimension of 1 reuses its edge
// texel instead of reading the frame.
void filterLevel(const Level &above, const Level &out, int components, int componentBytes, bool twoD) {
  for (int32_t j = 0; j < out.height; ++j)
    for (int32_t i = 0; i < out.width; ++i) {
      const int32_t x0 = 2 * i, x1 = std::min(2 * i + 1, above.width - 1);
      const int32_t y0 = 2 * j, y1 = std::min(2 * j + 1, above.height - 1);
      for (int k = 0; k < components; ++k) {
        const int offset = k * componentBytes;
        uint64_t sum = readComponent(above.texel(x0, y0) + offset, componentBytes) +
                       readComponent(above.texel(x1, y0) + offset, componentBytes);
        uint64_t v;
        if (twoD) {
          sum += readComponent(above.texel(x0, y1) + offset, componentBytes) +
                 readComponent(above.texel(x1, y1) + offset, componentBytes);
          v = (sum + 2) >> 2;
        } else {
          v = (sum + 1) >> 1;
        }
        writeComponent(out.texel(i, j) + offset, v, componentBytes);
      }
    }
}

} // namespace

void vtCorvanDSM_buildMipmaps(OglTextureObject *object) {
  if (!object || object->levelCount < 2 || object->target > 1) return;
  const OglTextureLevel &level0 = object->levels[0];
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(level0.texelFormat & 0xF);
  if (!info || !level0.data) return;
  const int componentBytes = info->componentBytes;
  const int components = int(info->bytes) / componentBytes;
  const bool twoD = object->target == 1;
  Level above{static_cast<uint8_t *>(level0.data), level0.width, twoD ? int32_t(level0.height) : 1,
              int32_t(info->bytes)};
  for (uint32_t n = 1; n < object->levelCount && n < OGL_TEXTURE_LEVELS; ++n) {
    Level out{above.base + int64_t(above.width + 2) * (above.height + 2) * above.bytes,
              std::max(1, above.width / 2), twoD ? std::max(1, above.height / 2) : 1, above.bytes};
    filterLevel(above, out, components, componentBytes, twoD);
    fillFrame(out);
    above = out;
  }
}

int32_t vtCorvanDSM_textureImageDefined(OglTextureObject *object) {
  if (!object || object->levelCount < 2 || object->target > 1) return 0;
  if (!vtCorvanDSM_beginTextureImage(0, 0)) return 0;
  vtCorvanDSM_buildMipmaps(object);
  if (DiPublicContext *di = vtCorvanDSM_currentDi())
    if (di->contextServices.layoutGeneratedMipmaps) di->contextServices.layoutGeneratedMipmaps(object, 0);
  return 0;
}
