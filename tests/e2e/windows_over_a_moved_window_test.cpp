// Windows of one process destroyed over a window of another that was just
// moved to the place it had (with or without repaint), moved by its frame
// (so that one of them lies over its title bar), not moved, or moved away
// (so that they lie over the desktop), on the whole stack: each destroyed
// window leaves none of its pixels in either colour buffer, depth or
// stencil on the board, nor in what the window beneath reads of its front
// and back buffers or copies from its front buffer. Both modes, at 32 and
// 8 bits per pixel.
#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "sim_process.h"
#include "stack_config.h"
#include "support/client_window.h"
#include "window_fill.h"

// Its own namespace: the isolation programs build as one unit.
namespace windows_over_a_moved_window {
namespace {

// The lower window (its client area) and the small windows over it.
constexpr int kLowerX = 100, kLowerY = 100, kLowerSide = 300;
constexpr int kSmallSide = 12, kSmallCount = 6;
constexpr WindowFill kLowerFill{0x2040E0, 0.75, 3}, kSmallFill{0xC02040, 0.25, 5};

int smallX(int k) { return 110 + 22 * k; }
int smallY(int k) { return 110 + 20 * k; }

// Both colour buffers of the current window, its depth and stencil filled.
void fillAll(HDC dc, const WindowFill &fill, int side) {
  clearWindowTo(fill, side, side);
  SwapBuffers(dc);
  clearWindowTo(fill, side, side);
  glFinish();
}

// One buffer of the current context's window, 0x00RRGGBB, rows up.
std::vector<uint32_t> readColours(GLenum buffer, int width, int height) {
  std::vector<uint8_t> rgba(size_t(4) * width * height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(buffer);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> out(size_t(width) * height);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
  return out;
}

// How the lower window is moved before the small windows open.
enum class Move { NONE, SAME_PLACE, SAME_PLACE_NO_REPAINT, OWN_WINDOW_RECT, AWAY };
struct MoveCase {
  Move move;
  bool lastFirst; // the small windows destroyed from the last made
  const char *name;
};

class WindowsOverAMovedWindow : public E2eStack, public ::testing::WithParamInterface<ConfigAndRow<MoveCase>> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().config.textureChip, GetParam().config.bitsPerPixel));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().config.pipeline);
    lower_ = std::make_unique<SimProcess>(921);
    upper_ = std::make_unique<SimProcess>(922);
    lower_->call([this](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, kLowerX, kLowerY, kLowerSide, kLowerSide, &error)) << error;
      fillAll(gl.dc, kLowerFill, kLowerSide);
    });
  }
  void TearDown() override {
    upper_->call([this](GlWindow &) {
      for (GlWindow &w : small_)
        closeGlWindow(&w);
    });
    endSimProcesses({&upper_, &lower_}, [](GlWindow &gl) { closeGlWindow(&gl); });
    E2eStack::TearDown();
  }

  void moveLower(Move move) {
    lower_->call([move](GlWindow &gl) {
      RECT r{};
      ASSERT_TRUE(GetWindowRect(gl.window, &r));
      switch (move) {
      case Move::NONE:
        break;
      case Move::SAME_PLACE:
        EXPECT_TRUE(MoveWindow(gl.window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE));
        break;
      case Move::SAME_PLACE_NO_REPAINT:
        EXPECT_TRUE(MoveWindow(gl.window, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE));
        break;
      case Move::OWN_WINDOW_RECT:
        // The client rectangle's numbers given as the window rectangle: the
        // window moves by its frame and shrinks.
        EXPECT_TRUE(MoveWindow(gl.window, kLowerX, kLowerY, kLowerSide, kLowerSide, TRUE));
        break;
      case Move::AWAY: // the small windows lie over the desktop
        EXPECT_TRUE(lark_test::moveClientWindow(gl.window, 700, 500, kLowerSide, kLowerSide));
        break;
      }
    });
  }

  std::unique_ptr<SimProcess> lower_, upper_;
  std::vector<GlWindow> small_;
};

