// The software texture sampler: texel fetch and filtering at one level
// (nearest, linear, depth comparison, colour-table look-ups), span texturing
// (perspective divide, level of detail, mip levels, wrap, level blend) and
// the texture environment.
//
// Entry for the software textured rasterizers and the pixel paths:
//   1. vtCorvanDSM_prepareSampler fills a DsmSamplerState from the GL state
//      (bound texture, per-level coordinate bounds, colour table, flags);
//   2. per span, fill a DsmTextureSpan (coordinates, count, mask, texel
//      buffer) and call the span routine of the enabled dimension
//      (vtCorvanDSM_textureSpan2D before 1D before 3D);
//   3. per fragment, point `texels` at the fragment's texel, set `color`
//      and call vtCorvanDSM_textureEnvironment.
// Single positions (a bitmap's raster position, a point) use the
// vtCorvanDSM_lookupTexel* routines, which write texels[0].
#pragma once

#include "ogl_context.h"
#include "ogl_texture.h"

#include <GL/gl.h>
#include <cstdint>

// The result of every fetch: fractions 0..1.
struct TexelRgba {
  float red, green, blue, alpha;
};

// Wrap modes the sampler knows beside GL 1.1's.
inline constexpr uint32_t DSM_WRAP_CLAMP_TO_EDGE = 0x812F;
inline constexpr uint32_t DSM_WRAP_CLAMP_TO_BORDER = 0x812D;
// Depth-comparison operators of a depth texture.
inline constexpr uint32_t DSM_COMPARE_LEQUAL_R = 0x819C;
inline constexpr uint32_t DSM_COMPARE_GEQUAL_R = 0x819D;

// The colour-table record's words (OglColorTable): the table's texel code
// and the bytes of one entry.
inline constexpr int DSM_COLOR_TABLE_FORMAT_WORD = 0;
inline constexpr int DSM_COLOR_TABLE_ENTRY_BYTES_WORD = 1;
// Its flag bytes: the table applies; it is looked up before filtering.
inline constexpr int DSM_COLOR_TABLE_ENABLE_BYTE = 0;
inline constexpr int DSM_COLOR_TABLE_PREFILTER_BYTE = 1;

// Span flags the sampler reads (the span record's values).
inline constexpr uint32_t DSM_TEXTURE_SPAN_MASKED = 0x4;
inline constexpr uint32_t DSM_TEXTURE_SPAN_FROM_IMAGE = 0x10000;
inline constexpr uint32_t DSM_TEXTURE_SPAN_FROM_BITMAP = 0x20000;

// Elements of the texture-coordinate record: each value is followed by its
// x and y derivatives.
enum : int {
  DSM_TC_S = 3,
  DSM_TC_T = 6,
  DSM_TC_R = 9,
  DSM_TC_Q = 12,
  DSM_TC_ELEMENTS = 15,
};

// Lower and upper coordinate bound of one dimension at one level.
struct DsmCoordBounds {
  float lower, upper;
};

// What the sampler reads of the texture state; renewed before drawing.
struct DsmSamplerState {
  const OglTextureObject *texture;
  const OglTextureParams *params; // wrap modes, filters, border colour
  uint16_t textureMaxLevel;       // largest level sampling may use
  DsmCoordBounds bounds[3][OGL_TEXTURE_LEVELS]; // s, t, r per level
  const OglColorTable *colorTable;
  float colorTableScale; // (entries - 1) / the texture's component maximum
  uint32_t texEnvMode;
  float texEnvColor[4];
  uint32_t remf, rmmf; // the REMF_/RMMF_ texture bits
  float colorScale[3]; // red, green, blue maxima of the colour buffer
  float alphaScale;
};

// What a span hands the sampler. The names follow the fragment span record,
// which can carry this part for the sampler.
struct DsmTextureSpan {
  float *texCoords;          // elements DSM_TC_S .. DSM_TC_Q + 2
  int32_t count;             // pixels in the span
  uint32_t flags;            // DSM_TEXTURE_SPAN_*
  const uint32_t *pixelMask; // first pixel in the most significant bit
  TexelRgba *texels;         // the span's results; the current one for the environment
  float color[4];            // fragment colour in units of colorScale / alphaScale
  const float *attributes;   // elements 6 to 8: secondary colour, 0..1
};

// Filling the state from the GL state (sampler_state.cpp).
DsmCoordBounds vtCorvanDSM_coordBounds(uint32_t wrap, uint32_t size);
void vtCorvanDSM_prepareSampler(DsmSamplerState *state, const OglContext *ogl, uint32_t target,
                                const float colorScale[3], float alphaScale);

// Support routines.
int32_t vtCorvanDSM_floorInt(float x);
float vtCorvanDSM_clampFloat(float lo, float hi, float x);
int32_t vtCorvanDSM_nearestIndex(float s, int32_t n);
int32_t vtCorvanDSM_nearestIndexClamp(float s, int32_t n);
int32_t vtCorvanDSM_nearestIndexFor(uint32_t wrap, float s, int32_t n);
float vtCorvanDSM_edgeClampCoord(int32_t n, float u);
// A wrapped coordinate as a texel coordinate for the linear filter.
float vtCorvanDSM_linearCoord(uint32_t wrap, float c, int32_t n);

