// The pixel engine's transfer: scale and bias, index shift and offset, and
// the ten pixel maps.
#include "pixel_engine.h"

#include <cmath>

namespace {

bool isIndex(uint32_t format) { return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX; }

// The index as 15-bit fixed point, shifted as one number: fraction bits move
// into the integer part on a left shift, integer bits into the fraction on a
// right shift (bits below the fraction's last are lost).
float shiftIndex(float v, int32_t shift) {
  const double c = std::trunc(double(v));
  const int64_t fixed = int64_t(c) * 32768 + int64_t((double(v) - c) * 32768.0);
  if (shift == 0) return float(double(fixed) / 32768.0);
  if (shift > 0) return float(std::ldexp(double(fixed), shift) / 32768.0);
  const int64_t shifted = shift <= -63 ? (fixed < 0 ? -1 : 0) : fixed >> -shift;
  return float(double(shifted) / 32768.0);
}

const OglPixelMap &mapOf(int map) { return vtCorvanDSM_pixelEnv()->maps[map]; }

// Half away from zero, then wrapped into the power-of-two map.
uint32_t indexEntry(const OglPixelMap &m, float value) {
  const double rounded = value >= 0 ? double(value) + 0.5 : double(value) - 0.5;
  const int64_t i = std::isfinite(rounded) && std::fabs(rounded) < 9.2e18 ? int64_t(rounded) : 0;
  return uint32_t(uint64_t(i) & (m.size - 1));
}

} // namespace

void vtCorvanDSM_applyPixelTransfer(DsmSpanContext *cursor, const DsmPixelBuffer *buffer) {
  const OglPixelModeAttrib &t = *vtCorvanDSM_pixelEnv()->transfer;
  if (isIndex(buffer->format)) {
    cursor->color[0] = shiftIndex(cursor->color[0], t.indexShift) + float(t.indexOffset);
    return;
  }
  cursor->color[0] = cursor->color[0] * t.redScale + t.redBias;
  cursor->color[1] = cursor->color[1] * t.greenScale + t.greenBias;
  cursor->color[2] = cursor->color[2] * t.blueScale + t.blueBias;
  cursor->color[3] = cursor->color[3] * t.alphaScale + t.alphaBias;
}

double vtCorvanDSM_transferDepth(double depth) {
  const OglPixelModeAttrib &t = *vtCorvanDSM_pixelEnv()->transfer;
  const double d = depth * t.depthScale + t.depthBias;
  if (!(d >= 0.0)) return 0.0; // NaN included
  return d > 1.0 ? 1.0 : d;
}

float vtCorvanDSM_lookupColorMap(int map, float value) {
  const OglPixelMap &m = mapOf(map);
  if (m.size == 0 || !m.entries) return value;
  double i = std::trunc(double(m.size - 1) * double(value) + 0.5);
  if (!(i >= 0.0)) i = 0.0;
  if (i > double(m.size - 1)) i = double(m.size - 1);
  return static_cast<const float *>(m.entries)[uint32_t(i)];
}

float vtCorvanDSM_lookupIndexToColorMap(int map, float value) {
  const OglPixelMap &m = mapOf(map);
  if (m.size == 0 || !m.entries) return value;
  return static_cast<const float *>(m.entries)[indexEntry(m, value)];
}

float vtCorvanDSM_lookupIndexMap(int map, float value) {
  const OglPixelMap &m = mapOf(map);
  if (m.size == 0 || !m.entries) return value;
  return float(static_cast<const int32_t *>(m.entries)[indexEntry(m, value)]);
}

void vtCorvanDSM_applyPixelMaps(DsmSpanContext *cursor, const DsmPixelBuffer *buffer) {
  const DsmPixelEnv *env = vtCorvanDSM_pixelEnv();
  const bool rgba = env->rgbaMode != 0;
  // GL_MAP_STENCIL maps stencil indices only, GL_MAP_COLOR colours and
  // colour indices only: either flag alone leaves the other kind as it is.
  const bool mapColour = env->pathFlags & DSM_PATH_MAP_COLOR, mapStencil = env->pathFlags & DSM_PATH_MAP_STENCIL;
  float *c = cursor->color;
  switch (buffer->format) {
  case GL_DEPTH_COMPONENT: return;
  case GL_STENCIL_INDEX:
    if (mapStencil) c[0] = vtCorvanDSM_lookupIndexMap(DSM_MAP_S_TO_S, c[0]);
    return;
  case GL_COLOR_INDEX:
    if (!rgba) {
      if (mapColour) c[0] = vtCorvanDSM_lookupIndexMap(DSM_MAP_I_TO_I, c[0]);
      return;
    }
    break;
  default:
    if (rgba) {
      if (mapColour)
        for (int i = 0; i < 4; ++i) c[i] = vtCorvanDSM_lookupColorMap(DSM_MAP_R_TO_R + i, c[i]);
      return;
    }
    break;
  }
  // An index (or, in a colour-index context, the red channel) through the
  // four index-to-colour maps.
  const float index = c[0];
  for (int i = 0; i < 4; ++i) c[i] = vtCorvanDSM_lookupIndexToColorMap(DSM_MAP_I_TO_R + i, index);
}
