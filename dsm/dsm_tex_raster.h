// The software textured rasterizers: polygons (dsm_tex_polygons.cpp), lines
// (dsm_tex_lines.cpp) and points (dsm_tex_points.cpp) for primitives the
// board cannot texture. They map vertices to window coordinates, texture,
// fog and colour every pixel here and send each pixel with its position
// and depth to the board as register packets (dsm_tex_pixels.cpp); the
// per-fragment tests and blending are the board's.
#pragma once

#include "board_registers.h"
#include "dsm_private_context.h"
#include "pcm_services.h"

// Span flags.
enum : uint32_t {
  DSM_TEX_SPAN_MASKED = 0x4,
  DSM_TEX_SPAN_MASK_BUILT = 0x8,
  DSM_TEX_SPAN_STENCIL_PASS = 0x10,
  DSM_TEX_SPAN_DEPTH_PASS = 0x20,
  DSM_TEX_SPAN_ALPHA_PASS = 0x40,
  DSM_TEX_SPAN_PASS_FLAGS = 0xFC, // 0x4 .. 0x80
  DSM_TEX_SPAN_OFFSET = 1u << 20, // the polygon offset applies
};

// The span and pixel registers.
enum : uint32_t {
  DSM_TEX_REG_SPAN_A = BOARD_REG_SPAN_SETUP_A,         // 1.0
  DSM_TEX_REG_SPAN_B = BOARD_REG_SPAN_SETUP_B,         // 0
  DSM_TEX_REG_SPAN_C = BOARD_REG_POINT_SIZE,           // 1.0
  DSM_TEX_REG_SPAN_D = BOARD_REG_POINT_SIZE + 4,       // 1.0
  DSM_TEX_REG_SPAN_Y = BOARD_REG_SPAN_ROW,             // the row, negated, as a float
  DSM_TEX_REG_DEPTH_STEP = BOARD_REG_SPAN_DEPTH_STEP,  // depth change per pixel x 1/256
  DSM_TEX_REG_PIXEL_X = BOARD_REG_SPAN_PIXEL_X,        // the run's first column, as a float
  DSM_TEX_REG_PIXEL_DEPTH = BOARD_REG_SPAN_PIXEL_DEPTH, // its depth x 1/256
  DSM_TEX_REG_PIXEL_OPEN = BOARD_REG_STREAM_PIXEL_OPEN, // colour word of a run's first pixel
  DSM_TEX_REG_PIXEL_NEXT = BOARD_REG_STREAM_PIXEL_NEXT, // colour word of the next pixel
};

// Span attribute elements.
enum : int {
  DSM_TEX_ATTR_DEPTH = 0,
  DSM_TEX_ATTR_COLOUR = 1,
  DSM_TEX_ATTR_FOG = 5,
  DSM_TEX_ATTR_SECONDARY = 6,
  DSM_TEX_ATTR_COVERAGE = 9,
};

// Handler prologue: the calling thread's context with the span's pointers
// set, or null. Prepares the sampler into *sampler when a texture
// dimension is enabled (the work record then points at it).
struct DsmSamplerState;
DsmPrivateContext *vtCorvanDSM_gpTexPrologue(DsmSamplerState *sampler);
// Handler epilogue: the span headers' point size registers (set to one
// pixel) get the context's point size back, for the points the board
// draws after the call.
void vtCorvanDSM_gpTexEpilogue(DsmPrivateContext *c);
// Float window coordinates of every vertex (vertices left null are skipped).
void vtCorvanDSM_gpTexMapToWindow(DsmPrivateContext *c, uint32_t count, PcmVertexPtrBlock *vertices);
// The same, one vertex.
void vtCorvanDSM_gpTexMapVertex(const DsmPrivateContext *c, PcmVertex *v);
// Clears the step vectors and sets the live word counts.
DsmTexSpan *vtCorvanDSM_gpTexBeginPrimitive(DsmPrivateContext *c);

