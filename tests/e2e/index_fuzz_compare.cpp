#include "index_fuzz_compare.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "fuzz_generator.h"

namespace fuzz {
namespace {

constexpr int kPixels = kWindowWidth * kWindowHeight;
// An index that moves by more than this under an eighth-pixel shift lies on
// an edge. Indexes are steeper than colours (a triangle a few pixels wide
// may span a hundred), so a gradient may move one by several; elsewhere
// the eighth-pixel move is what the pixel may differ by.
constexpr int kEdgeIndexes = 8;
// A depth that moves by more than this under the shift is a discontinuity.
constexpr float kEdgeDepth = 0.02f;
// A half-pixel shift is four eighth-pixel shifts: a gradient moves an index
// by at most four times its eighth-pixel move and two roundings (from
// |half| <= g/2 + 1 and |eighth| >= g/8 - 1, 4e + 5). An index the half
// shift moves further jumps there: a line that leaves the pixel.
constexpr int kHalfShiftsPerEighth = 4, kGradientRoundings = 5;
constexpr double kFloatTolerance = 1e-5;

// The pixels left out and, elsewhere, how far each index and depth may
// differ: as far as the eighth-pixel shifts move it.
struct IndexMask {
  std::vector<bool> edge;
  // Pixels whose index a half-pixel shift changes at all: where a line
  // or point may lie.
  std::vector<bool> halfMoved;
  std::vector<int> indexMove;
  std::vector<float> depthMove;
};

// The windows of one configuration's plays: as played and shifted.
struct Windows {
  const Frame *frame;
  std::vector<const Frame *> shifted, shiftedWide;
};

IndexMask indexMask(const std::vector<Windows> &plays) {
  IndexMask mask;
  std::vector<bool> moved(size_t(kPixels), false);
  mask.indexMove.assign(size_t(kPixels), 0);
  mask.depthMove.assign(size_t(kPixels), 0.0f);
  mask.halfMoved.assign(size_t(kPixels), false);
  for (const Windows &w : plays) {
    const Frame &base = *w.frame;
    std::vector<int> eighth(size_t(kPixels), 0);
    for (const Frame *shifted : w.shifted)
      for (size_t i = 0; i < size_t(kPixels); ++i) {
        const int move = std::abs(int(shifted->colour[i]) - int(base.colour[i]));
        const float depth = std::fabs(shifted->depth[i] - base.depth[i]);
        eighth[i] = std::max(eighth[i], move);
        mask.indexMove[i] = std::max(mask.indexMove[i], move);
        mask.depthMove[i] = std::max(mask.depthMove[i], depth);
        if (move > kEdgeIndexes || depth > kEdgeDepth || shifted->stencil[i] != base.stencil[i]) moved[i] = true;
      }
    for (const Frame *shifted : w.shiftedWide)
      for (size_t i = 0; i < size_t(kPixels); ++i) {
        if (shifted->colour[i] != base.colour[i]) mask.halfMoved[i] = true;
        if (std::abs(int(shifted->colour[i]) - int(base.colour[i])) >
                kHalfShiftsPerEighth * eighth[i] + kGradientRoundings ||
            std::fabs(shifted->depth[i] - base.depth[i]) > kEdgeDepth || shifted->stencil[i] != base.stencil[i])
          moved[i] = true;
      }
  }
  mask.edge = widenedEdges(moved);
  return mask;
}

// Whether index a of one window lies within a pixel of p in the other.
bool nearby(const std::vector<uint8_t> &window, int p, uint8_t a) {
  const int x = p % kWindowWidth, y = p / kWindowWidth;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx >= 0 && ny >= 0 && nx < kWindowWidth && ny < kWindowHeight && window[size_t(ny * kWindowWidth + nx)] == a)
        return true;
    }
  return false;
}

