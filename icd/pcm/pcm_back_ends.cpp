// The back ends of selection and feedback render modes: selection records a
// hit with the depth range of the run's visible vertices; feedback writes
// the run's primitives as OpenGL 1.1 feedback items.
#include "pcm_stages.h"

#include "ogl/ogl_feedback.h"

#include <algorithm>

namespace {

bool hidden(const PcmContext *pcm, const PcmVertex *v) {
  return (pcm->vertexContentMask & VDF_EDGE_FLAG_PER_VERTEX) && v->edgeFlag == 0;
}

// The window depth scaled to 32 bits; clamped first so a vertex a rounding
// step beyond a depth-range end cannot wrap around.
uint32_t selectDepth(const float *m, const PcmVertex *v) {
  const float *p = v->nDCoord;
  double z = double(m[2]) * p[0] + double(m[6]) * p[1] + double(m[10]) * p[2] + m[14];
  z = std::clamp(z, 0.0, 1.0);
  return uint32_t(z * 4294967295.0 + 0.5);
}

// Gathers feedback values and hands them over in pieces, so an item of any
// length fits the value buffer.
struct FeedbackWriter {
  const PcmStageEnv &env;
  uint32_t type;
  float values[3072];
  uint32_t used = 0;
  bool first = true;
  uint32_t token = 0, count = 0;

  void flush() {
    if (first) vtOgl_writeFeedback(token, count, used, values);
    else if (used) vtOgl_writeFeedbackValues(used, values);
    first = false;
    used = 0;
  }
  void colour(const PcmVertex *v) {
    const uint32_t mask = env.pcm->vertexContentMask;
    if (mask & VDF_INDEX_PER_VERTEX) {
      values[used++] = v->colorIndex;
    } else if (mask & VDF_RGBA_PER_VERTEX) {
      for (int i = 0; i < 4; ++i) values[used++] = v->color[i];
    } else if (env.pcm->modeFlags & PCM_MODE_RGBA) {
      for (int i = 0; i < 4; ++i) values[used++] = vtPcm_clampColor(env.ogl->current.currentColor[i]);
    } else {
      values[used++] = env.ogl->current.currentIndex;
    }
  }
  void vertex(const PcmVertex *v, const PcmVertex *colourFrom) {
    if (used + 12 > std::size(values)) flush();
    const float *m = env.ogl->windowTransform.m, *p = v->nDCoord;
    values[used++] = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
    values[used++] = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
    if (type == GL_2D) return;
    values[used++] = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
    if (type == GL_3D) return;
    if (type == GL_4D_COLOR_TEXTURE) values[used++] = v->clipCoord[3];
    colour(colourFrom ? colourFrom : v);
    if (type == GL_3D_COLOR) return;
    // Feedback mode always runs the texture-matrix stage: texCoord holds the
    // generated and transformed coordinates.
    for (int i = 0; i < 4; ++i) values[used++] = v->texCoord[i];
  }
  void item(uint32_t itemToken, uint32_t n, PcmVertex *const *verts, const PcmVertex *colourFrom) {
    token = itemToken;
    count = n;
    first = true;
    used = 0;
    for (uint32_t i = 0; i < n; ++i) vertex(verts[i], colourFrom);
    flush();
  }
};

// One primitive's vertices in the order it was given, and the vertex whose
// colour flat shading gives all of them.
// Clipping adds at most one vertex per plane to a polygon.
constexpr uint32_t kMaxOrdered = PCM_STORE_VERTICES + 16;

struct Ordered {
  PcmVertex *v[kMaxOrdered];
  uint32_t n;
  const PcmVertex *provoking;
};

void order(const PcmContext *pcm, const PcmPrimHeader &h, bool flat, Ordered &o) {
  const uint32_t n = std::min<uint32_t>(h.numVertices, kMaxOrdered);
  const PcmVertexPtrBlock *l = h.vertices;
  for (uint32_t i = 0; i < n; ++i) o.v[i] = l[i].vertex;
  o.n = n;
  const uint32_t kind = h.flags & 0x3F0;
  const bool inFans = l >= pcm->fanBlocks && l < pcm->fanBlocks + PCM_FAN_BLOCKS;
  const bool inQuadStrips = l >= pcm->quadStripBlocks && l < pcm->quadStripBlocks + PCM_STORE_VERTICES;
  // The block tables put a fan's centre in the middle and reverse odd
  // quad-strip quads; feedback reports them as the application gave them.
  if ((kind == PCM_PRIM_FAN_TRIANGLE && inFans && n == 3) ||
      (kind == PCM_PRIM_QUAD_STRIP_QUAD && (h.flags & PCM_PRIM_REVERSED) && inQuadStrips && n == 4)) {
    std::swap(o.v[0], o.v[1]);
    if (n == 4) std::swap(o.v[2], o.v[3]);
  }
  uint32_t p = 0;
  switch (kind) {
  case PCM_PRIM_TRIANGLE:
  case PCM_PRIM_STRIP_TRIANGLE:
  case PCM_PRIM_FAN_TRIANGLE:
  case PCM_PRIM_QUAD_STRIP_QUAD:
    p = 2;
    break;
  case PCM_PRIM_QUAD:
    p = 3;
    break;
  default:
    p = 0;
  }
  o.provoking = flat && n ? o.v[std::min(p, n - 1)] : nullptr;
}

// A closed outline: segment i from vertex i, drawn when vertex i passes the
// edge gate; the closing one too.
void outline(FeedbackWriter &w, const PcmContext *pcm, const Ordered &o, bool continued, bool open) {
  const uint32_t n = o.n;
  if (n < 2) return;
  for (uint32_t i = continued ? 1 : 0; i + 1 < n; ++i) {
    if (hidden(pcm, o.v[i])) continue;
    PcmVertex *seg[2] = {o.v[i], o.v[i + 1]};
    w.item(i == 0 ? GL_LINE_RESET_TOKEN : GL_LINE_TOKEN, 2, seg, o.provoking);
  }
  if (!open && !hidden(pcm, o.v[n - 1])) {
    PcmVertex *seg[2] = {o.v[n - 1], o.v[0]};
    w.item(GL_LINE_TOKEN, 2, seg, o.provoking);
  }
}

// A continued polygon section starts with two vertices drawn before.
void points(FeedbackWriter &w, const PcmContext *pcm, const Ordered &o, bool continued) {
  for (uint32_t i = continued ? 2 : 0; i < o.n; ++i)
    if (!hidden(pcm, o.v[i])) w.item(GL_POINT_TOKEN, 1, &o.v[i], o.provoking);
}

} // namespace

