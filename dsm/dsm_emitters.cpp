// The two device-coordinate emitters and the fill, line and point wrappers.
#include "dsm_emitters.h"

#include "dsm_command_stream.h"
#include "dsm_current.h"
#include "dsm_emitters_flat.h"
#include "dsm_emitters_run.h"
#include "dsm_rasterizers_support.h"
#include "dsm_selection_flags.h"
#include "ogl_colour_index.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint32_t word(float value) { return std::bit_cast<uint32_t>(value); }

// 1e-5, the snapping tolerance.
const float kSnap = std::bit_cast<float>(0x3727C5ACu);

// std::trunc without the library call: below 2^23 the whole part through an
// integer (keeping the sign of a zero result), above it the value itself,
// which is whole already (or infinite, or not a number).
inline float truncated(float value) {
  if (!(std::fabs(value) < 8388608.0f)) return value;
  return std::copysign(float(int32_t(value)), value);
}

inline float snap(float exact, float candidate) { return std::fabs(candidate - exact) < kSnap ? candidate : exact; }

// The viewport transform of a run, taken from the context once: window x,
// y, z = ndc x, y, z times scale plus offset.
struct WindowTransform {
  float scale[4], offset[4];
};

inline WindowTransform windowTransform(const DsmPrivateContext *c) {
  const DsmFragmentState &f = c->fragment;
  return {{f.viewportHalfWidth, -f.viewportHalfHeight, f.zScale / 256.0f, 0.0f},
          {f.viewportXCentre - 0.5f, -f.viewportYCentre + 0.5f, f.zOffset / 256.0f, 0.0f}};
}

#if defined(__SSE2__)
// x, y and z in lanes 0-2, with the same operations lane by lane as the
// scalar form below.
inline void windowPosition(const WindowTransform &t, const PcmVertex *v, float out[4]) {
  const __m128 exact = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(v->nDCoord), _mm_loadu_ps(t.scale)), _mm_loadu_ps(t.offset));
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 candidate = _mm_add_ps(exact, _mm_setr_ps(0.5f, -0.5f, 0.0f, 0.0f));
  // truncated() lane by lane.
  const __m128 whole = _mm_or_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(candidate)), _mm_and_ps(candidate, sign));
  const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, candidate), _mm_set1_ps(8388608.0f));
  const __m128 truncated = _mm_or_ps(_mm_and_ps(small, whole), _mm_andnot_ps(small, candidate));
  // snap() on x and y only.
  const __m128 near = _mm_cmplt_ps(_mm_andnot_ps(sign, _mm_sub_ps(truncated, exact)), _mm_set1_ps(kSnap));
  const __m128 snaps = _mm_and_ps(near, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, 0, 0)));
  _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(snaps, truncated), _mm_andnot_ps(snaps, exact)));
}
#else
inline void windowPosition(const WindowTransform &t, const PcmVertex *v, float out[4]) {
  const float x = v->nDCoord[0] * t.scale[0] + t.offset[0];
  const float y = v->nDCoord[1] * t.scale[1] + t.offset[1];
  out[0] = snap(x, truncated(x + 0.5f));
  out[1] = snap(y, truncated(y - 0.5f));
  out[2] = v->nDCoord[2] * t.scale[2] + t.offset[2];
}
#endif

// One packet of count words at p; the pointer past it.
template <uint32_t count> inline uint32_t *put(uint32_t *p, uint32_t address, const uint32_t (&words)[count]) {
  p[0] = dsmPacketHeader(count, address);
  for (uint32_t i = 0; i < count; ++i) p[1 + i] = words[i];
  return p + 1 + count;
}

// The colour index fogged towards the fog index by the vertex's fog value:
// the factor is the value itself for GL_LINEAR, 2^-|value| for GL_EXP and
// 2^-(value^2) for GL_EXP2, clamped to [0, 1]. Only the factor is clamped:
// an index beyond the buffer's bits keeps them until the board writes it,
// which masks it as it masks every index.
float fogIndex(const DsmPrivateContext *c, float index, float fogValue) {
  const DsmFragmentState &f = c->fragment;
  float factor = fogValue;
  if (f.fogMode == GL_EXP) factor = std::exp2(-std::fabs(fogValue));
  else if (f.fogMode == GL_EXP2) factor = std::exp2(-(fogValue * fogValue));
  if (!(factor >= 0.0f)) factor = 0.0f;
  if (factor > 1.0f) factor = 1.0f;
  return index + f.fogColour[0] * (1.0f - factor);
}

