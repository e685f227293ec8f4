// Smoothed points and lines in a colour-index window: each pixel's covered
// share sets the index's low four bits (the integer part of share x 15 +
// 1/2: all ones where the pixel is covered whole), the bits above kept, in
// device-direct and pipeline mode, with and without the texture chip, also
// under an index logic op; aliased points and lines and smoothed polygons
// keep their index.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e_stack.h"
#include "index_window.h"
#include "stack_config.h"

namespace smooth_index_test {
namespace {

constexpr int kWidth = 48, kHeight = 40;
// Every case is read in the 5 x 5 pixels round this one.
constexpr int kCentreX = 20, kCentreY = 20, kReach = 2;

using Pixel = std::pair<int, int>; // (x, y) in window rows, upward

struct SmoothCase {
  const char *name;
  int clearIndex;
  std::function<void()> draw;
  // The drawn pixels of the 5 x 5 block; the others keep the clear index.
  std::map<Pixel, int> expected;
};

// A pixel centre's distances from a size-2 smoothed point on the centre of
// pixel (20, 20): 0 for itself (covered whole), 1 for its four neighbours
// (half covered), sqrt(2) for the corners (0.0858 covered: one
// sixteenth-step, rounded).
std::map<Pixel, int> smoothPointAt20(int index) {
  const int high = index & ~0xF;
  std::map<Pixel, int> out;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int neighbours = (dx != 0) + (dy != 0);
      out[{kCentreX + dx, kCentreY + dy}] = high + (neighbours == 0 ? 15 : neighbours == 1 ? 8 : 1);
    }
  return out;
}

void point(float size, float index, bool smooth) {
  glPointSize(size);
  if (smooth) glEnable(GL_POINT_SMOOTH);
  glIndexf(index);
  glBegin(GL_POINTS);
  glVertex2f(kCentreX + 0.5f, kCentreY + 0.5f);
  glEnd();
  glDisable(GL_POINT_SMOOTH);
  glPointSize(1);
}

void line(float x0, float y0, float x1, float y1, float index, bool smooth) {
  if (smooth) glEnable(GL_LINE_SMOOTH);
  glIndexf(index);
  glBegin(GL_LINES);
  glVertex2f(x0, y0);
  glVertex2f(x1, y1);
  glEnd();
  glDisable(GL_LINE_SMOOTH);
}

// A horizontal (vertical) line through the block: the rows (columns) of
// the block with their indexes, the same along the line.
std::map<Pixel, int> across(bool horizontal, const std::map<int, int> &byMinor) {
  std::map<Pixel, int> out;
  for (int along = kCentreX - kReach; along <= kCentreX + kReach; ++along)
    for (auto [minor, index] : byMinor) out[horizontal ? Pixel{along, minor} : Pixel{minor, along}] = index;
  return out;
}

const SmoothCase kCases[] = {
    {"smooth point of index 16", 0, [] { point(2, 16, true); }, smoothPointAt20(16)},
    {"smooth point of index 20: the low bits replaced, not added to", 0, [] { point(2, 20, true); },
     smoothPointAt20(20)},
    {"smooth point of index 37: the bits above the low four kept", 0, [] { point(2, 37, true); },
     smoothPointAt20(37)},
    // Index 16 over index 5 under GL_XOR: 31 ^ 5, 24 ^ 5 and 17 ^ 5.
    {"smooth point under XOR",
     5,
     [] {
       glEnable(GL_INDEX_LOGIC_OP);
       glLogicOp(GL_XOR);
       point(2, 16, true);
       glDisable(GL_INDEX_LOGIC_OP);
     },
     {{{19, 19}, 20}, {{20, 19}, 29}, {{21, 19}, 20},
      {{19, 20}, 29}, {{20, 20}, 26}, {{21, 20}, 29},
      {{19, 21}, 20}, {{20, 21}, 29}, {{21, 21}, 20}}},
    // Row 20 covered whole; rows 19 and 21 a pixel from the line, uncovered.
    {"smooth horizontal line on a row's centre", 0, [] { line(4, 20.5f, 36, 20.5f, 16, true); },
     across(true, {{20, 31}})},
    // A quarter pixel above row 20's centre: row 20 covered 0.75 (11.75 ->
    // 11), row 21 0.25 (4.25 -> 4), row 19 not at all.
    {"smooth horizontal line a quarter off the centre", 0, [] { line(4, 20.75f, 36, 20.75f, 16, true); },
     across(true, {{20, 27}, {21, 20}})},
    {"smooth vertical line a quarter off the centre", 0, [] { line(20.25f, 4, 20.25f, 36, 48, true); },
     across(false, {{19, 52}, {20, 59}})},
    {"aliased point keeps its index", 0, [] { point(1, 16, false); }, {{{20, 20}, 16}}},
    {"aliased line keeps its index", 0, [] { line(4, 20.5f, 36, 20.5f, 16, false); }, across(true, {{20, 16}})},
    {"smooth polygon keeps its index",
     0,
     [] {
       glEnable(GL_POLYGON_SMOOTH);
       glIndexf(16);
       glRectf(10, 10, 30, 30);
       glDisable(GL_POLYGON_SMOOTH);
     },
     across(true, {{18, 16}, {19, 16}, {20, 16}, {21, 16}, {22, 16}})},
};

class SmoothIndex : public IndexWindowStack {
protected:
  SmoothIndex() : IndexWindowStack(kWidth, kHeight, 0) {}
  void SetUp() override {
    IndexWindowStack::SetUp();
    if (HasFatalFailure()) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // Draws every case and compares its block; "" when all agree.
  static std::string wrongPixels() {
    std::string out;
    for (const SmoothCase &k : kCases) {
      glClearIndex(float(k.clearIndex));
      glClear(GL_COLOR_BUFFER_BIT);
      k.draw();
      constexpr int kSide = 2 * kReach + 1;
      GLubyte block[kSide * kSide] = {};
      glReadPixels(kCentreX - kReach, kCentreY - kReach, kSide, kSide, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, block);
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const Pixel at{kCentreX - kReach + x, kCentreY - kReach + y};
          const auto found = k.expected.find(at);
          const int want = found == k.expected.end() ? k.clearIndex : found->second;
          const int got = block[y * kSide + x];
          if (got != want)
            out += std::string(k.name) + ": (" + std::to_string(at.first) + ", " + std::to_string(at.second) +
                   ") is " + std::to_string(got) + ", not " + std::to_string(want) + "\n";
        }
    }
    return out;
  }
};

TEST_P(SmoothIndex, CoverageSetsTheLowIndexBits) {
  EXPECT_EQ(wrongPixels(), "");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A 2-D texture enabled changes nothing in a colour-index window (GL leaves
// indexes untextured), though without the texture chip the driver's own
// textured rasterizers are the ones chosen for it.
TEST_P(SmoothIndex, CoverageSetsTheLowIndexBitsWithATextureEnabled) {
  const GLubyte white[4] = {255, 255, 255, 255};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glEnable(GL_TEXTURE_2D);
  glTexCoord2f(0.5f, 0.5f);
  EXPECT_EQ(wrongPixels(), "");
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(IndexWindows, SmoothIndex, ::testing::ValuesIn(indexWindowConfigs()), stackConfigName);

} // namespace
} // namespace smooth_index_test
