// The software textured points: an n x n block of pixels, or an
// antialiased 3 x 3 block weighted from a coverage table, sharing one texel
// and one fog factor, each pixel sent as a one-pixel span.
#include "dsm_tex_raster.h"

#include "dsm_clip_helpers.h"
#include "pixel_engine.h"
#include "dsm_rasterizers_support.h"
#include "sampler.h"
#include "dsm_selection_flags.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kSmoothSizeCap = 2.0f;

int32_t floorInt(float v) { return int32_t(std::floor(v)); }

void writePointPixel(DsmPrivateContext *c, DsmTexSpan *span, float fogFactor) {
  vtCorvanDSM_gpTexLoadColor(c, span);
  if (vtCorvanDSM_gpTexTexturing(c)) vtCorvanDSM_gpTexEnvironment(c, span);
  if (c->remf & REMF_FOG) vtCorvanDSM_gpTexApplyFog(c, span, fogFactor);
  if (c->remf & REMF_POINT_SMOOTH) vtCorvanDSM_gpTexApplyCoverage(c, span);
  vtCorvanDSM_gpTexSpanHeader(c, span, 1);
  vtCorvanDSM_gpTexWritePixel(c, span);
}

// A window coordinate of a point's centre on the fine grid images use, so
// that a centre the transform leaves a float step off a pixel's middle or
// edge picks the pixels and the coverage entry the exact one does.
float centreOnGrid(float v) { return float(vtCorvanDSM_rasterGrid(v)); }

void drawPoint(DsmPrivateContext *c, PcmVertex *v, const PcmVertex *flat) {
  DsmTexSpan &span = c->texRaster.span;
  const float x = centreOnGrid(v->windowCoord[0].value), y = centreOnGrid(v->windowCoord[1].value);
  const bool smooth = (c->remf & REMF_POINT_SMOOTH) != 0;
  int32_t n = 1;
  if ((c->rmmf & RMMF_POINT_SIZE) || smooth) {
    const float sized = c->fragment.pointSize + 0.5f;
    n = sized >= 1.0f ? (sized < 4096.0f ? int32_t(sized) : 4096) : 1;
  }
  int32_t column, row, side = n;
  float coverage[4][4] = {};
  if (smooth) {
    side = 3;
    column = floorInt(x - 1.0f);
    row = floorInt(y - 1.0f);
    vtCorvanDSM_gpTexPointCoverage(v, n, coverage);
  } else if (n & 1) {
    column = floorInt(x) - n / 2;
    row = floorInt(y) - n / 2;
  } else {
    column = floorInt(x + 0.5f) - n / 2;
    row = floorInt(y + 0.5f) - n / 2;
  }
  vtCorvanDSM_gpTexLineStart(c, v, flat, &span, 0.0f);
  span.texCoords = c->texRaster.rasterTexCoords;
  span.texels = c->texRaster.texelBuffer;
  vtCorvanDSM_gpTexLookupTexel(c, &span);
  const float fogFactor = (c->remf & REMF_FOG) ? vtCorvanDSM_gpTexComputeFog(c, span.attributes[DSM_TEX_ATTR_FOG]) : 1.0f;
  for (int32_t r = 0; r < side; ++r)
    for (int32_t k = 0; k < side; ++k) {
      // Columns outside the planes are not sent (never as unsigned).
      if (column + k < 0 || column + k >= DSM_TEX_SPAN_PIXELS) continue;
      span.x = column + k;
      span.y = row + r;
      vtCorvanDSM_gpTexSpanAddress(c, &span);
      if (smooth) {
        span.attributes[DSM_TEX_ATTR_COVERAGE] = coverage[r][k];
        if (coverage[r][k] == 0.0f) continue;
      }
      writePointPixel(c, &span, fogFactor);
    }
}

} // namespace

void vtCorvanDSM_gpTexPointCoverage(const PcmVertex *v, int32_t size, float out[4][4]) {
  const float x = centreOnGrid(v->windowCoord[0].value), y = centreOnGrid(v->windowCoord[1].value);
  const int32_t ix = std::clamp(int32_t((x - std::floor(x)) * 8.0f), 0, 7);
  const int32_t iy = std::clamp(int32_t((y - std::floor(y)) * 8.0f), 0, 7);
  const DsmCoverageTables &t = vtCorvanDSM_coverageTables();
  std::memcpy(out, size == 1 ? t.point1[iy * 8 + ix] : t.point2[iy * 8 + ix], sizeof(float) * 16);
}

int32_t vtCorvanDSM_gpTexPoints(uint32_t, PcmVertexPtrBlock *, uint32_t numPrims, PcmPrimHeader **cursor) {
  DsmSamplerState sampler;
  DsmPrivateContext *c = vtCorvanDSM_gpTexPrologue(&sampler);
  if (!c || !cursor || !*cursor) return 0;
  DsmTexSpan &span = c->texRaster.span;
  span.count = 1;
  span.flags &= ~uint32_t(DSM_TEX_SPAN_OFFSET);
  span.attributeCount = 0;
  std::memset(c->texRaster.rasterAttributeSteps, 0, sizeof c->texRaster.rasterAttributeSteps);
  for (int k = 0; k < 4; ++k) c->texRaster.rasterTexCoords[15 + k] = 0.0f;
  const bool edgeFlags = (c->vdf & VDF_EDGE_FLAG_PER_VERTEX) != 0;
  const PcmPrimHeader *headers = *cursor;
  for (uint32_t h = 0; h < numPrims; ++h)
    for (uint32_t i = 0; i < headers[h].numVertices && headers[h].vertices; ++i) {
      PcmVertex *v = headers[h].vertices[i].vertex;
      if (v && (!edgeFlags || v->edgeFlag)) vtCorvanDSM_gpTexMapVertex(c, v);
    }
  // Antialiased points are at most two pixels wide; the size comes back at
  // the end of the call.
  const float savedSize = c->fragment.pointSize;
  if ((c->remf & REMF_POINT_SMOOTH) && c->fragment.pointSize >= 3.0f) c->fragment.pointSize = kSmoothSizeCap;
  if (c->clipRectCount != 0) {
    for (uint32_t h = 0; h < numPrims; ++h) {
      const PcmPrimHeader &header = headers[h];
      if (!header.vertices) continue;
      const bool points = (header.flags & PCM_PRIM_POINTS) != 0;
      if ((c->remf & REMF_POLYGON_OFFSET_POINT) && !points) {
        vtCorvanDSM_polygonDepthSlope(c, &header, header.vertices, 0);
        span.depthSlope = c->span.depthSlope;
        span.flags |= DSM_TEX_SPAN_OFFSET;
      }
      for (uint32_t i = 0; i < header.numVertices; ++i) {
        PcmVertex *v = header.vertices[i].vertex;
        if (!v || (edgeFlags && !v->edgeFlag)) continue;
        const PcmVertex *flat = points ? v : vtCorvanDSM_selectVertexColor(&header, header.flags);
        drawPoint(c, v, flat ? flat : v);
      }
    }
  }
  c->fragment.pointSize = savedSize;
  vtCorvanDSM_gpTexEpilogue(c);
  return 0;
}
