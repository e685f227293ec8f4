// Pixels a window leaves behind, on the whole stack: a victim process's
// window over part of an attacker's moves away, shrinks, is destroyed, or
// its process ends; the attacker then reads its whole window, front and
// back colour, depth and stencil, and finds none of the victim's values.
// The desktop's surface where the victim's window was shows none of them
// either. Both modes, at 32 and 8 bits per pixel.
#include <GL/gl.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "sim_process.h"
#include "support/client_window.h"

// Its own namespace: the isolation programs build as one unit.
namespace window_leaves {
namespace {

// The attacker's window, and the victim's over its lower right part.
constexpr int kAttackerX = 40, kAttackerY = 60, kVictimX = 140, kVictimY = 100;
constexpr int kWidth = 160, kHeight = 120;
// A pixel of the attacker's window the victim never covers (x, rows up).
constexpr int kOwnX = 20, kOwnY = 100;
// What each process clears its buffers to.
struct Fill {
  uint32_t colour;
  double depth;
  int stencil;
};
constexpr Fill kAttackerFill{0x2040E0, 0.75, 3}, kVictimFill{0xC02040, 0.25, 5};

// What one pixel of a window's buffers reads, through its own context.
struct Reading {
  uint32_t front, back, depth, stencil;
};

struct LeaveCase {
  bool pipeline;
  unsigned bits;
};
void PrintTo(const LeaveCase &c, std::ostream *out) {
  *out << (c.pipeline ? "pipeline" : "device-direct") << ", " << c.bits << " bits";
}
std::string leaveCaseName(const ::testing::TestParamInfo<LeaveCase> &info) {
  return std::string(info.param.pipeline ? "Pipeline" : "DeviceDirect") + std::to_string(info.param.bits);
}

// Every buffer of the current context's window, read whole.
struct WindowBuffers {
  std::vector<uint8_t> front, back;
  std::vector<GLuint> depth;
  std::vector<GLubyte> stencil;
};

WindowBuffers readBuffers() {
  WindowBuffers b;
  const size_t n = size_t(kWidth) * kHeight;
  b.front.resize(4 * n), b.back.resize(4 * n), b.depth.resize(n), b.stencil.resize(n);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_FRONT);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, b.front.data());
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, b.back.data());
  glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, b.depth.data());
  glReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, b.stencil.data());
  return b;
}

uint32_t rgbAt(const std::vector<uint8_t> &rgba, size_t i) {
  return uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
}

Reading readingAt(const WindowBuffers &b, int x, int y) {
  const size_t i = size_t(y) * kWidth + x;
  return Reading{rgbAt(b.front, i), rgbAt(b.back, i), b.depth[i], b.stencil[i]};
}

class WindowLeaves : public E2eStack, public ::testing::WithParamInterface<LeaveCase> {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardConfiguration(true, int(GetParam().bits))); }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    ASSERT_EQ(pdev()->bitsPerPixel, GetParam().bits);
    attacker_ = std::make_unique<SimProcess>(712);
    victim_ = std::make_unique<SimProcess>(711);
    // The attacker's window first: the victim's, opened later, lies above.
    open(*attacker_, kAttackerX, kAttackerY, kAttackerFill);
    open(*victim_, kVictimX, kVictimY, kVictimFill);
    victim_->call([&](GlWindow &) { victimReads_ = readingAt(readBuffers(), 10, 10); });
    attacker_->call([&](GlWindow &) { attackerReads_ = readingAt(readBuffers(), kOwnX, kOwnY); });
    victimStored_ = board_pixel(board_, BOARD_PLANE_COLOR0, kVictimX + 10, kVictimY + 10);
    // Every buffer tells the two windows apart.
    ASSERT_NE(victimReads_.front, attackerReads_.front);
    ASSERT_NE(victimReads_.back, attackerReads_.back);
    ASSERT_NE(victimReads_.depth, attackerReads_.depth);
    ASSERT_NE(victimReads_.stencil, attackerReads_.stencil);
  }
  void TearDown() override {
    endSimProcesses({&attacker_, &victim_}, [](GlWindow &gl) { closeGlWindow(&gl); });
    E2eStack::TearDown();
  }
  // Opens the window and fills both colour buffers, depth and stencil.
  void open(SimProcess &process, int x, int y, const Fill &fill) {
    process.call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, x, y, kWidth, kHeight, &error)) << error;
      glViewport(0, 0, kWidth, kHeight);
      glClearColor(float(fill.colour >> 16) / 255.0f, float(fill.colour >> 8 & 0xFF) / 255.0f,
                   float(fill.colour & 0xFF) / 255.0f, 1.0f);
      glClearDepth(fill.depth);
      glClearStencil(fill.stencil);
      glClear(GL_COLOR_BUFFER_BIT);
      SwapBuffers(gl.dc);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      glFinish();
    });
  }

  // The attacker's whole window holds none of the victim's values in any
  // buffer, and the pixels it always owned still read its own (after a move
  // of its own only the back buffer comes along).
  enum Kept { EVERY_BUFFER_KEPT, BACK_BUFFER_KEPT };
  void expectNothingOfTheVictim(const char *what, Kept kept = EVERY_BUFFER_KEPT) {
    SCOPED_TRACE(what);
    attacker_->call([&](GlWindow &) {
      const WindowBuffers b = readBuffers();
      const Reading own = readingAt(b, kOwnX, kOwnY);
      EXPECT_EQ(own.back, attackerReads_.back);
      if (kept == EVERY_BUFFER_KEPT) {
        EXPECT_EQ(own.front, attackerReads_.front);
        EXPECT_EQ(own.depth, attackerReads_.depth);
        EXPECT_EQ(own.stencil, attackerReads_.stencil);
      }
      int front = 0, back = 0, depth = 0, stencil = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const Reading r = readingAt(b, x, y);
          front += r.front == victimReads_.front;
          back += r.back == victimReads_.back;
          depth += r.depth == victimReads_.depth;
          stencil += r.stencil == victimReads_.stencil;
        }
      EXPECT_EQ(front, 0) << "front-buffer pixels of the victim's colour " << std::hex << victimReads_.front;
      EXPECT_EQ(back, 0) << "back-buffer pixels of the victim's colour " << std::hex << victimReads_.back;
      EXPECT_EQ(depth, 0) << "pixels of the victim's depth " << std::hex << victimReads_.depth;
      EXPECT_EQ(stencil, 0) << "pixels of the victim's stencil " << victimReads_.stencil;
    });
  }
  // The desktop's surface (the buffer GDI draws) over the victim's old
  // rectangle outside both windows now there holds none of its pixels.
  void expectDesktopClean(const RECT &victimNow) {
    const auto inside = [](int x, int y, int left, int top, int right, int bottom) {
      return x >= left && x < right && y >= top && y < bottom;
    };
    int left = 0, exposed = 0;
    for (int y = kVictimY; y < kVictimY + kHeight; ++y)
      for (int x = kVictimX; x < kVictimX + kWidth; ++x) {
        if (inside(x, y, kAttackerX, kAttackerY, kAttackerX + kWidth, kAttackerY + kHeight) ||
            inside(x, y, victimNow.left, victimNow.top, victimNow.right, victimNow.bottom))
          continue;
        ++exposed;
        left += board_pixel(board_, BOARD_PLANE_COLOR0, uint32_t(x), uint32_t(y)) == victimStored_;
      }
    EXPECT_GT(exposed, 0);
    EXPECT_EQ(left, 0) << "desktop pixels still of the victim's colour";
  }

  std::unique_ptr<SimProcess> attacker_, victim_;
  Reading victimReads_{}, attackerReads_{};
  uint32_t victimStored_ = 0;
};

