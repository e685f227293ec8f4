// A window cut into more than eight visible rectangles draws through the
// clip-mask plane, which the lock fills from the window's clip list. The
// last lock may have been another window's, on another part of the screen:
// whatever clip it left, each lock marks exactly the window's own pixels.
// A window of another process moved onto part of the cut window keeps its
// pixels when the cut window draws next, and the cut window's drawing lands
// on every pixel it gained. Both modes, at 32 and 8 bits per pixel.
#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "sim_process.h"
#include "stack_config.h"
#include "support/client_window.h"

// Its own namespace: the isolation programs build as one unit.
namespace clip_mask {
namespace {

// The cut window and the small window of another process above it, which
// moves from one free part of it to another.
constexpr RECT kCut{100, 100, 340, 260};
constexpr int kSmallWidth = 40, kSmallHeight = 30;
constexpr POINT kSmallFirst{270, 130}, kSmallThen{270, 215};
// A window of a fourth process, away from the others.
constexpr POINT kFar{520, 380};
// Framed windows of a third process, cutting the window's middle.
constexpr RECT kCovers[] = {{130, 140, 160, 160}, {200, 140, 230, 160}, {130, 210, 160, 230}, {200, 210, 230, 230}};

void clearTo(float r, float g, float b, int width, int height) {
  glViewport(0, 0, width, height);
  glDisable(GL_DITHER);
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
}

// A rectangle over the whole window: drawn, not cleared, so that the
// command stream's submission is the window's first lock.
void fillWith(float r, float g, float b, int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DITHER);
  glColor3f(r, g, b);
  glRectf(0, 0, float(width), float(height));
  glFinish();
}

// The back buffer of the current window, rows up, as 0xRRGGBB.
std::vector<uint32_t> readBack(int width, int height) {
  std::vector<uint8_t> rgba(4 * size_t(width) * height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> out(size_t(width) * height);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
  return out;
}

std::vector<RECT> visibleRegion(HWND window) {
  std::vector<RECT> rects(size_t(std::max(win32_getVisibleRegion(window, nullptr, 0), 0)));
  win32_getVisibleRegion(window, rects.data(), int(rects.size()));
  return rects;
}

bool inside(const std::vector<RECT> &region, LONG x, LONG y) {
  for (const RECT &r : region)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
      return true;
  return false;
}

class ClipMask : public E2eStack, public ::testing::WithParamInterface<StackConfig> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
  }
  void TearDown() override {
    if (covers_)
      covers_->call([&](GlWindow &) {
        for (HWND w : coverWindows_)
          DestroyWindow(w);
      });
    for (auto *p : {&far_, &small_, &covers_, &cut_})
      if (*p) {
        (*p)->call([](GlWindow &gl) { closeGlWindow(&gl); });
        (*p)->stop();
        eng_endProcess((*p)->pid());
      }
    E2eStack::TearDown();
  }

  std::unique_ptr<SimProcess> cut_, covers_, small_, far_;
  std::vector<HWND> coverWindows_;
};

TEST_P(ClipMask, AWindowOfManyRectanglesDrawsOnlyWhereItShowsWhateverClipTheLastLockLeft) {
  const int width = int(kCut.right - kCut.left), height = int(kCut.bottom - kCut.top);
  cut_ = std::make_unique<SimProcess>(811);
  covers_ = std::make_unique<SimProcess>(812);
  small_ = std::make_unique<SimProcess>(813);
  far_ = std::make_unique<SimProcess>(814);
  std::string error;
  cut_->call([&](GlWindow &gl) { ASSERT_TRUE(openGlWindow(&gl, kCut.left, kCut.top, width, height, &error)) << error; });
  covers_->call([&](GlWindow &) {
    for (const RECT &c : kCovers)
      coverWindows_.push_back(
          lark_test::createClientWindow("cover", c.left, c.top, c.right - c.left, c.bottom - c.top));
  });
  small_->call([&](GlWindow &gl) {
    ASSERT_TRUE(openGlWindow(&gl, kSmallFirst.x, kSmallFirst.y, kSmallWidth, kSmallHeight, &error)) << error;
  });
  far_->call([&](GlWindow &gl) {
    ASSERT_TRUE(openGlWindow(&gl, kFar.x, kFar.y, kSmallWidth, kSmallHeight, &error)) << error;
  });
  ASSERT_GT(visibleRegion(cut_->gl().window).size(), 8u);

  // The cut window draws and reads: its locks leave the clip mask holding
  // its region. The small window draws too, then moves.
  cut_->call([&](GlWindow &) {
    clearTo(1, 0, 0, width, height);
    readBack(width, height);
  });
  uint32_t small = 0;
  small_->call([&](GlWindow &) {
    clearTo(0, 0, 1, kSmallWidth, kSmallHeight);
    small = readBack(kSmallWidth, kSmallHeight)[0];
  });
  ASSERT_NE(small, 0u);
  ASSERT_TRUE(lark_test::moveClientWindow(small_->gl().window, kSmallThen.x, kSmallThen.y, kSmallWidth, kSmallHeight));
  const std::vector<RECT> shown = visibleRegion(cut_->gl().window);
  ASSERT_GT(shown.size(), 8u);

  // A window elsewhere draws, then the cut window: its first lock since
  // comes after another window's, whose clip lies away from it.
  far_->call([&](GlWindow &) { clearTo(1, 1, 0, kSmallWidth, kSmallHeight); });
  std::vector<uint32_t> cut;
  cut_->call([&](GlWindow &) {
    fillWith(0, 1, 0, width, height);
    cut = readBack(width, height);
  });
  const uint32_t green = cut[0]; // its bottom-left corner shows
  ASSERT_NE(green, 0u);
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t want = inside(shown, kCut.left + x, kCut.bottom - 1 - y) ? green : 0;
      const uint32_t got = cut[size_t(y) * width + x];
      if (got != want && wrong++ < 3)
        ADD_FAILURE() << "the cut window's pixel " << x << "," << y << " (rows up) reads " << std::hex << got
                      << " for " << want;
    }
  EXPECT_EQ(wrong, 0) << "pixels of the cut window";

  std::vector<uint32_t> moved;
  small_->call([&](GlWindow &) { moved = readBack(kSmallWidth, kSmallHeight); });
  int overdrawn = 0;
  for (uint32_t c : moved)
    overdrawn += c != small;
  EXPECT_EQ(overdrawn, 0) << "pixels of the moved window not its own";
}

INSTANTIATE_TEST_SUITE_P(Modes, ClipMask,
                         ::testing::ValuesIn(bothModesAt32And8Bits()), stackConfigName);

} // namespace
} // namespace clip_mask
