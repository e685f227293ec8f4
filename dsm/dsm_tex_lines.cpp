// The software textured lines: a 16.16 fixed-point walker along the major
// axis of each segment, wide lines as parallel passes, antialiased lines as
// pixel pairs weighted from the coverage table, line stipple, and every
// pixel textured, fogged and sent as a one-pixel span.
#include "dsm_tex_raster.h"

#include "dsm_clip_helpers.h"
#include "dsm_rasterizers_support.h"
#include "sampler.h"
#include "dsm_selection_flags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kOne = 0x10000;
constexpr int64_t kHalf = 0x8000;
constexpr float kFixedToReal = 1.0f / 65536.0f;
// Window coordinates the walker takes: the 16.16 range, so that no sum of
// a coordinate and a step overflows.
constexpr float kLargestCoordinate = 32767.0f;
constexpr float kTinyDifference = 1.1920929e-07f; // 2^-23

int32_t fx(const PcmVertex *v) { return v->windowCoord[0].fixed; }
int32_t fy(const PcmVertex *v) { return v->windowCoord[1].fixed; }

int32_t toFixed(float v) {
  if (!(v == v)) v = 0.0f;
  v = std::clamp(v, -kLargestCoordinate, kLargestCoordinate);
  return int32_t(v * 65536.0f + 0.5f);
}

void mapLineVertex(const DsmPrivateContext *c, PcmVertex *v) {
  vtCorvanDSM_gpTexMapVertex(c, v);
  v->windowCoord[0].fixed = toFixed(v->windowCoord[0].value);
  v->windowCoord[1].fixed = toFixed(v->windowCoord[1].value);
}

// Whether the 16.16 point (x, y) lies strictly inside the diamond
// |dx| + |dy| < 1/2 round the centre of its pixel.
bool inDiamond(int64_t x, int64_t y) {
  return std::llabs((x & 0xFFFF) - kHalf) + std::llabs((y & 0xFFFF) - kHalf) < kHalf;
}

// The first pixel whose centre is not below p, and the last not above it.
int64_t firstCentreFrom(int64_t p) { return (p >> 16) + ((p & 0xFFFF) > kHalf ? 1 : 0); }
int64_t lastCentreTo(int64_t p) { return (p >> 16) - ((p & 0xFFFF) < kHalf ? 1 : 0); }

void lineSteps(DsmPrivateContext *c, const PcmVertex *a, const PcmVertex *b, float inverseLength, DsmTexSpan *span) {
  float *change = span->rasterAttributes;
  std::fill(change, change + DSM_TEX_SPAN_WORDS, 0.0f);
  uint32_t count = 0;
  const bool flat = (c->rmmf & RMMF_FLAT_SHADE) != 0;
  if (c->remf & REMF_DEPTH_TEST) {
    change[DSM_TEX_ATTR_DEPTH] = (b->windowCoord[2].value - a->windowCoord[2].value) * inverseLength;
    count = 1;
  }
  if ((c->vdf & VDF_RGBA_PER_VERTEX) && !flat) {
    for (int i = 0; i < 4; ++i) change[DSM_TEX_ATTR_COLOUR + i] = (b->color[i] - a->color[i]) * inverseLength;
    count = std::max(count, 5u);
  } else if ((c->vdf & VDF_INDEX_PER_VERTEX) && !flat) {
    change[DSM_TEX_ATTR_COLOUR] = (b->colorIndex - a->colorIndex) * inverseLength;
    count = std::max(count, 2u);
  }
  if (c->remf & REMF_FOG) {
    change[DSM_TEX_ATTR_FOG] = (b->fogInterpolant - a->fogInterpolant) * inverseLength;
    count = std::max(count, 6u);
  }
  if (c->vdf & VDF_SPECULAR_RGB_PER_VERTEX) {
    for (int i = 0; i < 3; ++i)
      change[DSM_TEX_ATTR_SECONDARY + i] = (b->specularColor[i] - a->specularColor[i]) * inverseLength;
    count = std::max(count, 9u);
  }
  float *tc = span->texCoords;
  for (int k = 0; k < 4; ++k) tc[15 + k] = tc[3 * k + 4] = tc[3 * k + 5] = 0.0f;
  if (c->vdf & VDF_TEXTURE_PER_VERTEX) {
    const float dx = float(int64_t(fx(b)) - fx(a)) * kFixedToReal, dy = float(int64_t(fy(b)) - fy(a)) * kFixedToReal;
    // The level of detail of a line is the coordinates' change per unit of
    // its length (GL's rho for lines): that change stands as the x
    // derivative and the y derivative is 0. A change over the x or the y
    // difference alone would take a nearly horizontal line's small y
    // difference for a steep minification.
    const float length = std::sqrt(dx * dx + dy * dy);
    for (int k = 0; k < 4; ++k) {
      const float d = b->texCoord[k] - a->texCoord[k];
      tc[15 + k] = d * inverseLength;
      tc[3 * k + 4] = length <= kTinyDifference ? 0.0f : d / length;
    }
  }
  span->attributeCount = count;
}

