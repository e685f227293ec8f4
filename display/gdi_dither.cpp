// DrvDitherColor: an 8 by 8 block approximating a colour, at 8 bits per pixel
// from the 16 fixed colours at the corners and edge midpoints of the RGB cube,
// or as a monochrome pattern by luminance.
#include <cstring>

#include "gdi_internal.h"

namespace {

constexpr uint32_t kDitherMonochrome = 2;

// Monochrome: the k-th bit lit for luminance level k + 1, as (row, bit).
const uint8_t kMonoRow[64] = {0, 4, 0, 4, 2, 6, 2, 6, 0, 4, 0, 4, 2, 6, 2, 6, 1, 5, 1, 5, 3, 7, 3, 7,
                              1, 5, 1, 5, 3, 7, 3, 7, 0, 4, 0, 4, 2, 6, 2, 6, 0, 4, 0, 4, 2, 6, 2, 6,
                              1, 5, 1, 5, 3, 7, 3, 7, 1, 5, 1, 5, 3, 7, 3, 7};
const uint8_t kMonoBit[64] = {
    0x80, 0x08, 0x08, 0x80, 0x20, 0x02, 0x02, 0x20, 0x20, 0x02, 0x02, 0x20, 0x80, 0x08, 0x08, 0x80,
    0x40, 0x04, 0x04, 0x40, 0x10, 0x01, 0x01, 0x10, 0x10, 0x01, 0x01, 0x10, 0x40, 0x04, 0x04, 0x40,
    0x40, 0x04, 0x04, 0x40, 0x10, 0x01, 0x01, 0x10, 0x10, 0x01, 0x01, 0x10, 0x40, 0x04, 0x04, 0x40,
    0x80, 0x08, 0x08, 0x80, 0x20, 0x02, 0x02, 0x20, 0x20, 0x02, 0x02, 0x20, 0x80, 0x08, 0x08, 0x80,
};

// Colour: the cube vertex of slot s for each permutation code (which of red,
// green and blue is largest), the palette index of each vertex, and the order
// in which the block's 64 positions are taken.
const uint8_t kVertex[8][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15},
    {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15}, {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15},
    {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15}, {0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15},
    {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15}, {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15},
};
const uint8_t kVertexIndex[16] = {0, 1, 2, 3, 4, 5, 6, 248, 7, 249, 250, 251, 252, 253, 254, 255};
const uint8_t kOrder[64] = {0,  36, 4,  32, 18, 54, 22, 50, 2,  38, 6,  34, 16, 52, 20, 48, 9,  45, 13, 41, 27, 63,
                            31, 59, 11, 47, 15, 43, 25, 61, 29, 57, 1,  37, 5,  33, 19, 55, 23, 51, 3,  39, 7,  35,
                            17, 53, 21, 49, 8,  44, 12, 40, 26, 62, 30, 58, 10, 46, 14, 42, 24, 60, 28, 56};
// Among equal largest counts, the entry that fills the block, by entry count.
const uint8_t kTiePreference[5][4] = {{0}, {0}, {0, 1}, {1, 2, 0}, {2, 3, 1, 0}};

struct Entry {
  int count;
  uint8_t vertex;
};

void ditherMono(ULONG rgb, uint8_t *out) {
  std::memset(out, 0, 32); // 8 rows of 4 bytes
  uint32_t red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
  uint32_t lum = ((blue * 28 + green * 151 + red * 77) & 0xFF00) >> 8;
  for (uint32_t k = (lum + 1) >> 2; k >= 1; --k)
    out[4 * kMonoRow[k - 1]] |= kMonoBit[k - 1];
}

void ditherColor(ULONG rgb, uint8_t *out) {
  int a = rgb & 0xFF, b = (rgb >> 8) & 0xFF, c = (rgb >> 16) & 0xFF;
  unsigned code = 0;
  auto swap = [](int &x, int &y) {
    int t = x;
    x = y;
    y = t;
  };
  if (c > a) {
    swap(a, c);
    code = 4;
  }
  if (c > b) {
    swap(b, c);
    code |= 2;
  }
  if (b > a) {
    swap(a, b);
    code |= 1;
  }
  const int max = a, mid = b, min = c;
  const int M = (max + 1) >> 2, D = (mid + 1) >> 2, N = (min + 1) >> 2;
  const uint8_t *V = kVertex[code];
  Entry all[4];
  if (mid + max > 256 && max + min > 256)
    all[0] = {2 * (64 - M), V[7]}, all[1] = {64 - (M + N - 64) - (D - N) - 2 * (64 - M), V[9]},
    all[2] = {D - N, V[11]}, all[3] = {M + N - 64, V[15]};
  else if (mid + max > 256)
    all[0] = {64 - (M + D - 64) - (M - D) - 2 * N, V[3]}, all[1] = {2 * N, V[7]}, all[2] = {M - D, V[9]},
    all[3] = {M + D - 64, V[11]};
  else if (max > 128)
    all[0] = {2 * (64 - D - M), V[1]}, all[1] = {64 - (2 * M - 64) - 2 * N - 2 * (64 - D - M), V[3]},
    all[2] = {2 * N, V[7]}, all[3] = {2 * M - 64, V[9]};
  else
    all[0] = {2 * (32 - M), V[0]}, all[1] = {2 * (M - D), V[1]}, all[2] = {64 - 2 * N - 2 * (M - D) - 2 * (32 - M), V[3]},
    all[3] = {2 * N, V[7]};
  Entry entries[4];
  int n = 0;
  for (const Entry &e : all)
    if (e.count > 0)
      entries[n++] = e;
  if (n == 0)
    return;
  // The entry with the largest count fills the block; the others take their
  // next positions along the order table, walked in entry order.
  int filler = kTiePreference[n][0];
  for (int k = 1; k < n; ++k) {
    int candidate = kTiePreference[n][k];
    if (entries[candidate].count > entries[filler].count)
      filler = candidate;
  }
  std::memset(out, kVertexIndex[entries[filler].vertex], 64);
  int position = 0;
  for (int e = 0; e < n; ++e) {
    for (int k = 0; k < entries[e].count && position < 64; ++k, ++position)
      if (e != filler)
        out[kOrder[position]] = kVertexIndex[entries[e].vertex];
  }
}

} // namespace

ULONG DrvDitherColor(DHPDEV, ULONG iMode, ULONG rgb, ULONG *pul) {
  if (!pul)
    return 0;
  auto *out = reinterpret_cast<uint8_t *>(pul);
  if (iMode == kDitherMonochrome)
    ditherMono(rgb, out);
  else
    ditherColor(rgb, out);
  return 1;
}
