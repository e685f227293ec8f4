// Texture-memory page estimate: whole tiles of a level, two pages for a
// border, and the smaller levels when all are placed.
#include "texture_pages.h"

#include "texel_formats.h"

namespace {

// Estimates pages by dividing each dimension by the tile size for its texel width, rounding up,
// and multiplying. With all levels asked for, pages2D and pages3D call themselves on halved sizes
// until a level is small enough for a fixed count, which ends the recursion.
uint32_t ceilDiv(uint32_t n, uint32_t d) { return (n + d - 1) / d; }
// Rounds up, so 5 gives 3 and 1 stays 1; no dimension reaches zero.
uint32_t halved(uint32_t n) { return (n + 1) >> 1; }

uint32_t pages2D(uint32_t w, uint32_t h, uint32_t bits, uint32_t mode) {
  const uint32_t largest = w > h ? w : h;
  const uint32_t l = vtCorvanDSM_floorLog2(largest);
  // Small levels share a group's pages in halves or quarters.
  if (l <= (bits == 32 ? 8u : 9u)) return bits == 16 && h <= w && l == 9 ? 4 : 2;
  uint32_t tiles = bits == 8    ? ceilDiv(h, 512) * ceilDiv(w, 512)
                   : bits == 16 ? ceilDiv(h, 256) * ceilDiv(w, 512)
                                : ceilDiv(h, 256) * ceilDiv(w, 256);
  if (mode & DSM_PAGES_BORDER) tiles += 2;
  // The border flag is dropped so its two pages count once. A 32-bit 1024 x 1024 texture takes 16
  // + 4 + 2 = 22 pages.
  if (mode & DSM_PAGES_ALL_LEVELS) tiles += pages2D(halved(w), halved(h), bits, mode & ~DSM_PAGES_BORDER);
  return tiles;
}

uint32_t pages3D(uint32_t w, uint32_t h, uint32_t d, uint32_t bits, uint32_t mode) {
  uint32_t largest = w > h ? w : h;
  if (d > largest) largest = d;
  if (vtCorvanDSM_floorLog2(largest) <= 6) return bits == 8 ? 2 : bits == 16 ? 4 : 8;
  uint32_t tiles = bits == 8    ? ceilDiv(w, 64) * ceilDiv(h, 64) * ceilDiv(d, 64)
                   : bits == 16 ? ceilDiv(w, 64) * ceilDiv(h, 64) * ceilDiv(d, 32)
                                : ceilDiv(w, 64) * ceilDiv(h, 32) * ceilDiv(d, 32);
  // Two faces for each pair of dimensions.
  if (mode & DSM_PAGES_BORDER)
    tiles += 2 * (pages2D(w, d, bits, DSM_PAGES_BORDER) + pages2D(h, d, bits, DSM_PAGES_BORDER) +
                  pages2D(w, h, bits, DSM_PAGES_BORDER));
  // Unlike pages2D, this keeps the border flag for the smaller levels.
  if (mode & DSM_PAGES_ALL_LEVELS) tiles += pages3D(halved(w), halved(h), halved(d), bits, mode);
  return tiles;
}

} // namespace

uint32_t vtCorvanDSM_textureMemoryPages(uint32_t dimension, uint32_t width, uint32_t height, uint32_t depth,
                                        uint32_t bits, uint32_t mode) {
  switch (dimension) {
  case 1: return 2;
  case 2: return pages2D(width, height, bits, mode);
  case 3: return pages3D(width, height, depth, bits, mode);
  default: return 0;
  }
}
