// Convex polygons: facing from the window-coordinate area and the front-face
// bit, culling, the polygon mode of the face (points and lines at the
// vertices and edges whose edge flag is set, or a fill), polygon offset,
// polygon stipple, and the fill itself: a fan of triangles from the first
// vertex, each covering the pixel centres inside it under a top-left rule
// on coordinates snapped to 1/256 pixel, so triangles sharing an edge cover
// each centre on it exactly once.
#include <algorithm>
#include <bit>
#include <cmath>

#include "board_raster.h"
#include "board_raster_registers.h"

namespace {

constexpr double kSubpixels = 256.0;       // snapping grid per pixel
constexpr int64_t kSubpixelShift = 8;
constexpr int64_t kHalfSubpixel = 128;      // a pixel centre's offset in the grid
constexpr double kDepthUnit = 1.0 / 16777215.0; // the smallest depth step of the 24-bit plane

int64_t floorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); } // d > 0
int64_t ceilDiv(int64_t n, int64_t d) { return -floorDiv(-n, d); }

struct Point {
  int64_t x, y; // screen position in 1/256 pixel
};

// An attribute plane over the screen: value = base + dx * x + dy * y.
struct Plane {
  double base, dx, dy;
  double at(double x, double y) const { return base + dx * x + dy * y; }
};

Plane planeOf(const double px[3], const double py[3], const double v[3]) {
  const double ex1 = px[1] - px[0], ey1 = py[1] - py[0], ex2 = px[2] - px[0], ey2 = py[2] - py[0];
  const double det = ex1 * ey2 - ex2 * ey1;
  const double dv1 = v[1] - v[0], dv2 = v[2] - v[0];
  Plane p;
  p.dx = (dv1 * ey2 - dv2 * ey1) / det;
  p.dy = (dv2 * ex1 - dv1 * ex2) / det;
  p.base = v[0] - p.dx * px[0] - p.dy * py[0];
  return p;
}

// The pixels of row Y (centre y = Y + 1/2) on the inner side of edge p -> q
// of a triangle wound so that its interior has positive edge values;
// centres exactly on the edge count for edges going up the screen, or
// rightward along it (the top-left rule for this winding).
void edgeSpan(const Point &p, const Point &q, int64_t yc, int64_t *x0, int64_t *x1) {
  const int64_t ex = q.x - p.x, ey = q.y - p.y;
  const bool inclusive = ey < 0 || (ey == 0 && ex > 0);
  // E(X) = ex * (yc - p.y) - ey * (X * 256 + 128 - p.x); inside: E > 0, or E == 0 on an inclusive edge.
  const int64_t k = ex * (yc - p.y) + ey * p.x - ey * kHalfSubpixel + (inclusive ? 1 : 0);
  const int64_t m = std::abs(ey) << kSubpixelShift;
  if (ey == 0) {
    if (k <= 0) *x1 = *x0; // nothing in this row
  } else if (ey < 0) {
    *x0 = std::max(*x0, floorDiv(-k, m) + 1); // k + m X > 0
  } else {
    *x1 = std::min(*x1, ceilDiv(k, m)); // k - m X > 0
  }
}

bool stippleBit(Board *b, const BoardRasterContext &r, int32_t x, int32_t y) {
  const uint32_t wx = uint32_t(x - r.originX) & 31u, wy = uint32_t(r.originY - y) & 31u;
  return (boardRegister(b, BOARD_REG_POLYGON_STIPPLE + 4 * wy) >> (31 - wx)) & 1u;
}

// The offset for the polygon's depth slope, when enabled for the mode.
double depthOffset(Board *b, const BoardRasterContext &r, uint32_t mode, double slope) {
  if (!(r.primitiveControl & BOARD_STREAM_PRIMITIVE_CONTROL_POLYGON_OFFSET_MASK)) return 0.0;
  const uint32_t select = boardRegister(b, BOARD_REG_FORMAT_SELECT);
  const uint32_t bit = mode == BOARD_POLYGON_POINT  ? BOARD_FORMAT_SELECT_OFFSET_POINT_MASK
                       : mode == BOARD_POLYGON_LINE ? BOARD_FORMAT_SELECT_OFFSET_LINE_MASK
                                                    : BOARD_FORMAT_SELECT_OFFSET_FILL_MASK;
  if (!(select & bit)) return 0.0;
  const float factor = std::bit_cast<float>(boardRegister(b, BOARD_REG_POLYGON_OFFSET_FACTOR));
  const float units = std::bit_cast<float>(boardRegister(b, BOARD_REG_POLYGON_OFFSET_UNITS));
  const double offset = double(factor) * slope + double(units) * kDepthUnit;
  return std::isfinite(offset) ? offset : 0.0;
}

