// What the software textured rasterizers share: the prologue, the window
// mapping, the live word counts, the span address and stipple mask, the
// per-pixel texture, fog and coverage, and the span and pixel packets.
#include "dsm_tex_raster.h"

#include "dsm_command_stream.h"
#include "dsm_notify.h"
#include "dsm_current.h"
#include "dsm_rasterizers_support.h"
#include "dsm_raster_texel.h"
#include "sampler.h"
#include "dsm_selection_flags.h"
#include "ogl_colour_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kTexturing = REMF_TEXTURE_1D | REMF_TEXTURE_2D | REMF_TEXTURE_3D;
constexpr uint32_t kPageSlack = 128;   // bytes kept free at a page's end
constexpr uint32_t kHeaderBytes = 88;  // the span header with its padding
constexpr uint32_t kPixelBytes = 8;    // the space reserved per pixel
constexpr float kDepthUnit = 1.0f / 256.0f;

uint32_t word(float v) { return std::bit_cast<uint32_t>(v); }

// One packet of one data word after the page test; stores the pointer.
void emit(DsmPrivateContext *c, uint32_t address, uint32_t value) {
  uint32_t *p = vtCorvanDSM_packetSpace(c, c->cmdWritePtr);
  p[0] = dsmPacketHeader(1, address);
  p[1] = value;
  c->cmdWritePtr = p + 2;
}

TexelRgba *texelsOf(DsmTexSpan *span) { return reinterpret_cast<TexelRgba *>(span->texels); }

// A colour component as a byte: clamped first, so that an over-bright or
// negative value never spills into its neighbour's byte.
uint32_t colourByte(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

// The depth register value (depth units) of the span's current pixel,
// moved by the polygon offset when it applies: the board's pixel runs carry
// depths as given, so the offset the board adds to its own polygons is added
// here (the rest of the run follows by the depth step). An offset depth is
// worked in double and rounded to a whole depth unit: a float of the moved
// attribute would lose the one unit the offset adds.
float emittedDepth(const DsmPrivateContext *c, const DsmTexSpan *span) {
  const float depth = span->attributes[DSM_TEX_ATTR_DEPTH];
  if (!(span->flags & DSM_TEX_SPAN_OFFSET)) return depth * kDepthUnit;
  const DsmFragmentState &f = c->fragment;
  const double moved = double(depth) + double(span->depthSlope) * f.polygonOffsetFactor + f.polygonOffsetUnits;
  if (!std::isfinite(moved)) return depth * kDepthUnit;
  // depthRange: the largest depth x 256.
  return float(std::round(std::clamp(moved, 0.0, double(f.depthRange)) * double(kDepthUnit)));
}

// The board compares a run pixel's alpha as its colour word carries it,
// rounded to a byte, with a reference held in finer steps, so an alpha equal
// to the reference would compare greater. The alpha test of these pixels is
// made here instead, on the unrounded alpha at the board's precision (as the
// board compares the fragments of its own primitives), with the board's test
// off from the first pixel until the epilogue.
bool alphaPasses(DsmPrivateContext *c, const DsmTexSpan *span) {
  constexpr uint32_t kBoardTest = BOARD_STREAM_PIXEL_ENABLE_ALPHA_TEST_MASK;
  if (!(c->rmmf & RMMF_COLOR_RGBA) || !(c->fragmentControl & kBoardTest)) return true;
  DsmTexRasterWork &w = c->texRaster;
  if (!w.alphaTestTaken) {
    w.alphaTestTaken = 1;
    dsmWriteRegisters(c, {{BOARD_REG_STREAM_PIXEL_ENABLE, c->fragmentControl & ~kBoardTest}});
  }
  const float levels = kDsmByteLevels[3];
  const float alpha = std::clamp(span->color[3], 0.0f, levels) * (kDsmAlphaReferenceSteps / levels);
  const uint32_t a = uint32_t(dsmTruncate(alpha));
  const uint32_t r = c->alphaControl & DSM_ALPHA_REFERENCE_MASK;
  switch ((c->alphaControl & DSM_ALPHA_FUNCTION_MASK) >> DSM_ALPHA_FUNCTION_SHIFT) {
  case GL_NEVER & 7: return false;
  case GL_LESS & 7: return a < r;
  case GL_EQUAL & 7: return a == r;
  case GL_LEQUAL & 7: return a <= r;
  case GL_GREATER & 7: return a > r;
  case GL_NOTEQUAL & 7: return a != r;
  case GL_GEQUAL & 7: return a >= r;
  default: return true;
  }
}

} // namespace

