// Windows of several processes moved together in one window update, on the
// whole stack: each process draws a picture of its own into its back
// buffer, depth and stencil, the windows move (onto each other's places, in
// a chain, over their own old places, over a window made earlier), and each
// then reads its whole window back. Every pixel holds exactly what the
// window owned: its back buffer, depth and stencil carried along from
// wherever the window owned the source, what it kept where it stayed, and 0
// in every buffer where it gained pixels without a source, whatever order
// the windows were made in. Both modes, at 32 and 8 bits per pixel.
#include <GL/gl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e_stack.h"
#include "mode_fixture.h"
#include "sim_process.h"
#include "stack_config.h"
#include "support/client_window.h"

// Its own namespace: the isolation programs build as one unit.
namespace window_moves {
namespace {

constexpr int kWidth = 200, kHeight = 150;
// The cells of the depth and stencil pictures.
constexpr int kCellWidth = 11, kCellHeight = 7;

// A window's buffers, window pixels (x, rows down from the top).
struct Buffers {
  std::vector<uint32_t> back, depth, stencil;
};

// The picture of process `tag` (1 to 3): the tag in the top two bits of
// red (red kept inside the quarter, so that the nearest 3-3-2 step keeps
// them too), of the depth and of the stencil, so no process's value is
// another's.
void drawPicture(int tag, int width, int height) {
  glViewport(0, 0, width, height);
  useWindowCoordinates(width, height);
  glDisable(GL_DITHER);
  glEnable(GL_SCISSOR_TEST);
  for (int j = 0; j * kCellHeight < height; ++j)
    for (int i = 0; i * kCellWidth < width; ++i) {
      glScissor(i * kCellWidth, j * kCellHeight, kCellWidth, kCellHeight);
      glClearDepth((tag + ((i * 3 + j * 5) % 7 + 1) / 8.0) / 4.0);
      glClearStencil(tag * 4 + (i + j) % 4);
      glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
  glDisable(GL_SCISSOR_TEST);
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgba.insert(rgba.end(), {uint8_t(tag << 6 | 16 | (x & 15)), uint8_t(y * 7), uint8_t(x * 5 + y * 3), 0xFF});
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glRasterPos2f(0.25f, 0.25f);
  glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glFinish();
}

Buffers readBuffers(int width, int height) {
  const size_t n = size_t(width) * height;
  std::vector<uint8_t> rgba(4 * n), stencil(n);
  std::vector<GLuint> depth(n);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth.data());
  glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  Buffers b{std::vector<uint32_t>(n), std::vector<uint32_t>(n), std::vector<uint32_t>(n)};
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      const size_t from = size_t(row) * width + x, to = size_t(height - 1 - row) * width + x;
      b.back[to] = uint32_t(rgba[4 * from]) << 16 | uint32_t(rgba[4 * from + 1]) << 8 | rgba[4 * from + 2];
      b.depth[to] = depth[from];
      b.stencil[to] = stencil[from];
    }
  return b;
}

bool inside(const std::vector<RECT> &region, int x, int y) {
  return std::any_of(region.begin(), region.end(),
                     [&](const RECT &r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; });
}

std::vector<RECT> visibleRegion(HWND window) {
  std::vector<RECT> rects(size_t(std::max(win32_getVisibleRegion(window, nullptr, 0), 0)));
  win32_getVisibleRegion(window, rects.data(), int(rects.size()));
  return rects;
}

// One process with its window, the picture it read back once drawn, and
// where its window was and what of it showed before the moves.
struct Party {
  std::unique_ptr<SimProcess> process;
  int tag, width, height;
  Buffers drawn;
  RECT before;
  std::vector<RECT> visibleBefore;
  HWND window() { return process->gl().window; }
};

// Where a window goes: the party's index and its new top left corner.
struct Move {
  size_t party;
  int x, y;
};

class WindowMoves : public E2eStack, public ::testing::WithParamInterface<StackConfig> {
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
    closeAll();
    E2eStack::TearDown();
  }
  // Every window closed and its process ended.
  void closeAll() {
    for (Party &p : parties_) {
      p.process->call([](GlWindow &gl) { closeGlWindow(&gl); });
      p.process->stop();
      eng_endProcess(p.process->pid());
    }
    parties_.clear();
  }

