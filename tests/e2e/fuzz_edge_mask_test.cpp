// The comparison's edge mask on made-up frames: a pixel the half-pixel
// shift moves by a jump is left out however faint the jump (a wide line's
// end over a colour close to its own, where GL and the reference decide the
// end column differently), while a gradient, which the half shift moves by
// four times its eighth-pixel move, stays compared.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fuzz_compare.h"
#include "fuzz_generator.h"

namespace fuzz_edge_mask_test {

using fuzz::Frame;
using fuzz::kWindowHeight;
using fuzz::kWindowWidth;

using Rgb = std::array<int, 3>;

Frame uniformFrame(const Rgb &colour) {
  Frame frame;
  for (int i = 0; i < kWindowWidth * kWindowHeight; ++i)
    for (int c : colour) frame.colour.push_back(uint8_t(c));
  frame.depth.assign(size_t(kWindowWidth * kWindowHeight), 1.0f);
  frame.stencil.assign(size_t(kWindowWidth * kWindowHeight), 0);
  return frame;
}

void paint(Frame *frame, int x, int y, const Rgb &colour) {
  for (int c = 0; c < 3; ++c) frame->colour[size_t((y * kWindowWidth + x) * 3 + c)] = uint8_t(colour[size_t(c)]);
}

// The background an accumulation return left, and a line's colour 32
// levels or fewer from it in every channel: no plain jump.
constexpr Rgb kBackground = {68, 86, 197}, kLine = {36, 73, 170};

struct Case {
  const char *name;
  int eighthMove; // how far the eighth-pixel shifts move the pixel's red
  int halfMove;   // how far the half-pixel shifts move it
  bool leftOut;   // whether a difference there is left out
};

TEST(FuzzEdgeMask, HalfShiftJumpsAreEdgesGradientsAreCompared) {
  const Case cases[] = {
      {"faint jump of a wide line's end", 0, 32, true},
      {"gradient moved four times as far", 2, 8, false},
      {"gradient at rounding's limit", 1, 9, false},
      {"unmoved pixel", 0, 0, false},
  };
  const int x = 20, y = 16;
  for (const Case &k : cases) {
    fuzz::ReferenceFrames reference;
    reference.frame = uniformFrame(kBackground);
    for (int s = 0; s < 4; ++s) {
      Frame eighth = reference.frame, half = reference.frame;
      paint(&eighth, x, y, {kBackground[0] - k.eighthMove, kBackground[1], kBackground[2]});
      paint(&half, x, y, {kBackground[0] - k.halfMove, kBackground[1], kBackground[2]});
      reference.shifted.push_back(eighth);
      reference.shiftedWide.push_back(half);
    }
    // Ours draws the line's end there; the reference does not.
    Frame ours = reference.frame;
    paint(&ours, x, y, kLine);
    const std::vector<std::string> found =
        fuzz::compare(fuzz::Program{}, ours, reference.frame, reference, fuzz::Target{}, false);
    EXPECT_EQ(found.empty(), k.leftOut) << k.name << (found.empty() ? "" : ": " + found.front());
  }
}

} // namespace fuzz_edge_mask_test
