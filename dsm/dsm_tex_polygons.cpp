// The six filled software textured rasterizers: every kind cut into
// triangles, the edge shared by consecutive triangles taken from the edge
// cache, scan conversion by row centres, gradients, and spans of textured,
// fogged pixels sent as packets.
#include "dsm_tex_raster.h"

#include "dsm_rasterizers_support.h"
#include "sampler.h"
#include "dsm_selection_flags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Word offsets inside an edge vector: colour fills 2 to 5, texture 7 to 10 and secondary 11 to 13.
// They are not the DSM_TEX_ATTR_ indices, where colour starts at 1 and fog is 5, so code that
// moves values between the two must translate each index.
enum : int { kX = 0, kZ = 1, kColour = 2, kFog = 6, kTex = 7, kSecondary = 11 };

// Window x and y on the board's 1/256-pixel grid (rounded to nearest, as the
// board's own rasterizer places them), so a polygon covers the same pixels
// whether the board's texture unit or this path textures it.
constexpr float kSubpixelsPerPixel = 256.0f;
// For example 10.3 becomes 2637 / 256 = 10.30078. Sorting, edge set-up and gradients must all read
// positions through wx and wy, or they would disagree about the same vertex.
float onBoardGrid(float v) { return std::round(v * kSubpixelsPerPixel) / kSubpixelsPerPixel; }
float wx(const PcmVertex *v) { return onBoardGrid(v->windowCoord[0].value); }
float wy(const PcmVertex *v) { return onBoardGrid(v->windowCoord[1].value); }
float wz(const PcmVertex *v) { return v->windowCoord[2].value; }

bool flatShade(const DsmPrivateContext *c) { return (c->rmmf & RMMF_FLAT_SHADE) != 0; }
// Flat shading makes both per-vertex tests false, and RGBA wins when both vertex formats are
// flagged, so at most one of the two tests holds.
bool rgbaPerVertex(const DsmPrivateContext *c) { return (c->vdf & VDF_RGBA_PER_VERTEX) && !flatShade(c); }
bool indexPerVertex(const DsmPrivateContext *c) {
  return !(c->vdf & VDF_RGBA_PER_VERTEX) && (c->vdf & VDF_INDEX_PER_VERTEX) && !flatShade(c);
}

// The colour elements of a vertex: its own when interpolated, else the flat
// vertex's, else the constant colour or index.
void colourOf(const DsmPrivateContext *c, const PcmVertex *v, const PcmVertex *flat, float out[4]) {
  // An index fills only element 0, so the other three must already be zero.
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (rgbaPerVertex(c)) {
    std::copy(v->color, v->color + 4, out);
  } else if (indexPerVertex(c)) {
    out[0] = v->colorIndex;
  } else if (flatShade(c) && (c->vdf & VDF_RGBA_PER_VERTEX) && flat) {
    std::copy(flat->color, flat->color + 4, out);
  } else if (flatShade(c) && (c->vdf & VDF_INDEX_PER_VERTEX) && flat) {
    out[0] = flat->colorIndex;
  } else if (c->rmmf & RMMF_COLOR_RGBA) {
    vtCorvanDSM_getConstantColor(c, out);
  } else {
    vtCorvanDSM_getConstantIndex(c, out);
  }
}

// The edge attribute vector of a vertex.
void edgeVector(const DsmPrivateContext *c, const PcmVertex *v, const PcmVertex *flat, float out[DSM_TEX_EDGE_WORDS]) {
  // Elements whose feature is off stay zero at both ends of an edge, so their steps come out zero
  // as well.
  std::fill(out, out + DSM_TEX_EDGE_WORDS, 0.0f);
  out[kX] = wx(v);
  out[kZ] = wz(v);
  colourOf(c, v, flat, out + kColour);
  if (c->remf & REMF_FOG) out[kFog] = v->fogInterpolant;
  if (c->vdf & VDF_TEXTURE_PER_VERTEX) std::copy(v->texCoord, v->texCoord + 4, out + kTex);
  if (c->vdf & VDF_SPECULAR_RGB_PER_VERTEX) std::copy(v->specularColor, v->specularColor + 3, out + kSecondary);
}

int32_t rowOf(const PcmVertex *v) { return vtCorvanDSM_gpTexCellBelow(wy(v) + 0.5f); }