// What every vertex of a run shares, read from the context once: the
// content word, the window transform, the constant colour or index, and the
// words from a vertex's first packet to the header of its last (the
// position), which decide whether the vertex's packets all start below the
// page's packet limit.
struct RunPlan {
  uint32_t vdf;
  WindowTransform window;
  uint32_t lastPacket;
  bool show;            // device-coordinate primitives shown in red
  float constant[4];    // RGBA: the constant colour, clamped and marked
  float constantIndex;  // colour index
  bool overlayIndex;    // colour index: the soft-image overlay's index
  const DsmPrivateContext *context;
};

RunPlan rgbaPlan(const DsmPrivateContext *c, const OglContext *) {
  RunPlan r{};
  r.vdf = c->vdf;
  r.window = windowTransform(c);
  r.context = c;
  r.show = (c->optionWord & DSM_OPTION_SHOW_DC_PRIMS) != 0;
  vtCorvanDSM_getConstantColor(c, r.constant); // clamped to [0, 1]
  if (r.show) {
    r.constant[0] = 1.0f;
    r.constant[1] *= 0.5f;
    r.constant[2] *= 0.5f;
  }
  r.lastPacket = 5 + (r.vdf & VDF_SPECULAR_RGB_PER_VERTEX ? 4 : 0) + (r.vdf & VDF_FOG_FACTOR_PER_VERTEX ? 2 : 0) +
                 (r.vdf & VDF_TEXTURE_PER_VERTEX ? 5 : 0) + (r.vdf & VDF_EDGE_FLAG_PER_VERTEX ? 2 : 0);
  return r;
}

RunPlan indexPlan(const DsmPrivateContext *c, const OglContext *gl) {
  RunPlan r{};
  r.vdf = c->vdf;
  r.window = windowTransform(c);
  r.context = c;
  r.overlayIndex = (c->optionWord & DSM_OPTION_SOFT_IMAGE_OVERLAY) && gl;
  r.constantIndex =
      r.overlayIndex ? float(17 * (oglNearestIndex(gl->current.currentIndex) & 0xF)) : c->fragment.constantIndex;
  r.lastPacket = 4 + (r.vdf & VDF_EDGE_FLAG_PER_VERTEX ? 2 : 0);
  return r;
}

// The window position; with 1 / w per vertex as {x q, y q, z q, q}, q = w,
// from which the board interpolates colours, indexes, fog and texture
// coordinates perspective-correctly.
[[gnu::always_inline]] inline uint32_t *putPosition(const RunPlan &r, const PcmVertex *v, uint32_t *p) {
  float w[4];
  windowPosition(r.window, v, w);
  if (r.vdf & VDF_W_RECIPROCAL_PER_VERTEX) {
    const float wr = v->wReciprocal;
    // Only a positive, non-zero w (as a signed integer above 0) is inverted.
    const float q = std::bit_cast<int32_t>(wr) > 0 ? 1.0f / wr : wr;
    return put(p, DSM_DC_POSITION4, {word(w[0] * q), word(w[1] * q), word(w[2] * q), word(q)});
  }
  return put(p, DSM_DC_POSITION3, {word(w[0]), word(w[1]), word(w[2])});
}

// The packets of one vertex at p; the pointer past them.
[[gnu::always_inline]] inline uint32_t *indexVertex(const RunPlan &r, const PcmVertex *v, uint32_t *p) {
  float index = r.constantIndex;
  if (!r.overlayIndex) {
    if (r.vdf & VDF_INDEX_PER_VERTEX) index = v->colorIndex;
    if (r.vdf & VDF_FOG_FACTOR_PER_VERTEX) index = fogIndex(r.context, index, v->fogInterpolant);
  }
  p = put(p, DSM_DC_INDEX, {0, 0, word(index)});
  if (r.vdf & VDF_EDGE_FLAG_PER_VERTEX) p = put(p, DSM_DC_EDGE_FLAG, {v->edgeFlag});
  return putPosition(r, v, p);
}

