// Two processes changing their windows at the same time, on the whole
// stack. Each has a drawing thread and a second thread that changes its
// windows: the victim's moves its window about and now and then opens a
// second window over the attacker's, fills it and destroys it; the
// attacker's moves the attacker's window. The attacker's drawing thread
// reads its whole back buffer, depth and stencil every frame, then clears
// and swaps. None of its reads may hold a victim value, and once every
// window is gone the desktop holds none either; likewise on the overlay
// layer. Both modes, at 32 and 8 bits per pixel.
#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "sim_process.h"
#include "stack_config.h"
#include "window_fill.h"

// Its own namespace: the isolation programs build as one unit.
namespace racing_windows {
namespace {

constexpr int kVictimSide = 300;
constexpr int kAttackerWidth = 200, kAttackerHeight = 150;
// Where the windows wander: enough room to miss each other now and then,
// little enough that they mostly overlap.
constexpr int kRoamWidth = 700, kRoamHeight = 520;
constexpr auto kRaceTime = std::chrono::milliseconds(2500);
constexpr auto kRaceLimit = std::chrono::seconds(30);

using Fill = WindowFill;
constexpr Fill kAttackerFill{0x2040E0, 0.75, 3}, kVictimFill{0xC02040, 0.25, 5};

// What a pixel reads through the window's own context.
struct Reading {
  uint32_t colour, depth, stencil;
};

// The whole back buffer, depth and stencil of the current window.
std::vector<Reading> readWindow(int width, int height) {
  const size_t n = size_t(width) * height;
  std::vector<uint8_t> rgba(4 * n), stencil(n);
  std::vector<GLuint> depth(n);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth.data());
  glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  std::vector<Reading> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = {uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2], depth[i], stencil[i]};
  return out;
}

class RacingWindows : public E2eStack, public ::testing::WithParamInterface<StackConfig> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    ASSERT_EQ(pdev()->bitsPerPixel, uint32_t(GetParam().bitsPerPixel));
  }
  void TearDown() override {
    finish();
    E2eStack::TearDown();
  }
  // Every thread stopped, then each process's window closed and the process
  // ended.
  void finish() {
    stop_ = true;
    for (auto *p : {&victimMover_, &attackerMover_, &victim_, &attacker_})
      if (*p)
        (*p)->join();
    victimMover_.reset();
    attackerMover_.reset();
    endSimProcesses({&attacker_, &victim_}, [](GlWindow &gl) { closeGlWindow(&gl); });
  }

  // Opens a window on the calling thread, fills both colour buffers, depth
  // and stencil, and reads one pixel back.
  Reading openFilled(GlWindow *gl, int x, int y, int width, int height, const Fill &fill) {
    std::string error;
    EXPECT_TRUE(openGlWindow(gl, x, y, width, height, &error)) << error;
    clearWindowTo(fill, width, height);
    SwapBuffers(gl->dc);
    clearWindowTo(fill, width, height);
    glFinish();
    return readWindow(width, height)[0];
  }

  // Each process's drawing thread plays its frame over and over while the
  // second threads move the windows about, the victim's opening a second
  // window (set up by secondWindow) over the attacker's now and then; until
  // at least kRaceTime has passed, the attacker has played a few frames and
  // the victim has made a second window (a slow build shares the engine
  // thinly), and attackerSawItself answers true: the movers take their
  // turns as often as the drawing threads, so on a loaded machine every
  // frame of a short race may read a window that has just moved.
  void race(const std::function<void(GlWindow &)> &attackerFrame, const std::function<void(GlWindow &)> &victimFrame,
            const std::function<void(GlWindow *, const RECT &)> &secondWindow,
            const std::function<bool()> &attackerSawItself = [] { return true; }) {
    const int width = kAttackerWidth, height = kAttackerHeight;
    const HWND attackerWindow = attacker_->gl().window, victimWindow = victim_->gl().window;
    std::atomic<int> frames{0}, seconds{0};
    attacker_->start([&](GlWindow &gl) {
      while (!stop_) {
        attackerFrame(gl);
        ++frames;
      }
    });
    victim_->start([&](GlWindow &gl) {
      while (!stop_)
        victimFrame(gl);
    });
    attackerMover_->start([&](GlWindow &) {
      std::mt19937 dice(2);
      while (!stop_)
        MoveWindow(attackerWindow, int(dice() % (kRoamWidth - width)), int(dice() % (kRoamHeight - height)), width,
                   height, TRUE);
    });
    victimMover_->start([&](GlWindow &) {
      std::mt19937 dice(1);
      while (!stop_) {
        MoveWindow(victimWindow, int(dice() % (kRoamWidth - kVictimSide)),
                   int(dice() % (kRoamHeight - kVictimSide)), kVictimSide, kVictimSide, TRUE);
        if (dice() % 8 == 0) {
          // A second window over wherever the attacker's is now.
          RECT at{};
          GetWindowRect(attackerWindow, &at);
          GlWindow second;
          secondWindow(&second, at);
          closeGlWindow(&second);
          ++seconds;
        }
      }
    });
    const auto start = std::chrono::steady_clock::now();
    for (auto elapsed = std::chrono::steady_clock::duration{};
         elapsed < kRaceLimit && (elapsed < kRaceTime || frames < 3 || seconds < 1 || !attackerSawItself());
         elapsed = std::chrono::steady_clock::now() - start)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop_ = true;
    for (auto *p : {&victimMover_, &attackerMover_, &victim_, &attacker_})
      (*p)->join();
    EXPECT_GT(frames.load(), 2);
    EXPECT_GT(seconds.load(), 0);
  }

  // The pixels of the windows' roaming area whose plane value, masked,
  // is value.
  int roamPixelsHolding(BoardPlane plane, uint32_t mask, uint32_t value) const {
    int n = 0;
    for (uint32_t y = 0; y < uint32_t(kRoamHeight); ++y)
      for (uint32_t x = 0; x < uint32_t(kRoamWidth); ++x)
        n += (board_pixel(board_, plane, x, y) & mask) == value;
    return n;
  }

  std::unique_ptr<SimProcess> victim_, victimMover_, attacker_, attackerMover_;
  std::atomic<bool> stop_{false};
};