// GL lets a line's fragments lie a pixel off the diamond-exit rule's, and
// have one more or fewer at its ends: where a half-pixel shift changes the
// index (a line or point may lie there), two windows may differ by each
// holding the other's index a pixel away, however faint the line.
bool displaced(const IndexMask &mask, const Frame &ours, const Frame &theirs, int p) {
  return mask.halfMoved[size_t(p)] && nearby(theirs.colour, p, ours.colour[size_t(p)]) &&
         nearby(ours.colour, p, theirs.colour[size_t(p)]);
}

Windows windowsOf(const IndexPlays &plays) {
  Windows w{&plays.frame, {}, {}};
  for (const Frame &f : plays.shifted) w.shifted.push_back(&f);
  for (const Frame &f : plays.shiftedWide) w.shiftedWide.push_back(&f);
  return w;
}

IndexMask frameMask(const std::vector<const IndexPlays *> &masks) {
  std::vector<Windows> plays;
  for (const IndexPlays *p : masks) plays.push_back(windowsOf(*p));
  return indexMask(plays);
}

// The window a shifted play's read a found, as a frame (null when the play
// made no such read).
const Frame *readWindow(const Frame &play, size_t a, std::vector<Frame> *keep) {
  if (play.playback.answers.size() <= a || play.playback.answers[a].window.colour.empty()) return nullptr;
  const WindowPixels &window = play.playback.answers[a].window;
  keep->push_back({window.colour, window.depth, window.stencil, {}});
  return &keep->back();
}

// For read a: whether each value's pixel lies on the edge mask of the
// window as the plays found it then or, with lines or points drawn, holds
// a line's index a pixel off in ours or theirs (ours and theirs: the
// windows at the read).
std::vector<bool> readEdges(const std::vector<const IndexPlays *> &masks, size_t a, const std::vector<int> &pixels,
                            const WindowPixels &ours, const WindowPixels &theirs, bool linesOrPoints) {
  if (pixels.empty()) return {};
  std::vector<Frame> keep;
  keep.reserve(64);
  std::vector<Windows> plays;
  for (const IndexPlays *p : masks) {
    const Frame *base = readWindow(p->frame, a, &keep);
    if (!base) continue;
    Windows w{base, {}, {}};
    for (const Frame &f : p->shifted)
      if (const Frame *g = readWindow(f, a, &keep)) w.shifted.push_back(g);
    for (const Frame &f : p->shiftedWide)
      if (const Frame *g = readWindow(f, a, &keep)) w.shiftedWide.push_back(g);
    plays.push_back(w);
  }
  if (plays.empty()) return {};
  const IndexMask mask = indexMask(plays);
  const bool windows = linesOrPoints && !ours.colour.empty() && !theirs.colour.empty();
  const Frame oursThen{ours.colour, {}, {}, {}}, theirsThen{theirs.colour, {}, {}, {}};
  std::vector<bool> near(pixels.size(), false);
  for (size_t v = 0; v < pixels.size(); ++v)
    near[v] = pixels[v] >= 0 && (mask.edge[size_t(pixels[v])] ||
                                 (windows && oursThen.colour[size_t(pixels[v])] != theirsThen.colour[size_t(pixels[v])] &&
                                  displaced(mask, oursThen, theirsThen, pixels[v])));
  return near;
}