[[gnu::always_inline]] inline uint32_t *rgbaVertex(const RunPlan &r, const PcmVertex *v, uint32_t *p) {
  const uint32_t vdf = r.vdf;
  if (vdf & VDF_SPECULAR_RGB_PER_VERTEX)
    p = put(p, DSM_DC_SPECULAR, {word(v->specularColor[0]), word(v->specularColor[1]), word(v->specularColor[2])});
  if (vdf & VDF_FOG_FACTOR_PER_VERTEX) p = put(p, DSM_DC_FOG, {word(v->fogInterpolant)});
  if (vdf & VDF_RGBA_PER_VERTEX) {
    float colour[4] = {v->color[0], v->color[1], v->color[2], v->color[3]};
    if (r.show) {
      colour[0] = 1.0f;
      colour[1] *= 0.5f;
      colour[2] *= 0.5f;
    }
    p = put(p, DSM_DC_COLOUR, {word(colour[0]), word(colour[1]), word(colour[2]), word(colour[3])});
  } else {
    p = put(p, DSM_DC_COLOUR, {word(r.constant[0]), word(r.constant[1]), word(r.constant[2]), word(r.constant[3])});
  }
  if (vdf & VDF_TEXTURE_PER_VERTEX)
    p = put(p, DSM_DC_TEXTURE,
            {word(v->texCoord[0]), word(v->texCoord[1]), word(v->texCoord[2]), word(v->texCoord[3])});
  if (vdf & VDF_EDGE_FLAG_PER_VERTEX) p = put(p, DSM_DC_EDGE_FLAG, {v->edgeFlag});
  return putPosition(r, v, p);
}

// The longest vertex: specular, fog, colour, texture, edge flag, position.
constexpr uint32_t kMaxVertexWords = 4 + 2 + 5 + 5 + 2 + 5;

// A vertex whose packets reach the page's packet limit: built aside, then
// written packet by packet after each packet's page test, as single packets
// are, so that the stream is the same word for word wherever the page ends.
template <uint32_t *(*build)(const RunPlan &, const PcmVertex *, uint32_t *)>
[[gnu::noinline]] uint32_t *writeVertexAside(DsmPrivateContext *c, const RunPlan &r, const PcmVertex *v, uint32_t *p) {
  uint32_t aside[kMaxVertexWords];
  const uint32_t *const end = build(r, v, aside);
  for (const uint32_t *packet = aside; packet < end;) {
    const uint32_t words = 1 + dsmPacketWords(*packet);
    p = vtCorvanDSM_packetSpace(c, p);
    for (uint32_t k = 0; k < words; ++k) p[k] = packet[k];
    p += words;
    packet += words;
  }
  return p;
}

// The vertices of a run. A vertex whose packets all start below the page's
// packet limit is written straight into the buffer with no further test.
template <uint32_t *(*build)(const RunPlan &, const PcmVertex *, uint32_t *),
          RunPlan (*plan)(const DsmPrivateContext *, const OglContext *)>
void writeVertices(DsmPrivateContext *c, const OglContext *gl, uint32_t numVertices, const PcmVertexPtrBlock *vertices) {
  if (!vertices) return;
  const RunPlan r = plan(c, gl);
  const uint32_t lastPacketBytes = 4 * r.lastPacket;
  uint32_t *p = c->cmdWritePtr;
  for (uint32_t i = 0; i < numVertices; ++i) {
    const PcmVertex *v = vertices[i].vertex;
    if (!v) continue;
    if (__builtin_expect(vtCorvanDSM_pageOffset(p) + lastPacketBytes < DSM_PAGE_PACKET_LIMIT, 1)) {
      p = build(r, v, p);
      continue;
    }
    p = writeVertexAside<build>(c, r, v, p);
  }
  c->cmdWritePtr = p;
}

constexpr auto writeIndexVertices = writeVertices<indexVertex, indexPlan>;
constexpr auto writeRgbaVertices = writeVertices<rgbaVertex, rgbaPlan>;