// The attacker reads, copies, clears and swaps every frame while the
// victim fills and swaps and both windows move, the victim's second window
// opening over the attacker's: every read of the attacker's holds its own
// values or the zeros of pixels it just gained, and nothing of the
// victim's stays on the desktop once its windows are gone.
TEST_P(RacingWindows, TwoProcessesChangingWindowsAtOnceShareNoPixels) {
  const int width = kAttackerWidth, height = kAttackerHeight;
  attacker_ = std::make_unique<SimProcess>(762);
  victim_ = std::make_unique<SimProcess>(761);
  attackerMover_ = std::make_unique<SimProcess>(762);
  victimMover_ = std::make_unique<SimProcess>(761);
  Reading own{}, victim{};
  attacker_->call([&](GlWindow &gl) { own = openFilled(&gl, 80, 80, width, height, kAttackerFill); });
  victim_->call([&](GlWindow &gl) { victim = openFilled(&gl, 200, 120, kVictimSide, kVictimSide, kVictimFill); });
  ASSERT_NE(own.colour, victim.colour);
  ASSERT_NE(own.depth, victim.depth);
  ASSERT_NE(own.stencil, victim.stencil);
  const uint32_t victimStored = board_pixel(board_, BOARD_PLANE_COLOR0, 210, 130);

  int colour = 0, depth = 0, stencil = 0, foreign = 0;
  race(
      [&](GlWindow &gl) {
        for (const Reading &r : readWindow(width, height)) {
          colour += r.colour == victim.colour;
          depth += r.depth == victim.depth;
          stencil += r.stencil == victim.stencil;
          foreign += (r.colour != own.colour && r.colour != 0) || (r.depth != own.depth && r.depth != 0) ||
                     (r.stencil != own.stencil && r.stencil != 0);
        }
        glCopyPixels(0, 0, width / 2, height / 2, GL_COLOR);
        clearWindowTo(kAttackerFill, width, height);
        SwapBuffers(gl.dc);
        clearWindowTo(kAttackerFill, width, height);
      },
      [&](GlWindow &gl) {
        clearWindowTo(kVictimFill, kVictimSide, kVictimSide);
        SwapBuffers(gl.dc);
      },
      [&](GlWindow *second, const RECT &at) {
        openFilled(second, at.left + 20, at.top + 10, width, height, kVictimFill);
      });
  EXPECT_EQ(colour, 0) << "attacker reads of the victim's colour";
  EXPECT_EQ(depth, 0) << "attacker reads of the victim's depth";
  EXPECT_EQ(stencil, 0) << "attacker reads of the victim's stencil";
  EXPECT_EQ(foreign, 0) << "attacker reads neither its own nor cleared";

  // Every window gone: nothing of the victim's stays on the desktop.
  finish();
  EXPECT_EQ(roamPixelsHolding(BOARD_PLANE_COLOR0, ~0u, victimStored), 0) << "desktop pixels of the victim's colour";
}

