// The two clippers, one algorithm: points are hidden by their edge flag,
// independent lines are cut in place, strips, loops and polygons are cut in
// a clip list one plane at a time. They differ only in the outcode word
// that marks a vertex outside, the planes and the edge functions.
#include "pcm_clip_stages.h"

namespace {

// The view planes in cutting order; the w bound comes last, after the six
// planes have left only vertices with w >= 0.
constexpr uint32_t kViewPlanes[] = {PCM_CLIP_LEFT, PCM_CLIP_RIGHT, PCM_CLIP_BOTTOM, PCM_CLIP_TOP,
                                    PCM_CLIP_NEAR, PCM_CLIP_FAR,   PCM_CLIP_W_BOUND};

// What one clipper call cuts with.
struct Cutter {
  PcmContext *pcm;
  bool user;
  bool homogeneous;
  const float *userPlane; // the plane being cut, user clipper only
  uint32_t bit;           // its outcode bit

  bool outside(const PcmVertex *v) const { return (user ? v->mClipCodes : v->vClipCodes) & bit; }
  int32_t cross(PcmVertex *va, PcmVertex *vb, PcmVertex **out) const {
    if (user)
      return homogeneous ? vtPcm_clipEdgeUser(va, vb, out, userPlane) : vtPcm_clipEdgeUserAffine(va, vb, out, userPlane);
    return homogeneous ? vtPcm_clipEdgeView(va, vb, out, bit) : vtPcm_clipEdgeViewAffine(va, vb, out, bit);
  }
  void hide(PcmVertex *v) const {
    v->edgeFlag = 0;
    pcm->vertexContentMask |= VDF_EDGE_FLAG_PER_VERTEX;
  }
};

// The colour a flat-shaded primitive is drawn with: in RGBA its separate
// specular colour too, which the device adds to each vertex's colour before
// the flat vertex's sum is spread.
struct FlatColour {
  bool active = false;
  bool rgba = false;
  float color[4] = {};
  float specular[4] = {};
  float index = 0.0f;

