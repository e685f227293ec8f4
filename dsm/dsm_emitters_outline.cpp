// The outline handlers: polygons in line mode and line loops drawn as line
// strips, closed across the runs a primitive is split into, and polygons in
// line mode with per-vertex edge flags.
#include "dsm_emitters.h"

#include "dsm_current.h"
#include "dsm_emitters_run.h"

namespace {

void setMode(DsmPrivateContext *c, uint32_t mode) { c->dcRasterControl = (c->dcRasterControl & 0x3FFFFFFF) | mode << 30; }

// The closing edge {last entry's vertex, first entry's vertex}.
void closingEdge(DsmPrivateContext *c, DsmVertexWriter writer, uint32_t n, PcmVertexPtrBlock *v, uint32_t flags) {
  PcmVertexPtrBlock edge[2] = {v[n - 1], v[0]};
  vtCorvanDSM_emitRun(c, writer, 2, edge, flags, v[0].vertex);
}

// The pieces of a split polygon's outline are line strips, but a flat
// polygon shows its first vertex's colour throughout: v[0] (a continued
// section repeats the polygon's first vertex there).
const PcmVertex *polygonSource(uint32_t n, const PcmVertexPtrBlock *v) { return n ? v[0].vertex : nullptr; }

// The class is GL_LINE_STRIP while the pieces are drawn.
struct AsLineStrip {
  DsmPrivateContext *c;
  uint32_t saved;
  explicit AsLineStrip(DsmPrivateContext *context) : c(context), saved(context->currentClass) {
    c->currentClass = GL_LINE_STRIP;
  }
  ~AsLineStrip() { c->currentClass = saved; }
};

int32_t outline(DsmVertexWriter writer, uint32_t n, PcmVertexPtrBlock *v, PcmPrimHeader **prims) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  if (!c) return 0;
  const uint32_t flags = dsmFirstHeaderFlags(prims);
  if (!(flags & (PCM_PRIM_CONTINUED | PCM_PRIM_LOOP_SAVED))) {
    setMode(c, DSM_DC_MODE_LINE);
    vtCorvanDSM_emitRun(c, writer, n, v, flags);
    return 0;
  }
  AsLineStrip strip(c);
  if (flags & PCM_PRIM_CONTINUED) {
    // The first entry was drawn with the earlier run.
    vtCorvanDSM_emitRun(c, writer, n ? n - 1 : 0, v + (n ? 1 : 0), flags, polygonSource(n, v));
    if (!(flags & PCM_PRIM_LOOP_SAVED) && n) closingEdge(c, writer, n, v, flags);
  } else {
    vtCorvanDSM_emitRun(c, writer, n, v, flags, polygonSource(n, v));
  }
  return 0;
}

// Runs of vertices up to one whose edge flag is 0 (its edge is not drawn).
int32_t outlineEdges(DsmVertexWriter writer, uint32_t n, PcmVertexPtrBlock *v, PcmPrimHeader **prims) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  if (!c) return 0;
  const uint32_t flags = dsmFirstHeaderFlags(prims);
  if (!(flags & (PCM_PRIM_CONTINUED | PCM_PRIM_LOOP_SAVED))) {
    setMode(c, DSM_DC_MODE_LINE); // the edge flags travel in the vertex packets
    vtCorvanDSM_emitRun(c, writer, n, v, flags);
    return 0;
  }
  AsLineStrip strip(c);
  uint32_t local = flags;
  // A continued section's first entry is the polygon's first vertex: its
  // edge to the second entry is no edge of the polygon.
  uint32_t s = (flags & PCM_PRIM_CONTINUED) && n ? 1 : 0;
  for (uint32_t i = s; i < n; ++i) {
    if (v[i].vertex && v[i].vertex->edgeFlag) continue;
    if (i > s) {
      vtCorvanDSM_emitRun(c, writer, i - s + 1, v + s, local, polygonSource(n, v));
      local |= PCM_PRIM_CONTINUED;
    }
    s = i + 1;
  }
  if (s < n) {
    vtCorvanDSM_emitRun(c, writer, n - s, v + s, local, polygonSource(n, v));
    local |= PCM_PRIM_CONTINUED;
    if (!(flags & PCM_PRIM_LOOP_SAVED)) closingEdge(c, writer, n, v, local);
  }
  return 0;
}

} // namespace

int32_t vtCorvanDSM_indexLightFogOutline(uint32_t n, PcmVertexPtrBlock *v, uint32_t, PcmPrimHeader **p) {
  return outline(vtCorvanDSM_indexVertexWriter, n, v, p);
}
int32_t vtCorvanDSM_indexLightFogOutlineEdges(uint32_t n, PcmVertexPtrBlock *v, uint32_t, PcmPrimHeader **p) {
  return outlineEdges(vtCorvanDSM_indexVertexWriter, n, v, p);
}
int32_t vtCorvanDSM_dcRgbaOutline(uint32_t n, PcmVertexPtrBlock *v, uint32_t, PcmPrimHeader **p) {
  return outline(vtCorvanDSM_rgbaVertexWriter, n, v, p);
}
int32_t vtCorvanDSM_dcRgbaOutlineEdges(uint32_t n, PcmVertexPtrBlock *v, uint32_t, PcmPrimHeader **p) {
  return outlineEdges(vtCorvanDSM_rgbaVertexWriter, n, v, p);
}
