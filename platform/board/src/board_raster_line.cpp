// Lines: one fragment column (x-major) or row (y-major) per pixel centre
// the segment passes along its major axis, from the first vertex up to but
// not including the last, with OpenGL's diamond-exit rule at the two ends; wide lines widen along the minor axis; the
// stipple advances once per major step; smoothing gives edge pixels their
// covered share as alpha (as the low index bits in a colour-index window); texture coordinates change along the segment by
// its length, which sets the texture unit's level of detail.
#include <algorithm>
#include <cmath>

#include "board_raster.h"
#include "board_raster_registers.h"

namespace {

enum : uint32_t { kPatternBits = 16 };

// The major-axis pixels whose centre lies between from (included) and to
// (excluded): first and the step toward to, and how many.
void majorSteps(double from, double to, int32_t *first, int32_t *step, int32_t *count) {
  if (to > from) {
    *first = int32_t(std::ceil(from - 0.5));
    *step = 1;
    *count = int32_t(std::ceil(to - 0.5)) - *first;
  } else {
    *first = int32_t(std::floor(from - 0.5));
    *step = -1;
    *count = *first - int32_t(std::floor(to - 0.5));
  }
  if (*count < 0) *count = 0;
}

// The minor-axis pixels [lo, hi) whose centre lies within half of m. A
// centre exactly half away belongs to the band on the side of the larger
// window coordinate, in x as in y, so that a line lying on a pixel boundary
// lights the pixel at its coordinate (x = 10.0 column 10, y = 15.0 row 15):
// plane rows run downward, so an x-major band takes the centres in
// [m - half, m + half), a y-major one those in (m - half, m + half].
void minorSpan(double m, double half, bool xMajor, int32_t *lo, int32_t *hi) {
  if (xMajor) {
    *lo = int32_t(std::ceil(m - half - 0.5));
    *hi = int32_t(std::ceil(m + half - 0.5));
  } else {
    *lo = int32_t(std::floor(m - half - 0.5)) + 1;
    *hi = int32_t(std::floor(m + half - 0.5)) + 1;
  }
}

// Whether (x, y) lies strictly inside the diamond |dx| + |dy| < 1/2 round
// the centre of its pixel.
bool inDiamond(double x, double y) {
  return std::fabs(x - std::floor(x) - 0.5) + std::fabs(y - std::floor(y) - 0.5) < 0.5;
}

// Whether the stipple draws the next step, advancing its counter.
bool stippleDraws(Board *b, const BoardRasterContext &r) {
  if (!(r.primitiveControl & BOARD_STREAM_PRIMITIVE_CONTROL_LINE_STIPPLE_MASK)) return true;
  const uint32_t word = boardRegister(b, BOARD_REG_LINE_STIPPLE);
  const uint32_t repeat = ((word >> 16) & 0xFFu) + 1;
  const uint32_t bit = (b->rasterizer.stippleCounter / repeat) % kPatternBits;
  b->rasterizer.stippleCounter++;
  return ((word >> bit) & 1u) != 0;
}

// The change of a fragment's texture coordinates {s, t, r, q} per pixel of
// the segment's length at line parameter t, corrected for perspective as
// boardRasterMix weighs them (OpenGL's rho for a line is the coordinates'
// change along it): it stands as the x derivative, the y derivative is 0.
void alongTheLine(const BoardRasterVertex &a, const BoardRasterVertex &c, double t, double length,
                  BoardFragment *f) {
  if (!(length > 0.0)) return;
  const auto weight = [](const BoardRasterVertex &v) {
    return std::isfinite(v.oneOverW) && v.oneOverW > 0 ? double(v.oneOverW) : 1.0;
  };
  const double qa = weight(a), qc = weight(c);
  // value = (qa ca (1 - t) + qc cc t) / W, W = qa (1 - t) + qc t: its
  // derivative by t is (qc cc - qa ca - value (qc - qa)) / W.
  const double w = qa * (1.0 - t) + qc * t;
  if (!(w > 0.0)) return;
  for (int k = 0; k < 4; k++) {
    const double d = (qc * c.texture[k] - qa * a.texture[k] - double(f->texture[k]) * (qc - qa)) / w;
    f->textureDx[k] = float(d / length);
  }
}

} // namespace

