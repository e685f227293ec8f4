#include "fuzz_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "fuzz_generator.h"

namespace fuzz {
namespace {

constexpr int kPixels = kWindowWidth * kWindowHeight;
// Colour levels (of 255) two renderers may differ by: one for rounding; a
// few where the colour is computed (lit, fogged, filtered, blended or
// smoothly shaded).
constexpr int kRoundingLevels = 1, kComputedLevels = 3;
// A pixel whose colour moves by more than this under an eighth-pixel shift
// lies on an edge (a smooth gradient moves it by a level or so).
constexpr int kEdgeLevels = 2;
// A depth that moves by more than this under the shift is a discontinuity.
constexpr float kEdgeDepth = 0.02f;
// Under the half-pixel shift: a colour that jumps by more than this (a
// gradient moves it by a few levels; a line leaving the pixel by more).
constexpr int kWideEdgeLevels = 32;
// A half-pixel shift is four eighth-pixel shifts: a gradient moves a
// colour by at most four times its eighth-pixel move and two roundings
// (the bound, from |half| <= g/2 + 1 and |eighth| >= g/8 - 1, is 4e + 5).
// A colour the half shift moves further jumps there, however faint the
// jump: a line whose end leaves the pixel over a colour close to its own.
constexpr int kHalfShiftsPerEighth = 4, kGradientRoundings = 5;
// Floating-point state: relative difference.
constexpr double kFloatTolerance = 1e-5;
// Feedback and selection coordinates: absolute difference on top of what
// the shift moves them by.
constexpr double kGeometryTolerance = 1e-3;
// Lit colours among them: one level more (Mesa raises to the shininess
// through a table, which is off by up to about 2e-3).
constexpr double kLitGeometryTolerance = kGeometryTolerance + 1 / 255.0;
// Differences a failing program lists of each kind.
constexpr int kShownPerKind = 6;

const int kChannels = 3;

} // namespace

const Shift kEdgeShifts[4] = {{0.125f, 0}, {-0.125f, 0}, {0, 0.125f}, {0, -0.125f}};
const Shift kWideShifts[4] = {{0.5f, 0}, {-0.5f, 0}, {0, 0.5f}, {0, -0.5f}};

namespace {

// Closes what the program left open, puts the pack and transfer state back
// to the defaults and reads the window's depth and stencil into frame.
void readDepthAndStencil(const GlTable &gl, Frame *frame) {
  // Whatever the program left open is closed before the window is read.
  GLint listMode = 0, renderMode = GL_RENDER;
  gl.glGetIntegerv(GL_LIST_INDEX, &listMode);
  if (listMode != 0) gl.glEndList();
  gl.glGetIntegerv(GL_RENDER_MODE, &renderMode);
  if (renderMode != GL_RENDER) gl.glRenderMode(GL_RENDER);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl.glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  gl.glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  gl.glPixelStorei(GL_PACK_SWAP_BYTES, 0);
  gl.glPixelStorei(GL_PACK_LSB_FIRST, 0);
  gl.glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  gl.glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
  gl.glPixelTransferi(GL_INDEX_SHIFT, 0);
  gl.glPixelTransferi(GL_INDEX_OFFSET, 0);
  for (GLenum s : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE})
    gl.glPixelTransferf(s, 1);
  for (GLenum b : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS}) gl.glPixelTransferf(b, 0);
  gl.glFinish();
  frame->depth.assign(size_t(kPixels), -1.0f);
  gl.glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_DEPTH_COMPONENT, GL_FLOAT, frame->depth.data());
  frame->stencil.assign(size_t(kPixels), 0xCD);
  gl.glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, frame->stencil.data());
}

// Reads the window's colour as format (bytes per pixel of it).
void readColour(const GlTable &gl, GLenum format, int bytes, Frame *frame) {
  frame->colour.assign(size_t(kPixels * bytes), 0xCD);
  gl.glReadPixels(0, 0, kWindowWidth, kWindowHeight, format, GL_UNSIGNED_BYTE, frame->colour.data());
  while (gl.glGetError() != GL_NO_ERROR) {
  }
}

} // namespace