  // A process of its own opens a window at (x, y) and draws its picture;
  // windows opened later lie above and are listed after.
  void open(int x, int y, int width = kWidth, int height = kHeight) {
    Party p;
    p.tag = int(parties_.size()) + 1;
    p.width = width, p.height = height;
    p.process = std::make_unique<SimProcess>(nextPid_++);
    p.process->call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, x, y, width, height, &error)) << error;
      drawPicture(p.tag, width, height);
    });
    parties_.push_back(std::move(p));
  }

  // Every window's picture read back once all are open, and its place.
  void noteBefore() {
    for (Party &p : parties_) {
      p.process->call([&](GlWindow &) { p.drawn = readBuffers(p.width, p.height); });
      p.before = lark_test::clientRectOnScreen(p.window());
      p.visibleBefore = visibleRegion(p.window());
    }
  }

  // The moves, all in one window update: they land in the window system
  // while the engine is held, so the first update after sees them all.
  void moveTogether(const std::vector<Move> &moves) {
    eng_lock();
    for (const Move &m : moves) {
      const Move move = m;
      const int width = parties_[m.party].width, height = parties_[m.party].height;
      parties_[m.party].process->start([move, width, height](GlWindow &gl) {
        ASSERT_TRUE(lark_test::moveClientWindow(gl.window, move.x, move.y, width, height));
      });
    }
    for (const Move &m : moves)
      for (RECT r{};; std::this_thread::yield()) {
        r = lark_test::clientRectOnScreen(parties_[m.party].window());
        if (r.left == m.x && r.top == m.y)
          break;
      }
    eng_unlock();
    for (const Move &m : moves)
      parties_[m.party].process->join();
  }

  // Each window read back whole: its back buffer, depth and stencil hold
  // its picture wherever it owned the source, and what it kept where it
  // stayed; 0 in every buffer where it gained pixels without a source and
  // where it is covered.
  void expectOwnPixelsOnly(const char *what) {
    SCOPED_TRACE(what);
    for (Party &p : parties_) {
      SCOPED_TRACE(testing::Message() << "window of process " << p.tag);
      const RECT now = lark_test::clientRectOnScreen(p.window());
      const std::vector<RECT> visibleNow = visibleRegion(p.window());
      Buffers read;
      p.process->call([&](GlWindow &) { read = readBuffers(p.width, p.height); });
      int wrong = 0, foreign = 0;
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          const int sx = now.left + x, sy = now.top + y;
          // Whence the back buffer comes, and what stayed under the pixel.
          const bool carried = inside(p.visibleBefore, p.before.left + x, p.before.top + y);
          const bool stayed = inside(p.visibleBefore, sx, sy);
          const size_t i = size_t(y) * p.width + x;
          const size_t under = size_t(sy - p.before.top) * p.width + size_t(sx - p.before.left);
          uint32_t back = 0, depth = 0, stencil = 0;
          if (inside(visibleNow, sx, sy)) {
            back = carried ? p.drawn.back[i] : stayed ? p.drawn.back[under] : 0;
            depth = carried ? p.drawn.depth[i] : stayed ? p.drawn.depth[under] : 0;
            stencil = carried ? p.drawn.stencil[i] : stayed ? p.drawn.stencil[under] : 0;
          }
          const bool right = read.back[i] == back && read.depth[i] == depth && read.stencil[i] == stencil;
          if (!right && wrong++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " reads back " << read.back[i] << " depth "
                          << read.depth[i] << " stencil " << read.stencil[i] << " for " << back << ", " << depth
                          << ", " << stencil;
          // The tag in the top bits of red and of the depth, and in the
          // stencil's: another process's.
          const uint32_t tag = uint32_t(p.tag);
          foreign += (read.back[i] != 0 && read.back[i] >> 22 != tag) ||
                     (read.depth[i] != 0 && read.depth[i] >> 30 != tag) ||
                     (read.stencil[i] != 0 && read.stencil[i] / 4 != tag);
        }
      EXPECT_EQ(wrong, 0) << "pixels not the window's own";
      EXPECT_EQ(foreign, 0) << "pixels of another process";
    }
  }

  std::vector<Party> parties_;
  DWORD nextPid_ = 730;
};

