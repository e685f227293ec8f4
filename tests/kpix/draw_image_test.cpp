// OGLCMD_DRAW_PIXELS_RGBA and OGLCMD_DRAW_PIXELS_RGB through the booted
// kernel side: the image words the board receives, where the raster
// position puts the image, clipping, the odd-width scissor and images
// larger than one transfer.
#include <vector>

#include <GL/gl.h>

#include "kpix_fixture.h"

namespace {

// The word a pixel's bytes b0 b1 b2 (b3) make: b0 in the top byte; a
// three-byte pixel's low byte is 1.
uint32_t bytesWord(const uint8_t *p, int bpp) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | (bpp == 4 ? p[3] : 1u);
}

class KpixDraw : public KpixBoot {
protected:
  void startDrawing(int width = 64, int height = 32) {
    start(32, 7, width, height);
    // The colour access mode: window-relative pixel port into buffer 0.
    writeRegister(BOARD_REG_DRAW_DEPTH, 0xD1);
    writeRegister(BOARD_REG_DST_MODE, 7u << 16 | 0x4000);
    ogl_->pixelStore.unpack.alignment = 1;
  }
  int draw(uint32_t sub, std::vector<uint8_t> &image, int32_t w, int32_t h, float rx, float ry) {
    ogl_->current.currentRasterPosition[0] = rx;
    ogl_->current.currentRasterPosition[1] = ry;
    source_ = DsmPixelBuffer{image.data(), w, h, GL_RGBA, GL_UNSIGNED_BYTE, sub == OGLCMD_DRAW_PIXELS_RGB ? 3 : 4, 0, 0, 0};
    destination_ = DsmPixelBuffer{};
    auto r = header<OglCmdDrawPixels>(sub);
    r.header.flags = 0;
    r.source = reinterpret_cast<uintptr_t>(&source_);
    r.destination = reinterpret_cast<uintptr_t>(&destination_);
    return command(r);
  }
  // An image whose pixel (i, j) has bytes i, j, 0x40 + i + j (and 0x77).
  static std::vector<uint8_t> image(int w, int h, int bpp) {
    std::vector<uint8_t> out;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        out.insert(out.end(), {uint8_t(i), uint8_t(j), uint8_t(0x40 + i + j)});
        if (bpp == 4)
          out.push_back(0x77);
      }
    return out;
  }
  static uint32_t word(int i, int j, int bpp) {
    return uint32_t(i) << 24 | uint32_t(j) << 16 | uint32_t(0x40 + i + j) << 8 | (bpp == 4 ? 0x77u : 0x01u);
  }
  DsmPixelBuffer source_{}, destination_{};
};

TEST_F(KpixDraw, PixelsBecomeImageWordsWithALowByteOfOneForThreeBytes) {
  startDrawing();
  std::vector<uint8_t> rgb = {0x12, 0x34, 0x56}, rgba = {0x12, 0x34, 0x56, 0x78};
  ASSERT_EQ(draw(OGLCMD_DRAW_PIXELS_RGB, rgb, 1, 1, 10.0f, 20.0f), 1);
  EXPECT_EQ(pixel(10, 20), 0x12345601u);
  ASSERT_EQ(draw(OGLCMD_DRAW_PIXELS_RGBA, rgba, 1, 1, 11.0f, 20.0f), 1);
  EXPECT_EQ(pixel(11, 20), 0x12345678u);
}

TEST_F(KpixDraw, TheFirstColumnIsTheLargestIntegerBelowRasterXPlusAHalf) {
  const struct {
    float rx;
    int column;
  } cases[] = {{9.5f, 9}, {10.0f, 10}, {10.49f, 10}, {10.51f, 11}};
  for (const auto &c : cases) {
    startDrawing();
    std::vector<uint8_t> one = image(1, 1, 4);
    ASSERT_EQ(draw(OGLCMD_DRAW_PIXELS_RGBA, one, 1, 1, c.rx, 5.0f), 1);
    for (int x = 8; x < 13; ++x)
      EXPECT_EQ(pixel(x, 5), x == c.column ? word(0, 0, 4) : 0u) << "raster x " << c.rx << " column " << x;
    restart();
  }
}

