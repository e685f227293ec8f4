// Flat runs the board's own flat shading would colour wrongly.
//
// Colour-index runs under fog and flat shading. OpenGL fogs each fragment
// of a flat primitive: its index is the provoking vertex's plus the fog
// term, which varies across the primitive. The board's flat shading would
// copy one fogged index over the whole primitive, so such a run is drawn
// smooth, each vertex carrying its primitive's provoking index (fogged by
// the writer with the vertex's own fog value). Where consecutive primitives
// share a vertex whose provoking index differs, the vertex is sent once per
// primitive: strips and fans of polygons become independent triangles or
// quads, and a line strip or loop sends each inner vertex twice, ending
// one segment and starting the next, the zero-length segment between the
// copies hidden by an edge flag of 0 (so the strip's stipple runs on).
//
// A flat polygon shows its first vertex's colour throughout. Drawn in
// pieces (its outline as line strips across runs, its points of a later
// section without the first vertex), every vertex of a piece carries the
// first vertex's colours, which the board's flat shading then keeps.
#include "dsm_emitters_flat.h"

#include "board_registers.h"
#include "dsm_command_stream.h"
#include "dsm_emitters.h"
#include "dsm_emitters_run.h"
#include "dsm_selection_flags.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kFlat = BOARD_FORMAT_SELECT_FLAT_MASK;
constexpr uint32_t kOffsets =
    BOARD_FORMAT_SELECT_OFFSET_FILL_MASK | BOARD_FORMAT_SELECT_OFFSET_LINE_MASK | BOARD_FORMAT_SELECT_OFFSET_POINT_MASK;

// The vertices a run sends, each a copy carrying its primitive's unfogged
// provoking index and the edge flag it is sent with.
struct Shaped {
  const DsmPrivateContext *c;
  std::vector<PcmVertex> out;
  bool edges = false; // some copy needs an edge flag of its own

  float index(const PcmVertex *v) const {
    return (c->vdf & VDF_INDEX_PER_VERTEX) ? v->colorIndex : c->fragment.constantIndex;
  }
  uint32_t edge(const PcmVertex *v) const { return (c->vdf & VDF_EDGE_FLAG_PER_VERTEX) ? v->edgeFlag : 1; }
  void add(const PcmVertex *v, const PcmVertex *provoking, uint32_t edgeFlag) {
    PcmVertex copy = *v;
    copy.colorIndex = index(provoking);
    copy.edgeFlag = edgeFlag;
    out.push_back(copy);
  }
  void add(const PcmVertex *v, const PcmVertex *provoking) { add(v, provoking, edge(v)); }
};

// Segment k of a strip runs from v[k] to v[k + 1], which provokes it; a
// loop's closing segment runs from the last vertex to the first, which
// provokes it.
void lineStrip(Shaped &s, const std::vector<const PcmVertex *> &v, bool loop) {
  const size_t n = v.size();
  s.edges = true;
  if (n <= 1) {
    if (n) s.add(v[0], v[0]);
    return;
  }
  s.add(v[0], v[1]);
  for (size_t k = 1; k + 1 < n; ++k) {
    s.add(v[k], v[k], 0);
    s.add(v[k], v[k + 1]);
  }
  // The last vertex ends the run's last segment; a strip going on in the
  // next run starts again from its copy there.
  s.add(v[n - 1], v[n - 1], 0);
  if (loop) {
    s.add(v[n - 1], v[0]);
    s.add(v[0], v[0], 0); // the board's own closing segment, of no length, hidden
  }
}

// The class the shaped run is drawn as.
uint32_t shape(Shaped &s, uint32_t cls, const std::vector<const PcmVertex *> &v, const PcmVertex *flatSource) {
  const size_t n = v.size();
  if (flatSource) {
    for (const PcmVertex *x : v) s.add(x, flatSource);
    return cls;
  }
  switch (cls) {
  case GL_LINE_STRIP:
  case GL_LINE_LOOP:
    lineStrip(s, v, cls == GL_LINE_LOOP);
    return cls;
  case GL_TRIANGLE_STRIP:
    // Every other triangle turned round, as the board draws a strip.
    for (size_t k = 0; k + 2 < n; ++k) {
      const size_t a = k % 2 ? k + 1 : k, b = k % 2 ? k : k + 1;
      s.add(v[a], v[k + 2], 1); s.add(v[b], v[k + 2], 1); s.add(v[k + 2], v[k + 2], 1);
    }
    return GL_TRIANGLES;
  case GL_TRIANGLE_FAN:
    for (size_t k = 0; k + 2 < n; ++k) {
      const PcmVertex *p = v[k + 2];
      s.add(v[0], p, 1); s.add(v[k + 1], p, 1); s.add(p, p, 1);
    }
    return GL_TRIANGLES;
  case GL_QUAD_STRIP:
    for (size_t k = 0; 2 * k + 3 < n; ++k) {
      const PcmVertex *p = v[2 * k + 3];
      s.add(v[2 * k], p, 1); s.add(v[2 * k + 1], p, 1); s.add(v[2 * k + 3], p, 1); s.add(v[2 * k + 2], p, 1);
    }
    return GL_QUADS;
  default: {
    // Independent primitives of `size` vertices, the last provoking; a
    // polygon's first vertex provokes it all.
    const size_t size = cls == GL_LINES ? 2 : cls == GL_TRIANGLES ? 3 : cls == GL_QUADS ? 4 : 0;
    for (size_t i = 0; i < n; ++i) {
      const size_t last = size ? (i / size) * size + size - 1 : 0;
      s.add(v[i], v[last < n ? last : i]);
    }
    return cls;
  }
  }
}

} // namespace

