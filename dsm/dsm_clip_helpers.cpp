// Clip outcodes, line-run clipping and the polygon depth slope.
#include "dsm_clip_helpers.h"

#include "dsm_selection_flags.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kPixel = 0x10000;

// The stipple position moved on by pixels: the repeat counter runs over the
// repeat factor (at least 1), each overflow advancing the pattern bit.
void advanceStipple(const DsmPrivateContext *c, int64_t pixels, int32_t *bit, int32_t *repeatCount) {
  const int64_t repeat = c->fragment.lineStippleRepeat > 0 ? c->fragment.lineStippleRepeat : 1;
  const int64_t total = int64_t(*repeatCount) + pixels;
  *bit = int32_t((total / repeat + *bit) % 16);
  *repeatCount = int32_t(total % repeat);
}

// The steps to cross a distance (non-negative): rounded to the nearest pixel
// along the major axis, rounded up along the minor one. exactBonus adds one
// when the minor division is exact.
int64_t crossing(bool major, int64_t distance, int64_t step, bool exactBonus) {
  if (major) return (distance + 0x8000) >> 16;
  const int64_t s = step < 0 ? -step : step;
  const int64_t k = distance / s, r = distance % s;
  return k + (r != 0) + (r == 0 && exactBonus);
}

} // namespace

uint32_t vtCorvanDSM_clipOutcode(const DsmPrivateContext *c, const PcmVertex *v, int32_t margin) {
  const DsmFragmentState &f = c->fragment;
  const int64_t x = v->windowCoord[0].fixed, y = v->windowCoord[1].fixed, m = margin;
  uint32_t code = 0;
  if (x - m < f.clipXMin) code |= DSM_CLIP_XMIN;
  if (x + m >= f.clipXMax) code |= DSM_CLIP_XMAX;
  if (y - m < int64_t(f.clipYMin) + kPixel) code |= DSM_CLIP_YMIN;
  if (y + m >= int64_t(f.clipYMax) + kPixel) code |= DSM_CLIP_YMAX;
  if (code && margin == 0) code |= DSM_CLIP_OUTSIDE;
  return code;
}

int32_t vtCorvanDSM_clipLineRun(const DsmPrivateContext *c, int32_t *first, int32_t *second, int32_t firstStep,
                                int32_t secondStep, uint32_t yMajor, uint32_t outcode, int32_t *count,
                                int32_t *dropped, int32_t *stippleBit, int32_t *stippleRepeat, float *skipped) {
  const DsmFragmentState &f = c->fragment;
  const bool stipple = c->remf & REMF_LINE_STIPPLE;
  const int64_t original = *count;
  int64_t x = yMajor ? *second : *first, y = yMajor ? *first : *second;
  const int64_t dx = yMajor ? secondStep : firstStep, dy = yMajor ? firstStep : secondStep;
  int64_t ex = x + dx * (original - 1), ey = y + dy * (original - 1);
  int64_t skippedHere = 0, droppedHere = 0;

  // The run is gone: the stipple still moves on by the run's pixels.
  const auto gone = [&](bool writeCount) {
    if (stipple) advanceStipple(c, original, stippleBit, stippleRepeat);
    if (writeCount) *count = int32_t(original);
    return 1;
  };
  // One axis of the run: its start and end coordinates, its step, and
  // whether it is the major axis.
  struct Axis {
    int64_t *start, *end;
    int64_t step;
    bool major;
  };
  Axis onX{&x, &ex, dx, !yMajor}, onY{&y, &ey, dy, bool(yMajor)};
  const auto skip = [&](int64_t k) {
    x += k * dx, y += k * dy;
    skippedHere += k;
  };
  const auto drop = [&](int64_t k) {
    ex -= k * dx, ey -= k * dy;
    droppedHere += k;
  };
  // A lower bound (the run must reach it) and an upper bound (the run must
  // stay below it); false when the run is gone.
  const auto clipLow = [&](const Axis &a, int64_t bound) {
    const bool startOut = *a.start < bound, endOut = *a.end < bound;
    if (startOut && endOut) return false;
    if (startOut) skip(crossing(a.major, bound - *a.start, a.step, false));
    else if (endOut) drop(crossing(a.major, bound - *a.end, a.step, false));
    return true;
  };
  const auto clipHigh = [&](const Axis &a, int64_t bound, bool exactBonus) {
    const bool startOut = *a.start >= bound, endOut = *a.end >= bound;
    if (startOut && endOut) return false;
    if (endOut) drop(crossing(a.major, *a.end - bound, a.step, exactBonus));
    else if (startOut) skip(crossing(a.major, *a.start - bound, a.step, exactBonus));
    return true;
  };

  if ((outcode & DSM_CLIP_XMIN) && !clipLow(onX, f.clipXMin)) return gone(false);
  if ((outcode & DSM_CLIP_XMAX) && !clipHigh(onX, f.clipXMax, false)) return gone(true);
  if ((outcode & DSM_CLIP_YMIN) && !clipLow(onY, int64_t(f.clipYMin) + kPixel)) return gone(true);
  const bool onePixelY = dy == kPixel || dy == -kPixel;
  if ((outcode & DSM_CLIP_YMAX) && !clipHigh(onY, int64_t(f.clipYMax) + kPixel, onePixelY)) return gone(true);

  *first = int32_t(yMajor ? y : x);
  *second = int32_t(yMajor ? x : y);
  *dropped += int32_t(droppedHere);
  const int64_t remaining = original - droppedHere - skippedHere;
  *count = int32_t(remaining);
  if (remaining <= 0) return 1;
  if (stipple && outcode && skippedHere > 0) {
    advanceStipple(c, skippedHere, stippleBit, stippleRepeat);
    *skipped += float(skippedHere);
  }
  return 0;
}

