// Reading one texel of texture memory for the sampler: the texel of the
// unit's slot (group and member) is named as the kernel module downloads it
// (see board/texture_memory.h) and read from chip 0 (all chips hold the same
// texels); the chip word is turned back into the bytes the sampler decodes.
#include <algorithm>
#include <cstring>

#include "board/texture_memory.h"
#include "board_texture_unit.h"

namespace {

uint32_t floorLog2(uint32_t n) {
  uint32_t l = 0;
  while (n >>= 1) ++l;
  return l;
}

// The border part, run index and row of a frame texel (one of x, y, z at -1
// or the level's size), in the parts and corners the kernel module sends.
struct BorderPlace {
  uint32_t part, x, y;
};

BorderPlace corner(uint32_t number) { return {0, number, 0}; }

BorderPlace border2(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t base) {
  const bool left = x < 0, right = x >= w, below = y < 0, above = y >= h;
  if ((left || right) && (below || above)) {
    const uint32_t number = left ? (below ? 0 : 3) : (above ? 1 : 2);
    return corner(number);
  }
  if (below) return {base + 0, uint32_t(x), 0};
  if (right) return {base + 1, uint32_t(y), 0};
  if (above) return {base + 2, uint32_t(x), 0};
  return {base + 3, uint32_t(y), 0};
}

BorderPlace border3(int64_t x, int64_t y, int64_t z, int64_t w, int64_t h, int64_t d) {
  const bool xOut = x < 0 || x >= w, yOut = y < 0 || y >= h, zOut = z < 0 || z >= d;
  if (xOut && yOut && zOut) {
    BorderPlace p = border2(x, y, w, h, 0);
    p.x += z < 0 ? 0 : 4;
    return p;
  }
  if (zOut && (xOut || yOut)) return border2(x, y, w, h, z < 0 ? 4 : 12);
  if (xOut && yOut) {
    const uint32_t part = x >= w ? (y < 0 ? 9 : 21) : (y < 0 ? 11 : 23);
    return {part, uint32_t(z), 0};
  }
  if (zOut) return {z < 0 ? 25u : 27u, uint32_t(x), uint32_t(y)};
  if (yOut) return {y < 0 ? 26u : 29u, uint32_t(x), uint32_t(z)};
  return {x < 0 ? 28u : 30u, uint32_t(z), uint32_t(y)};
}

} // namespace

bool boardTextureTexelKey(const BoardTextureUnit &u, uint32_t level, int32_t x, int32_t y, int32_t z,
                          BoardTexelKey *key) {
  if (level >= u.levels || u.dimension < 1 || u.dimension > 3) return false;
  const int64_t w = int64_t(std::max(1u, u.size[0] >> level));
  const int64_t h = u.dimension >= 2 ? int64_t(std::max(1u, u.size[1] >> level)) : 1;
  const int64_t d = u.dimension >= 3 ? int64_t(std::max(1u, u.size[2] >> level)) : 1;
  if (x < -1 || x > w || (u.dimension >= 2 && (y < -1 || y > h)) || (u.dimension >= 3 && (z < -1 || z > d)))
    return false;
  if ((u.dimension < 2 && y != 0) || (u.dimension < 3 && z != 0)) return false;
  const uint32_t largest = std::max({u.size[0], u.dimension >= 2 ? u.size[1] : 1u, u.dimension >= 3 ? u.size[2] : 1u});
  const uint32_t textureLog2 = floorLog2(std::max(1u, largest));
  if (level > textureLog2) return false;
  *key = BoardTexelKey{};
  key->group = u.group;
  key->member = u.member;
  key->dimension = u.dimension;
  key->textureLog2 = textureLog2;
  key->levelLog2 = textureLog2 - level;
  key->texelBytes = u.texelBytes;
  const bool frame = x < 0 || x >= w || y < 0 || y >= h || z < 0 || z >= d;
  if (!frame) {
    key->x = uint32_t(x), key->y = uint32_t(y), key->z = uint32_t(z);
    return true;
  }
  key->border = 1;
  BorderPlace p{};
  if (u.dimension == 1) p = corner(x < 0 ? 0 : 1);
  else if (u.dimension == 2) p = border2(x, y, w, h, 4);
  else p = border3(x, y, z, w, h, d);
  key->x = p.x, key->y = p.y, key->z = p.part;
  return true;
}

uint32_t boardTextureChipWord(const BoardTextureUnit &u, const uint8_t *bytes) {
  uint32_t v = 0;
  std::memcpy(&v, bytes, std::min(u.texelBytes, 4u));
  if (u.texelBytes == 4 && u.componentBytes == 1) // R, G, B, A held as 0xAARRGGBB
    return uint32_t(bytes[3]) << 24 | uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | bytes[2];
  if (u.texelBytes == 4 && u.componentBytes == 2) return v << 16 | v >> 16; // first component high
  if (u.texelBytes == 2 && u.componentBytes == 1) return uint32_t(bytes[0]) << 8 | bytes[1];
  return v;
}

void boardTextureTexelBytes(const BoardTextureUnit &u, uint32_t word, uint8_t *out) {
  if (u.texelBytes == 4 && u.componentBytes == 1) {
    const uint8_t b[4] = {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), uint8_t(word >> 24)};
    std::memcpy(out, b, 4);
    return;
  }
  if (u.texelBytes == 4 && u.componentBytes == 2) word = word << 16 | word >> 16;
  if (u.texelBytes == 2 && u.componentBytes == 1) word = (word & 0xFFu) << 8 | (word >> 8 & 0xFFu);
  std::memcpy(out, &word, std::min(u.texelBytes, 4u));
}

bool boardTextureTexel(Board *b, const BoardTextureUnit &u, uint32_t level, int32_t x, int32_t y, int32_t z,
                       uint8_t *out) {
  if (u.texelBytes != 1 && u.texelBytes != 2 && u.texelBytes != 4) return false;
  BoardTexelKey key;
  if (!boardTextureTexelKey(u, level, x, y, z, &key)) return false;
  bool found = false;
  const uint32_t word = boardTextureTexelRead(b, 0, &key, &found);
  if (!found) return false;
  boardTextureTexelBytes(u, word, out);
  return true;
}
