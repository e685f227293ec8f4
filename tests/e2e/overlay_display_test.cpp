// The monitor shows the overlay, on the whole stack: an overlay layer
// context (wglCreateLayerContext(dc, 1)) with its palette realized draws an
// index into the overlay plane, and the monitor shows that palette entry
// there (colour map 3) while the overlay's transparent index 0 lets the
// main plane's picture through everywhere else; clearing the overlay to 0
// shows the main plane again. Both modes, at 32 and 8 bits.
#include <GL/gl.h>

#include <string>

#include "board/board.h"
#include "e2e_stack.h"
#include "monitor_probe.h"
#include "stack_config.h"

namespace overlay_display {
namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr int kIndex = 9;
constexpr COLORREF kEntry = 0x3FF609;    // 0x00BBGGRR
constexpr uint32_t kShown = 0x09F63F;    // the same entry as the monitor shows it
constexpr int kX0 = 10, kY0 = 8, kX1 = 30, kY1 = 24; // the overlay's rectangle, window pixels

class OverlayDisplay : public ConfiguredStack {
protected:
  OverlayDisplay() : ConfiguredStack(kWidth, kHeight) {}
  void TearDown() override {
    if (overlay_) {
      wglMakeCurrent(nullptr, nullptr);
      EXPECT_TRUE(wglDeleteContext(overlay_));
    }
    ConfiguredStack::TearDown();
  }
  // Window pixels whose monitor colour is not the overlay's entry inside
  // the rectangle (when drawn) and mainPicture elsewhere.
  int wrongPixels(bool drawn, uint32_t mainPicture) const {
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool in = drawn && x >= kX0 && x < kX1 && y >= kY0 && y < kY1;
        wrong += monitorAt(board_, window_.window, x, y) != (in ? kShown : mainPicture);
      }
    return wrong;
  }
  HGLRC overlay_ = nullptr;
};

TEST_P(OverlayDisplay, TheMonitorShowsTheOverlaysIndexThroughItsPaletteAndTheMainPlaneUnderIndexZero) {
  glClearColor(0.5f, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  SwapBuffers(window_.dc);
  glFinish();
  const uint32_t mainPicture = monitorAt(board_, window_.window, 0, 0);
  ASSERT_EQ(wrongPixels(false, mainPicture), 0) << "the main plane's picture is not one colour";

  overlay_ = wglCreateLayerContext(window_.dc, 1);
  ASSERT_NE(overlay_, nullptr);
  ASSERT_TRUE(wglMakeCurrent(window_.dc, overlay_));
  const COLORREF entries[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, kEntry};
  ASSERT_EQ(wglSetLayerPaletteEntries(window_.dc, 1, 0, 16, entries), 16);
  ASSERT_TRUE(wglRealizeLayerPalette(window_.dc, 1, TRUE));
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glClearIndex(0);
  glClear(GL_COLOR_BUFFER_BIT);
  glIndexi(kIndex);
  glRecti(kX0, kY0, kX1, kY1);
  glFinish();
  const RECT client = lark_test::clientRectOnScreen(window_.window);
  ASSERT_EQ(board_pixel(board_, BOARD_PLANE_OVERLAY, uint32_t(client.left + kX0), uint32_t(client.bottom - 1 - kY0)),
            uint32_t(kIndex));
  EXPECT_EQ(wrongPixels(true, mainPicture), 0);

  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  EXPECT_EQ(wrongPixels(false, mainPicture), 0) << "the cleared overlay hides the main plane";
}

INSTANTIATE_TEST_SUITE_P(Configs, OverlayDisplay, ::testing::ValuesIn(bothModesAt32And8Bits()), stackConfigName);

} // namespace
} // namespace overlay_display
