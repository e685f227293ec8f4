// Windows across display-mode changes on the whole stack, in device-direct
// and pipeline mode: a copy-swap window of one process, an exchange-swap
// window and a stereo window of another. The mode set clears the window-ID
// plane; every window gets its ID back before it is shown again, so what
// the monitor shows of each equals its front buffer right after the change
// and after each swap, between 32-bit modes and back; and a realized overlay
// palette keeps showing.
#include <memory>
#include <string>

#include "engine/boot.h"
#include "mode_fixture.h"
#include "monitor_probe.h"
#include "sim_process.h"
#include "stereo_window.h"

// Its own namespace: the programs build as one unit.
namespace mode_change_windows {
namespace {

constexpr int kWidth = 48, kHeight = 32;

struct Placed {
  const char *name;
  int x, y;
};
// The copy-swap window (process A), the exchange-swap one and the stereo
// one (process B), all inside the smallest mode.
constexpr Placed kCopy{"copy swap", 20, 40}, kExchange{"exchange swap", 120, 40}, kStereo{"stereo", 220, 40};

class ModeChangeWindows : public E2eStack, public ::testing::WithParamInterface<bool> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(registry_->setDriverSetting("StereoSyncEnabled", "TRUE"));
    ASSERT_TRUE(registry_->setDriverSetting("FastBufferSwaps", "FALSE"));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam());
    a_ = std::make_unique<SimProcess>(611);
    b_ = std::make_unique<SimProcess>(612);
    a_->call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, kCopy.x, kCopy.y, kWidth, kHeight, &error)) << error;
    });
    // The window set up while FastBufferSwaps is on swaps by window-ID flip.
    ASSERT_TRUE(registry_->setDriverSetting("FastBufferSwaps", "TRUE"));
    b_->call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, kExchange.x, kExchange.y, kWidth, kHeight, &error)) << error;
      ASSERT_TRUE(openStereoWindow(&stereo_, kStereo.x, kStereo.y, kWidth, kHeight, &error)) << error;
    });
  }
  void TearDown() override {
    if (b_)
      b_->call([&](GlWindow &) { closeGlWindow(&stereo_); });
    endSimProcesses({&a_, &b_}, [](GlWindow &gl) { closeGlWindow(&gl); });
    E2eStack::TearDown();
  }
  // Runs step on the thread of the process holding window w, with w's
  // context current.
  template <typename Step> void onWindow(const Placed &w, Step step) {
    if (&w == &kCopy)
      return a_->call([&](GlWindow &gl) { step(gl); });
    b_->call([&](GlWindow &gl) {
      GlWindow &own = &w == &kStereo ? stereo_ : gl;
      ASSERT_TRUE(wglMakeCurrent(own.dc, own.context));
      step(own);
    });
  }
  // What the monitor shows of window w equals its front buffer, and both
  // hold colour when it is not ~0u.
  void expectShownAsFront(const Placed &w, uint32_t colour) {
    onWindow(w, [&](GlWindow &gl) {
      for (auto [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}, std::pair{kWidth / 2, 3}}) {
        const uint32_t front = readColour(GL_FRONT, x, y);
        EXPECT_EQ(monitorAt(board_, gl.window, x, y), front) << w.name << " at " << x << ", " << y;
        if (colour != ~0u) {
          EXPECT_EQ(front, colour) << w.name << " at " << x << ", " << y;
        }
      }
    });
  }
  // A frame of window w in colour, swapped.
  void frame(const Placed &w, uint32_t colour) {
    onWindow(w, [&](GlWindow &gl) {
      glViewport(0, 0, kWidth, kHeight);
      clearColourBuffers(GL_BACK, colour);
      ASSERT_TRUE(SwapBuffers(gl.dc));
      glFinish();
    });
  }
  // Two frames of every window, each shown as its front.
  void twoFramesEach(uint32_t first) {
    const uint32_t colours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0x00FFFF, 0xFF00FF}};
    for (int f = 0; f < 2; ++f) {
      SCOPED_TRACE(testing::Message() << "frame " << first + uint32_t(f));
      const Placed *windows[3] = {&kCopy, &kExchange, &kStereo};
      for (int i = 0; i < 3; ++i) {
        const uint32_t colour = colours[(first + uint32_t(f)) % 2][i];
        frame(*windows[i], colour);
        for (const Placed *w : windows) expectShownAsFront(*w, w == windows[i] ? colour : ~0u);
      }
    }
  }
  void setMode(int width, int height) {
    DEVMODEW mode;
    eng_makeDevmode(&mode, width, height, 32, 60);
    ASSERT_TRUE(eng_setMode(&mode));
  }

  std::unique_ptr<SimProcess> a_, b_;
  GlWindow stereo_;
};