// Evaluates edge s-t at the centre of its first row and stores the change per row. The caller
// passes s as the upper end in sort order and only edges whose ends fall in different rows, so the
// y difference divided by here is never zero. The last row is exclusive: y 2.3 to 5.7 gives rows 2
// to 5, a count of 4.
void setUpEdge(DsmPrivateContext *c, int e, const PcmVertex *s, const PcmVertex *t, const PcmVertex *flat,
               DsmTexEdge *edge) {
  DsmTexRasterWork &w = c->texRaster;
  float *values = w.edgeValues[e], *steps = w.edgeSteps[e];
  float vs[DSM_TEX_EDGE_WORDS], vt[DSM_TEX_EDGE_WORDS];
  edgeVector(c, s, flat, vs);
  edgeVector(c, t, flat, vt);
  const int32_t iys = rowOf(s);
  const float k = 1.0f / (wy(t) - wy(s));
  // Distance from the vertex to the first row centre, so that sampling is at the centre: y 2.3
  // with row 2 gives 0.2.
  const float d = (float(iys) + 0.5f) - wy(s);
  for (int i = 0; i < DSM_TEX_EDGE_WORDS; ++i) {
    steps[i] = (vt[i] - vs[i]) * k;
    values[i] = vs[i] + steps[i] * d;
  }
  // The half pixel is folded into x once here, so drawSpan can turn x into a column directly and
  // has to allow for it when it computes its offset e.
  values[kX] += 0.5f;
  *edge = DsmTexEdge{values, steps, iys, rowOf(t) - iys};
}

// The flat colour of this triangle on an edge taken from the cache.
void refreshFlatColour(DsmPrivateContext *c, int e, const PcmVertex *flat) {
  // Interpolated colours on a cached edge are already right, but under flat shading they belong to
  // the previous triangle's flat vertex.
  if (!flatShade(c)) return;
  float colour[4];
  colourOf(c, flat, flat, colour);
  std::copy(colour, colour + 4, c->texRaster.edgeValues[e] + kColour);
  std::fill(c->texRaster.edgeSteps[e] + kColour, c->texRaster.edgeSteps[e] + kColour + 4, 0.0f);
}

// Copies the cached words into slot e instead of pointing at the cache, because drawing steps the
// edge's values in place.
void takeCachedEdge(DsmPrivateContext *c, int e, DsmTexEdge *edge) {
  DsmTexRasterWork &w = c->texRaster;
  std::memcpy(w.edgeValues[e], w.cachedEdgeValues, sizeof w.cachedEdgeValues);
  std::memcpy(w.edgeSteps[e], w.cachedEdgeSteps, sizeof w.cachedEdgeSteps);
  *edge = w.cachedEdge;
  // The copied record still points at the cache arrays, so both pointers are moved to this slot.
  edge->values = w.edgeValues[e];
  edge->steps = w.edgeSteps[e];
}

// Must run before any row is drawn, while the slot still holds the values of the edge's first row.
void storeCachedEdge(DsmPrivateContext *c, int e, const DsmTexEdge &edge) {
  DsmTexRasterWork &w = c->texRaster;
  std::memcpy(w.cachedEdgeValues, w.edgeValues[e], sizeof w.cachedEdgeValues);
  std::memcpy(w.cachedEdgeSteps, w.edgeSteps[e], sizeof w.cachedEdgeSteps);
  w.cachedEdge = edge;
  w.cachedEdge.values = w.cachedEdgeValues;
  w.cachedEdge.steps = w.cachedEdgeSteps;
  w.edgeCacheValid = 1;
}

