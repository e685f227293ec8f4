// A generated program's frame buffer and answers on one renderer, and the
// comparison of two renderers' results away from primitive edges: the edge
// mask is every pixel the reference changes when the whole image moves by
// an eighth of a pixel, widened by one pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_program.h"

namespace fuzz {

// What a play left: the window's colour (RGB bytes), depth and stencil,
// rows upward, and what the play recorded.
struct Frame {
  std::vector<uint8_t> colour;
  std::vector<float> depth;
  std::vector<uint8_t> stencil;
  Playback playback;
};

// Plays program on the calling thread's current context of gl, then reads
// the window back with the pixel transfer and pack state at their defaults.
Frame render(const Program &program, const GlTable &gl, float shiftX = 0, float shiftY = 0);

// The sub-pixel shifts of the edge mask's plays.
struct Shift {
  float x, y;
};
extern const Shift kEdgeShifts[4];

// The reference's frame and its shifted plays.
struct ReferenceFrames {
  Frame frame;
  std::vector<Frame> shifted;
};

// What the compared renderer's window holds.
struct Target {
  bool threeThreeTwo = false; // 3-3-2 colour: compared at its steps
  int depthBits = 24;
  int stencilBits = 8;
};

// The differences between ours and the reference (or, with fromStack, a
// second play of the stack in the same format), one line each; empty when
// they agree.
std::vector<std::string> compare(const Program &program, const Frame &ours, const Frame &theirs,
                                 const ReferenceFrames &reference, const Target &target, bool fromStack);

} // namespace fuzz