bool vtCorvanDSM_gpTexTexturing(const DsmPrivateContext *c) { return (c->remf & kTexturing) != 0; }

int32_t vtCorvanDSM_gpTexCellBelow(float v) { return int32_t(std::ceil(v)) - 1; }

DsmPrivateContext *vtCorvanDSM_gpTexPrologue(DsmSamplerState *sampler) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  if (!c) return nullptr;
  DsmTexRasterWork &w = c->texRaster;
  w.span.attributes = w.rasterAttributeValues;
  w.span.rasterAttributes = w.rasterAttributeSteps;
  w.span.texCoords = w.rasterTexCoords;
  w.span.clipCodes = 0;
  w.sampler = nullptr;
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  const OglContext *gl = record ? record->oglContext : nullptr;
  if (sampler && gl && vtCorvanDSM_gpTexTexturing(c)) {
    // The sampler takes the bound-texture slot, not the GL target enum.
    const uint32_t target = (c->remf & REMF_TEXTURE_2D)   ? OGL_TARGET_2D
                            : (c->remf & REMF_TEXTURE_1D) ? OGL_TARGET_1D
                                                          : OGL_TARGET_3D;
    vtCorvanDSM_prepareSampler(sampler, gl, target, kDsmByteLevels, kDsmByteLevels[3]);
    // Texture lighting is the selection words' (the environment adds the
    // secondary colour under it).
    sampler->remf |= c->remf & REMF_PRELIGHT_TEXTURE;
    if (sampler->texture) w.sampler = sampler;
  }
  return c;
}

void vtCorvanDSM_gpTexEpilogue(DsmPrivateContext *c) {
  DsmTexRasterWork &w = c->texRaster;
  if (w.alphaTestTaken) {
    w.alphaTestTaken = 0;
    dsmWriteRegisters(c, {{BOARD_REG_STREAM_PIXEL_ENABLE, c->fragmentControl}});
  }
  if (!w.pointSizeTaken) return;
  w.pointSizeTaken = 0;
  vtCorvanDSM_writeBoardPointSize(c);
}

void vtCorvanDSM_gpTexMapVertex(const DsmPrivateContext *c, PcmVertex *v) {
  const DsmFragmentState &f = c->fragment;
  v->windowCoord[0].value = v->nDCoord[0] * f.viewportHalfWidth + f.viewportXCentre;
  v->windowCoord[1].value = v->nDCoord[1] * f.viewportHalfHeight + f.viewportYCentre;
  v->windowCoord[2].value = v->nDCoord[2] * f.zScale + f.zOffset;
}

void vtCorvanDSM_gpTexMapToWindow(DsmPrivateContext *c, uint32_t count, PcmVertexPtrBlock *vertices) {
  for (uint32_t i = 0; i < count && vertices; ++i)
    if (vertices[i].vertex) vtCorvanDSM_gpTexMapVertex(c, vertices[i].vertex);
}

DsmTexSpan *vtCorvanDSM_gpTexBeginPrimitive(DsmPrivateContext *c) {
  DsmTexRasterWork &w = c->texRaster;
  std::memset(w.edgeSteps, 0, sizeof w.edgeSteps);
  std::memset(w.rasterAttributeSteps, 0, sizeof w.rasterAttributeSteps);
  const bool flat = (c->rmmf & RMMF_FLAT_SHADE) != 0;
  uint32_t edge = 2, span = 1;
  if ((c->vdf & VDF_RGBA_PER_VERTEX) && !flat) edge = 6, span = 5;
  else if ((c->vdf & VDF_INDEX_PER_VERTEX) && !flat) edge = 3, span = 2;
  if (c->remf & REMF_FOG) edge = std::max(edge, 7u), span = std::max(span, 6u);
  if (c->vdf & VDF_TEXTURE_PER_VERTEX) edge = std::max(edge, 11u);
  if (c->vdf & VDF_SPECULAR_RGB_PER_VERTEX) edge = std::max(edge, 14u), span = std::max(span, 9u);
  w.edgeWordCount = edge;
  w.span.attributeCount = span;
  return &w.span;
}

