// A generated program's frame buffer and answers on one renderer, and the
// comparison of two renderers' results away from primitive edges: the edge
// mask is every pixel the reference changes when the whole image moves by
// an eighth of a pixel, or jumps when it moves by half a pixel, widened by
// one pixel.
#pragma once

#include <cstdint>
#include <map>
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
// reference: the table is Mesa's (see Player::reference).
// threeThreeTwo: the reference holds its colour buffer at 3-3-2 between
// steps, as the compared window does.
Frame render(const Program &program, const GlTable &gl, bool reference, float shiftX = 0, float shiftY = 0,
             float alphaRefShift = 0, bool threeThreeTwo = false);

// The same for a colour-index window: colour holds one index a pixel, and
// each read the program makes keeps the window as it found it (the program
// is played with Player::reference set).
Frame renderIndexes(const Program &program, const GlTable &gl, float shiftX = 0, float shiftY = 0);

// The sub-pixel shifts of the edge mask's plays: an eighth of a pixel,
// which finds edges and how far values move with the position; and half a
// pixel, which moves every line and point to other pixels, so that a pixel
// where the two renderers' lines may choose different pixels (GL lets a
// line's fragments deviate by a pixel) is left out even where lines cross.
struct Shift {
  float x, y;
};
extern const Shift kEdgeShifts[4], kWideShifts[4];

// The reference's frame and its shifted plays.
struct ReferenceFrames {
  Frame frame;
  std::vector<Frame> shifted, shiftedWide;
  // Played with the alpha test's reference one 8-bit step up and down:
  // where the window has no alpha planes GL leaves the alpha test's
  // precision to the renderer (Mesa's is 8 bits, the board's finer), so a
  // fragment whose alpha lies within a step of the reference may go either
  // way.
  std::vector<Frame> alphaShifted;
};

// What the compared renderer's window holds.
struct Target {
  bool threeThreeTwo = false; // 3-3-2 colour: compared at its steps
  int depthBits = 24;
  int stencilBits = 8;
};

// How much a comparison looked at: pixels outside the edge mask, and of
// the programs whose reference window holds more than one colour.
struct Coverage {
  long comparedPixels = 0, pixels = 0;
  int programs = 0, programsThatDrew = 0;
};

// How far two depths of the window may lie apart.
float depthSteps(const Program &program, const Target &target);

// The differences a comparison found, a few of each kind.
class Notes {
public:
  void add(const std::string &kind, const std::string &what);
  std::vector<std::string> lines_;

private:
  std::map<std::string, int> counts_;
};

// "x,y" of a window pixel (y * width + x).
std::string at(int pixel);

// The steps that left different errors in two plays.
void compareErrors(const Playback &ours, const Playback &theirs, Notes *notes);

// The pixels moved marks, widened by one pixel, and the window's outermost
// pixels: the edge mask of a set of moved pixels.
std::vector<bool> widenedEdges(const std::vector<bool> &moved);

// The differences between ours and the reference (or, with fromStack, a
// second play of the stack in the same format), one line each; empty when
// they agree.
std::vector<std::string> compare(const Program &program, const Frame &ours, const Frame &theirs,
                                 const ReferenceFrames &reference, const Target &target, bool fromStack,
                                 Coverage *coverage = nullptr);

// The window as text, rows downward: per pixel '.' where ours and theirs
// agree within a few levels, 'x' where they do not, 'e' and 'E' the same on
// the edge mask; 's' and 'S' where the stencil values differ.
std::string picture(const Frame &ours, const Frame &theirs, const ReferenceFrames &reference);

} // namespace fuzz