TEST_P(ModeChangeWindows, EveryWindowShowsItsFrontBufferAfterEachModeChange) {
  // The premise: the exchange-swap window flips its own ID's buffer.
  const uint32_t id = board_pixel(board_, BOARD_PLANE_WINDOW_ID, kExchange.x + 1, kExchange.y + 1);
  ASSERT_GE(id, 16 - module().windowIdCount);
  const uint32_t shown = board_windowIdBuffer(board_, id);
  frame(kExchange, 0x808080);
  ASSERT_NE(board_windowIdBuffer(board_, id), shown) << "the window does not swap by window-ID flip";

  twoFramesEach(0);
  uint32_t first = 1;
  for (auto [width, height] : {std::pair{1024, 768}, std::pair{1280, 1024}, std::pair{1024, 768}}) {
    SCOPED_TRACE(testing::Message() << "after the change to " << width << " x " << height);
    setMode(width, height);
    ASSERT_EQ(module().stereoEnabled, 1u);
    for (const Placed *w : {&kCopy, &kExchange, &kStereo}) expectShownAsFront(*w, ~0u);
    twoFramesEach(first++);
  }
}

// The mode set loads the white overlay map; the window that realized its
// overlay palette before the change keeps it: its overlay index drawn after
// the change shows the palette's entry.
TEST_P(ModeChangeWindows, TheRealizedOverlayPaletteStillShowsAfterAModeChange) {
  constexpr int kIndex = 9;
  constexpr COLORREF kEntry = 0x3FF609; // 0x00BBGGRR
  constexpr uint32_t kShown = 0x09F63F;
  HGLRC overlay = nullptr;
  a_->call([&](GlWindow &gl) {
    overlay = wglCreateLayerContext(gl.dc, 1);
    ASSERT_NE(overlay, nullptr);
    const COLORREF entries[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, kEntry};
    ASSERT_EQ(wglSetLayerPaletteEntries(gl.dc, 1, 0, 16, entries), 16);
    ASSERT_TRUE(wglRealizeLayerPalette(gl.dc, 1, TRUE));
  });
  ASSERT_NE(overlay, nullptr);
  for (auto [width, height] : {std::pair{1024, 768}, std::pair{1280, 1024}}) {
    SCOPED_TRACE(testing::Message() << "after the change to " << width << " x " << height);
    setMode(width, height);
    a_->call([&](GlWindow &gl) {
      ASSERT_TRUE(wglMakeCurrent(gl.dc, overlay));
      glViewport(0, 0, kWidth, kHeight);
      useWindowCoordinates(kWidth, kHeight);
      glIndexi(kIndex);
      glRecti(0, 0, 8, 8);
      glFinish();
      EXPECT_EQ(monitorAt(board_, gl.window, 2, 2), kShown);
      glClearIndex(0);
      glClear(GL_COLOR_BUFFER_BIT);
      glFinish();
      ASSERT_TRUE(wglMakeCurrent(gl.dc, gl.context));
    });
  }
  a_->call([&](GlWindow &gl) {
    ASSERT_TRUE(wglMakeCurrent(gl.dc, gl.context));
    EXPECT_TRUE(wglDeleteContext(overlay));
  });
}

INSTANTIATE_BOTH_MODES(ModeChangeWindows);

} // namespace
} // namespace mode_change_windows