TEST_P(WindowLeaves, AVictimThatMovesAwayLeavesNothing) {
  constexpr int kAwayX = 700, kAwayY = 600;
  victim_->call([](GlWindow &gl) { ASSERT_TRUE(lark_test::moveClientWindow(gl.window, kAwayX, kAwayY, kWidth, kHeight)); });
  expectNothingOfTheVictim("moved away");
  expectDesktopClean(RECT{kAwayX, kAwayY, kAwayX + kWidth, kAwayY + kHeight});
}

// The victim shrinks to a corner of what it covered: the part it gave up
// holds nothing of it, the part it still covers stays unreadable.
TEST_P(WindowLeaves, AVictimThatShrinksLeavesNothing) {
  constexpr int kSide = 24;
  victim_->call([](GlWindow &gl) { ASSERT_TRUE(lark_test::moveClientWindow(gl.window, kVictimX, kVictimY, kSide, kSide)); });
  expectNothingOfTheVictim("shrunk");
  expectDesktopClean(RECT{kVictimX, kVictimY, kVictimX + kSide, kVictimY + kSide});
}

// The victim deletes its context and destroys its window.
TEST_P(WindowLeaves, AVictimThatIsDestroyedLeavesNothing) {
  victim_->call([](GlWindow &gl) { closeGlWindow(&gl); });
  expectNothingOfTheVictim("destroyed");
  expectDesktopClean(RECT{});
}

// The victim's process ends mid-frame: its window goes with it as the
// window system takes the windows of an ended process, its kernel objects
// are cleaned up, and last its user side lets go.
TEST_P(WindowLeaves, AVictimWhoseProcessEndsLeavesNothing) {
  victim_->call([](GlWindow &) {
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
  });
  eng_endProcess(victim_->pid());
  EXPECT_FALSE(IsWindow(victim_->gl().window));
  victim_->call([](GlWindow &gl) { forgetEndedGlWindow(&gl); });
  expectNothingOfTheVictim("process ended");
  expectDesktopClean(RECT{});
}

// The victim moves away, then the attacker's window moves onto the
// victim's old place: the pixels it comes to own there (and its back
// buffer carried along) hold nothing of the victim's.
TEST_P(WindowLeaves, AWindowMovedOntoTheVictimsOldPlaceTakesNothingOfIt) {
  victim_->call([](GlWindow &gl) { ASSERT_TRUE(lark_test::moveClientWindow(gl.window, 700, 600, kWidth, kHeight)); });
  attacker_->call([](GlWindow &gl) { ASSERT_TRUE(lark_test::moveClientWindow(gl.window, kVictimX, kVictimY, kWidth, kHeight)); });
  expectNothingOfTheVictim("attacker moved", BACK_BUFFER_KEPT);
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowLeaves,
                         ::testing::Values(LeaveCase{false, 32}, LeaveCase{true, 32}, LeaveCase{false, 8},
                                           LeaveCase{true, 8}),
                         leaveCaseName);

} // namespace
} // namespace window_leaves