void vtCorvanDSM_gpTexSpanHeader(DsmPrivateContext *c, DsmTexSpan *span, int32_t n) {
  const uint32_t used = uint32_t(reinterpret_cast<uintptr_t>(c->cmdWritePtr) - reinterpret_cast<uintptr_t>(c->cmdStart));
  if (uint64_t(used) + kPixelBytes * uint64_t(std::max(n, 0)) + kHeaderBytes >= uint64_t(c->cmdBufferSize) - kPageSlack)
    c->cmdWritePtr = vtCorvanDSM_ensureCommandSpace(c, c->cmdWritePtr, 1);
  emit(c, DSM_TEX_REG_SPAN_A, word(1.0f));
  emit(c, DSM_TEX_REG_SPAN_B, 0);
  emit(c, DSM_TEX_REG_SPAN_C, word(1.0f));
  emit(c, DSM_TEX_REG_SPAN_D, word(1.0f));
  c->texRaster.pointSizeTaken = 1;
  emit(c, DSM_TEX_REG_SPAN_Y, word(-float(span->y)));
  emit(c, DSM_TEX_REG_DEPTH_STEP, word(span->rasterAttributes[DSM_TEX_ATTR_DEPTH] * kDepthUnit));
  c->texRaster.runOpen = 0;
  vtCorvanDSM_padCommandStream(c);
}

void vtCorvanDSM_gpTexSpanAddress(DsmPrivateContext *c, DsmTexSpan *span) {
  span->flags &= ~uint32_t(DSM_TEX_SPAN_PASS_FLAGS);
  // The board places every pixel by its packets: no frame-buffer address
  // is followed here.
  span->colorOffset = 0;
  span->colorAddress = 0;
  span->texels = c->texRaster.texelBuffer;
  span->texCoords = c->texRaster.rasterTexCoords;
  span->flags |= DSM_TEX_SPAN_STENCIL_PASS | DSM_TEX_SPAN_DEPTH_PASS | DSM_TEX_SPAN_ALPHA_PASS;
}

void vtCorvanDSM_gpTexBuildSpanMask(DsmPrivateContext *c, DsmTexSpan *span) {
  DsmTexRasterWork &w = c->texRaster;
  span->pixelMask = w.spanMaskBuffer;
  span->bitIndex = 0;
  const int32_t n = std::min<int32_t>(span->count, DSM_TEX_SPAN_PIXELS);
  std::memset(w.spanMaskBuffer, 0, sizeof w.spanMaskBuffer);
  const bool stipple = (c->remf & REMF_POLYGON_STIPPLE) && c->fragment.polygonStipple;
  // The pattern row of the window row as the board takes it: its bytes in
  // stored order (column 0 in the first byte's most significant bit) from
  // bit 31 down, whatever the host's byte order.
  uint32_t row = 0;
  if (stipple) {
    unsigned char bytes[4];
    std::memcpy(bytes, &c->fragment.polygonStipple[uint32_t(span->y) & 31u], sizeof bytes);
    row = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  }
  for (int32_t i = 0; i < n; ++i) {
    const bool pass = !stipple || ((row >> (31u - (uint32_t(span->x + i) & 31u))) & 1u);
    if (pass) w.spanMaskBuffer[i / 32] |= 0x80000000u >> (i % 32);
  }
  span->flags |= DSM_TEX_SPAN_MASKED | DSM_TEX_SPAN_MASK_BUILT | DSM_TEX_SPAN_STENCIL_PASS | DSM_TEX_SPAN_DEPTH_PASS;
}

void vtCorvanDSM_gpTexLoadColor(DsmPrivateContext *c, DsmTexSpan *span) {
  const float *a = span->attributes + DSM_TEX_ATTR_COLOUR;
  if (c->rmmf & RMMF_COLOR_RGBA) {
    for (int i = 0; i < 4; ++i) span->color[i] = a[i] * kDsmByteLevels[i];
  } else {
    span->color[0] = a[0];
  }
}