// Solves the plane through the three vertices for the change of each attribute per column and per
// row. With vertices (0,0), (4,2), (0,4) and z of 0, 4, 0, det is -16, which gives 1 per pixel and
// 0 per row. These changes hold for the whole triangle, so they are computed once before its
// spans.
void gradients(DsmPrivateContext *c, const PcmVertex *p0, const PcmVertex *p1, const PcmVertex *p2,
               const PcmVertex *flat) {
  DsmTexRasterWork &w = c->texRaster;
  const float dx1 = wx(p1) - wx(p0), dy1 = wy(p1) - wy(p0);
  const float dx2 = wx(p2) - wx(p0), dy2 = wy(p2) - wy(p0);
  const float det = dy1 * dx2 - dx1 * dy2;
  // Vertices in a line give a zero determinant; the factor 1 only avoids the division by zero.
  const float f = det == 0.0f ? 1.0f : 1.0f / det;
  float a0[DSM_TEX_EDGE_WORDS], a1[DSM_TEX_EDGE_WORDS], a2[DSM_TEX_EDGE_WORDS];
  edgeVector(c, p0, flat, a0);
  edgeVector(c, p1, flat, a1);
  edgeVector(c, p2, flat, a2);
  const auto perPixel = [&](int i) { return ((a2[i] - a0[i]) * dy1 - (a1[i] - a0[i]) * dy2) * f; };
  const auto perRow = [&](int i) { return (dx2 * (a1[i] - a0[i]) - dx1 * (a2[i] - a0[i])) * f; };
  float *steps = w.rasterAttributeSteps;
  steps[DSM_TEX_ATTR_DEPTH] = perPixel(kZ);
  if (rgbaPerVertex(c))
    for (int i = 0; i < 4; ++i) steps[DSM_TEX_ATTR_COLOUR + i] = perPixel(kColour + i);
  else if (indexPerVertex(c))
    steps[DSM_TEX_ATTR_COLOUR] = perPixel(kColour);
  if (c->remf & REMF_FOG) steps[DSM_TEX_ATTR_FOG] = perPixel(kFog);
  if (c->vdf & VDF_SPECULAR_RGB_PER_VERTEX)
    for (int i = 0; i < 3; ++i) steps[DSM_TEX_ATTR_SECONDARY + i] = perPixel(kSecondary + i);
  // Each texture coordinate k has three words: its value at 3k + 3, written for each span by
  // drawSpan, then the change per pixel and the change per row.
  if (c->vdf & VDF_TEXTURE_PER_VERTEX)
    for (int k = 0; k < 4; ++k) {
      w.rasterTexCoords[3 * k + 4] = perPixel(kTex + k);
      w.rasterTexCoords[3 * k + 5] = perRow(kTex + k);
    }
  DsmTexSpan &span = w.span;
  // The offset slope is the larger of the two absolute depth gradients. The flag is cleared
  // otherwise, since the span record is reused from one triangle to the next.
  if (c->remf & REMF_POLYGON_OFFSET_FILL) {
    span.depthSlope = std::max(std::fabs(perPixel(kZ)), std::fabs(perRow(kZ)));
    span.flags |= DSM_TEX_SPAN_OFFSET;
  } else {
    span.flags &= ~uint32_t(DSM_TEX_SPAN_OFFSET);
  }
}