Frame render(const Program &program, const GlTable &gl, bool reference, float shiftX, float shiftY,
             float alphaRefShift, bool threeThreeTwo) {
  Frame frame;
  frame.playback = play(program, gl, reference, shiftX, shiftY, alphaRefShift, threeThreeTwo);
  readDepthAndStencil(gl, &frame);
  readColour(gl, GL_RGB, kChannels, &frame);
  return frame;
}

Frame renderIndexes(const Program &program, const GlTable &gl, float shiftX, float shiftY) {
  Frame frame;
  frame.playback = play(program, gl, true, shiftX, shiftY);
  readDepthAndStencil(gl, &frame);
  readColour(gl, GL_COLOR_INDEX, 1, &frame);
  return frame;
}

std::vector<bool> widenedEdges(const std::vector<bool> &moved) {
  std::vector<bool> edge(size_t(kPixels), false);
  // The window's outermost pixels: clipping puts the new edges of a
  // polygon drawn as lines exactly on the window's border, where which
  // pixels a line lights is the renderer's choice.
  for (int y = 0; y < kWindowHeight; ++y)
    for (int x = 0; x < kWindowWidth; ++x)
      if (x == 0 || y == 0 || x == kWindowWidth - 1 || y == kWindowHeight - 1)
        edge[size_t(y * kWindowWidth + x)] = true;
  for (int y = 0; y < kWindowHeight; ++y)
    for (int x = 0; x < kWindowWidth; ++x) {
      if (!moved[size_t(y * kWindowWidth + x)]) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < kWindowWidth && ny < kWindowHeight)
            edge[size_t(ny * kWindowWidth + nx)] = true;
        }
    }
  return edge;
}

namespace {

// Colour values a and b (0..255) agree: at 8-8-8 within levels; at 3-3-2
// at the steps of channel (7, 7, 3), the very step where b is a step's own
// value and the colour is not computed, else one step apart at most. A
// blend that weighs the destination by up to two reads the buffer's
// half-step rounding back as up to a whole step, which the reference
// rounds after each step only (render: fuzz_three_three_two.h), not
// between the primitives of one step: against it, one step more. At 8-8-8 a
// value the reference's eighth-pixel shifts move by a level or two (a
// texel boundary on the pixel centre between two close texels, say) may
// differ by that move and a rounding.
bool coloursAgree(int a, int b, int channel, const Target &target, const Traits &traits, bool bothStack,
                  int shiftMove = 0) {
  const bool computed = traits.computedColour;
  if (!target.threeThreeTwo)
    return std::abs(a - b) <= std::max(computed ? kComputedLevels : kRoundingLevels, shiftMove + kRoundingLevels);
  const int steps = channel == 2 ? 3 : 7;
  const long stepA = std::lround(a * steps / 255.0), stepB = std::lround(b * steps / 255.0);
  const bool onStep = std::lround(stepB * 255.0 / steps) == b;
  const int allowed = bothStack ? (computed ? 1 : 0)
                                : (onStep && !computed ? 0 : 1) + (traits.magnifiedDestination ? 1 : 0);
  return std::abs(stepA - stepB) <= allowed;
}

float depthStep(const Target &target) { return 1.0f / float(1u << std::min(target.depthBits, 16)); }

} // namespace

// Depths agree within two steps, and two more for each unit of polygon
// offset (GL leaves the resolvable difference r to the renderer: the
// reference's r is two of its steps, ours one).
float depthSteps(const Program &program, const Target &target) {
  return float(2 + 2 * program.traits.offsetSteps) * depthStep(target);
}

