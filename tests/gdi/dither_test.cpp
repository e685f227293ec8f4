// DrvDitherColor: the examples, and the property that makes a dither: the
// block's average colour is the colour asked for.
#include <cstdlib>
#include <random>

#include "gdi_fixture.h"

namespace {

struct Block {
  uint8_t pixels[64];
};

Block dither(ULONG mode, uint32_t rgb) {
  Block b{};
  EXPECT_EQ(DrvDitherColor(nullptr, mode, rgb, reinterpret_cast<ULONG *>(b.pixels)), 1u);
  return b;
}

// The colour of a palette index: the 20 fixed colours (0-9, 246-255).
uint32_t fixedColour(uint8_t index) {
  if (index < 10)
    return kDrvFixedColors[index];
  EXPECT_GE(index, 246) << "not a fixed colour";
  return kDrvFixedColors[10 + (index - 246)];
}

TEST(Dither, TheExamples) {
  Block white = dither(1, 0xFFFFFF), grey = dither(1, 0x808080), red = dither(1, 0x0000FF), darkRed = dither(1, 0x80);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(white.pixels[i], 255);
    EXPECT_EQ(grey.pixels[i], 248); // the 0x808080 entry
    EXPECT_EQ(red.pixels[i], 249);
    EXPECT_EQ(darkRed.pixels[i], 1);
  }
  // Monochrome: pure white lights all 64 bits of the 8 rows of 4 bytes.
  Block mono = dither(2, 0xFFFFFF);
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(mono.pixels[4 * row], 0xFF) << row;
    EXPECT_EQ(mono.pixels[4 * row + 1], 0);
  }
  Block black = dither(2, 0);
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(black.pixels[i], 0);
}

TEST(Dither, TwoEntriesSplitTheBlockAlongTheOrderTable) {
  // (192, 64, 0): 32 positions of dark yellow (128, 128, 0) and 32 of red,
  // the second entry at positions order[32..63]: a checkerboard.
  Block b = dither(1, 0x0040C0);
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      EXPECT_EQ(b.pixels[8 * row + col], (row + col) % 2 == 1 ? 249 : 3) << row << "," << col;
}

TEST(Dither, TheBlockAveragesToTheColour) {
  std::mt19937 rng(3);
  for (int n = 0; n < 400; ++n) {
    uint32_t rgb = rng() & 0xFFFFFF;
    Block b = dither(1, rgb);
    int sum[3] = {};
    for (uint8_t index : b.pixels) {
      uint32_t c = fixedColour(index);
      for (int ch = 0; ch < 3; ++ch)
        sum[ch] += (c >> (8 * ch)) & 0xFF;
    }
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_LE(std::abs(sum[ch] / 64 - int((rgb >> (8 * ch)) & 0xFF)), 6) << std::hex << rgb << " channel " << ch;
  }
}

TEST(Dither, MonochromeLightsOneBitPerLuminanceLevel) {
  for (uint32_t grey = 0; grey < 256; grey += 5) {
    Block b = dither(2, grey * 0x010101);
    int lit = 0;
    for (int row = 0; row < 8; ++row)
      lit += __builtin_popcount(b.pixels[4 * row]);
    uint32_t lum = ((grey * 28 + grey * 151 + grey * 77) & 0xFF00) >> 8;
    EXPECT_EQ(lit, int((lum + 1) >> 2)) << grey;
  }
}

} // namespace
