// The two device-coordinate emitters and the fill, line and point wrappers.
#include "dsm_emitters.h"

#include "dsm_command_stream.h"
#include "dsm_current.h"
#include "dsm_emitters_run.h"
#include "dsm_rasterizers_support.h"
#include "dsm_selection_flags.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

uint32_t word(float value) { return std::bit_cast<uint32_t>(value); }

// 1e-5, the snapping tolerance.
const float kSnap = std::bit_cast<float>(0x3727C5ACu);

float snap(float exact, float candidate) { return std::fabs(candidate - exact) < kSnap ? candidate : exact; }

// The colour index fogged towards the fog index by the vertex's fog value:
// the factor is the value itself for GL_LINEAR, 2^-|value| for GL_EXP and
// 2^-(value^2) for GL_EXP2, clamped to [0, 1]; the result is capped at the
// largest index.
float fogIndex(const DsmPrivateContext *c, float index, float fogValue) {
  const DsmFragmentState &f = c->fragment;
  float factor = fogValue;
  if (f.fogMode == GL_EXP) factor = std::exp2(-std::fabs(fogValue));
  else if (f.fogMode == GL_EXP2) factor = std::exp2(-(fogValue * fogValue));
  if (!(factor >= 0.0f)) factor = 0.0f;
  if (factor > 1.0f) factor = 1.0f;
  const float fogged = index + f.fogColour[0] * (1.0f - factor);
  return fogged > f.colourMax[0] ? f.colourMax[0] : fogged;
}

void writeIndexVertex(DsmPrivateContext *c, const OglContext *gl, const PcmVertex *v) {
  float index = (c->vdf & VDF_INDEX_PER_VERTEX) ? v->colorIndex : c->fragment.constantIndex;
  if (c->vdf & VDF_FOG_FACTOR_PER_VERTEX) index = fogIndex(c, index, v->fogInterpolant);
  if ((c->optionWord & DSM_OPTION_SOFT_IMAGE_OVERLAY) && gl) index = float(17 * (gl->current.currentIndex & 0xF));
  const uint32_t colour[3] = {0, 0, word(index + 0.03125f)};
  vtCorvanDSM_writePacket(c, DSM_DC_INDEX, colour, 3);
  if (c->vdf & VDF_EDGE_FLAG_PER_VERTEX) vtCorvanDSM_writeRegister(c, DSM_DC_EDGE_FLAG, v->edgeFlag);
  float p[3];
  vtCorvanDSM_dcWindowPosition(c, v, p);
  const uint32_t position[3] = {word(p[0]), word(p[1]), word(p[2])};
  vtCorvanDSM_writePacket(c, DSM_DC_POSITION3, position, 3);
}