TEST_P(WindowsOverAMovedWindow, EachDestroyedWindowLeavesNoPixel) {
  moveLower(GetParam().row.move);
  small_.resize(kSmallCount);
  upper_->call([this](GlWindow &) {
    for (int k = 0; k < kSmallCount; ++k) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&small_[k], smallX(k), smallY(k), kSmallSide, kSmallSide, &error)) << error;
      fillAll(small_[k].dc, kSmallFill, kSmallSide);
    }
  });
  // What the small windows left in each plane, and the lower window's
  // values beside them, which tell the two apart.
  const BoardPlane planes[] = {BOARD_PLANE_COLOR0, BOARD_PLANE_COLOR1, BOARD_PLANE_DEPTH, BOARD_PLANE_STENCIL};
  uint32_t stored[4];
  for (int p = 0; p < 4; ++p) {
    stored[p] = board_pixel(board_, planes[p], uint32_t(smallX(0)), uint32_t(smallY(0)));
    ASSERT_NE(stored[p], board_pixel(board_, planes[p], uint32_t(smallX(1) + 20), uint32_t(smallY(1))))
        << "plane " << int(planes[p]);
  }
  RECT lower{};
  lower_->call([&](GlWindow &gl) { lower = lark_test::clientRectOnScreen(gl.window); });

  for (int step = 0; step < kSmallCount; ++step) {
    const int k = GetParam().row.lastFirst ? kSmallCount - 1 - step : step;
    SCOPED_TRACE("small window " + std::to_string(k) + " destroyed");
    upper_->call([&](GlWindow &) {
      if (wglGetCurrentContext() == small_[k].context)
        wglMakeCurrent(nullptr, nullptr);
      closeGlWindow(&small_[k]);
    });
    for (int p = 0; p < 4; ++p) {
      int left = 0;
      for (int y = smallY(k); y < smallY(k) + kSmallSide; ++y)
        for (int x = smallX(k); x < smallX(k) + kSmallSide; ++x)
          left += board_pixel(board_, planes[p], uint32_t(x), uint32_t(y)) == stored[p];
      EXPECT_EQ(left, 0) << "pixels of the destroyed window in plane " << int(planes[p]);
    }
  }

  // What the lower window reads of its front and back buffers, and what a
  // copy of its front buffer into its back buffer brings.
  const int width = int(lower.right - lower.left), height = int(lower.bottom - lower.top);
  lower_->call([&](GlWindow &) {
    glViewport(0, 0, width, height);
    const std::vector<uint32_t> front = readColours(GL_FRONT, width, height);
    const std::vector<uint32_t> back = readColours(GL_BACK, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glReadBuffer(GL_FRONT);
    glDrawBuffer(GL_BACK);
    glRasterPos2i(0, 0);
    glCopyPixels(0, 0, width, height, GL_COLOR);
    glFinish();
    const std::vector<uint32_t> copied = readColours(GL_BACK, width, height);
    int inFront = 0, inBack = 0, inCopy = 0;
    for (size_t i = 0; i < front.size(); ++i) {
      inFront += front[i] == kSmallFill.colour;
      inBack += back[i] == kSmallFill.colour;
      inCopy += copied[i] == kSmallFill.colour;
    }
    EXPECT_EQ(inFront, 0) << "front-buffer pixels of the small windows' colour";
    EXPECT_EQ(inBack, 0) << "back-buffer pixels of the small windows' colour";
    EXPECT_EQ(inCopy, 0) << "pixels of the small windows' colour copied from the front buffer";
  });
}

const MoveCase kMoves[] = {
    {Move::NONE, false, "NotMoved"},
    {Move::SAME_PLACE, false, "SamePlace"},
    {Move::SAME_PLACE, true, "SamePlaceLastFirst"},
    {Move::SAME_PLACE_NO_REPAINT, false, "SamePlaceNoRepaint"},
    {Move::SAME_PLACE_NO_REPAINT, true, "SamePlaceNoRepaintLastFirst"},
    {Move::OWN_WINDOW_RECT, false, "ClientNumbersAsWindowRect"},
    {Move::OWN_WINDOW_RECT, true, "ClientNumbersAsWindowRectLastFirst"},
    {Move::AWAY, false, "MovedAway"},
};

INSTANTIATE_TEST_SUITE_P(Modes, WindowsOverAMovedWindow,
                         ::testing::ValuesIn(everyConfigAndRow(bothModesAt32And8Bits(), kMoves)),
                         configAndRowName<MoveCase>);

} // namespace
} // namespace windows_over_a_moved_window