void writeLinePixel(DsmPrivateContext *c, DsmTexSpan *span) {
  if (span->x < 0 || span->x >= DSM_TEX_SPAN_PIXELS) return; // never sent as unsigned
  if (c->remf & REMF_LINE_SMOOTH) vtCorvanDSM_gpTexLoadColor(c, span);
  if (c->vdf & VDF_TEXTURE_PER_VERTEX) {
    span->count = 1;
    span->flags &= ~uint32_t(DSM_TEX_SPAN_MASKED);
    span->texels = c->texRaster.texelBuffer;
    vtCorvanDSM_gpTexTextureSpan(c, span);
  }
  if (vtCorvanDSM_gpTexTexturing(c)) vtCorvanDSM_gpTexEnvironment(c, span);
  if (c->remf & REMF_FOG) vtCorvanDSM_gpTexApplyFog(c, span, vtCorvanDSM_gpTexComputeFog(c, span->attributes[DSM_TEX_ATTR_FOG]));
  if (c->remf & REMF_LINE_SMOOTH) vtCorvanDSM_gpTexApplyCoverage(c, span);
  vtCorvanDSM_gpTexSpanHeader(c, span, 1);
  vtCorvanDSM_gpTexWritePixel(c, span);
}

void place(DsmTexSpan *span, bool yMajor, int64_t major, int64_t minor) {
  span->x = int32_t(yMajor ? (minor >> 16) : (major >> 16));
  span->y = int32_t(yMajor ? (major >> 16) : (minor >> 16));
}