// Span pieces.
void vtCorvanDSM_gpTexSpanHeader(DsmPrivateContext *c, DsmTexSpan *span, int32_t n);
void vtCorvanDSM_gpTexSpanAddress(DsmPrivateContext *c, DsmTexSpan *span);
void vtCorvanDSM_gpTexBuildSpanMask(DsmPrivateContext *c, DsmTexSpan *span);
int32_t vtCorvanDSM_gpTexNextPixel(DsmPrivateContext *c, DsmTexSpan *span);
void vtCorvanDSM_gpTexStepPixel(DsmPrivateContext *c, DsmTexSpan *span);
void vtCorvanDSM_gpTexLoadColor(DsmPrivateContext *c, DsmTexSpan *span);
void vtCorvanDSM_gpTexWritePixel(DsmPrivateContext *c, DsmTexSpan *span);
// The texture span routine of the enabled dimension over span->count
// pixels from texCoords (one texel a pixel into texels).
void vtCorvanDSM_gpTexTextureSpan(DsmPrivateContext *c, DsmTexSpan *span);
// Texture environment, fog and coverage on the current pixel's colour.
void vtCorvanDSM_gpTexEnvironment(DsmPrivateContext *c, DsmTexSpan *span);
float vtCorvanDSM_gpTexComputeFog(const DsmPrivateContext *c, float fogCoordinate);
void vtCorvanDSM_gpTexApplyFog(const DsmPrivateContext *c, DsmTexSpan *span, float factor);
void vtCorvanDSM_gpTexApplyCoverage(const DsmPrivateContext *c, DsmTexSpan *span);

// Whether a texture dimension is enabled.
bool vtCorvanDSM_gpTexTexturing(const DsmPrivateContext *c);
// Window row or column of a coordinate: the largest integer below v + 0.5
// when centred, computed without truncation toward zero.
int32_t vtCorvanDSM_gpTexCellBelow(float v);

// The attribute values of a line's first pixel, u past vertex a along the
// major axis (the changes per step are in rasterAttributes and texCoords
// 15-18); a point's own values with u 0 and zero changes.
void vtCorvanDSM_gpTexLineStart(DsmPrivateContext *c, const PcmVertex *a, const PcmVertex *flat, DsmTexSpan *span,
                                float u);
// One texel for a whole point at texCoords into texels[0].
void vtCorvanDSM_gpTexLookupTexel(DsmPrivateContext *c, DsmTexSpan *span);

// Polygons.
void vtCorvanDSM_gpTexTriangle(DsmPrivateContext *c, PcmVertex *a, PcmVertex *b, PcmVertex *v2, PcmVertex *flat);

// Coverage tables (dsm_coverage_tables.cpp), built once. Points: one entry
// per sub-pixel position of the centre (eighths, entry iy x 8 + ix), a 4 x 4
// block of which [row][column] from the pixel left of and below the centre's
// pixel is used; table 1 for a disc of diameter 1, table 2 of diameter 2.
// Lines: slope class x 16 + sixteenth of the minor position, {neighbour
// pixel, line pixel}.
struct DsmCoverageTables {
  float point1[64][4][4];
  float point2[64][4][4];
  float line[128][2];
};
const DsmCoverageTables &vtCorvanDSM_coverageTables(void);
void vtCorvanDSM_gpTexPointCoverage(const PcmVertex *v, int32_t size, float out[4][4]);
void vtCorvanDSM_gpTexLineCoverage(uint32_t minorFraction, uint32_t slopeClass, float *neighbour, float *line);

// The ten handlers.
int32_t vtCorvanDSM_gpTexPolygon(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **);
int32_t vtCorvanDSM_gpTexQuads(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **);
int32_t vtCorvanDSM_gpTexQuadStrip(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **);
int32_t vtCorvanDSM_gpTexTriStrip(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **);
int32_t vtCorvanDSM_gpTexTriFan(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **);
int32_t vtCorvanDSM_gpTexTriangles(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **);
int32_t vtCorvanDSM_gpTexPoints(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **);
int32_t vtCorvanDSM_gpTexLineLoop(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **);
int32_t vtCorvanDSM_gpTexLineStrip(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **);
int32_t vtCorvanDSM_gpTexLines(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **);
