// Reading one texel of texture memory for the sampler. Until the loader's
// page layout is in the board, a slot's texels are kept in each chip's
// memory at a fixed place per slot, in the layout of the client's texture
// storage: the levels one after another, level 0 first, each framed by one
// texel on every side (rows of width + 2 texels, then slices of height + 2
// rows; a one-dimensional level is three rows with its texels in the
// middle one). All chips hold the same texels; chip 0 is read.
#include <algorithm>
#include <cstring>

#include "board_texture_unit.h"

size_t boardTextureSlotOffset(uint32_t group, uint32_t member) {
  return (size_t(group & 0xFFu) * 16u + (member & 0xFu)) * kBoardTextureSlotBytes;
}

namespace {

// Texels of one framed level.
size_t framedTexels(const BoardTextureUnit &u, uint32_t level) {
  const size_t w = std::max(1u, u.size[0] >> level) + 2;
  const size_t h = u.dimension >= 2 ? std::max(1u, u.size[1] >> level) + 2 : 3;
  const size_t d = u.dimension >= 3 ? std::max(1u, u.size[2] >> level) + 2 : 1;
  return w * h * d;
}

} // namespace

bool boardTextureTexel(Board *b, const BoardTextureUnit &u, uint32_t level, int32_t x, int32_t y, int32_t z,
                       uint8_t *out) {
  if (b->textureMemory.empty() || !b->textureMemory[0] || level >= u.levels) return false;
  const int64_t w = int64_t(std::max(1u, u.size[0] >> level));
  const int64_t h = u.dimension >= 2 ? int64_t(std::max(1u, u.size[1] >> level)) : 1;
  const int64_t d = u.dimension >= 3 ? int64_t(std::max(1u, u.size[2] >> level)) : 1;
  if (x < -1 || x > w || y < -1 || y > h || z < -1 || z > d) return false;
  if (u.dimension < 3 && z != 0) return false;
  size_t texels = 0;
  for (uint32_t l = 0; l < level; l++) texels += framedTexels(u, l);
  const int64_t frameZ = u.dimension >= 3 ? z + 1 : 0;
  texels += size_t((frameZ * (h + 2) + (y + 1)) * (w + 2) + (x + 1));
  const size_t offset = boardTextureSlotOffset(u.group, u.member) + texels * u.texelBytes;
  if (offset + u.texelBytes > b->textureBytes) return false;
  std::memcpy(out, b->textureMemory[0] + offset, u.texelBytes);
  return true;
}
