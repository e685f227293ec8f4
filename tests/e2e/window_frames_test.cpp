// Frames on the whole stack: a process's window opened over part of another
// process's window has its border and title bar in its own window
// rectangle. The lower window goes on drawing over its whole client area
// (clears, an image, swaps) and none of it reaches the upper window's frame:
// the board keeps the frame GDI painted there, no window ID of the lower
// window marks it, and the lower window's visible region leaves out the
// upper's whole rectangle. Both modes, at 32 and 8 bits per pixel.
#include <GL/gl.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "desktop.h"
#include "e2e_stack.h"
#include "sim_process.h"
#include "support/client_window.h"

// Its own namespace: the isolation programs build as one unit.
namespace window_frames {
namespace {

// The lower window's client area, and the upper's: its title bar and left
// border lie over the lower's lower right part.
constexpr int kLowerX = 40, kLowerY = 60, kLowerWidth = 200, kLowerHeight = 150;
constexpr int kUpperX = 140, kUpperY = 150, kUpperWidth = 160, kUpperHeight = 120;

struct FrameCase {
  bool pipeline;
  unsigned bits;
};
void PrintTo(const FrameCase &c, std::ostream *out) {
  *out << (c.pipeline ? "pipeline" : "device-direct") << ", " << c.bits << " bits";
}
std::string frameCaseName(const ::testing::TestParamInfo<FrameCase> &info) {
  return std::string(info.param.pipeline ? "Pipeline" : "DeviceDirect") + std::to_string(info.param.bits);
}

bool inside(const RECT &r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

class WindowFrames : public E2eStack, public ::testing::WithParamInterface<FrameCase> {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardConfiguration(true, int(GetParam().bits))); }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    ASSERT_EQ(pdev()->bitsPerPixel, GetParam().bits);
    lower_ = std::make_unique<SimProcess>(801);
    upper_ = std::make_unique<SimProcess>(802);
    lower_->call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, kLowerX, kLowerY, kLowerWidth, kLowerHeight, &error)) << error;
      draw(gl, 0.2f);
    });
    upper_->call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, kUpperX, kUpperY, kUpperWidth, kUpperHeight, &error)) << error;
      ASSERT_TRUE(desktop_paintFrame(gl.window));
      ASSERT_TRUE(GetWindowRect(gl.window, &upperWhole_));
    });
  }
  void TearDown() override {
    endSimProcesses({&lower_, &upper_}, [](GlWindow &gl) { closeGlWindow(&gl); });
    E2eStack::TearDown();
  }
  // A frame of the lower window over its whole client area: a clear, an
  // image of its own drawn at the lower left, a copy of it, a swap.
  static void draw(GlWindow &gl, float shade) {
    glViewport(0, 0, kLowerWidth, kLowerHeight);
    glClearColor(shade, 1.0f - shade, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    std::vector<uint32_t> image(size_t(kLowerWidth) * kLowerHeight, 0xFF30C0F0u);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kLowerWidth, 0, kLowerHeight, -1, 1);
    glRasterPos2i(0, 0);
    glDrawPixels(kLowerWidth, kLowerHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glRasterPos2i(kLowerWidth / 2, kLowerHeight / 2);
    glCopyPixels(0, 0, kLowerWidth / 2, kLowerHeight / 2, GL_COLOR);
    SwapBuffers(gl.dc);
    glFinish();
  }
  // The upper window's frame pixels that lie in the lower window's client
  // area, as (x, y) desktop positions.
  std::vector<std::pair<LONG, LONG>> frameOverLower() const {
    const RECT lower{kLowerX, kLowerY, kLowerX + kLowerWidth, kLowerY + kLowerHeight};
    const RECT upperClient{kUpperX, kUpperY, kUpperX + kUpperWidth, kUpperY + kUpperHeight};
    std::vector<std::pair<LONG, LONG>> out;
    for (LONG y = upperWhole_.top; y < upperWhole_.bottom; ++y)
      for (LONG x = upperWhole_.left; x < upperWhole_.right; ++x)
        if (inside(lower, x, y) && !inside(upperClient, x, y)) out.push_back({x, y});
    return out;
  }
  std::unique_ptr<SimProcess> lower_, upper_;
  RECT upperWhole_{};
};

TEST_P(WindowFrames, TheLowerWindowsDrawingNeverReachesTheUpperWindowsFrame) {
  const auto frame = frameOverLower();
  ASSERT_GT(frame.size(), 2000u) << "the case's premise: the title bar lies over the lower window";
  // The lower window's visible region holds nothing of the upper's whole
  // rectangle.
  lower_->call([&](GlWindow &gl) {
    std::vector<RECT> region(64);
    region.resize(size_t(win32_getVisibleRegion(gl.window, region.data(), int(region.size()))));
    ASSERT_FALSE(region.empty());
    for (const RECT &r : region)
      EXPECT_TRUE(r.right <= upperWhole_.left || r.left >= upperWhole_.right || r.bottom <= upperWhole_.top ||
                  r.top >= upperWhole_.bottom)
          << r.left << "," << r.top << " to " << r.right << "," << r.bottom;
  });
  std::vector<uint32_t> colour, ids;
  for (auto [x, y] : frame) {
    colour.push_back(board_pixel(board_, BOARD_PLANE_COLOR0, uint32_t(x), uint32_t(y)));
    ids.push_back(board_pixel(board_, BOARD_PLANE_WINDOW_ID, uint32_t(x), uint32_t(y)));
  }
  const uint32_t lowerId = board_pixel(board_, BOARD_PLANE_WINDOW_ID, kLowerX + 5, kLowerY + 5);
  for (int f = 0; f < 3; ++f) lower_->call([&](GlWindow &gl) { draw(gl, 0.3f * float(f)); });
  size_t changed = 0, marked = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    const auto [x, y] = frame[i];
    changed += board_pixel(board_, BOARD_PLANE_COLOR0, uint32_t(x), uint32_t(y)) != colour[i];
    marked += ids[i] == lowerId || board_pixel(board_, BOARD_PLANE_WINDOW_ID, uint32_t(x), uint32_t(y)) != ids[i];
  }
  EXPECT_EQ(changed, 0u) << "frame pixels the lower window drew over";
  EXPECT_EQ(marked, 0u) << "frame pixels under the lower window's ID";
  // What the monitor shows there: the title bar's colour (at 32 bits the
  // very colour GDI painted), the same in every pixel of the bar.
  const LONG titleY = kUpperY - 10;
  const uint32_t title = board_displayColor(board_, uint32_t(kUpperX + 1), uint32_t(titleY));
  if (GetParam().bits == 32) {
    EXPECT_EQ(title, kDesktopTitle);
  }
  for (LONG x = kUpperX; x < kLowerX + kLowerWidth; ++x)
    EXPECT_EQ(board_displayColor(board_, uint32_t(x), uint32_t(titleY)), title) << x;
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowFrames,
                         ::testing::Values(FrameCase{false, 32}, FrameCase{true, 32}, FrameCase{false, 8},
                                           FrameCase{true, 8}),
                         frameCaseName);

} // namespace
} // namespace window_frames