// The pixels of one row whose centres lie in [left x, right x).
void drawSpan(DsmPrivateContext *c, const DsmTexEdge &left, const DsmTexEdge &right, int32_t row) {
  DsmTexRasterWork &w = c->texRaster;
  DsmTexSpan &span = w.span;
  const float xl = left.values[kX], xr = right.values[kX];
  // Both ends use the same rule, so a column on a shared edge goes to just one of the two
  // triangles.
  int32_t il = vtCorvanDSM_gpTexCellBelow(xl);
  int32_t ir = vtCorvanDSM_gpTexCellBelow(xr);
  // Columns outside the board's planes are never sent: a negative column
  // would reach the board as a huge unsigned one.
  const int32_t firstColumn = std::max(il, 0);
  ir = std::min<int32_t>(ir, DSM_TEX_SPAN_PIXELS);
  const int32_t n = ir - firstColumn;
  if (n <= 0) return;
  // Distance from the true edge to the first drawn column's centre. An edge at 2.3 is stored as
  // 2.8, giving column 2 and 2 + 1 - 2.8 = 0.2. When the left is cut at column 0 the distance
  // grows to match, so the attributes still start at the right value.
  const float e = float(firstColumn) + 1.0f - xl;
  il = firstColumn;
  const float *lv = left.values, *steps = w.rasterAttributeSteps;
  float *a = w.rasterAttributeValues;
  span.x = il;
  span.y = row;
  span.count = n;
  a[DSM_TEX_ATTR_DEPTH] = steps[DSM_TEX_ATTR_DEPTH] * e + lv[kZ];
  vtCorvanDSM_gpTexSpanHeader(c, &span, n);
  if (rgbaPerVertex(c)) {
    for (int i = 0; i < 4; ++i) a[DSM_TEX_ATTR_COLOUR + i] = steps[DSM_TEX_ATTR_COLOUR + i] * e + lv[kColour + i];
  } else if (indexPerVertex(c)) {
    a[DSM_TEX_ATTR_COLOUR] = steps[DSM_TEX_ATTR_COLOUR] * e + lv[kColour];
  } else {
    // The colour is constant along the row, so the steps are zeroed to stop StepPixel from
    // drifting it.
    for (int i = 0; i < 4; ++i) {
      w.rasterAttributeSteps[DSM_TEX_ATTR_COLOUR + i] = 0.0f;
      a[DSM_TEX_ATTR_COLOUR + i] = lv[kColour + i];
    }
  }
  if (c->remf & REMF_FOG) a[DSM_TEX_ATTR_FOG] = steps[DSM_TEX_ATTR_FOG] * e + lv[kFog];
  if (c->vdf & VDF_TEXTURE_PER_VERTEX)
    for (int k = 0; k < 4; ++k) w.rasterTexCoords[3 * k + 3] = w.rasterTexCoords[3 * k + 4] * e + lv[kTex + k];
  if (c->vdf & VDF_SPECULAR_RGB_PER_VERTEX)
    for (int i = 0; i < 3; ++i)
      a[DSM_TEX_ATTR_SECONDARY + i] = steps[DSM_TEX_ATTR_SECONDARY + i] * e + lv[kSecondary + i];
  vtCorvanDSM_gpTexSpanAddress(c, &span);
  if ((c->remf & REMF_POLYGON_STIPPLE) || (c->vdf & VDF_TEXTURE_PER_VERTEX)) vtCorvanDSM_gpTexBuildSpanMask(c, &span);
  if (c->vdf & VDF_TEXTURE_PER_VERTEX) vtCorvanDSM_gpTexTextureSpan(c, &span);
  const bool texturing = vtCorvanDSM_gpTexTexturing(c);
  for (int32_t i = 0; i < n; ++i) {
    // A zero result ends the span only when a mask was built; without one the result is ignored
    // and n bounds the loop.
    if (!vtCorvanDSM_gpTexNextPixel(c, &span) && (span.flags & DSM_TEX_SPAN_MASK_BUILT)) break;
    if (texturing) vtCorvanDSM_gpTexEnvironment(c, &span);
    if (c->remf & REMF_FOG)
      vtCorvanDSM_gpTexApplyFog(c, &span, vtCorvanDSM_gpTexComputeFog(c, a[DSM_TEX_ATTR_FOG]));
    vtCorvanDSM_gpTexWritePixel(c, &span);
    span.x += 1;
    vtCorvanDSM_gpTexStepPixel(c, &span);
    // A texel is four elements, so the pointer moves on with the pixel.
    if (c->vdf & VDF_TEXTURE_PER_VERTEX) span.texels += 4;
    if ((span.flags & DSM_TEX_SPAN_MASKED) && span.bitIndex >= span.count) break;
  }
}

// Whether a list of n vertices is drawn: a clip rectangle to draw in and
// vertices enough for one primitive.
DsmPrivateContext *beginFilled(uint32_t n, PcmVertexPtrBlock *list, uint32_t least, DsmSamplerState *sampler) {
  // The work record may point at the caller's sampler, so each handler keeps it as a local that
  // lives until its drawing is done.
  DsmPrivateContext *c = vtCorvanDSM_gpTexPrologue(sampler);
  if (!c || !list) return nullptr;
  vtCorvanDSM_gpTexMapToWindow(c, n, list);
  vtCorvanDSM_gpTexBeginPrimitive(c);
  if (c->clipRectCount == 0 || n < least) return nullptr;
  // One null vertex drops the whole list, which lets the handlers use at() without checking.
  for (uint32_t i = 0; i < n; ++i)
    if (!list[i].vertex) return nullptr;
  return c;
}

PcmVertex *at(PcmVertexPtrBlock *list, uint32_t i) { return list[i].vertex; }

// Clearing the valid mark keeps the first triangle from taking an edge left by an earlier
// primitive.
void enableCache(DsmPrivateContext *c, bool enable) {
  c->texRaster.edgeCacheEnable = enable ? 1 : 0;
  c->texRaster.edgeCacheValid = 0;
}