void boardRasterLine(Board *b, const BoardRasterContext &r, const BoardRasterVertex &a, const BoardRasterVertex &c,
                     int face, double zOffset) {
  double ax, ay, cx, cy;
  if (!boardRasterPlace(r, a, &ax, &ay) || !boardRasterPlace(r, c, &cx, &cy)) return boardRasterDrop(b);
  const double dx = cx - ax, dy = cy - ay;
  if (dx == 0 && dy == 0) return;
  const double length = std::sqrt(dx * dx + dy * dy);
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const bool smooth = (r.primitiveControl & BOARD_STREAM_PRIMITIVE_CONTROL_LINE_SMOOTH_MASK) != 0;
  const double width = boardRasterSize(b, BOARD_REG_LINE_WIDTH);
  // Major axis u, minor axis m.
  const double u0 = xMajor ? ax : ay, u1 = xMajor ? cx : cy;
  const double m0 = xMajor ? ay : ax, m1 = xMajor ? cy : cx;
  const double slope = (m1 - m0) / (u1 - u0);
  // Distances across the line shrink by the cosine of its angle to the major axis.
  const double across = 1.0 / std::sqrt(1.0 + slope * slope);
  int32_t first, step, count;
  majorSteps(u0, u1, &first, &step, &count);
  // The diamond-exit rule at the ends: a segment that starts inside a
  // pixel's diamond leaves it, so that pixel is drawn; one that ends inside
  // a diamond never leaves it, so that pixel is not. A wide aliased line
  // decides its ends on the segment moved (width - 1) / 2 down the minor
  // axis, whose fragments start each span.
  const double shift = smooth ? 0.0 : (width - 1.0) * 0.5;
  const double shiftX = xMajor ? 0.0 : shift, shiftY = xMajor ? shift : 0.0;
  if (inDiamond(ax - shiftX, ay - shiftY)) {
    const int32_t own = int32_t(std::floor(u0));
    if (count == 0 || own == first - step) {
      first = own;
      count++;
    }
  }
  if (count > 0 && inDiamond(cx - shiftX, cy - shiftY) && first + (count - 1) * step == int32_t(std::floor(u1))) count--;
  const BoardRasterVertex *vs[2] = {&a, &c};
  std::vector<BoardRun> &runs = b->rasterizer.runs;
  for (int32_t i = 0; i < count; i++) {
    const int32_t u = first + i * step;
    if (!stippleDraws(b, r)) continue;
    // The data at the pixel centre's place along the line: a start pixel
    // the diamond rule adds behind the first vertex takes them extrapolated
    // (t < 0), as OpenGL's line parameter has it, not the first vertex's.
    const double t = (u + 0.5 - u0) / (u1 - u0);
    const double m = m0 + t * (m1 - m0);
    const double weights[2] = {1.0 - t, t};
    BoardFragment f;
    boardRasterMix(vs, weights, 2, face, &f);
    alongTheLine(a, c, t, length, &f);
    f.z += zOffset;
    f.smoothed = smooth;
    const float alpha = f.rgba[3];
    // Minor-axis pixels whose centre lies within width/2 of the line;
    // smoothing looks one pixel further each way.
    const double half = width * 0.5 + (smooth ? 1.0 : 0.0);
    int32_t lo, hi;
    minorSpan(m, half, xMajor, &lo, &hi);
    auto fragment = [&](int32_t px, int32_t py, int32_t minor) {
      if (smooth) {
        const double coverage = std::clamp(width * 0.5 + 0.5 - std::fabs(minor + 0.5 - m) * across, 0.0, 1.0);
        if (coverage <= 0.0) return;
        f.coverage = float(coverage);
      }
      f.rgba[3] = alpha;
      boardPixelFragment(b, r.pixel, px, py, f);
    };
    if (xMajor) {
      for (int32_t py = lo; py < hi; py++) {
        boardClipRow(r.pixel.clip, py, u, u + 1, runs);
        if (!runs.empty()) fragment(u, py, py);
      }
    } else {
      boardClipRow(r.pixel.clip, u, lo, hi, runs);
      for (const BoardRun &run : runs)
        for (int32_t px = run.x0; px < run.x1; px++) fragment(px, u, px);
    }
  }
}