namespace {

// The pixels the comparison leaves out, and how far each depth moves.
struct EdgeMask {
  std::vector<bool> edge;
  std::vector<float> depthMove;
  std::vector<int> colourMove; // by pixel and channel
};

// The half-pixel shift's jump for an edge, fainter where an accumulation
// return scaled the window's colours down.
int wideEdgeLevels(const Program &program) {
  const float gain = std::clamp(program.traits.returnGain, 0.0f, 1.0f);
  return std::max(kEdgeLevels, int(float(kWideEdgeLevels) * gain));
}

EdgeMask edgeMask(const ReferenceFrames &reference, int wideLevels = kWideEdgeLevels) {
  EdgeMask mask;
  std::vector<bool> moved(size_t(kPixels), false);
  mask.depthMove.assign(size_t(kPixels), 0.0f);
  const Frame &base = reference.frame;
  // Pixels that change by more than levels in a channel, or in stencil or
  // depth, in any of the frames.
  auto markChanged = [&](const std::vector<Frame> &frames, int levels) {
    for (const Frame &shifted : frames)
      for (size_t i = 0; i < size_t(kPixels); ++i) {
        for (int c = 0; c < kChannels; ++c)
          if (std::abs(int(shifted.colour[i * kChannels + size_t(c)]) - int(base.colour[i * kChannels + size_t(c)])) >
              levels)
            moved[i] = true;
        if (shifted.stencil[i] != base.stencil[i] || std::fabs(shifted.depth[i] - base.depth[i]) > kEdgeDepth)
          moved[i] = true;
      }
  };
  markChanged(reference.shifted, kEdgeLevels);
  mask.colourMove.assign(size_t(kPixels * kChannels), 0);
  for (const Frame &shifted : reference.shifted)
    for (size_t i = 0; i < size_t(kPixels * kChannels); ++i)
      mask.colourMove[i] = std::max(mask.colourMove[i], std::abs(int(shifted.colour[i]) - int(base.colour[i])));
  for (const Frame &shifted : reference.shifted)
    for (size_t i = 0; i < size_t(kPixels); ++i)
      mask.depthMove[i] = std::max(mask.depthMove[i], std::fabs(shifted.depth[i] - base.depth[i]));
  // A fragment the alpha test's precision decides is left out like an edge.
  markChanged(reference.alphaShifted, kEdgeLevels);
  markChanged(reference.shiftedWide, wideLevels);
  // A jump fainter than wideLevels under the half shift: more than the
  // eighth-pixel shifts' gradient can give.
  for (const Frame &shifted : reference.shiftedWide)
    for (size_t i = 0; i < size_t(kPixels * kChannels); ++i)
      if (std::abs(int(shifted.colour[i]) - int(base.colour[i])) >
          kHalfShiftsPerEighth * mask.colourMove[i] + kGradientRoundings)
        moved[i / kChannels] = true;
  mask.edge = widenedEdges(moved);
  return mask;
}

// For answer a, a read of the window: whether each value's pixel lies in
// the edge mask of the window as the reference's plays found it then.
std::vector<bool> readEdges(const Program &program, const ReferenceFrames &reference, size_t a,
                            const std::vector<int> &pixels) {
  if (pixels.empty()) return {};
  auto atRead = [a](const Frame &play, Frame *out) {
    if (play.playback.answers.size() <= a || play.playback.answers[a].window.colour.empty()) return false;
    const WindowPixels &window = play.playback.answers[a].window;
    out->colour = window.colour;
    out->depth = window.depth;
    out->stencil = window.stencil;
    return true;
  };
  ReferenceFrames then;
  if (!atRead(reference.frame, &then.frame)) return {};
  for (auto [from, to] : {std::pair{&reference.shifted, &then.shifted}, std::pair{&reference.shiftedWide, &then.shiftedWide},
                          std::pair{&reference.alphaShifted, &then.alphaShifted}})
    for (const Frame &play : *from) {
      Frame frame;
      if (atRead(play, &frame)) to->push_back(std::move(frame));
    }
  const std::vector<bool> edge = edgeMask(then, wideEdgeLevels(program)).edge;
  std::vector<bool> near(pixels.size(), false);
  for (size_t v = 0; v < pixels.size(); ++v) near[v] = pixels[v] >= 0 && edge[size_t(pixels[v])];
  return near;
}


void compareAnswers(const Program &program, const Playback &ours, const Playback &theirs,
                    const ReferenceFrames &reference, const Target &target, bool bothStack, Notes *notes) {
  if (ours.answers.size() != theirs.answers.size()) {
    notes->add("answers", std::to_string(ours.answers.size()) + " answers, not " + std::to_string(theirs.answers.size()));
    return;
  }
  const unsigned stencilMask = (1u << std::min(target.stencilBits, 8)) - 1;
  for (size_t a = 0; a < ours.answers.size(); ++a) {
    const Answer &mine = ours.answers[a], &other = theirs.answers[a];
    const Answer &base = reference.frame.playback.answers.size() > a ? reference.frame.playback.answers[a] : other;
    const std::vector<bool> nearEdge = readEdges(program, reference, a, mine.pixels);
    if (mine.values.size() != other.values.size()) {
      notes->add("answer", mine.label + ": " + std::to_string(mine.values.size()) + " values, not " +
                               std::to_string(other.values.size()));
      continue;
    }
    for (size_t v = 0; v < mine.values.size(); ++v) {
      // How far the value moves over the frames of a set of reference plays.
      auto largestMove = [&](const std::vector<Frame> &frames) {
        double largest = 0;
        for (const Frame &shifted : frames)
          if (shifted.playback.answers.size() > a && shifted.playback.answers[a].values.size() > v &&
              base.values.size() > v)
            largest = std::max(largest, std::fabs(shifted.playback.answers[a].values[v] - base.values[v]));
        return largest;
      };
      // How far the answer moves when the image moves by an eighth.
      const double move = largestMove(reference.shifted);
      // A colour read from a pixel that jumps under the half-pixel shift is
      // an edge, as in the window.
      const double wideMove = largestMove(reference.shiftedWide);
      const bool wideEdge = wideMove > wideEdgeLevels(program) / 255.0 ||
                            wideMove > (kHalfShiftsPerEighth * move * 255.0 + kGradientRoundings) / 255.0;
      // A value read from a fragment the alpha test's precision decides.
      const double flip = largestMove(reference.alphaShifted);
      const bool alphaDecides = (mine.kind == AnswerKind::Colour && flip > kEdgeLevels / 255.0) ||
                                (mine.kind == AnswerKind::Depth && flip > kEdgeDepth) ||
                                (mine.kind == AnswerKind::Stencil && flip > 0);
      const double x = mine.values[v], y = other.values[v];
      // A value read next to a pixel the shifts move, as in the window.
      const bool readNearEdge = v < nearEdge.size() && nearEdge[v];
      bool agree = true;
      switch (mine.kind) {
      case AnswerKind::Exact: agree = move > 0 || x == y; break;
      case AnswerKind::Stencil:
        agree = alphaDecides || move > 0 || (unsigned(x) & stencilMask) == (unsigned(y) & stencilMask);
        break;
      case AnswerKind::Float: agree = std::fabs(x - y) <= kFloatTolerance * std::max(1.0, std::fabs(y)) + move; break;
      case AnswerKind::Colour:
        agree = alphaDecides || move > kEdgeLevels / 255.0 || wideEdge ||
                coloursAgree(int(std::lround(x * 255)), int(std::lround(y * 255)),
                             mine.firstChannel + int(v % size_t(std::max(mine.channels, 1))), target,
                             program.traits, bothStack);
        break;
      case AnswerKind::Depth:
        agree = alphaDecides || move > kEdgeDepth || std::fabs(x - y) <= depthSteps(program, target) + 2 * move;
        break;
      case AnswerKind::Geometry:
        agree = std::fabs(x - y) <=
                (program.traits.computedColour ? kLitGeometryTolerance : kGeometryTolerance) + 2 * move;
        break;
      }
      if (!agree && !readNearEdge) {
        std::ostringstream o;
        o << mine.label << " value " << v << ": " << x << " not " << y;
        notes->add("answer", o.str());
      }
    }
  }
}

} // namespace