void compareAnswers(const Program &program, const Playback &ours, const Playback &theirs,
                    const std::vector<const IndexPlays *> &masks, const Target &target, Notes *notes) {
  if (ours.answers.size() != theirs.answers.size()) {
    notes->add("answers", std::to_string(ours.answers.size()) + " answers, not " + std::to_string(theirs.answers.size()));
    return;
  }
  const unsigned stencilMask = (1u << std::min(target.stencilBits, 8)) - 1;
  for (size_t a = 0; a < ours.answers.size(); ++a) {
    const Answer &mine = ours.answers[a], &other = theirs.answers[a];
    if (mine.values.size() != other.values.size()) {
      notes->add("answer", mine.label + ": " + std::to_string(mine.values.size()) + " values, not " +
                               std::to_string(other.values.size()));
      continue;
    }
    const std::vector<bool> nearEdge =
        readEdges(masks, a, mine.pixels, mine.window, other.window, program.traits.linesOrPoints);
    for (size_t v = 0; v < mine.values.size(); ++v) {
      // How far the value moves over the shifted plays.
      double move = 0;
      for (const IndexPlays *p : masks) {
        const Answer *base = p->frame.playback.answers.size() > a ? &p->frame.playback.answers[a] : nullptr;
        for (const auto *set : {&p->shifted, &p->shiftedWide})
          for (const Frame &f : *set)
            if (base && f.playback.answers.size() > a && f.playback.answers[a].values.size() > v &&
                base->values.size() > v)
              move = std::max(move, std::fabs(f.playback.answers[a].values[v] - base->values[v]));
      }
      const double x = mine.values[v], y = other.values[v];
      bool agree = true;
      switch (mine.kind) {
      case AnswerKind::Stencil:
        agree = move > 0 || (unsigned(x) & stencilMask) == (unsigned(y) & stencilMask);
        break;
      case AnswerKind::Float: agree = std::fabs(x - y) <= kFloatTolerance * std::max(1.0, std::fabs(y)) + move; break;
      default: agree = move > 0 || x == y; break;
      }
      if (!agree && !(v < nearEdge.size() && nearEdge[v])) {
        std::ostringstream o;
        o << mine.label << " value " << v << ": " << x << " not " << y;
        notes->add("answer", o.str());
      }
    }
  }
}

} // namespace

std::vector<std::string> compareIndexes(const Program &program, const Frame &ours, const Frame &theirs,
                                        const std::vector<const IndexPlays *> &masks, const Target &target,
                                        Coverage *coverage) {
  Notes notes;
  compareErrors(ours.playback, theirs.playback, &notes);
  compareAnswers(program, ours.playback, theirs.playback, masks, target, &notes);
  const IndexMask mask = frameMask(masks);
  const unsigned stencilMask = (1u << std::min(target.stencilBits, 8)) - 1;
  for (int i = 0; i < kPixels; ++i) {
    const size_t p = size_t(i);
    if (mask.edge[p]) continue;
    const int a = ours.colour[p], b = theirs.colour[p];
    if (std::abs(a - b) > mask.indexMove[p] && !(program.traits.linesOrPoints && displaced(mask, ours, theirs, i)))
      notes.add("index", "at " + at(i) + ": " + std::to_string(a) + " not " + std::to_string(b));
    if (std::fabs(ours.depth[p] - theirs.depth[p]) > depthSteps(program, target) + 2 * mask.depthMove[p])
      notes.add("depth", "at " + at(i) + ": " + std::to_string(ours.depth[p]) + " not " +
                             std::to_string(theirs.depth[p]));
    if ((ours.stencil[p] & stencilMask) != (theirs.stencil[p] & stencilMask))
      notes.add("stencil", "at " + at(i) + ": " + std::to_string(ours.stencil[p] & stencilMask) + " not " +
                               std::to_string(theirs.stencil[p] & stencilMask));
  }
  if (coverage) {
    ++coverage->programs;
    coverage->pixels += kPixels;
    coverage->comparedPixels += std::count(mask.edge.begin(), mask.edge.end(), false);
    const std::vector<uint8_t> &c = theirs.colour;
    if (std::any_of(c.begin(), c.end(), [&](uint8_t v) { return v != c.front(); })) ++coverage->programsThatDrew;
  }
  return notes.lines_;
}

std::string indexPicture(const Frame &ours, const Frame &theirs, const std::vector<const IndexPlays *> &masks) {
  const IndexMask mask = frameMask(masks);
  std::string out;
  for (int y = kWindowHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWindowWidth; ++x) {
      const size_t i = size_t(y * kWindowWidth + x);
      const bool same = std::abs(int(ours.colour[i]) - int(theirs.colour[i])) <= mask.indexMove[i];
      if (ours.stencil[i] != theirs.stencil[i]) out += mask.edge[i] ? 'S' : 's';
      else out += mask.edge[i] ? (same ? 'e' : 'E') : same ? '.' : 'x';
    }
    out += '\n';
  }
  return out;
}

} // namespace fuzz