// Polygons and fans: (V(i-1), V0, Vi); the flat vertex V0 or Vi.
int32_t fan(uint32_t n, PcmVertexPtrBlock *list, bool polygon) {
  DsmSamplerState sampler;
  DsmPrivateContext *c = beginFilled(n, list, 3, &sampler);
  if (!c) return 0;
  enableCache(c, true);
  // V0 is always the second argument, so the edge V0-Vi stored by one triangle is the a-b edge of
  // the next: (V1, V0, V2) is followed by (V2, V0, V3).
  for (uint32_t i = 2; i < n; ++i)
    vtCorvanDSM_gpTexTriangle(c, at(list, i - 1), at(list, 0), at(list, i), polygon ? at(list, 0) : at(list, i));
  vtCorvanDSM_gpTexEpilogue(c);
  return 0;
}

} // namespace

// Draws one triangle: sorts the vertices by y, builds or fetches up to three edges, then walks the
// rows with the long edge p0-p2 on one side and the short edges in turn on the other. With the
// cache in use, callers must order arguments so that a-b is the previous triangle's b-c.
void vtCorvanDSM_gpTexTriangle(DsmPrivateContext *c, PcmVertex *a, PcmVertex *b, PcmVertex *v2, PcmVertex *flat) {
  DsmTexRasterWork &w = c->texRaster;
  // Sort by y, equal y keeping argument order, tracking which numbered edge
  // joins a-b (shared in) and b-c (shared out).
  PcmVertex *p0 = a, *p1 = b, *p2 = v2;
  // Edges are numbered 0 for p0-p1, 1 for p0-p2 and 2 for p1-p2. With y of 5, 1, 3 for a, b, c the
  // order becomes b, c, a, so a-b ends as edge 1 and b-c as edge 0.
  int sharedIn = 0, sharedOut = 2;
  if (wy(p2) < wy(p1)) {
    std::swap(p1, p2);
    sharedIn = 1;
  }
  if (wy(p1) < wy(p0)) {
    std::swap(p0, p1);
    sharedOut = 1;
    if (sharedIn == 1) sharedIn = 2;
    if (wy(p2) < wy(p1)) {
      std::swap(p1, p2);
      sharedOut = 0;
      if (sharedIn == 0) sharedIn = 1;
    }
  }
  const int32_t iy0 = rowOf(p0), iy1 = rowOf(p1), iy2 = rowOf(p2);
  // No row centre is covered. The cache may keep an older edge, but the next triangle's shared
  // edge then lies within one row too and is skipped, so the stale entry is not taken.
  if (iy0 == iy2) return;
  const PcmVertex *ends[3][2] = {{p0, p1}, {p0, p2}, {p1, p2}};
  DsmTexEdge edges[3]{};
  const bool present[3] = {iy1 != iy0, true, iy2 != iy1};
  for (int e = 0; e < 3; ++e) {
    if (!present[e]) continue;
    if (w.edgeCacheValid && e == sharedIn) {
      takeCachedEdge(c, e, &edges[e]);
      refreshFlatColour(c, e, flat);
    } else {
      setUpEdge(c, e, ends[e][0], ends[e][1], flat, &edges[e]);
    }
  }
  // Storing comes before drawRows, which changes the edge values. A shared edge that crosses no
  // row centre has nothing to store, so the cache is marked empty.
  if (w.edgeCacheEnable) {
    if (present[sharedOut]) storeCachedEdge(c, sharedOut, edges[sharedOut]);
    else w.edgeCacheValid = 0;
  }
  // When p0 and p1 fall in the same row, edge 2 starts in the first row and is the only short
  // edge.
  DsmTexEdge *s = present[0] ? &edges[0] : &edges[2];
  DsmTexEdge *l = &edges[1];
  // Both edges are at the centre of the first row here; equal x is settled by which edge moves
  // left faster. Both short edges lie on the same side of the long one, so the answer serves both
  // halves.
  const bool sLeft = s->values[kX] < l->values[kX] || (s->values[kX] == l->values[kX] && s->steps[kX] < l->steps[kX]);
  gradients(c, p0, p1, p2, flat);
  int32_t row = iy0;
  const uint32_t words = w.edgeWordCount;
  const auto drawRows = [&](DsmTexEdge *side, int32_t rows) {
    DsmTexEdge *left = sLeft ? side : l, *right = sLeft ? l : side;
    for (int32_t r = 0; r < rows; ++r, ++row) {
      drawSpan(c, *left, *right, row);
      // Spans take their attributes from the left edge, so the right edge needs only its x
      // stepped.
      right->values[kX] += right->steps[kX];
      for (uint32_t i = 0; i < words; ++i) left->values[i] += left->steps[i];
    }
  };
  drawRows(s, s->rowCount);
  // Edge 2 starts with its own values at the middle vertex's row, while the long edge carries on
  // from where the first half left it.
  if (s == &edges[0] && present[2]) drawRows(&edges[2], edges[2].rowCount);
}