int32_t vtPcm_selectPrimitives(uint32_t numVertices, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **cursor) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm || !list || !cursor || !*cursor) return 0;
  const PcmPrimHeader &h = **cursor;
  const float *m = env.ogl->windowTransform.m;
  uint32_t lo = 0xFFFFFFFF, hi = 0;
  auto count = [&](const PcmVertex *v) {
    const uint32_t d = selectDepth(m, v);
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  };
  const uint32_t n = numVertices;
  if (h.flags & PCM_PRIM_FILLED) {
    for (uint32_t i = 0; i < n; ++i) count(list[i].vertex);
  } else if (h.mode == GL_POINTS) {
    for (uint32_t i = 0; i < n; ++i)
      if (!hidden(env.pcm, list[i].vertex)) count(list[i].vertex);
  } else if (h.mode == GL_LINES) {
    for (uint32_t i = 0; i + 1 < n; i += 2)
      if (!hidden(env.pcm, list[i].vertex)) count(list[i].vertex), count(list[i + 1].vertex);
  } else {
    // Strips and loops: a vertex counts when a visible segment starts or
    // ends at it; the closing segment of a loop is always drawn.
    const bool loop = h.mode == GL_LINE_LOOP;
    for (uint32_t i = 0; i < n; ++i) {
      const bool starts = i + 1 < n && !hidden(env.pcm, list[i].vertex);
      const bool ends = i > 0 && !hidden(env.pcm, list[i - 1].vertex);
      const bool closes = loop && n > 1 && (i == 0 || i == n - 1);
      if (starts || ends || closes) count(list[i].vertex);
    }
  }
  if (lo <= hi) vtOgl_recordSelectHit(lo, hi);
  return 0;
}

