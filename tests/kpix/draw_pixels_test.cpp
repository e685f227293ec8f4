// OGLCMD_DRAW_PIXELS through the booted kernel side: the software pass draws
// a zoomed, transferred image into the pixel port one clip rectangle of the
// window at a time, and leaves the context's pixel-path flags as it found
// them.
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include <GL/gl.h>

#include "kpix_pass.h"

namespace {

TEST_F(KpixPass, TheZoomPlacesEverySourcePixelOnItsBlock) {
  const struct {
    float rx, ry, zx, zy;
    // window pixel -> source pixel (i, j), for a few probes
    std::vector<std::array<int, 4>> probes;
  } cases[] = {
      {10.0f, 20.0f, 1.0f, 1.0f, {{10, 20, 0, 0}, {12, 21, 2, 1}}},
      {0.0f, 5.0f, 1.5f, 1.0f, {{0, 5, 0, 0}, {1, 5, 1, 0}, {2, 5, 1, 0}, {3, 5, 2, 0}}},
      {10.0f, 5.0f, -1.0f, 1.0f, {{9, 5, 0, 0}, {8, 5, 1, 0}, {7, 6, 2, 1}}},
      {4.0f, 10.0f, 2.0f, -2.0f, {{4, 9, 0, 0}, {5, 8, 0, 0}, {6, 7, 1, 1}}},
      {0.0f, 5.0f, 0.5f, 1.0f, {{0, 5, 1, 0}}}, // the first column covers no pixel centre
  };
  for (const auto &c : cases) {
    startPass();
    ogl_->pixelMode.zoomX = c.zx;
    ogl_->pixelMode.zoomY = c.zy;
    std::vector<uint8_t> pixels = image(3, 2);
    ASSERT_EQ(pass(pixels, 3, 2, c.rx, c.ry), 1);
    for (const auto &p : c.probes)
      EXPECT_EQ(pixel(p[0], p[1]), colour(p[2], p[3]))
          << "zoom " << c.zx << "," << c.zy << " window pixel " << p[0] << "," << p[1];
    restart();
  }
  // A zoom of 0 draws nothing.
  startPass();
  ogl_->pixelMode.zoomX = 0.0f;
  std::vector<uint8_t> pixels = image(3, 2);
  clearLog();
  ASSERT_EQ(pass(pixels, 3, 2, 10.0f, 10.0f), 1);
  EXPECT_TRUE(portStores().empty());
}

TEST_F(KpixPass, TwoClipRectanglesSideBySideCoverTheImageOnce) {
  startPass();
  // A window over the middle columns splits ours into a left and a right
  // part. Its frame over our window is erased through GDI, which leaves the
  // board's drawing registers as GDI's: the pass writes its own again.
  HWND cover = win32_createWindow("cover", kWinX + 20, kWinY - 10, 20, kWinH + 20, TRUE);
  passRegisters();
  std::vector<uint8_t> pixels = image(kWinW, 4);
  clearLog();
  ASSERT_EQ(pass(pixels, kWinW, 4, 0.0f, 3.0f), 1);
  const std::map<uint32_t, int> stores = portStores();
  int covered = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < kWinW; ++i) {
      const auto found = stores.find(uint32_t(4 * i + 8192 * (3 + j)));
      const int count = found == stores.end() ? 0 : found->second;
      if (i >= 20 && i < 40) {
        covered += count;
      } else {
        EXPECT_EQ(count, 1) << i << "," << j;
        EXPECT_EQ(pixel(i, 3 + j), colour(i, j)) << i << "," << j;
      }
    }
  EXPECT_EQ(covered, 0);
  EXPECT_EQ(stores.size(), size_t(4 * (kWinW - 20)));
  DestroyWindow(cover);
}

TEST_F(KpixPass, TheTransferAppliesAndColoursClampToTheChannelMaximum) {
  startPass();
  priv_->fragment.pixelPathFlags = 0x2 | 0x10;
  ogl_->pixelMode.redScale = 4.0f;  // 1.5 and beyond: the maximum
  ogl_->pixelMode.blueBias = -1.0f; // below 0: 0
  std::vector<uint8_t> pixels = {0x60, 0x40, 0xFF};
  ASSERT_EQ(pass(pixels, 1, 1, 5.0f, 5.0f), 1);
  EXPECT_EQ(pixel(5, 5), 0xFF4000u);
  // The fragment stage is the engine's during the pass and the flags come back.
  EXPECT_EQ(priv_->fragment.pixelPathFlags, 0x12u);
}

