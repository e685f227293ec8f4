// Mipmap generation: each lower level the box filter of the one above (over
// depth too for three-dimensional textures), written behind it in level 0's
// storage block, with its frame filled from its own edge texels.
#include "dsm_texture_images.h"

#include "dsm_current.h"
#include "dsm_texmem_client.h"
#include "dsm_texture_handle_table.h"
#include "texel_formats.h"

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
  int32_t width, height, depth; // depth 0: no slices
  int32_t bytes;
  int64_t rowBytes() const { return int64_t(width + 2) * bytes; }
  int64_t sliceBytes() const { return rowBytes() * (height + 2); }
  int64_t blockBytes() const { return sliceBytes() * (depth ? depth + 2 : 1); }
  uint8_t *texel(int32_t x, int32_t y, int32_t z = -1) const {
    return base + (depth ? int64_t(z + 1) * sliceBytes() : 0) + int64_t(y + 1) * rowBytes() + int64_t(x + 1) * bytes;
  }
};

// The frame repeats the edge texels, corners included: each slice's rows,
// then (three dimensions) the slices before the first and after the last.
void fillFrame(const Level &l) {
  for (int32_t z = 0; z < std::max(l.depth, 1); ++z) {
    const int32_t slice = l.depth ? z : -1;
    for (int32_t y = 0; y < l.height; ++y) {
      std::copy_n(l.texel(0, y, slice), l.bytes, l.texel(-1, y, slice));
      std::copy_n(l.texel(l.width - 1, y, slice), l.bytes, l.texel(l.width, y, slice));
    }
    std::copy_n(l.texel(-1, 0, slice), l.rowBytes(), l.texel(-1, -1, slice));
    std::copy_n(l.texel(-1, l.height - 1, slice), l.rowBytes(), l.texel(-1, l.height, slice));
  }
  if (!l.depth) return;
  std::copy_n(l.texel(-1, -1, 0), l.sliceBytes(), l.texel(-1, -1, -1));
  std::copy_n(l.texel(-1, -1, l.depth - 1), l.sliceBytes(), l.texel(-1, -1, l.depth));
}

// One level from the one above: the box filter over 2 texels (one
// dimension), 2 x 2 (two) or 2 x 2 x 2 (three), components summed as
// integers (no overflow at any width) and rounded; a dimension of 1 reuses
// its edge texel instead of reading the frame.
void filterLevel(const Level &above, const Level &out, int components, int componentBytes, int dimensions) {
  const int32_t taps = dimensions == 1 ? 2 : dimensions == 2 ? 4 : 8;
  const int shift = dimensions;
  for (int32_t z = 0; z < std::max(out.depth, 1); ++z)
    for (int32_t j = 0; j < out.height; ++j)
      for (int32_t i = 0; i < out.width; ++i) {
        const int32_t xs[2] = {2 * i, std::min(2 * i + 1, above.width - 1)};
        const int32_t ys[2] = {2 * j, std::min(2 * j + 1, above.height - 1)};
        const int32_t zs[2] = {2 * z, std::min(2 * z + 1, std::max(above.depth, 1) - 1)};
        for (int k = 0; k < components; ++k) {
          const int offset = k * componentBytes;
          uint64_t sum = 0;
          for (int32_t t = 0; t < taps; ++t) {
            const int32_t slice = out.depth ? zs[(t >> 2) & 1] : -1;
            sum += readComponent(above.texel(xs[t & 1], ys[(t >> 1) & 1], slice) + offset, componentBytes);
          }
          const uint64_t v = (sum + (uint64_t(taps) >> 1)) >> shift;
          writeComponent(out.texel(i, j, out.depth ? z : -1) + offset, v, componentBytes);
        }
      }
}

} // namespace

void vtCorvanDSM_buildMipmaps(OglTextureObject *object) {
  if (!object || object->levelCount < 2 || object->target > OGL_TARGET_3D) return;
  const OglTextureLevel &level0 = object->levels[0];
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(level0.texelFormat & 0xF);
  if (!info || !level0.data) return;
  const int componentBytes = info->componentBytes;
  const int components = int(info->bytes) / componentBytes;
  const int dimensions = int(object->target) + 1;
  const bool threeD = dimensions == 3;
  if (threeD && level0.depth == 0) return;
  Level above{static_cast<uint8_t *>(level0.data), level0.width, dimensions >= 2 ? int32_t(level0.height) : 1,
              threeD ? int32_t(level0.depth) : 0, int32_t(info->bytes)};
  for (uint32_t n = 1; n < object->levelCount && n < OGL_TEXTURE_LEVELS; ++n) {
    Level out{above.base + above.blockBytes(), std::max(1, above.width / 2),
              dimensions >= 2 ? std::max(1, above.height / 2) : 1, threeD ? std::max(1, above.depth / 2) : 0,
              above.bytes};
    filterLevel(above, out, components, componentBytes, dimensions);
    fillFrame(out);
    above = out;
  }
}

int32_t vtCorvanDSM_textureImageDefined(OglTextureObject *object) {
  if (!object || object->levelCount < 2 || object->target > OGL_TARGET_3D) return 0;
  if (!vtCorvanDSM_beginTextureImage(0, 0)) return 0;
  // Level 0 that went straight into texture memory (a copy or sub-image of
  // a resident texture) comes back first: the levels are built from it, and
  // the device texture is defined anew from the client's storage.
  if (object->deviceTexture != -1) {
    const DsmTextureHandleNode *node = vtCorvanDSM_findTextureHandle(uint32_t(object->deviceTexture));
    if ((object->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY) || (node && (node->flags & DSM_TEXTURE_NODE_NEWER_IN_MEMORY)))
      vtCorvanDSM_hwTextureImageChanged(object);
  }
  vtCorvanDSM_buildMipmaps(object);
  if (DiPublicContext *di = vtCorvanDSM_currentDi())
    if (di->contextServices.layoutGeneratedMipmaps) di->contextServices.layoutGeneratedMipmaps(object, 0);
  return 0;
}