void vtPcm_writeFeedbackVertices(uint32_t token, uint32_t count, PcmVertexPtrBlock *list) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm) return;
  FeedbackWriter w{env, env.ogl->feedbackBufferType, {}};
  w.token = token;
  w.count = count;
  for (uint32_t i = 0; i < count; ++i) w.vertex(list[i].vertex, nullptr);
  w.flush();
}

int32_t vtPcm_feedbackPrimitives(uint32_t, PcmVertexPtrBlock *, uint32_t numPrims, PcmPrimHeader **cursor) {
  const PcmStageEnv env = vtPcm_stageEnv();
  if (!env.pcm || !cursor || !*cursor) return 0;
  const PcmContext *pcm = env.pcm;
  FeedbackWriter w{env, env.ogl->feedbackBufferType, {}};
  const bool flat = pcm->attributeFlags & PCM_AF_FLAT;
  const PcmPrimHeader *h = *cursor;
  const uint32_t polygonMode = env.ogl->polygon.polygonMode[(pcm->modeFlags & PCM_MODE_FRONT_RUN) ? 0 : 1];
  Ordered o;
  uint32_t kind = h->flags & 0x7FF;
  if (kind & (PCM_PRIM_FILLED & ~PCM_PRIM_POLYGON)) {
    for (uint32_t p = 0; p < numPrims; ++p) {
      order(pcm, h[p], flat, o);
      if (polygonMode == GL_LINE) outline(w, pcm, o, false, false);
      else if (polygonMode == GL_POINT) points(w, pcm, o, false);
      else w.item(GL_POLYGON_TOKEN, o.n, o.v, o.provoking);
    }
    return 0;
  }
  order(pcm, *h, flat, o);
  const PcmVertex *none = nullptr;
  auto segment = [&](uint32_t token, uint32_t i) {
    PcmVertex *seg[2] = {o.v[i], o.v[i + 1]};
    w.item(token, 2, seg, flat ? o.v[i + 1] : none);
  };
  if (kind & PCM_PRIM_POINTS) {
    for (uint32_t i = 0; i < o.n; ++i)
      if (!hidden(pcm, o.v[i])) w.item(GL_POINT_TOKEN, 1, &o.v[i], none);
  } else if (kind & PCM_PRIM_LINES) {
    for (uint32_t i = 0; i + 1 < o.n; i += 2)
      if (!hidden(pcm, o.v[i])) segment(GL_LINE_RESET_TOKEN, i);
  } else if (kind & (PCM_PRIM_LINE_STRIP | PCM_PRIM_LINE_LOOP)) {
    if (o.n < 2) return 0;
    const uint32_t first = (kind & PCM_PRIM_LINE_STRIP) && (h->flags & PCM_PRIM_CONTINUED) ? GL_LINE_TOKEN
                                                                                           : GL_LINE_RESET_TOKEN;
    if (!hidden(pcm, o.v[0])) segment(first, 0);
    for (uint32_t i = 1; i + 1 < o.n; ++i)
      if (!hidden(pcm, o.v[i])) segment(GL_LINE_TOKEN, i);
    // Clipping hides the last vertex when it is an exit point: the closing
    // segment would then run along the plane to the entry point.
    if ((kind & PCM_PRIM_LINE_LOOP) && !hidden(pcm, o.v[o.n - 1])) {
      PcmVertex *seg[2] = {o.v[o.n - 1], o.v[0]};
      w.item(GL_LINE_TOKEN, 2, seg, flat ? o.v[0] : none);
    }
  } else if (kind & PCM_PRIM_POLYGON) {
    if (polygonMode == GL_LINE) outline(w, pcm, o, h->flags & PCM_PRIM_CONTINUED, h->flags & PCM_PRIM_LOOP_SAVED);
    else if (polygonMode == GL_POINT) points(w, pcm, o, h->flags & PCM_PRIM_CONTINUED);
    else w.item(GL_POLYGON_TOKEN, o.n, o.v, o.provoking);
  }
  return 0;
}
