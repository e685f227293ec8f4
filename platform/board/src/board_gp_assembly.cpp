// Primitive assembly: vertices grouped by the begin register's mode into
// points, segments and convex polygons, flat shading from the provoking
// vertex, edge flags where OpenGL keeps them (independent triangles, quads
// and polygons; every edge of a strip or fan is a boundary edge) and where a
// device-coordinate run hides clipped-away points and segments, and the
// raster table's begin at each new primitive and each independent segment.
#include <algorithm>
#include <initializer_list>

#include "board_gp.h"
#include "board_internal.h"
#include "board_registers.h"

namespace {

enum : uint32_t { kFormatSelect = 0xDC21C8 };
// The begin register's modes (OpenGL's numbering).
enum : uint32_t {
  kPoints = 0,
  kLines,
  kLineLoop,
  kLineStrip,
  kTriangles,
  kTriangleStrip,
  kTriangleFan,
  kQuads,
  kQuadStrip,
  kPolygon,
};

const BoardRasterOps *ops(Board *b) { return board_rasterOps(b); }

bool flat(Board *b) { return boardRegister(b, kFormatSelect) & BOARD_FORMAT_SELECT_FLAT_MASK; }

// A device-coordinate run hides what the driver's clipping put outside with
// edge flag 0: a point, the line of GL_LINES that starts at the vertex, the
// strip or loop segment that starts at it. Transformed vertices draw
// whatever their edge flag (OpenGL's flags hold for polygons only).
bool hidden(const Board *b, const BoardGpVertex &v) { return b->gp.deviceCoordinates && !v.raster.edge; }

void begin(Board *b) {
  if (const BoardRasterOps *o = ops(b)) o->begin(b, b->gp.mode);
}

// Copies of vertices for one primitive, the provoking one's colours in
// every vertex when shading is flat, and every edge a boundary when
// boundary is set.
struct Primitive {
  BoardGpVertex v[4];
  size_t n;
};

Primitive make(Board *b, std::initializer_list<const BoardGpVertex *> vertices, size_t provoking, bool boundary) {
  Primitive p{};
  for (const BoardGpVertex *v : vertices) p.v[p.n++] = *v;
  if (boundary)
    for (size_t i = 0; i < p.n; ++i) p.v[i].raster.edge = true;
  if (flat(b))
    for (size_t i = 0; i < p.n; ++i) {
      if (i == provoking) continue;
      std::copy_n(&p.v[provoking].raster.colour[0][0], 8, &p.v[i].raster.colour[0][0]);
      std::copy_n(&p.v[provoking].raster.secondary[0][0], 6, &p.v[i].raster.secondary[0][0]);
      std::copy_n(p.v[provoking].raster.index, 2, p.v[i].raster.index);
    }
  return p;
}

void line(Board *b, const BoardGpVertex &a, const BoardGpVertex &c, size_t provoking) {
  const Primitive p = make(b, {&a, &c}, provoking, false);
  boardGpEmitLine(b, p.v[0], p.v[1]);
}

void polygon(Board *b, std::initializer_list<const BoardGpVertex *> vertices, size_t provoking, bool boundary) {
  const Primitive p = make(b, vertices, provoking, boundary);
  boardGpEmitPolygon(b, p.v, p.n);
}

// The collected kPolygon: the first vertex provokes.
void flushPolygon(Board *b) {
  BoardGp &gp = b->gp;
  if (gp.polygonOverflow) gp.dropped++;
  else if (gp.polygon.size() >= 3) {
    if (flat(b))
      for (size_t i = 1; i < gp.polygon.size(); ++i) {
        std::copy_n(&gp.polygon[0].raster.colour[0][0], 8, &gp.polygon[i].raster.colour[0][0]);
        std::copy_n(&gp.polygon[0].raster.secondary[0][0], 6, &gp.polygon[i].raster.secondary[0][0]);
        std::copy_n(gp.polygon[0].raster.index, 2, gp.polygon[i].raster.index);
      }
    boardGpEmitPolygon(b, gp.polygon.data(), gp.polygon.size());
  }
  gp.polygon.clear();
  gp.polygonOverflow = false;
}

// Ends what the open primitive still owes: a loop's closing edge (the first
// vertex provokes it), the collected polygon.
void finish(Board *b) {
  BoardGp &gp = b->gp;
  if (gp.mode == kLineLoop && gp.count >= 2 && !hidden(b, gp.held[0])) line(b, gp.held[0], gp.held[1], 1);
  if (gp.mode == kPolygon) flushPolygon(b);
}

void startPrimitive(Board *b, uint32_t mode, bool deviceCoordinates) {
  BoardGp &gp = b->gp;
  gp.mode = mode;
  gp.deviceCoordinates = deviceCoordinates;
  gp.count = 0;
  gp.polygon.clear();
  gp.polygonOverflow = false;
  begin(b);
}

} // namespace