// The texel pair a linear filter weighs along one dimension: texels i0 and
// i1 with weights (1 - fraction) and fraction.
struct DsmLinearPair {
  int32_t i0, i1;
  float fraction;
};
DsmLinearPair vtCorvanDSM_linearPair(uint32_t wrap, float u, int32_t n);

// Decoding one stored texel of a format into a result (components a format
// does not store are left or set as its table says).
void vtCorvanDSM_decodeTexel(uint32_t texelFormat, const uint8_t *texel, TexelRgba *out);

// Fetches at one level. s, t, r are wrapped coordinates 0..1; u, v, w are
// texel coordinates; i, j, k whole texel indices (-1 and n are the frame).
void vtCorvanDSM_fetch2D(const DsmSamplerState *state, float s, float t, int32_t level, uint32_t filter,
                         TexelRgba *out);
void vtCorvanDSM_fetchNearest2D(const DsmSamplerState *state, int32_t level, int32_t i, int32_t j, TexelRgba *out);
void vtCorvanDSM_fetchLinear2D(const DsmSamplerState *state, int32_t level, float u, float v, TexelRgba *out);
void vtCorvanDSM_fetchNearestIndexed2D(const DsmSamplerState *state, int32_t level, int32_t i, int32_t j,
                                       TexelRgba *out);
void vtCorvanDSM_fetchLinearIndexed2D(const DsmSamplerState *state, int32_t level, float u, float v,
                                      TexelRgba *out);
void vtCorvanDSM_fetchLinear1D(const DsmSamplerState *state, int32_t level, float u, TexelRgba *out);
void vtCorvanDSM_fetch3D(const DsmSamplerState *state, float s, float t, float r, int32_t level, uint32_t filter,
                         TexelRgba *out);
void vtCorvanDSM_fetchNearest3D(const DsmSamplerState *state, int32_t level, int32_t i, int32_t j, int32_t k,
                                TexelRgba *out);
void vtCorvanDSM_fetchLinear3D(const DsmSamplerState *state, int32_t level, float u, float v, float w,
                               TexelRgba *out);

// Depth comparison (result in alpha, colour 0); r is the reference.
void vtCorvanDSM_fetchDepth2D(const DsmSamplerState *state, float s, float t, float r, int32_t level,
                              uint32_t filter, TexelRgba *out);
void vtCorvanDSM_fetchDepthNearest(const DsmSamplerState *state, int32_t level, int32_t i, int32_t j, float r,
                                   TexelRgba *out);
void vtCorvanDSM_fetchDepthLinear2D(const DsmSamplerState *state, int32_t level, float u, float v, float r,
                                    TexelRgba *out);
void vtCorvanDSM_fetchDepthLinear1D(const DsmSamplerState *state, int32_t level, float u, float r,
                                    TexelRgba *out);

// Colour tables.
void vtCorvanDSM_colorTableEntry(const OglColorTable *table, int32_t entry, TexelRgba *out);
void vtCorvanDSM_lookupPostFilter(const DsmSamplerState *state, TexelRgba *texel);

// Single-texel look-ups at level 0 into span->texels[0].
void vtCorvanDSM_lookupTexel1D(const DsmSamplerState *state, DsmTextureSpan *span);
void vtCorvanDSM_lookupTexel2D(const DsmSamplerState *state, DsmTextureSpan *span);
void vtCorvanDSM_lookupTexel3D(const DsmSamplerState *state, DsmTextureSpan *span);

// Level of detail. levels[1] is -1 when only one level is sampled.
void vtCorvanDSM_computeLod2D(const DsmSamplerState *state, const DsmTextureSpan *span, float s, float t,
                              float invQ, float *lambda, float threshold, uint32_t *filter, int32_t levels[2]);
void vtCorvanDSM_computeLod3D(const DsmSamplerState *state, const DsmTextureSpan *span, float s, float t, float r,
                              float invQ, float *lambda, float threshold, uint32_t *filter, int32_t levels[2]);
float vtCorvanDSM_lodPartial(float dc, float c, float dq, float sizeOverQ);
int32_t vtCorvanDSM_roundLog2(float x);
float vtCorvanDSM_lodThreshold(const OglTextureParams *params);
void vtCorvanDSM_wrapCoord(uint32_t wrap, float *c, float lower, float upper);
void vtCorvanDSM_blendLevels(float lambda, TexelRgba *coarser, const TexelRgba *finer);
// The q test and divide: false (and 1/q the largest float) for a q too
// near zero.
bool vtCorvanDSM_usableQ(float q);
float vtCorvanDSM_spanAttribute(int k, const DsmTextureSpan *span, float *dx);

// Span texturing.
void vtCorvanDSM_textureSpan1D(const DsmSamplerState *state, DsmTextureSpan *span);
void vtCorvanDSM_textureSpan2D(const DsmSamplerState *state, DsmTextureSpan *span);
void vtCorvanDSM_textureSpanSimple2D(const DsmSamplerState *state, DsmTextureSpan *span);
void vtCorvanDSM_textureSpan3D(const DsmSamplerState *state, DsmTextureSpan *span);

// The texture environment on span->color and *span->texels.
void vtCorvanDSM_textureEnvironment(const DsmSamplerState *state, DsmTextureSpan *span);
