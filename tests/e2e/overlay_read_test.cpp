// Reads of an overlay layer context (wglCreateLayerContext(dc, 1)) on the
// whole stack: glReadPixels gives what the overlay's own clear and draws put
// in the overlay plane, not the bytes of the window's colour buffer under
// it, and the main plane's context still reads its colour buffer. Both
// modes, at 32 and 8 bits per pixel.
#include <GL/gl.h>

#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board_registers.h"
#include "e2e_stack.h"

// Its own namespace: the isolation programs build as one unit.
namespace overlay_read {
namespace {

constexpr int kWidth = 64, kHeight = 48;
// The main plane's clear colour: its 8-8-8 low byte is 0xE0 and its 3-3-2
// byte 0x2B, neither of them an index the overlay holds.
constexpr float kMainColour[3] = {0x20 / 255.0f, 0x40 / 255.0f, 0xE0 / 255.0f};
constexpr uint32_t kMainPixel = 0x2040E0;
constexpr int kOverlayClear = 0x3C, kOverlayDrawn = 0x5A;
// The rectangle drawn into the overlay (window pixels, rows up).
constexpr int kDrawX0 = 8, kDrawY0 = 6, kDrawX1 = 30, kDrawY1 = 20;

struct OverlayCase {
  int bits;
  bool pipeline;
};

void PrintTo(const OverlayCase &c, std::ostream *out) {
  *out << c.bits << " bits, " << (c.pipeline ? "pipeline" : "device-direct");
}

std::string caseName(const ::testing::TestParamInfo<OverlayCase> &info) {
  return std::to_string(info.param.bits) + (info.param.pipeline ? "_Pipeline" : "_DeviceDirect");
}

class OverlayRead : public E2eStack, public ::testing::WithParamInterface<OverlayCase> {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardConfiguration(true, int(GetParam().bits))); }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    ASSERT_EQ(pdev()->bitsPerPixel, uint32_t(GetParam().bits));
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWidth, kHeight, &error)) << error;
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(kMainColour[0], kMainColour[1], kMainColour[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    overlay_ = wglCreateLayerContext(window_.dc, 1);
    ASSERT_NE(overlay_, nullptr);
    ASSERT_TRUE(wglMakeCurrent(window_.dc, overlay_));
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void TearDown() override {
    if (overlay_) {
      wglMakeCurrent(nullptr, nullptr);
      EXPECT_TRUE(wglDeleteContext(overlay_));
    }
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  // The overlay cleared to its clear index and the rectangle drawn in its
  // drawn index.
  static void clearAndDraw() {
    glClearIndex(float(kOverlayClear));
    glClear(GL_COLOR_BUFFER_BIT);
    glIndexi(kOverlayDrawn);
    glRecti(kDrawX0, kDrawY0, kDrawX1, kDrawY1);
    glFinish();
  }
  // The whole window read in format as one byte a pixel, rows up.
  static std::vector<uint8_t> readWindow(GLenum format) {
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight, 0xEE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, format, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
  }
  // The pixels of bytes that are not the overlay's clear index outside the
  // drawn rectangle and its drawn index inside it; empty when all are.
  static std::string wrongPixels(const std::vector<uint8_t> &bytes) {
    std::string wrong;
    int shown = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool drawn = x >= kDrawX0 && x < kDrawX1 && y >= kDrawY0 && y < kDrawY1;
        const int want = drawn ? kOverlayDrawn : kOverlayClear, got = bytes[size_t(y) * kWidth + x];
        if (got != want && shown++ < 6)
          wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + std::to_string(got) + " not " +
                   std::to_string(want);
      }
    return wrong;
  }
  GlWindow window_;
  HGLRC overlay_ = nullptr;
};

// The overlay's clear and a rectangle drawn over it read back as the
// overlay's indexes, as indexes and through the index-to-red map; the main
// plane's context then reads its own colour.
TEST_P(OverlayRead, TheOverlayContextReadsItsClearAndItsDrawingNotTheColourBuffer) {
  clearAndDraw();
  EXPECT_EQ(wrongPixels(readWindow(GL_COLOR_INDEX)), "") << "glReadPixels(GL_COLOR_INDEX)";

  // A colour read of the overlay maps its indexes: the red map i / 255
  // gives each pixel's index as its red byte.
  std::vector<float> toRed(256);
  for (size_t i = 0; i < toRed.size(); ++i)
    toRed[i] = float(i) / 255.0f;
  glPixelMapfv(GL_PIXEL_MAP_I_TO_R, GLsizei(toRed.size()), toRed.data());
  EXPECT_EQ(wrongPixels(readWindow(GL_RED)), "") << "glReadPixels(GL_RED)";

  ASSERT_TRUE(wglMakeCurrent(window_.dc, window_.context));
  std::vector<uint8_t> rgba(4 * size_t(kWidth) * kHeight);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  const uint32_t corner = uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
  const uint32_t inside = size_t(4) * (size_t(kDrawY0) * kWidth + kDrawX0);
  const uint32_t drawnPlace = uint32_t(rgba[inside]) << 16 | uint32_t(rgba[inside + 1]) << 8 | rgba[inside + 2];
  if (GetParam().bits == 32) {
    EXPECT_EQ(corner, kMainPixel);
  }
  EXPECT_EQ(drawnPlace, corner) << "the overlay's drawing reached the colour buffer";
  EXPECT_NE(corner, 0u);
}

// A copy within the overlay takes its pixels from the overlay: the drawn
// index lands where the copy puts it, over the clear index. A window laid
// over a strip of the source, whose overlay holds another index, keeps it:
// the destination pixels of those columns are not written.
TEST_P(OverlayRead, CopyPixelsCopiesTheOverlaysOwnPixels) {
  clearAndDraw();
  constexpr int kToX = 40, kToY = 28, kSize = 10, kStripX = kDrawX0 + 3, kStripWidth = 4, kOtherIndex = 0x77;
  const uint32_t origin = board_peek(board_, BOARD_REG_WINDOW_ORIGIN); // the window's bottom-left pixel
  const int32_t left = int16_t(origin & 0xFFFF), bottom = int16_t(origin >> 16);
  ASSERT_EQ(board_pixel(board_, BOARD_PLANE_OVERLAY, uint32_t(left + kDrawX0), uint32_t(bottom - kDrawY0)),
            uint32_t(kOverlayDrawn));
  HWND strip = win32_createWindow("strip", 100 + kStripX, 80, kStripWidth, kHeight, TRUE);
  ASSERT_NE(strip, nullptr);
  for (int y = 0; y < kHeight; ++y)
    for (int x = kStripX; x < kStripX + kStripWidth; ++x)
      board_setPixel(board_, BOARD_PLANE_OVERLAY, uint32_t(left + x), uint32_t(bottom - y), kOtherIndex);
  glRasterPos2i(kToX, kToY);
  glCopyPixels(kDrawX0, kDrawY0, kSize, kSize, GL_COLOR);
  glFinish();
  const std::vector<uint8_t> bytes = readWindow(GL_COLOR_INDEX);
  DestroyWindow(strip);
  int wrong = 0;
  for (int y = kToY; y < kToY + kSize; ++y)
    for (int x = kToX; x < kToX + kSize; ++x) {
      const int source = kDrawX0 + x - kToX;
      const int want = source >= kStripX && source < kStripX + kStripWidth ? kOverlayClear : kOverlayDrawn;
      if (bytes[size_t(y) * kWidth + x] != want && wrong++ < 4)
        ADD_FAILURE() << "copied pixel " << x << "," << y << " reads " << int(bytes[size_t(y) * kWidth + x])
                      << " for " << want;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(bytes[size_t(kToY + kSize) * kWidth + kToX], kOverlayClear) << "the copy reached past its rectangle";
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlayRead,
                         ::testing::Values(OverlayCase{32, false}, OverlayCase{8, false}, OverlayCase{32, true},
                                           OverlayCase{8, true}),
                         caseName);

} // namespace
} // namespace overlay_read