TEST_F(KpixDraw, ImagesOffTheWindowSkipWholeSourcePixelsAndRows) {
  startDrawing();
  for (int bpp : {4, 3}) {
    const uint32_t sub = bpp == 4 ? OGLCMD_DRAW_PIXELS_RGBA : OGLCMD_DRAW_PIXELS_RGB;
    // Left of and below the window: source columns 0-1 and row 0 fall off.
    std::vector<uint8_t> pixels = image(4, 3, bpp);
    ASSERT_EQ(draw(sub, pixels, 4, 3, -2.0f, -1.0f), 1);
    EXPECT_EQ(pixel(0, 0), word(2, 1, bpp));
    EXPECT_EQ(pixel(1, 1), word(3, 2, bpp));
    // Right of and above the window's extent: cut at the window's edges.
    ASSERT_EQ(draw(sub, pixels, 4, 3, float(kWinW - 2), float(kWinH - 1)), 1);
    EXPECT_EQ(pixel(kWinW - 1, kWinH - 1), word(1, 0, bpp));
    EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, kWinX + kWinW, kWinY), 0u);
    EXPECT_EQ(board_pixel(board_, BOARD_PLANE_COLOR0, kWinX + kWinW - 1, kWinY - 1), 0u);
  }
  // Nothing left: no register is touched.
  std::vector<uint8_t> pixels = image(4, 3, 4);
  clearLog();
  ASSERT_EQ(draw(OGLCMD_DRAW_PIXELS_RGBA, pixels, 4, 3, -10.0f, 0.0f), 1);
  EXPECT_TRUE(cpuValuesAt(BOARD_REG_SCREEN_MIN).empty());
  EXPECT_EQ(pixel(0, 0), word(2, 1, 3)); // as the last draw left it
}

TEST_F(KpixDraw, OddWidthsPadEachRowUnderTheScissorAndPutItBack) {
  startDrawing();
  std::vector<uint8_t> pixels = image(3, 2, 4);
  setPixel(13, 4, 0x00ABCDEF); // where each row's padding word falls
  clearLog();
  ASSERT_EQ(draw(OGLCMD_DRAW_PIXELS_RGBA, pixels, 3, 2, 10.0f, 4.0f), 1);
  // The scissor the context lock loaded comes back afterwards.
  const uint32_t lockMin = dmaValuesAt(BOARD_REG_SCREEN_MIN).back(), lockMax = dmaValuesAt(BOARD_REG_SCREEN_MAX).back();
  EXPECT_EQ(cpuValuesAt(BOARD_REG_SCREEN_MIN), (std::vector<uint32_t>{0, lockMin}));
  EXPECT_EQ(cpuValuesAt(BOARD_REG_SCREEN_MAX), (std::vector<uint32_t>{uint32_t(kWinX + 13) << 16 | 768, lockMax}));
  EXPECT_EQ(pixel(12, 5), word(2, 1, 4));
  EXPECT_EQ(pixel(13, 4), 0x00ABCDEFu);
  // An even width leaves the scissor alone.
  pixels = image(2, 2, 4);
  clearLog();
  ASSERT_EQ(draw(OGLCMD_DRAW_PIXELS_RGBA, pixels, 2, 2, 20.0f, 4.0f), 1);
  EXPECT_TRUE(cpuValuesAt(BOARD_REG_SCREEN_MIN).empty());
  EXPECT_TRUE(cpuValuesAt(BOARD_REG_SCREEN_MAX).empty());
}

TEST_F(KpixDraw, ImagesLargerThanOneTransferContinueWhereTheLastStopped) {
  // 900 words a row and a reserve of 3600 bytes: 15 rows a transfer.
  startDrawing(900, 40);
  for (int bpp : {4, 3}) {
    const uint32_t sub = bpp == 4 ? OGLCMD_DRAW_PIXELS_RGBA : OGLCMD_DRAW_PIXELS_RGB;
    std::vector<uint8_t> pixels(size_t(900) * 32 * bpp);
    for (size_t k = 0; k < pixels.size(); ++k)
      pixels[k] = uint8_t(k * 7 + k / 4000);
    ASSERT_EQ(draw(sub, pixels, 900, 32, 0.0f, 5.0f), 1);
    for (int j : {0, 14, 15, 29, 30, 31})
      for (int i : {0, 899}) {
        const uint8_t *p = pixels.data() + (size_t(j) * 900 + i) * bpp;
        EXPECT_EQ(pixel(i, 5 + j), bpp == 4 ? bytesWord(p, 4) : bytesWord(p, 3)) << "row " << j << " column " << i;
      }
  }
}

} // namespace