TEST_F(KpixPass, OutputOutsideTheApertureGoesOnlyIntoSecuredClientMemory) {
  startPass();
  std::vector<uint8_t> pixels = image(2, 2);
  // A client image as the destination: two rows of two words.
  GuardedBuffer out(16);
  ogl_->current.currentRasterPosition[0] = 0.0f;
  ogl_->current.currentRasterPosition[1] = 0.0f;
  source_ = DsmPixelBuffer{pixels.data(), 2, 2, GL_RGB, GL_UNSIGNED_BYTE, 3, 0, 0, 0};
  destination_ = DsmPixelBuffer{out.data(), 2, 2, GL_RGB, GL_UNSIGNED_BYTE, 4, 8, 0, 0};
  auto r = header<OglCmdDrawPixels>(OGLCMD_DRAW_PIXELS);
  r.header.flags = 0;
  r.source = reinterpret_cast<uintptr_t>(&source_);
  r.destination = reinterpret_cast<uintptr_t>(&destination_);
  ASSERT_EQ(command(r), 1);
  uint32_t words[4];
  std::memcpy(words, out.data(), 16);
  EXPECT_EQ(words[0], colour(0, 0));
  EXPECT_EQ(words[3], colour(1, 1));
  // A destination in kernel memory that is not the aperture: nothing stored.
  destination_.data = reinterpret_cast<void *>(module().service.dmaBuffers[0]->kernelAddress);
  std::memset(module().service.dmaBuffers[0]->kernelAddress, 0x5C, 16);
  ASSERT_EQ(command(r), 1);
  EXPECT_EQ(module().service.dmaBuffers[0]->kernelAddress[0], 0x5C);
}

TEST_F(KpixPass, AClientImageTakesNoPixelOutsideItsOwnRectangle) {
  // A 2 x 2 client image as the destination of a zoomed or mirrored pass:
  // pixels beyond its width and height are not stored, so the words around
  // it keep their value; a mirrored image fills it from its lowest window
  // column, the source's last.
  startPass();
  std::vector<uint8_t> pixels = image(2, 2);
  const struct {
    float zoomX, zoomY, rx;
    uint32_t first, last; // the image's first and last word afterwards
  } cases[] = {{2.0f, 2.0f, 0.0f, colour(0, 0), colour(0, 0)}, {-1.0f, 1.0f, 2.0f, colour(1, 0), colour(0, 1)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.zoomX);
    std::vector<uint32_t> memory(12, 0x5C5C5C5Cu); // guard words, the 2 x 2 image, guard words
    ogl_->pixelMode.zoomX = c.zoomX;
    ogl_->pixelMode.zoomY = c.zoomY;
    ogl_->current.currentRasterPosition[0] = c.rx;
    ogl_->current.currentRasterPosition[1] = 0.0f;
    source_ = DsmPixelBuffer{pixels.data(), 2, 2, GL_RGB, GL_UNSIGNED_BYTE, 3, 0, 0, 0};
    destination_ = DsmPixelBuffer{&memory[4], 2, 2, GL_RGB, GL_UNSIGNED_BYTE, 4, 8, 0, 0};
    auto r = header<OglCmdDrawPixels>(OGLCMD_DRAW_PIXELS);
    r.header.flags = 0;
    r.source = reinterpret_cast<uintptr_t>(&source_);
    r.destination = reinterpret_cast<uintptr_t>(&destination_);
    ASSERT_EQ(command(r), 1);
    for (size_t k : {0u, 1u, 2u, 3u, 8u, 9u, 10u, 11u}) EXPECT_EQ(memory[k], 0x5C5C5C5Cu) << "guard word " << k;
    EXPECT_EQ(memory[4], c.first);
    EXPECT_EQ(memory[7], c.last);
  }
}

} // namespace