void writeRgbaVertex(DsmPrivateContext *c, const OglContext *, const PcmVertex *v) {
  const uint32_t vdf = c->vdf;
  if (vdf & VDF_SPECULAR_RGB_PER_VERTEX) {
    const uint32_t specular[3] = {word(v->specularColor[0]), word(v->specularColor[1]), word(v->specularColor[2])};
    vtCorvanDSM_writePacket(c, DSM_DC_SPECULAR, specular, 3);
  }
  float colour[4];
  if (vdf & VDF_RGBA_PER_VERTEX) std::copy(v->color, v->color + 4, colour);
  else vtCorvanDSM_getConstantColor(c, colour); // clamped to [0, 1]
  if (vdf & VDF_FOG_FACTOR_PER_VERTEX) vtCorvanDSM_writeRegisterFloat(c, DSM_DC_FOG, v->fogInterpolant);
  if (c->optionWord & DSM_OPTION_SHOW_DC_PRIMS) {
    colour[0] = 1.0f;
    colour[1] *= 0.5f;
    colour[2] *= 0.5f;
  }
  const uint32_t colourWords[4] = {word(colour[0]), word(colour[1]), word(colour[2]), word(colour[3])};
  vtCorvanDSM_writePacket(c, DSM_DC_COLOUR, colourWords, 4);
  if (vdf & VDF_TEXTURE_PER_VERTEX) {
    const uint32_t tex[4] = {word(v->texCoord[0]), word(v->texCoord[1]), word(v->texCoord[2]), word(v->texCoord[3])};
    vtCorvanDSM_writePacket(c, DSM_DC_TEXTURE, tex, 4);
  }
  if (vdf & VDF_EDGE_FLAG_PER_VERTEX) vtCorvanDSM_writeRegister(c, DSM_DC_EDGE_FLAG, v->edgeFlag);
  float p[3];
  vtCorvanDSM_dcWindowPosition(c, v, p);
  if (vdf & VDF_W_RECIPROCAL_PER_VERTEX) {
    const float w = v->wReciprocal;
    // Only a positive, non-zero w (as a signed integer above 0) is inverted.
    const float q = std::bit_cast<int32_t>(w) > 0 ? 1.0f / w : w;
    const uint32_t position[4] = {word(p[0] * q), word(p[1] * q), word(p[2] * q), word(q)};
    vtCorvanDSM_writePacket(c, DSM_DC_POSITION4, position, 4);
  } else {
    const uint32_t position[3] = {word(p[0]), word(p[1]), word(p[2])};
    vtCorvanDSM_writePacket(c, DSM_DC_POSITION3, position, 3);
  }
}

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
  if (mode == DSM_DC_MODE_POINT && (flags & continuedPolygon) == continuedPolygon && vertices) {
    const uint32_t skip = numVertices < 2 ? numVertices : 2;
    vertices += skip;
    numVertices -= skip;
  }
  vtCorvanDSM_emitRun(c, writer, numVertices, vertices, flags);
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
  const DsmFragmentState &f = c->fragment;
  const float x = v->nDCoord[0] * f.viewportHalfWidth + (f.viewportXCentre - 0.5f);
  const float y = v->nDCoord[1] * -f.viewportHalfHeight + (-f.viewportYCentre + 0.5f);
  out[0] = snap(x, std::trunc(x + 0.5f));
  out[1] = snap(y, std::trunc(y - 0.5f));
  out[2] = v->nDCoord[2] * (f.zScale / 256.0f) + f.zOffset / 256.0f;
}

void vtCorvanDSM_emitRun(DsmPrivateContext *c, DsmVertexWriter writer, uint32_t numVertices,
                         PcmVertexPtrBlock *vertices, uint32_t headerFlags) {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  const OglContext *gl = record ? record->oglContext : nullptr;
  if (!(headerFlags & PCM_PRIM_CONTINUED)) vtCorvanDSM_writeRegister(c, DSM_DC_START, 2);
  vtCorvanDSM_writeRegister(c, DSM_DC_CONTROL, c->dcRasterControl);
  vtCorvanDSM_writeRegister(c, DSM_DC_CLASS, c->currentClass);
  for (uint32_t i = 0; i < numVertices && vertices; ++i)
    if (vertices[i].vertex) writer(c, gl, vertices[i].vertex);
  vtCorvanDSM_writeRegister(c, DSM_DC_END, 0);
  vtCorvanDSM_padCommandStream(c);
}

const DsmVertexWriter vtCorvanDSM_indexVertexWriter = writeIndexVertex;
const DsmVertexWriter vtCorvanDSM_rgbaVertexWriter = writeRgbaVertex;

int32_t vtCorvanDSM_indexLightFogEmit(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return plain<writeIndexVertex>(n, v, k, p);
}
int32_t vtCorvanDSM_indexLightFogFill(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return withMode<writeIndexVertex, DSM_DC_MODE_FILL>(n, v, k, p);
}
int32_t vtCorvanDSM_indexLightFogLine(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return withMode<writeIndexVertex, DSM_DC_MODE_LINE>(n, v, k, p);
}
int32_t vtCorvanDSM_indexLightFogPoint(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return withMode<writeIndexVertex, DSM_DC_MODE_POINT>(n, v, k, p);
}
int32_t vtCorvanDSM_dcRgbaEmit(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return plain<writeRgbaVertex>(n, v, k, p);
}
int32_t vtCorvanDSM_dcRgbaFill(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return withMode<writeRgbaVertex, DSM_DC_MODE_FILL>(n, v, k, p);
}
int32_t vtCorvanDSM_dcRgbaLine(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return withMode<writeRgbaVertex, DSM_DC_MODE_LINE>(n, v, k, p);
}
int32_t vtCorvanDSM_dcRgbaPoint(uint32_t n, PcmVertexPtrBlock *v, uint32_t k, PcmPrimHeader **p) {
  return withMode<writeRgbaVertex, DSM_DC_MODE_POINT>(n, v, k, p);
}
