// Clipping and hand-over: device-direct primitives are clipped in the device
// matrix's clip space against the view volume the viewport and depth-range
// registers give (x between the viewport's x bounds times w, and so on) and
// against the enabled user planes, every carried attribute interpolated;
// then divided, depth scaled to [0, 1], and handed to the raster table.
// Device-coordinate primitives come clipped and go as they are.
#include <cmath>

#include "board_gp.h"
#include "board_internal.h"

namespace {

enum : uint32_t {
  kViewport = 0xC803C8,   // x min, x max, y min, y max (device)
  kDepthRange = 0xC803C0, // low, high (device depth)
  kClipPlanes = 0xC80B90, // plane k at + 16k
  kFormatSelect = 0xDC21C8,
  kPlaneCountShift = 29,
  kMaxUserPlanes = 6,
  kMaxPlanes = 7 + kMaxUserPlanes,
};

// The device matrix's depth row holds the depth range times the depth
// maximum (2^24 - 1 at 24 bits), where a float keeps whole units only: a
// vertex on the near or far plane can come out a unit or two beyond it.
// The depth planes allow that much (a few units in 2^22 of the maximum),
// and hand-over puts such a depth back on the plane.
constexpr float kDepthPlaneMargin = 1.0f / float(1u << 22);

// Inside where a x + b y + c z + d w >= 0.
struct Plane {
  float p[4];
};

struct Planes {
  Plane plane[kMaxPlanes];
  uint32_t n;
};

Planes planes(Board *b) {
  Planes out{};
  const float x0 = boardGpFloat(b, kViewport), x1 = boardGpFloat(b, kViewport + 4);
  const float y0 = boardGpFloat(b, kViewport + 8), y1 = boardGpFloat(b, kViewport + 12);
  const float margin = boardGpDepthMax(b) * kDepthPlaneMargin;
  const float z0 = boardGpFloat(b, kDepthRange) - margin, z1 = boardGpFloat(b, kDepthRange + 4) + margin;
  const Plane view[] = {{{1, 0, 0, -x0}}, {{-1, 0, 0, x1}}, {{0, 1, 0, -y0}}, {{0, -1, 0, y1}},
                        {{0, 0, 1, -z0}}, {{0, 0, -1, z1}},
                        // w above 0: nothing behind the eye is divided.
                        {{0, 0, 0, 1}}};
  for (const Plane &p : view) out.plane[out.n++] = p;
  uint32_t user = boardRegister(b, kFormatSelect) >> kPlaneCountShift;
  if (user > kMaxUserPlanes) user = kMaxUserPlanes;
  for (uint32_t k = 0; k < user; ++k) {
    Plane &p = out.plane[out.n++];
    for (uint32_t i = 0; i < 4; ++i) p.p[i] = boardGpFloat(b, kClipPlanes + 16 * k + 4 * i);
  }
  return out;
}

float distance(const Plane &p, const BoardGpVertex &v) {
  return p.p[0] * v.clip[0] + p.p[1] * v.clip[1] + p.p[2] * v.clip[2] + p.p[3] * v.clip[3];
}

// The w plane keeps a margin so that division stays finite.
bool inside(const Plane &p, float d, bool wPlane) { return wPlane ? d > 1e-30f : d >= 0.0f; }

uint32_t outcode(const Planes &ps, const BoardGpVertex &v) {
  uint32_t code = 0;
  for (uint32_t i = 0; i < ps.n; ++i)
    if (!inside(ps.plane[i], distance(ps.plane[i], v), i == 6)) code |= 1u << i;
  return code;
}

// from + t (to - from) for every interpolated value; the edge flag is the
// caller's. A fogged vertex interpolates its eye z and w and takes the fog
// factor of the distance they give: on an edge from one side of the eye to
// the other the ends' factors say nothing about the distance between them.
BoardGpVertex lerp(Board *b, const BoardGpVertex &from, const BoardGpVertex &to, float t) {
  BoardGpVertex r = from;
  auto mix = [t](float a, float c) { return a + t * (c - a); };
  for (int i = 0; i < 4; ++i) r.clip[i] = mix(from.clip[i], to.clip[i]);
  for (int f = 0; f < 2; ++f) {
    for (int i = 0; i < 4; ++i) r.raster.colour[f][i] = mix(from.raster.colour[f][i], to.raster.colour[f][i]);
    for (int i = 0; i < 3; ++i) r.raster.secondary[f][i] = mix(from.raster.secondary[f][i], to.raster.secondary[f][i]);
    r.raster.index[f] = mix(from.raster.index[f], to.raster.index[f]);
  }
  if (from.eyeFog && to.eyeFog) {
    r.eyeZ = mix(from.eyeZ, to.eyeZ);
    r.eyeW = mix(from.eyeW, to.eyeW);
    r.raster.fog = boardGpEyeFogFactor(b, r.eyeZ, r.eyeW);
  } else {
    r.raster.fog = mix(from.raster.fog, to.raster.fog);
  }
  for (int i = 0; i < 4; ++i) r.raster.texture[i] = mix(from.raster.texture[i], to.raster.texture[i]);
  return r;
}

// The crossing of an edge with a plane, always worked from the inside end,
// so two polygons sharing the edge get the same point.
BoardGpVertex crossing(Board *b, const BoardGpVertex &in, float dIn, const BoardGpVertex &out, float dOut) {
  return lerp(b, in, out, dIn / (dIn - dOut));
}

// Division and depth scaling; false when the result is not a finite number.
bool finalise(Board *b, BoardGpVertex &v) {
  BoardRasterVertex &r = v.raster;
  const bool dc = b->gp.deviceCoordinates; // divided already, oneOverW as sent
  if (!dc) r.oneOverW = 1.0f / v.clip[3];
  const float q = dc ? 1.0f : r.oneOverW;
  r.x = v.clip[0] * q;
  r.y = v.clip[1] * q;
  const float depthMax = boardGpDepthMax(b);
  float z = v.clip[2] * q / depthMax;
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(z) || !std::isfinite(r.oneOverW)) return false;
  // Within the depth range (the clip's margin taken back), and [0, 1].
  if (!dc) {
    const float low = boardGpFloat(b, kDepthRange) / depthMax, high = boardGpFloat(b, kDepthRange + 4) / depthMax;
    z = z < low ? low : z > high ? high : z;
  }
  r.z = z < 0.0f ? 0.0f : z > 1.0f ? 1.0f : z;
  return true;
}