void drawSegment(DsmPrivateContext *c, const PcmVertex *a, const PcmVertex *b, const PcmVertex *flat) {
  DsmTexRasterWork &work = c->texRaster;
  DsmTexSpan &span = work.span;
  const bool smooth = (c->remf & REMF_LINE_SMOOTH) != 0;
  const float width = c->fragment.lineWidth;
  int32_t w = width < 1.0f ? 1 : (width + 0.5f < 4096.0f ? int32_t(width + 0.5f) : 4096);
  if (smooth) w = 1;
  const int64_t dx = int64_t(fx(b)) - fx(a), dy = int64_t(fy(b)) - fy(a);
  const bool yMajor = std::llabs(dy) > std::llabs(dx);
  if (!yMajor && dx == 0) return;
  const int64_t majorStart = yMajor ? fy(a) : fx(a), majorEnd = yMajor ? fy(b) : fx(b);
  const int64_t minorStart = yMajor ? fx(a) : fy(a), minorEnd = yMajor ? fx(b) : fy(b);
  const int64_t majorDiff = majorEnd - majorStart;
  const bool up = majorDiff > 0;
  int64_t first, count;
  if (up) {
    first = firstCentreFrom(majorStart);
    count = firstCentreFrom(majorEnd) - first;
  } else {
    first = lastCentreTo(majorStart);
    count = first - lastCentreTo(majorEnd);
  }
  // The diamond-exit rule at the ends, as the board's rasterizer has it: a
  // segment that starts inside its pixel's diamond leaves it, so that
  // pixel is drawn; one that ends inside a diamond never leaves it, so
  // that pixel is not. (Smooth lines weigh their end pixels instead.)
  // A wide line decides its ends on the segment moved (w - 1) / 2 down the
  // minor axis, whose fragments start each span.
  if (!smooth) {
    const int64_t step = up ? 1 : -1;
    const int64_t shift = (int64_t(1 - w) * kOne) / 2;
    const int64_t shiftX = yMajor ? shift : 0, shiftY = yMajor ? 0 : shift;
    if (inDiamond(fx(a) + shiftX, fy(a) + shiftY)) {
      const int64_t own = majorStart >> 16;
      if (count <= 0 || own == first - step) {
        first = own;
        count = std::max<int64_t>(count, 0) + 1;
      }
    }
    if (count > 0 && inDiamond(fx(b) + shiftX, fy(b) + shiftY) && first + (count - 1) * step == (majorEnd >> 16)) --count;
  }
  if (count <= 0) return;
  const int64_t m = up ? kOne : -kOne;
  int64_t t = (first << 16) + kHalf - majorStart;
  const float slope = float(minorEnd - minorStart) / float(majorDiff);
  int64_t minor = int64_t(float(t) * slope + float(minorStart) + (yMajor ? 0.0f : 1.0f));
  minor += ((int64_t(1 - w)) * kOne) / 2;
  const int64_t minorStep = int64_t(float(m) * slope);
  int64_t major = (first << 16) + kHalf;
  float startWeight = 1.0f, endWeight = 1.0f;
  uint32_t slopeClass = 0;
  if (smooth) {
    const int64_t at = std::llabs(t);
    const float u = float(at) * kFixedToReal;
    if (at < kHalf) startWeight = u + 0.5f;
    else if (at > kHalf) {
      startWeight = u - 0.5f;
      major -= m;
      minor -= minorStep;
      t -= m;
      ++count;
    }
    const int64_t v = std::llabs(majorEnd - (major + (count - 1) * m));
    const float vr = float(v) * kFixedToReal;
    if (v < kHalf) endWeight = vr + 0.5f;
    else if (v > kHalf) {
      endWeight = vr - 0.5f;
      ++count;
    }
    const int64_t A = int64_t(std::fabs(slope) * 65536.0f + 0.5f);
    slopeClass = A >= kOne ? 7u : uint32_t(A >> 13) & 7u;
  }
  lineSteps(c, a, b, 1.0f / (std::fabs(float(majorDiff)) * kFixedToReal), &span);
  // The first pixel's distance from the start along the line's travel
  // (negative for a start pixel whose centre lies behind the start).
  const float u = float(up ? t : -t) * kFixedToReal;
  const bool stipple = (c->remf & REMF_LINE_STIPPLE) != 0;
  const int32_t factor = std::max(c->fragment.lineStippleRepeat, 1);
  int32_t bit = 0, bitCount = 0;
  for (int32_t pass = 0; pass < w; ++pass) {
    bit = work.lineStippleBit;
    bitCount = work.lineStippleCount;
    int64_t maj = major, min = minor + int64_t(pass) * kOne;
    place(&span, yMajor, maj, min);
    vtCorvanDSM_gpTexSpanAddress(c, &span);
    vtCorvanDSM_gpTexLineStart(c, a, flat, &span, u);
    for (int64_t i = 0; i < count; ++i) {
      vtCorvanDSM_gpTexLoadColor(c, &span);
      place(&span, yMajor, maj, min);
      bool drawn = true;
      if (stipple) {
        drawn = (c->fragment.lineStipplePattern >> bit) & 1u;
        if (++bitCount >= factor) {
          bitCount = 0;
          bit = (bit + 1) & 15;
        }
      }
      if (drawn && !smooth) {
        writeLinePixel(c, &span);
      } else if (drawn) {
        const uint32_t fraction = uint32_t(min & 0xFFFF);
        const auto &entry = vtCorvanDSM_coverageTables().line[slopeClass * 16 + (fraction >> 12)];
        float neighbour = entry[0], onLine = entry[1];
        const float weight = i == 0 ? startWeight : (i == count - 1 ? endWeight : 1.0f);
        neighbour *= weight;
        onLine *= weight;
        const int64_t side = fraction < kHalf ? -kOne : kOne;
        span.attributes[DSM_TEX_ATTR_COVERAGE] = neighbour;
        place(&span, yMajor, maj, min + side);
        writeLinePixel(c, &span);
        place(&span, yMajor, maj, min);
        span.attributes[DSM_TEX_ATTR_COVERAGE] = onLine;
        writeLinePixel(c, &span);
      }
      vtCorvanDSM_gpTexStepPixel(c, &span);
      for (int k = 0; k < 4; ++k) span.texCoords[3 * k + 3] += span.texCoords[15 + k];
      maj += m;
      min += minorStep;
    }
  }
  work.lineStippleBit = bit;
  work.lineStippleCount = bitCount;
}