void boardGpAssemble(Board *b, const BoardGpVertex &v) {
  BoardGp &gp = b->gp;
  const uint32_t n = gp.count++;
  BoardGpVertex *h = gp.held;
  switch (gp.mode) {
  case kPoints:
    if (!hidden(b, v)) boardGpEmitPoint(b, v);
    break;
  case kLines:
    if (n % 2 == 0) {
      h[0] = v;
    } else {
      if (n > 1) begin(b);
      if (!hidden(b, h[0])) line(b, h[0], v, 1);
    }
    break;
  case kLineStrip:
    if (n > 0 && !hidden(b, h[0])) line(b, h[0], v, 1);
    h[0] = v;
    break;
  case kLineLoop:
    // held[0] the last vertex, held[1] the first.
    if (n == 0) h[1] = v;
    else if (!hidden(b, h[0])) line(b, h[0], v, 1);
    h[0] = v;
    break;
  case kTriangles:
    if (n % 3 == 2) polygon(b, {&h[0], &h[1], &v}, 2, false);
    else h[n % 3] = v;
    break;
  case kTriangleStrip:
    // Every other triangle is turned round so that all keep the strip's
    // orientation.
    if (n >= 2) {
      if (n % 2 == 0) polygon(b, {&h[0], &h[1], &v}, 2, true);
      else polygon(b, {&h[1], &h[0], &v}, 2, true);
      h[0] = h[1];
      h[1] = v;
    } else {
      h[n] = v;
    }
    break;
  case kTriangleFan:
    // held[0] the centre, held[1] the last vertex.
    if (n >= 2) polygon(b, {&h[0], &h[1], &v}, 2, true);
    h[n == 0 ? 0 : 1] = v;
    break;
  case kQuads:
    if (n % 4 == 3) polygon(b, {&h[0], &h[1], &h[2], &v}, 3, false);
    else h[n % 4] = v;
    break;
  case kQuadStrip:
    // Vertices 2k, 2k + 1, 2k + 3, 2k + 2 (held[0], held[1], the new one,
    // held[2]); the last one given provokes.
    if (n < 3) {
      h[n] = v;
    } else if (n % 2 == 0) {
      h[2] = v;
    } else {
      polygon(b, {&h[0], &h[1], &v, &h[2]}, 2, true);
      h[0] = h[2];
      h[1] = v;
    }
    break;
  case kPolygon:
    if (gp.polygon.size() < kBoardGpMaxPolygon) gp.polygon.push_back(v);
    else gp.polygonOverflow = true;
    break;
  default:
    // Outside a primitive, or a mode the processor has not: nothing drawn.
    break;
  }
}

void boardGpBegin(Board *b, uint32_t mode) {
  BoardGp &gp = b->gp;
  const bool dc = boardGpDeviceCoordinates(b);
  // A device-coordinate run without a start word goes on with the primitive
  // the previous run left (a line strip split over runs, an outline).
  if (dc && gp.deviceCoordinates && !gp.startPending && mode == gp.mode) return;
  finish(b);
  gp.startPending = false;
  startPrimitive(b, mode, dc);
}

void boardGpStart(Board *b) { b->gp.startPending = true; }

void boardGpEnd(Board *b) {
  BoardGp &gp = b->gp;
  if (gp.deviceCoordinates && !gp.startPending) {
    // A run ends; its primitive may go on in the next run. A polygon's
    // section is a polygon of its own (the next section repeats the first
    // and the carried vertex), so it goes now.
    if (gp.mode == kPolygon) flushPolygon(b);
    if (gp.mode != kLineLoop) return;
  }
  finish(b);
  gp.mode = BOARD_NO_PRIMITIVE;
  gp.count = 0;
}

void boardGpReset(Board *b) {
  BoardGp &gp = b->gp;
  gp.mode = BOARD_NO_PRIMITIVE;
  gp.deviceCoordinates = false;
  gp.count = 0;
  gp.startPending = true;
  gp.polygon.clear();
  gp.polygonOverflow = false;
  gp.fogSent = gp.specularSent = false;
  gp.dropped = 0;
}

void board_setRasterOps(Board *board, const BoardRasterOps *ops) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  board->rasterOps = ops;
}

// A board without an installed table draws through its own rasterizer.
const BoardRasterOps *board_rasterOps(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return board->rasterOps ? board->rasterOps : &boardOwnRasterOps;
}