void Notes::add(const std::string &kind, const std::string &what) {
  int &count = counts_[kind];
  if (++count <= kShownPerKind) lines_.push_back(kind + ": " + what);
  else if (count == kShownPerKind + 1) lines_.push_back(kind + ": ... more");
}

std::string at(int pixel) { return std::to_string(pixel % kWindowWidth) + "," + std::to_string(pixel / kWindowWidth); }

void compareErrors(const Playback &ours, const Playback &theirs, Notes *notes) {
  auto stepName = [](int step) { return "step " + std::to_string(step); };
  const std::vector<StepError> &a = ours.errors, &b = theirs.errors;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].step < b[j].step)) {
      notes->add("error", stepName(a[i].step) + " left error 0x" + [&] {
        std::ostringstream o;
        o << std::hex << a[i].error;
        return o.str();
      }() + ", the other none");
      ++i;
    } else if (i == a.size() || b[j].step < a[i].step) {
      std::ostringstream o;
      o << stepName(b[j].step) << " left no error, the other 0x" << std::hex << b[j].error;
      notes->add("error", o.str());
      ++j;
    } else {
      if (a[i].error != b[j].error) {
        std::ostringstream o;
        o << stepName(a[i].step) << " left error 0x" << std::hex << a[i].error << ", not 0x" << b[j].error;
        notes->add("error", o.str());
      }
      ++i;
      ++j;
    }
  }
}