int32_t vtCorvanDSM_gpTexNextPixel(DsmPrivateContext *c, DsmTexSpan *span) {
  if (span->flags & DSM_TEX_SPAN_MASKED) {
    int32_t i = span->bitIndex;
    while (i < span->count && !((span->pixelMask[i / 32] << (i % 32)) & 0x80000000u)) ++i;
    if (i >= span->count) return 0;
    const int32_t m = i - span->bitIndex;
    if (m > 0) {
      span->bitIndex += m;
      span->x += m;
      for (uint32_t k = 0; k < span->attributeCount; ++k) span->attributes[k] += float(m) * span->rasterAttributes[k];
      span->texels += 4 * m;
    }
  }
  vtCorvanDSM_gpTexLoadColor(c, span);
  return 1;
}

void vtCorvanDSM_gpTexStepPixel(DsmPrivateContext *, DsmTexSpan *span) {
  for (uint32_t k = 0; k < span->attributeCount; ++k) span->attributes[k] += span->rasterAttributes[k];
  if (span->flags & DSM_TEX_SPAN_MASKED) span->bitIndex += 1;
}

void vtCorvanDSM_gpTexTextureSpan(DsmPrivateContext *c, DsmTexSpan *span) {
  const DsmSamplerState *sampler = static_cast<const DsmSamplerState *>(c->texRaster.sampler);
  if (!sampler || !(c->vdf & VDF_TEXTURE_PER_VERTEX)) return;
  DsmTextureSpan t{};
  t.texCoords = span->texCoords;
  t.count = std::min<int32_t>(span->count, DSM_TEX_SPAN_PIXELS);
  t.flags = span->flags & DSM_TEX_SPAN_MASKED;
  t.pixelMask = span->pixelMask;
  t.texels = texelsOf(span);
  t.attributes = span->attributes;
  if (c->remf & REMF_TEXTURE_2D) vtCorvanDSM_textureSpan2D(sampler, &t);
  else if (c->remf & REMF_TEXTURE_1D) vtCorvanDSM_textureSpan1D(sampler, &t);
  else if (c->remf & REMF_TEXTURE_3D) vtCorvanDSM_textureSpan3D(sampler, &t);
}

void vtCorvanDSM_gpTexEnvironment(DsmPrivateContext *c, DsmTexSpan *span) {
  const DsmSamplerState *sampler = static_cast<const DsmSamplerState *>(c->texRaster.sampler);
  if (!sampler || !vtCorvanDSM_gpTexTexturing(c)) return;
  DsmTextureSpan t{};
  t.count = 1;
  t.texels = texelsOf(span);
  t.attributes = span->attributes;
  std::copy(span->color, span->color + 4, t.color);
  vtCorvanDSM_textureEnvironment(sampler, &t);
  std::copy(t.color, t.color + 4, span->color);
}

float vtCorvanDSM_gpTexComputeFog(const DsmPrivateContext *c, float fogCoordinate) {
  float factor = fogCoordinate;
  if (c->fragment.fogMode == GL_EXP) factor = std::exp2(-std::fabs(fogCoordinate));
  else if (c->fragment.fogMode == GL_EXP2) factor = std::exp2(-(fogCoordinate * fogCoordinate));
  if (!(factor >= 0.0f)) factor = 0.0f;
  return std::min(factor, 1.0f);
}

void vtCorvanDSM_gpTexApplyFog(const DsmPrivateContext *c, DsmTexSpan *span, float factor) {
  const DsmFragmentState &f = c->fragment;
  if (c->rmmf & RMMF_COLOR_RGBA) {
    for (int i = 0; i < 3; ++i) span->color[i] = factor * span->color[i] + (1.0f - factor) * f.fogColour[i] * kDsmByteLevels[i];
  } else {
    span->color[0] += (1.0f - factor) * f.fogColour[0];
  }
}

void vtCorvanDSM_gpTexApplyCoverage(const DsmPrivateContext *c, DsmTexSpan *span) {
  const float coverage = span->attributes[DSM_TEX_ATTR_COVERAGE];
  if (c->rmmf & RMMF_COLOR_RGBA) span->color[3] *= coverage;
  else span->color[0] = float(oglCoveredIndex(span->color[0], coverage));
}