// Fills one triangle of the fan.
void fillTriangle(Board *b, const BoardRasterContext &r, const BoardRasterVertex *const tri[3], const Point pt[3],
                  int face, double zOffset, bool stipple) {
  const Point &p0 = pt[0];
  Point p1 = pt[1], p2 = pt[2];
  const BoardRasterVertex *v[3] = {tri[0], tri[1], tri[2]};
  int64_t area = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
  if (area == 0) return;
  if (area < 0) {
    std::swap(p1, p2);
    std::swap(v[1], v[2]);
  }
  const Point p[3] = {p0, p1, p2};
  // Attribute planes in pixels: depth (linear), 1/w and each attribute over w.
  double px[3], py[3];
  for (int i = 0; i < 3; i++) {
    px[i] = double(p[i].x) / kSubpixels;
    py[i] = double(p[i].y) / kSubpixels;
  }
  double zs[3], qs[3], cs[4][3], ss[3][3], is[3], fs[3], ts[4][3];
  for (int i = 0; i < 3; i++) {
    const double q = std::isfinite(v[i]->oneOverW) && v[i]->oneOverW > 0 ? v[i]->oneOverW : 1.0;
    zs[i] = v[i]->z;
    qs[i] = q;
    for (int c = 0; c < 4; c++) cs[c][i] = v[i]->colour[face][c] * q;
    for (int c = 0; c < 3; c++) ss[c][i] = v[i]->secondary[face][c] * q;
    is[i] = v[i]->index[face] * q;
    fs[i] = v[i]->fog * q;
    for (int c = 0; c < 4; c++) ts[c][i] = v[i]->texture[c] * q;
  }
  const Plane z = planeOf(px, py, zs), w = planeOf(px, py, qs), index = planeOf(px, py, is), fog = planeOf(px, py, fs);
  Plane colour[4];
  for (int c = 0; c < 4; c++) colour[c] = planeOf(px, py, cs[c]);
  Plane secondary[3];
  for (int c = 0; c < 3; c++) secondary[c] = planeOf(px, py, ss[c]);
  Plane texture[4];
  for (int c = 0; c < 4; c++) texture[c] = planeOf(px, py, ts[c]);

  const int64_t top = std::min({p[0].y, p[1].y, p[2].y}), bottom = std::max({p[0].y, p[1].y, p[2].y});
  const int64_t left = std::min({p[0].x, p[1].x, p[2].x}), right = std::max({p[0].x, p[1].x, p[2].x});
  const BoardRect &bounds = r.pixel.clip.bounds;
  const int64_t y0 = std::max<int64_t>(floorDiv(top, 1 << kSubpixelShift), bounds.y0);
  const int64_t y1 = std::min<int64_t>(floorDiv(bottom, 1 << kSubpixelShift) + 1, bounds.y1);
  std::vector<BoardRun> &runs = b->rasterizer.runs;
  BoardFragment f;
  f.coverage = 1.0f;
  f.smoothed = false; // polygons are never smoothed
  for (int64_t y = y0; y < y1; y++) {
    const int64_t yc = (y << kSubpixelShift) + kHalfSubpixel;
    int64_t x0 = std::max<int64_t>(floorDiv(left, 1 << kSubpixelShift), bounds.x0);
    int64_t x1 = std::min<int64_t>(floorDiv(right, 1 << kSubpixelShift) + 1, bounds.x1);
    for (int e = 0; e < 3 && x0 < x1; e++) edgeSpan(p[e], p[(e + 1) % 3], yc, &x0, &x1);
    if (x0 >= x1) continue;
    boardClipRow(r.pixel.clip, int32_t(y), int32_t(x0), int32_t(x1), runs);
    const double cy = double(y) + 0.5;
    for (const BoardRun &run : runs) {
      // The planes at the run's first centre, then stepped along the row.
      const double cx = double(run.x0) + 0.5;
      double q = w.at(cx, cy), depth = z.at(cx, cy), c[4], i = index.at(cx, cy), g = fog.at(cx, cy);
      for (int k = 0; k < 4; k++) c[k] = colour[k].at(cx, cy);
      double s[3];
      for (int k = 0; k < 3; k++) s[k] = secondary[k].at(cx, cy);
      double t[4];
      for (int k = 0; k < 4; k++) t[k] = texture[k].at(cx, cy);
      for (int32_t x = run.x0; x < run.x1; x++) {
        if (!stipple || stippleBit(b, r, x, int32_t(y))) {
          const double inv = q != 0 ? 1.0 / q : 0.0;
          f.z = depth + zOffset;
          for (int k = 0; k < 4; k++) f.rgba[k] = float(c[k] * inv);
          for (int k = 0; k < 3; k++) f.secondary[k] = float(s[k] * inv);
          f.index = float(i * inv);
          f.fog = float(g * inv);
          // Each coordinate and its screen derivatives: d(T/W) = (dT - T/W dW) / W.
          for (int k = 0; k < 4; k++) {
            const double value = t[k] * inv;
            f.texture[k] = float(value);
            f.textureDx[k] = float((texture[k].dx - value * w.dx) * inv);
            f.textureDy[k] = float((texture[k].dy - value * w.dy) * inv);
          }
          boardPixelFragment(b, r.pixel, x, int32_t(y), f);
        }
        q += w.dx;
        depth += z.dx;
        for (int k = 0; k < 4; k++) c[k] += colour[k].dx;
        for (int k = 0; k < 3; k++) s[k] += secondary[k].dx;
        i += index.dx;
        g += fog.dx;
        for (int k = 0; k < 4; k++) t[k] += texture[k].dx;
      }
    }
  }
}