bool finaliseAll(Board *b, BoardGpVertex *v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!finalise(b, v[i])) {
      b->gp.dropped++;
      return false;
    }
  return true;
}

void handPolygon(Board *b, std::vector<BoardGpVertex> &v) {
  if (v.size() < 3 || !finaliseAll(b, v.data(), v.size())) return;
  std::vector<BoardRasterVertex> &out = b->gp.rasterScratch;
  out.clear();
  for (const BoardGpVertex &g : v) out.push_back(g.raster);
  if (const BoardRasterOps *o = board_rasterOps(b)) o->polygon(b, out.data(), out.size());
}

} // namespace

void boardGpEmitPoint(Board *b, const BoardGpVertex &v) {
  BoardGpVertex p = v;
  if (!b->gp.deviceCoordinates && outcode(planes(b), p)) return;
  if (!finaliseAll(b, &p, 1)) return;
  if (const BoardRasterOps *o = board_rasterOps(b)) o->point(b, &p.raster);
}

void boardGpEmitLine(Board *b, const BoardGpVertex &a, const BoardGpVertex &c) {
  BoardGpVertex e[2] = {a, c};
  if (!b->gp.deviceCoordinates) {
    const Planes ps = planes(b);
    float t0 = 0.0f, t1 = 1.0f;
    for (uint32_t i = 0; i < ps.n; ++i) {
      const float da = distance(ps.plane[i], a), dc = distance(ps.plane[i], c);
      const bool ina = inside(ps.plane[i], da, i == 6), inc = inside(ps.plane[i], dc, i == 6);
      if (!ina && !inc) return;
      if (ina && inc) continue;
      const float t = da / (da - dc);
      if (!ina) t0 = std::fmax(t0, t);
      else t1 = std::fmin(t1, t);
    }
    if (t0 > t1) return;
    if (t0 > 0.0f) e[0] = lerp(b, a, c, t0);
    if (t1 < 1.0f) e[1] = lerp(b, a, c, t1);
  }
  if (!finaliseAll(b, e, 2)) return;
  if (const BoardRasterOps *o = board_rasterOps(b)) o->line(b, &e[0].raster, &e[1].raster);
}

void boardGpEmitPolygon(Board *b, const BoardGpVertex *v, size_t n) {
  BoardGp &gp = b->gp;
  std::vector<BoardGpVertex> &in = gp.clipA, &out = gp.clipB;
  in.assign(v, v + n);
  if (gp.deviceCoordinates) return handPolygon(b, in);
  const Planes ps = planes(b);
  uint32_t any = 0;
  for (const BoardGpVertex &g : in) any |= outcode(ps, g);
  for (uint32_t i = 0; i < ps.n && in.size() >= 3; ++i) {
    if (!(any & (1u << i))) continue;
    const Plane &p = ps.plane[i];
    out.clear();
    // Edge P -> Q for each vertex Q, P the one before it. An entry point
    // keeps the flag of the edge it cuts; an exit point starts an edge
    // along the plane, which is drawn.
    const size_t m = in.size();
    for (size_t k = 0; k < m; ++k) {
      const BoardGpVertex &P = in[(k + m - 1) % m], &Q = in[k];
      const float dp = distance(p, P), dq = distance(p, Q);
      const bool pin = inside(p, dp, i == 6), qin = inside(p, dq, i == 6);
      if (qin) {
        if (!pin) {
          BoardGpVertex entry = crossing(b, Q, dq, P, dp);
          entry.raster.edge = P.raster.edge;
          out.push_back(entry);
        }
        out.push_back(Q);
      } else if (pin) {
        BoardGpVertex exit = crossing(b, P, dp, Q, dq);
        exit.raster.edge = true;
        out.push_back(exit);
      }
    }
    std::swap(in, out);
  }
  handPolygon(b, in);
}