// The prologue of the three handlers: the context, the span set for one
// pixel at a time, nothing while there is no clip rectangle.
DsmPrivateContext *beginLines(uint32_t n, PcmVertexPtrBlock *list, DsmSamplerState *sampler) {
  DsmPrivateContext *c = vtCorvanDSM_gpTexPrologue(sampler);
  if (!c) return nullptr;
  DsmTexSpan &span = c->texRaster.span;
  span.count = 1;
  span.flags &= ~uint32_t(DSM_TEX_SPAN_OFFSET | DSM_TEX_SPAN_MASKED);
  for (uint32_t i = 0; i < n && list; ++i)
    if (list[i].vertex) mapLineVertex(c, list[i].vertex);
  return c->clipRectCount != 0 ? c : nullptr;
}

bool drawsFrom(const DsmPrivateContext *c, const PcmVertex *v) {
  return !(c->vdf & VDF_EDGE_FLAG_PER_VERTEX) || v->edgeFlag;
}

void segment(DsmPrivateContext *c, PcmVertex *a, PcmVertex *b, const PcmVertex *flat) {
  if (a && b && drawsFrom(c, a)) drawSegment(c, a, b, flat ? flat : b);
}

uint32_t firstFlags(PcmPrimHeader **cursor) { return cursor && *cursor ? (*cursor)->flags : 0; }

} // namespace

void vtCorvanDSM_gpTexLineCoverage(uint32_t minorFraction, uint32_t slopeClass, float *neighbour, float *line) {
  const auto &entry = vtCorvanDSM_coverageTables().line[(slopeClass & 7u) * 16 + ((minorFraction & 0xFFFF) >> 12)];
  *neighbour = entry[0];
  *line = entry[1];
}

int32_t vtCorvanDSM_gpTexLineLoop(uint32_t n, PcmVertexPtrBlock *list, uint32_t numPrims, PcmPrimHeader **cursor) {
  DsmSamplerState sampler;
  DsmPrivateContext *c = beginLines(n, list, &sampler);
  if (!c || !cursor || !*cursor) return 0;
  c->texRaster.lineStippleBit = c->texRaster.lineStippleCount = 0;
  const PcmPrimHeader *headers = *cursor;
  for (uint32_t h = 0; h < numPrims; ++h) {
    const PcmPrimHeader &header = headers[h];
    const uint32_t count = header.numVertices;
    PcmVertexPtrBlock *v = header.vertices;
    if (!v || count < 2) continue;
    const bool loop = (header.flags & PCM_PRIM_LINE_LOOP) != 0;
    if ((c->remf & REMF_POLYGON_OFFSET_LINE) && !loop) {
      vtCorvanDSM_polygonDepthSlope(c, &header, v, 1);
      c->texRaster.span.depthSlope = c->span.depthSlope;
      c->texRaster.span.flags |= DSM_TEX_SPAN_OFFSET;
    }
    const PcmVertex *polygonFlat = loop ? nullptr : vtCorvanDSM_selectVertexColor(&header, header.flags);
    const uint32_t start = (header.flags & PCM_PRIM_CONTINUED) ? 1 : 0;
    for (uint32_t i = start; i + 1 < count; ++i)
      segment(c, v[i].vertex, v[i + 1].vertex, loop ? v[i + 1].vertex : polygonFlat);
    if (!(header.flags & PCM_PRIM_LOOP_SAVED))
      segment(c, v[count - 1].vertex, v[0].vertex, loop ? v[0].vertex : polygonFlat);
  }
  vtCorvanDSM_gpTexEpilogue(c);
  return 0;
}

int32_t vtCorvanDSM_gpTexLineStrip(uint32_t n, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **cursor) {
  DsmSamplerState sampler;
  DsmPrivateContext *c = beginLines(n, list, &sampler);
  if (!c || !list) return 0;
  if (!(firstFlags(cursor) & PCM_PRIM_CONTINUED)) c->texRaster.lineStippleBit = c->texRaster.lineStippleCount = 0;
  for (uint32_t i = 0; i + 1 < n; ++i) segment(c, list[i].vertex, list[i + 1].vertex, list[i + 1].vertex);
  vtCorvanDSM_gpTexEpilogue(c);
  return 0;
}

int32_t vtCorvanDSM_gpTexLines(uint32_t n, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **) {
  DsmSamplerState sampler;
  DsmPrivateContext *c = beginLines(n, list, &sampler);
  if (!c || !list) return 0;
  for (uint32_t k = 0; 2 * k + 1 < n; ++k) {
    c->texRaster.lineStippleBit = c->texRaster.lineStippleCount = 0;
    segment(c, list[2 * k].vertex, list[2 * k + 1].vertex, list[2 * k + 1].vertex);
  }
  vtCorvanDSM_gpTexEpilogue(c);
  return 0;
}