// The largest depth change per pixel of the polygon's plane (from its first
// three vertices that span an area).
double depthSlope(const BoardRasterVertex *v, const double *x, const double *y, size_t n) {
  for (size_t i = 2; i < n; i++) {
    const double px[3] = {x[0], x[i - 1], x[i]}, py[3] = {y[0], y[i - 1], y[i]};
    const double det = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    if (det == 0) continue;
    const double zs[3] = {v[0].z, v[i - 1].z, v[i].z};
    const Plane p = planeOf(px, py, zs);
    return std::max(std::fabs(p.dx), std::fabs(p.dy));
  }
  return 0.0;
}

} // namespace

void boardRasterPolygon(Board *b, const BoardRasterContext &r, const BoardRasterVertex *v, size_t n) {
  if (n < 3) return;
  std::vector<double> x(n), y(n);
  for (size_t i = 0; i < n; i++)
    if (!boardRasterPlace(r, v[i], &x[i], &y[i])) return boardRasterDrop(b);
  // Facing: the area in window coordinates (y upward, so the screen's sign
  // turns over); counter-clockwise is front unless the front face is CW,
  // and a polygon of no area turns neither way: back-facing. A
  // device-coordinate polygon is not faced or culled here: it comes from the
  // driver's front or back draw entry, which culled and wrote that face's
  // mode into the front field.
  double area = 0;
  for (size_t i = 0; i < n; i++) {
    const size_t j = (i + 1) % n;
    area += x[i] * y[j] - x[j] * y[i];
  }
  const bool frontClockwise = (r.rasterControl & BOARD_RASTER_CONTROL_FRONT_CW_MASK) != 0;
  const bool front = r.deviceCoordinates || (frontClockwise ? area > 0 : -area > 0);
  const uint32_t cull = front ? BOARD_RASTER_CONTROL_CULL_FRONT_MASK : BOARD_RASTER_CONTROL_CULL_BACK_MASK;
  if (!r.deviceCoordinates && (r.rasterControl & cull)) return;
  const int face = front ? 0 : 1;
  uint32_t mode =
      (r.rasterControl >> (front ? BOARD_RASTER_CONTROL_FRONT_MODE_SHIFT : BOARD_RASTER_CONTROL_BACK_MODE_SHIFT)) & 3u;
  if (mode > BOARD_POLYGON_POINT) mode = BOARD_POLYGON_FILL;
  const double offset = depthOffset(b, r, mode, depthSlope(v, x.data(), y.data(), n));

  if (mode == BOARD_POLYGON_POINT) {
    for (size_t i = 0; i < n; i++)
      if (v[i].edge) boardRasterPoint(b, r, v[i], face, offset);
    return;
  }
  if (mode == BOARD_POLYGON_LINE) {
    b->rasterizer.stippleCounter = 0;
    for (size_t i = 0; i < n; i++)
      if (v[i].edge) boardRasterLine(b, r, v[i], v[(i + 1) % n], face, offset);
    return;
  }
  std::vector<Point> p(n);
  for (size_t i = 0; i < n; i++)
    p[i] = Point{std::llround(x[i] * kSubpixels), std::llround(y[i] * kSubpixels)};
  const bool stipple = (r.primitiveControl & BOARD_STREAM_PRIMITIVE_CONTROL_POLYGON_STIPPLE_MASK) != 0;
  for (size_t i = 2; i < n; i++) {
    const BoardRasterVertex *tri[3] = {&v[0], &v[i - 1], &v[i]};
    const Point pt[3] = {p[0], p[i - 1], p[i]};
    fillTriangle(b, r, tri, pt, face, offset, stipple);
  }
}