  void take(const PcmVertex *v) {
    active = true;
    std::memcpy(color, v->color, sizeof color);
    std::memcpy(specular, v->specularColor, sizeof specular);
    index = v->colorIndex;
  }
  void give(PcmVertex *v) const {
    if (!active) return;
    if (rgba) {
      std::memcpy(v->color, color, sizeof color);
      std::memcpy(v->specularColor, specular, sizeof specular);
    } else {
      v->colorIndex = index;
    }
  }
  // An exit point ends the segment that ran to `replaced`; the device
  // draws a flat segment with its second vertex's colour, so the exit point
  // takes that colour.
  void carry(const PcmVertex *replaced, PcmVertex *exit) const {
    FlatColour segment = *this;
    segment.take(replaced);
    segment.give(exit);
  }
};

// The entry whose colour a flat-shaded polygonal primitive shows.
uint32_t provokingEntry(uint32_t flags) {
  if (flags & (PCM_PRIM_TRIANGLE | PCM_PRIM_STRIP_TRIANGLE | PCM_PRIM_FAN_TRIANGLE)) return 2;
  if (flags & PCM_PRIM_QUAD) return 3;
  if (flags & PCM_PRIM_QUAD_STRIP_QUAD) return (flags & PCM_PRIM_REVERSED) ? 3 : 2;
  return 0;
}

void cutPoints(const Cutter &c, PcmPrimHeader *h, uint32_t outsideBits) {
  for (uint32_t k = 0; k < h->numVertices; ++k) {
    PcmVertex *v = h->vertices[k].vertex;
    if ((c.user ? v->mClipCodes : v->vClipCodes) & outsideBits) c.hide(v);
  }
}

// Lines take no new vertices: an endpoint outside moves onto the plane. A
// flat-shaded line keeps the colour of its second vertex, which the device
// draws it with.
void cutLines(const Cutter &c, PcmPrimHeader *h, bool flat) {
  for (uint32_t k = 0; k + 1 < h->numVertices; k += 2) {
    PcmVertex *va = h->vertices[k].vertex, *vb = h->vertices[k + 1].vertex;
    const bool aOut = c.outside(va), bOut = c.outside(vb);
    if (aOut && bOut) {
      c.hide(va);
    } else if (bOut) {
      FlatColour keep;
      keep.rgba = c.pcm->modeFlags & PCM_MODE_RGBA;
      keep.take(vb);
      c.cross(va, vb, &vb); // in place: no allocation, cannot fail
      if (flat) keep.give(vb);
    } else if (aOut) {
      c.cross(va, vb, &va);
    }
  }
}

// A new node between prev and its successor, holding the crossing of
// prev->vertex and to.
PcmClipNode *insertCrossing(const Cutter &c, PcmClipList *list, PcmClipNode *prev, PcmVertex *to, int32_t *rc) {
  PcmClipNode *node = vtPcm_takeClipNode(list);
  if (!node) {
    *rc = PCM_CLIP_NO_MEMORY;
    return nullptr;
  }
  vtPcm_linkClipNode(list, prev, node);
  if (c.cross(prev->vertex, to, &node->vertex) != 0) {
    *rc = PCM_CLIP_NO_MEMORY;
    return nullptr;
  }
  return node;
}

// One pass of a line strip over one plane. An exit point ends the drawn
// part (edge flag 0); an entry point starts the segment its outside
// predecessor started.
int32_t stripPass(const Cutter &c, PcmClipList *list, bool flat, const FlatColour &proto) {
  const uint32_t segments = list->count - 1;
  PcmClipNode *prev = list->head, *cur = prev->next;
  int32_t rc = 0;
  for (uint32_t s = 0; s < segments && cur; ++s) {
    PcmClipNode *following = cur->next;
    const bool prevOut = c.outside(prev->vertex), curOut = c.outside(cur->vertex);
    if (!prevOut && curOut) {
      PcmClipNode *exit = insertCrossing(c, list, prev, cur->vertex, &rc);
      if (!exit) return rc;
      c.hide(exit->vertex);
      if (flat) proto.carry(cur->vertex, exit->vertex);
    } else if (prevOut && !curOut) {
      PcmClipNode *entry = insertCrossing(c, list, prev, cur->vertex, &rc);
      if (!entry) return rc;
      entry->vertex->edgeFlag = prev->vertex->edgeFlag;
      vtPcm_unlinkClipNode(list, prev);
    } else if (prevOut && curOut) {
      vtPcm_unlinkClipNode(list, prev);
    }
    prev = cur;
    cur = following;
  }
  if (list->head && c.outside(list->head->prev->vertex)) vtPcm_unlinkClipNode(list, list->head->prev);
  return 0;
}

// One pass of a line loop or polygon over one plane: every edge, the
// closing one included. The first node stays until the end of the pass so
// the closing edge still reaches it.
int32_t closedPass(const Cutter &c, PcmClipList *list, bool loop, bool flat, const FlatColour &proto) {
  PcmClipNode *first = list->head;
  const uint32_t m = list->count;
  PcmClipNode *prev = first;
  int32_t rc = 0;
  for (uint32_t e = 0; e < m; ++e) {
    PcmClipNode *cur = e + 1 < m ? prev->next : first;
    const bool prevOut = c.outside(prev->vertex), curOut = c.outside(cur->vertex);
    if (!prevOut && curOut) {
      PcmClipNode *exit = insertCrossing(c, list, prev, cur->vertex, &rc);
      if (!exit) return rc;
      if (loop) {
        c.hide(exit->vertex);
        if (flat) proto.carry(cur->vertex, exit->vertex);
      } else {
        exit->vertex->edgeFlag = 1; // its edge runs along the plane
      }
    } else if (prevOut && !curOut) {
      PcmClipNode *entry = insertCrossing(c, list, prev, cur->vertex, &rc);
      if (!entry) return rc;
      entry->vertex->edgeFlag = prev->vertex->edgeFlag;
      if (prev != first) vtPcm_unlinkClipNode(list, prev);
    } else if (prevOut && curOut) {
      if (prev != first) vtPcm_unlinkClipNode(list, prev);
    }
    prev = cur;
  }
  if (c.outside(first->vertex)) vtPcm_unlinkClipNode(list, first);
  return 0;
}

int32_t cut(PcmPrimHeader **cursor, uint32_t outsideBits, uint32_t homogeneous, bool user) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm || !cursor || !*cursor) return 0;
  PcmPrimHeader *h = *cursor;
  Cutter c{env.pcm, user, homogeneous != 0, nullptr, 0};
  const uint32_t type = h->flags & 0x7FF;

  // Polygon vertices already hold their edge flags, the current one where
  // the batch gives none. For points, lines, strips and loops a flag of 0
  // only hides what lies outside, so without per-vertex flags every vertex
  // starts shown.
  if (!(type & PCM_PRIM_FILLED) && !(env.pcm->vertexContentMask & VDF_EDGE_FLAG_PER_VERTEX))
    for (uint32_t k = 0; k < h->numVertices; ++k) h->vertices[k].vertex->edgeFlag = 1;

  if (type & PCM_PRIM_POINTS) {
    cutPoints(c, h, outsideBits);
    return 0;
  }
  const bool flat = env.pcm->attributeFlags & PCM_AF_FLAT;
  const bool polygonal = type & PCM_PRIM_FILLED;
  FlatColour proto;
  proto.rgba = env.pcm->modeFlags & PCM_MODE_RGBA;

  PcmClipList list{};
  if (!(type & PCM_PRIM_LINES)) {
    if (vtPcm_buildClipList(h, &list) != 0) return PCM_CLIP_NO_MEMORY;
  }
  FlatColour polygonColour = proto;
  if (polygonal && flat && h->numVertices > 0) {
    const uint32_t entry = provokingEntry(h->flags);
    polygonColour.take(h->vertices[entry < h->numVertices ? entry : 0].vertex);
  }

  const uint32_t planeCount = user ? 6 : sizeof kViewPlanes / sizeof kViewPlanes[0];
  const uint32_t enabledUser = user && env.ogl ? env.ogl->geometryDerived.enabledClipPlanes : 0;
  for (uint32_t p = 0; p < planeCount; ++p) {
    if (user) {
      if (!(enabledUser & (1u << p))) continue;
      c.bit = 0x40u << p;
      c.userPlane = env.ogl->geometryDerived.clipSpacePlanes[p];
    } else {
      c.bit = kViewPlanes[p];
    }
    if (!(outsideBits & c.bit)) continue;
    if (type & PCM_PRIM_LINES) {
      cutLines(c, h, flat);
      continue;
    }
    if (list.count == 0) break;
    const int32_t rc = (type & PCM_PRIM_LINE_STRIP) ? stripPass(c, &list, flat, proto)
                                                     : closedPass(c, &list, type & PCM_PRIM_LINE_LOOP, flat, proto);
    if (rc != 0) return rc;
  }
  if (type & PCM_PRIM_LINES) return 0;

  if (polygonal && flat && list.count > 0) polygonColour.give(list.head->vertex);
  return vtPcm_storeClipList(h, &list);
}

} // namespace

int32_t vtPcm_clipViewVolume(PcmPrimHeader **cursor, uint32_t outsideBits, uint32_t homogeneous) {
  return cut(cursor, outsideBits, homogeneous, false);
}

int32_t vtPcm_clipUserPlanes(PcmPrimHeader **cursor, uint32_t outsideBits, uint32_t homogeneous) {
  return cut(cursor, outsideBits, homogeneous, true);
}