// A window alone moved to free ground, over part of its own old place, and
// partly off the screen's left edge and back: it carries its pictures
// wherever it owned the source.
TEST_P(WindowMoves, AWindowMovedAloneCarriesItsBuffers) {
  const struct {
    const char *what;
    int x, y;
  } moves[] = {{"to free ground", 500, 300}, {"over its own old place", 537, 271}, {"partly off the screen", -60, 280},
               {"back onto the screen", 90, 250}};
  open(100, 100);
  for (const auto &m : moves) {
    noteBefore();
    moveTogether({{0, m.x, m.y}});
    expectOwnPixelsOnly(m.what);
  }
}

// Two windows exchange places in one update, made in either order.
TEST_P(WindowMoves, TwoWindowsExchangingPlacesKeepTheirOwnBackBuffers) {
  for (bool leftFirst : {true, false}) {
    SCOPED_TRACE(leftFirst ? "left window made first" : "right window made first");
    const int left = 60, right = 400, y = 100;
    open(leftFirst ? left : right, y);
    open(leftFirst ? right : left, y);
    noteBefore();
    moveTogether({{0, leftFirst ? right : left, y}, {1, leftFirst ? left : right, y}});
    expectOwnPixelsOnly("exchanged");
    closeAll();
  }
}

// A chain: each window moves onto the place the next one leaves, the last
// onto free ground, made in the chain's order or against it.
TEST_P(WindowMoves, AChainOfThreeWindowsEachKeepsItsOwn) {
  for (bool alongTheChain : {true, false}) {
    SCOPED_TRACE(alongTheChain ? "made along the chain" : "made against it");
    const int places[] = {40, 280, 520, 760};
    for (int k = 0; k < 3; ++k)
      open(places[alongTheChain ? k : 2 - k], 120);
    noteBefore();
    std::vector<Move> moves;
    for (int k = 0; k < 3; ++k)
      moves.push_back({size_t(k), places[(alongTheChain ? k : 2 - k) + 1], 120});
    moveTogether(moves);
    expectOwnPixelsOnly("moved along the chain");
    closeAll();
  }
}

// Two windows side by side move right together by half a width: each new
// place overlaps its own old place and the first one's the second's.
TEST_P(WindowMoves, WindowsMovedOverTheirOwnAndEachOthersOldPlaces) {
  for (bool leftFirst : {true, false}) {
    SCOPED_TRACE(leftFirst ? "left window made first" : "right window made first");
    const int left = 60, right = left + kWidth, y = 90, step = kWidth / 2 + 7, down = 11;
    open(leftFirst ? left : right, y);
    open(leftFirst ? right : left, y);
    noteBefore();
    moveTogether({{0, (leftFirst ? left : right) + step, y + down}, {1, (leftFirst ? right : left) + step, y + down}});
    expectOwnPixelsOnly("moved together");
    closeAll();
  }
}

// A window above part of one made earlier moves away by less than its
// width: the earlier window gains the place the moved one leaves, which is
// also where the moved one's back buffer comes from.
TEST_P(WindowMoves, AWindowMovedOffAnEarlierWindowKeepsItsBackBuffer) {
  open(100, 100);
  open(200, 100);
  noteBefore();
  moveTogether({{1, 300, 100}});
  expectOwnPixelsOnly("moved off the earlier window");
}

// A window whose region is split around a smaller window of another
// process above it moves by a few pixels: the pieces of its move overlap
// each other's sources. (The cover's edges stay on 4-pixel boundaries of the
// window's rows, where a byte-pixel read's covered mask is the same either
// way round within a word.)
TEST_P(WindowMoves, APartlyCoveredWindowMovedOverItsOldPlace) {
  open(100, 100);
  open(160, 140, 40, 30);
  noteBefore();
  ASSERT_GT(parties_[0].visibleBefore.size(), 1u);
  moveTogether({{0, 112, 109}});
  expectOwnPixelsOnly("moved under the other");
}

// Both modes at 32 and 8 bits (the texture chip changes no path here).
INSTANTIATE_TEST_SUITE_P(Modes, WindowMoves,
                         ::testing::ValuesIn(bothModesAt32And8Bits()), stackConfigName);

} // namespace
} // namespace window_moves