// Sets the polygon mode bits of dcRasterControl, then emits. In point mode a
// continued polygon section leaves out its first two vertices, drawn with
// the earlier sections.
template <DsmVertexWriter writer, uint32_t mode>
int32_t withMode(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t, PcmPrimHeader **prims) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  if (!c) return 0;
  c->dcRasterControl = (c->dcRasterControl & 0x3FFFFFFF) | mode << 30;
  const uint32_t flags = dsmFirstHeaderFlags(prims);
  const uint32_t continuedPolygon = PCM_PRIM_POLYGON | PCM_PRIM_CONTINUED;
  // The polygon's first vertex, whose colours a flat polygon shows
  // throughout, when it is left out.
  const PcmVertex *polygonFirst = nullptr;
  if (mode == DSM_DC_MODE_POINT && (flags & continuedPolygon) == continuedPolygon && vertices) {
    const uint32_t skip = numVertices < 2 ? numVertices : 2;
    polygonFirst = numVertices ? vertices[0].vertex : nullptr;
    vertices += skip;
    numVertices -= skip;
  }
  vtCorvanDSM_emitRun(c, writer, numVertices, vertices, flags, polygonFirst);
  return 0;
}

template <DsmVertexWriter writer>
int32_t plain(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t, PcmPrimHeader **prims) {
  if (DsmPrivateContext *c = vtCorvanDSM_current())
    vtCorvanDSM_emitRun(c, writer, numVertices, vertices, dsmFirstHeaderFlags(prims));
  return 0;
}

} // namespace

void vtCorvanDSM_dcWindowPosition(const DsmPrivateContext *c, const PcmVertex *v, float out[3]) {
  float lanes[4];
  windowPosition(windowTransform(c), v, lanes);
  std::copy(lanes, lanes + 3, out);
}

void vtCorvanDSM_emitRun(DsmPrivateContext *c, DsmVertexWriter writer, uint32_t numVertices,
                         PcmVertexPtrBlock *vertices, uint32_t headerFlags, const PcmVertex *flatSource) {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  const OglContext *gl = record ? record->oglContext : nullptr;
  if (writer == writeIndexVertices &&
      vtCorvanDSM_emitFlatFogIndexRun(c, gl, numVertices, vertices, headerFlags, flatSource))
    return;
  DsmFlatCopies copies;
  if (flatSource && vertices && gl && gl->lighting.shadeModel == GL_FLAT) {
    vertices = vtCorvanDSM_flatCopies(&copies, flatSource, numVertices, vertices);
    numVertices = uint32_t(copies.blocks.size());
  }
  if (!(headerFlags & PCM_PRIM_CONTINUED)) vtCorvanDSM_writeRegister(c, DSM_DC_START, 2);
  vtCorvanDSM_writeRegister(c, DSM_DC_CONTROL, c->dcRasterControl);
  vtCorvanDSM_writeRegister(c, DSM_DC_CLASS, c->currentClass);
  writer(c, gl, numVertices, vertices);
  vtCorvanDSM_writeRegister(c, DSM_DC_END, 0);
  vtCorvanDSM_padCommandStream(c);
}

const DsmVertexWriter vtCorvanDSM_indexVertexWriter = writeIndexVertices;
const DsmVertexWriter vtCorvanDSM_rgbaVertexWriter = writeRgbaVertices;

int32_t vtCorvanDSM_indexLightFogEmit(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return plain<writeIndexVertices>(n, v, k, p);
}
int32_t vtCorvanDSM_indexLightFogFill(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return withMode<writeIndexVertices, DSM_DC_MODE_FILL>(n, v, k, p);
}
int32_t vtCorvanDSM_indexLightFogLine(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return withMode<writeIndexVertices, DSM_DC_MODE_LINE>(n, v, k, p);
}
int32_t vtCorvanDSM_indexLightFogPoint(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return withMode<writeIndexVertices, DSM_DC_MODE_POINT>(n, v, k, p);
}
int32_t vtCorvanDSM_dcRgbaEmit(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return plain<writeRgbaVertices>(n, v, k, p);
}
int32_t vtCorvanDSM_dcRgbaFill(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return withMode<writeRgbaVertices, DSM_DC_MODE_FILL>(n, v, k, p);
}
int32_t vtCorvanDSM_dcRgbaLine(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return withMode<writeRgbaVertices, DSM_DC_MODE_LINE>(n, v, k, p);
}
int32_t vtCorvanDSM_dcRgbaPoint(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return withMode<writeRgbaVertices, DSM_DC_MODE_POINT>(n, v, k, p);
}