std::vector<std::string> compare(const Program &program, const Frame &ours, const Frame &theirs,
                                 const ReferenceFrames &reference, const Target &target, bool fromStack,
                                 Coverage *coverage) {
  Notes notes;
  compareErrors(ours.playback, theirs.playback, &notes);
  compareAnswers(program, ours.playback, theirs.playback, reference, target, fromStack, &notes);
  const EdgeMask mask = edgeMask(reference, wideEdgeLevels(program));
  const unsigned stencilMask = (1u << std::min(target.stencilBits, 8)) - 1;
  for (int i = 0; i < kPixels; ++i) {
    if (mask.edge[size_t(i)]) continue;
    for (int c = 0; c < kChannels; ++c) {
      const int a = ours.colour[size_t(i * kChannels + c)], b = theirs.colour[size_t(i * kChannels + c)];
      if (!coloursAgree(a, b, c, target, program.traits, fromStack, mask.colourMove[size_t(i * kChannels + c)])) {
        notes.add("colour", "at " + at(i) + " channel " + std::to_string(c) + ": " + std::to_string(a) + " not " +
                                std::to_string(b));
        break;
      }
    }
    const float da = ours.depth[size_t(i)], db = theirs.depth[size_t(i)];
    if (std::fabs(da - db) > depthSteps(program, target) + 2 * mask.depthMove[size_t(i)])
      notes.add("depth", "at " + at(i) + ": " + std::to_string(da) + " not " + std::to_string(db));
    if ((ours.stencil[size_t(i)] & stencilMask) != (theirs.stencil[size_t(i)] & stencilMask))
      notes.add("stencil", "at " + at(i) + ": " + std::to_string(ours.stencil[size_t(i)] & stencilMask) + " not " +
                               std::to_string(theirs.stencil[size_t(i)] & stencilMask));
  }
  if (coverage) {
    ++coverage->programs;
    coverage->pixels += kPixels;
    coverage->comparedPixels += std::count(mask.edge.begin(), mask.edge.end(), false);
    const std::vector<uint8_t> &c = reference.frame.colour;
    for (size_t i = kChannels; i < c.size(); ++i)
      if (c[i] != c[i % kChannels]) {
        ++coverage->programsThatDrew;
        break;
      }
  }
  return notes.lines_;
}

std::string picture(const Frame &ours, const Frame &theirs, const ReferenceFrames &reference) {
  const EdgeMask mask = edgeMask(reference);
  std::string out;
  for (int y = kWindowHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWindowWidth; ++x) {
      const size_t i = size_t(y * kWindowWidth + x);
      bool same = true;
      for (int c = 0; c < kChannels; ++c)
        same = same && std::abs(int(ours.colour[i * kChannels + size_t(c)]) -
                                int(theirs.colour[i * kChannels + size_t(c)])) <= kComputedLevels;
      if (ours.stencil[i] != theirs.stencil[i]) out += mask.edge[i] ? 'S' : 's';
      else out += mask.edge[i] ? (same ? 'e' : 'E') : same ? '.' : 'x';
    }
    out += '\n';
  }
  return out;
}

} // namespace fuzz