int32_t vtCorvanDSM_gpTexPolygon(uint32_t n, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **) {
  return fan(n, list, true);
}

int32_t vtCorvanDSM_gpTexTriFan(uint32_t n, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **) {
  return fan(n, list, false);
}

int32_t vtCorvanDSM_gpTexTriStrip(uint32_t n, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **) {
  DsmSamplerState sampler;
  DsmPrivateContext *c = beginFilled(n, list, 3, &sampler);
  if (!c) return 0;
  enableCache(c, true);
  // Consecutive triangles share V(i-1)-Vi, and the newest vertex gives the flat colour. Five
  // vertices make three triangles.
  for (uint32_t i = 2; i < n; ++i)
    vtCorvanDSM_gpTexTriangle(c, at(list, i - 2), at(list, i - 1), at(list, i), at(list, i));
  vtCorvanDSM_gpTexEpilogue(c);
  return 0;
}

int32_t vtCorvanDSM_gpTexQuads(uint32_t n, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **) {
  DsmSamplerState sampler;
  DsmPrivateContext *c = beginFilled(n, list, 4, &sampler);
  if (!c) return 0;
  // Leftover vertices are ignored: ten make two quads.
  for (uint32_t q = 0; q + 4 <= n; q += 4) {
    PcmVertex *q0 = at(list, q), *q1 = at(list, q + 1), *q2 = at(list, q + 2), *q3 = at(list, q + 3);
    enableCache(c, true);
    vtCorvanDSM_gpTexTriangle(c, q1, q0, q2, q3);
    // Only storing is switched off. Calling enableCache here would also drop the diagonal q0-q2,
    // which the second triangle takes from the cache.
    c->texRaster.edgeCacheEnable = 0;
    vtCorvanDSM_gpTexTriangle(c, q0, q2, q3, q3);
  }
  vtCorvanDSM_gpTexEpilogue(c);
  return 0;
}

int32_t vtCorvanDSM_gpTexQuadStrip(uint32_t n, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **) {
  DsmSamplerState sampler;
  DsmPrivateContext *c = beginFilled(n, list, 4, &sampler);
  if (!c) return 0;
  enableCache(c, true);
  // Vertices 0 to 3 give (V1, V0, V3) and (V0, V3, V2), sharing V0-V3; the next quad starts with
  // V3, V2 and reuses that edge. An odd last vertex is ignored.
  for (uint32_t i = 1; 2 * i + 1 < n; ++i) {
    PcmVertex *flat = at(list, 2 * i + 1);
    vtCorvanDSM_gpTexTriangle(c, at(list, 2 * i - 1), at(list, 2 * i - 2), at(list, 2 * i + 1), flat);
    vtCorvanDSM_gpTexTriangle(c, at(list, 2 * i - 2), at(list, 2 * i + 1), at(list, 2 * i), flat);
  }
  vtCorvanDSM_gpTexEpilogue(c);
  return 0;
}

int32_t vtCorvanDSM_gpTexTriangles(uint32_t n, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **) {
  DsmSamplerState sampler;
  DsmPrivateContext *c = beginFilled(n, list, 3, &sampler);
  if (!c) return 0;
  for (uint32_t j = 0; 3 * j + 2 < n; ++j) {
    // Separate triangles share no edge, so each one sets up all its own.
    enableCache(c, false);
    vtCorvanDSM_gpTexTriangle(c, at(list, 3 * j), at(list, 3 * j + 1), at(list, 3 * j + 2), at(list, 3 * j + 2));
  }
  vtCorvanDSM_gpTexEpilogue(c);
  return 0;
}