void vtCorvanDSM_fixedToFloatVertex(const PcmVertex *src, PcmVertex *dst) {
  for (int i = 0; i < 2; ++i) {
    const int32_t fixed = src->windowCoord[i].fixed;
    dst->windowCoord[i].value = float(fixed & 0xFFFF) * (1.0f / 65535.0f) + float(fixed >> 16);
  }
  dst->windowCoord[2] = src->windowCoord[2];
}

void vtCorvanDSM_polygonDepthSlope(DsmPrivateContext *c, const PcmPrimHeader *prim,
                                   const PcmVertexPtrBlock *vertices, uint8_t fixedPoint) {
  struct Point {
    float x, y, z;
  };
  const uint32_t n = prim ? prim->numVertices : 3;
  const auto load = [&](uint32_t i) {
    const PcmVertex *v = vertices[i].vertex;
    PcmVertex copy = *v;
    if (fixedPoint) vtCorvanDSM_fixedToFloatVertex(v, &copy);
    return Point{copy.windowCoord[0].value, copy.windowCoord[1].value, copy.windowCoord[2].value};
  };
  const auto row = [](float y) { return std::ceil(y + 0.5f) - 1.0f; }; // largest integer below y + 0.5
  if (!vertices || n < 3) {
    c->span.depthSlope = 32767.0f;
    return;
  }
  Point t[3] = {load(0), load(1), load(2)};
  uint32_t next = 3;
  for (;;) {
    std::sort(t, t + 3, [](const Point &a, const Point &b) { return a.y < b.y; });
    if (row(t[0].y) != row(t[1].y) || row(t[1].y) != row(t[2].y)) break;
    // No pixel centre row is covered: take the next vertex instead of the
    // one lowest on the screen.
    if (next >= n) {
      c->span.depthSlope = 32767.0f;
      return;
    }
    t[2] = load(next++);
  }
  const Point &a = t[0];
  const Point e1{t[1].x - a.x, t[1].y - a.y, t[1].z - a.z}, e2{t[2].x - a.x, t[2].y - a.y, t[2].z - a.z};
  const float area = e2.y * e1.x - e1.y * e2.x;
  const float inv = area == 0.0f ? 1.0f : 1.0f / area;
  const float dzdx = std::fabs((e1.z * e2.y - e2.z * e1.y) * inv);
  const float dzdy = std::fabs((e2.z * e1.x - e1.z * e2.x) * inv);
  c->span.depthSlope = std::max(dzdx, dzdy);
}