void vtCorvanDSM_gpTexWritePixel(DsmPrivateContext *c, DsmTexSpan *span) {
  DsmTexRasterWork &w = c->texRaster;
  if (!alphaPasses(c, span)) {
    w.runOpen = 0; // the next pixel carries its own position
    return;
  }
  for (int i = 0; i < 4; ++i) {
    const float v = span->color[i] + 0.5f;
    span->colorInt[i] = v >= 0.0f && v < 2147483648.0f ? int32_t(v) : (v > 0.0f ? 255 : 0);
  }
  uint32_t green = colourByte(span->colorInt[1]);
  if (c->optionWord & DSM_OPTION_SHOW_SPAN_PRIMS) green = 0xFF;
  const uint32_t colour = colourByte(span->colorInt[3]) << 24 | colourByte(span->colorInt[0]) << 16 | green << 8 |
                          colourByte(span->colorInt[2]);
  // A stippled pixel carries its own position.
  if (c->remf & REMF_POLYGON_STIPPLE) w.runOpen = 0;
  if (!w.runOpen) {
    emit(c, DSM_TEX_REG_PIXEL_X, word(float(uint32_t(span->x))));
    emit(c, DSM_TEX_REG_PIXEL_DEPTH, word(emittedDepth(c, span)));
    emit(c, DSM_TEX_REG_PIXEL_OPEN, colour);
    w.runOpen = 1;
  } else {
    emit(c, DSM_TEX_REG_PIXEL_NEXT, colour);
  }
  vtCorvanDSM_padCommandStream(c);
}

void vtCorvanDSM_gpTexLineStart(DsmPrivateContext *c, const PcmVertex *a, const PcmVertex *flat, DsmTexSpan *span,
                                float u) {
  float *values = span->attributes;
  const float *change = span->rasterAttributes;
  const bool isFlat = (c->rmmf & RMMF_FLAT_SHADE) != 0;
  values[DSM_TEX_ATTR_DEPTH] = a->windowCoord[2].value + change[DSM_TEX_ATTR_DEPTH] * u;
  float *colour = values + DSM_TEX_ATTR_COLOUR;
  if ((c->vdf & VDF_RGBA_PER_VERTEX) && !isFlat) {
    for (int i = 0; i < 4; ++i) colour[i] = a->color[i] + change[DSM_TEX_ATTR_COLOUR + i] * u;
  } else if ((c->vdf & VDF_INDEX_PER_VERTEX) && !isFlat) {
    colour[0] = a->colorIndex + change[DSM_TEX_ATTR_COLOUR] * u;
  } else if (isFlat && (c->vdf & VDF_RGBA_PER_VERTEX) && flat) {
    std::copy(flat->color, flat->color + 4, colour);
  } else if (isFlat && (c->vdf & VDF_INDEX_PER_VERTEX) && flat) {
    colour[0] = flat->colorIndex;
  } else if (c->rmmf & RMMF_COLOR_RGBA) {
    vtCorvanDSM_getConstantColor(c, colour);
  } else {
    vtCorvanDSM_getConstantIndex(c, colour);
  }
  values[DSM_TEX_ATTR_FOG] = a->fogInterpolant + change[DSM_TEX_ATTR_FOG] * u;
  for (int i = 0; i < 3; ++i)
    values[DSM_TEX_ATTR_SECONDARY + i] = a->specularColor[i] + change[DSM_TEX_ATTR_SECONDARY + i] * u;
  values[DSM_TEX_ATTR_COVERAGE] = 1.0f;
  for (int k = 0; k < 4; ++k) span->texCoords[3 * k + 3] = a->texCoord[k] + span->texCoords[15 + k] * u;
}

void vtCorvanDSM_gpTexLookupTexel(DsmPrivateContext *c, DsmTexSpan *span) {
  const DsmSamplerState *sampler = static_cast<const DsmSamplerState *>(c->texRaster.sampler);
  if (!sampler || !(c->vdf & VDF_TEXTURE_PER_VERTEX)) return;
  DsmTextureSpan t{};
  t.texCoords = span->texCoords;
  t.count = 1;
  t.texels = texelsOf(span);
  t.attributes = span->attributes;
  if (c->remf & REMF_TEXTURE_1D) vtCorvanDSM_lookupTexel1D(sampler, &t);
  else if (c->remf & REMF_TEXTURE_2D) vtCorvanDSM_lookupTexel2D(sampler, &t);
  else if (c->remf & REMF_TEXTURE_3D) vtCorvanDSM_lookupTexel3D(sampler, &t);
}