bool vtCorvanDSM_emitFlatFogIndexRun(DsmPrivateContext *c, const OglContext *gl, uint32_t numVertices,
                                     PcmVertexPtrBlock *vertices, uint32_t headerFlags, const PcmVertex *flatSource) {
  const bool applies = vertices && (c->vdf & VDF_FOG_FACTOR_PER_VERTEX) && (c->formatSelectData & kFlat) &&
                       !(c->optionWord & DSM_OPTION_SOFT_IMAGE_OVERLAY) && c->currentClass != GL_POINTS &&
                       c->currentClass <= GL_POLYGON;
  if (!applies) return false;
  std::vector<const PcmVertex *> v;
  v.reserve(numVertices);
  for (uint32_t i = 0; i < numVertices; ++i)
    if (vertices[i].vertex) v.push_back(vertices[i].vertex);
  Shaped s{c, {}};
  s.out.reserve(3 * v.size());
  const uint32_t cls = shape(s, c->currentClass, v, flatSource);
  std::vector<PcmVertexPtrBlock> blocks(s.out.size());
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = {&s.out[i], 0};

  // The select word the board holds for device-coordinate runs, without
  // flat shading while the run is drawn.
  const bool accelerator = c->deviceFlags & DSM_DEVICE_GEOMETRY_ACCELERATOR;
  const uint32_t held = accelerator ? c->formatSelectData & (kFlat | kOffsets) : c->formatSelectData;
  const uint32_t smooth[2] = {held & ~kFlat, 0}, restored[2] = {held, 0};
  vtCorvanDSM_writePacket(c, c->formatSelectRegister, smooth, 2);
  if (!(headerFlags & PCM_PRIM_CONTINUED)) vtCorvanDSM_writeRegister(c, DSM_DC_START, 2);
  vtCorvanDSM_writeRegister(c, DSM_DC_CONTROL, c->dcRasterControl);
  vtCorvanDSM_writeRegister(c, DSM_DC_CLASS, cls);
  const uint32_t vdf = c->vdf;
  c->vdf = vdf | VDF_INDEX_PER_VERTEX | (s.edges ? VDF_EDGE_FLAG_PER_VERTEX : 0);
  vtCorvanDSM_indexVertexWriter(c, gl, uint32_t(blocks.size()), blocks.data());
  c->vdf = vdf;
  // A run without edge flags of its own leaves the board's flag set, as
  // the next such run expects.
  if (s.edges && !(vdf & VDF_EDGE_FLAG_PER_VERTEX)) vtCorvanDSM_writeRegister(c, DSM_DC_EDGE_FLAG, 1);
  vtCorvanDSM_writeRegister(c, DSM_DC_END, 0);
  // After the end marker, which closes a polygon section under the select
  // word in force.
  vtCorvanDSM_writePacket(c, c->formatSelectRegister, restored, 2);
  vtCorvanDSM_padCommandStream(c);
  return true;
}

PcmVertexPtrBlock *vtCorvanDSM_flatCopies(DsmFlatCopies *copies, const PcmVertex *source, uint32_t numVertices,
                                          const PcmVertexPtrBlock *vertices) {
  copies->vertices.clear();
  for (uint32_t i = 0; i < numVertices; ++i) {
    if (!vertices[i].vertex) continue;
    PcmVertex copy = *vertices[i].vertex;
    std::copy(source->color, source->color + 4, copy.color);
    std::copy(source->specularColor, source->specularColor + 4, copy.specularColor);
    copy.colorIndex = source->colorIndex;
    copies->vertices.push_back(copy);
  }
  copies->blocks.resize(copies->vertices.size());
  for (size_t i = 0; i < copies->blocks.size(); ++i) copies->blocks[i] = {&copies->vertices[i], 0};
  return copies->blocks.data();
}