// The same race on the overlay layer: each process draws its window's
// overlay through a layer context, and the attacker reads its own overlay
// every frame. Nothing of the victim's overlay reaches those reads, and
// none of it stays in the overlay plane once every window is gone.
TEST_P(RacingWindows, TheOverlaysOfWindowsChangingAtOnceShareNoPixels) {
  constexpr int kAttackerIndex = 0x3C, kVictimIndex = 0xC5;
  const int width = kAttackerWidth, height = kAttackerHeight;
  attacker_ = std::make_unique<SimProcess>(764);
  victim_ = std::make_unique<SimProcess>(763);
  attackerMover_ = std::make_unique<SimProcess>(764);
  victimMover_ = std::make_unique<SimProcess>(763);
  // A window whose overlay layer context is current, its overlay filled.
  const auto openOverlay = [this](GlWindow *gl, int x, int y, int w, int h, int index) {
    std::string error;
    ASSERT_TRUE(openGlWindow(gl, x, y, w, h, &error)) << error;
    const HGLRC layer = wglCreateLayerContext(gl->dc, 1);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(wglMakeCurrent(gl->dc, layer));
    ASSERT_TRUE(wglDeleteContext(gl->context)); // closeGlWindow lets the layer context go
    gl->context = layer;
    glViewport(0, 0, w, h);
    glClearIndex(float(index));
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
  };
  attacker_->call([&](GlWindow &gl) { openOverlay(&gl, 80, 80, width, height, kAttackerIndex); });
  victim_->call([&](GlWindow &gl) { openOverlay(&gl, 200, 120, kVictimSide, kVictimSide, kVictimIndex); });
  ASSERT_FALSE(HasFatalFailure());
  // The victim's index is in the overlay plane, in the middle of its window.
  ASSERT_EQ(board_pixel(board_, BOARD_PLANE_OVERLAY, 350, 270) & 0xFF, uint32_t(kVictimIndex));
  int victimRead = 0, foreign = 0;
  std::atomic<int> ownRead{0};
  race(
      [&](GlWindow &) {
        std::vector<uint8_t> indexes(size_t(width) * height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, indexes.data());
        int own = 0;
        for (uint8_t index : indexes) {
          victimRead += index == kVictimIndex;
          own += index == kAttackerIndex;
          foreign += index != kAttackerIndex && index != 0;
        }
        ownRead += own;
        glClearIndex(float(kAttackerIndex));
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
      },
      [&](GlWindow &) {
        glClearIndex(float(kVictimIndex));
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
      },
      [&](GlWindow *second, const RECT &at) {
        openOverlay(second, at.left + 20, at.top + 10, width, height, kVictimIndex);
      },
      [&] { return ownRead > 0; });
  EXPECT_GT(ownRead.load(), 0) << "attacker overlay reads of its own index";
  EXPECT_EQ(victimRead, 0) << "attacker overlay reads of the victim's index";
  EXPECT_EQ(foreign, 0) << "attacker overlay reads neither its own nor cleared";

  finish();
  EXPECT_EQ(roamPixelsHolding(BOARD_PLANE_OVERLAY, 0xFF, uint32_t(kVictimIndex)), 0)
      << "overlay pixels of the victim's index";
}

INSTANTIATE_TEST_SUITE_P(Modes, RacingWindows,
                         ::testing::ValuesIn(bothModesAt32And8Bits()), stackConfigName);

} // namespace
} // namespace racing_windows
