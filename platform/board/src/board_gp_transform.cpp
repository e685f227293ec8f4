// The geometry processor's first stage: a vertex from the input model is
// either transformed by the device matrix, lit and fogged (device-direct
// mode) or taken in the device coordinates it was sent in with its colours
// (the device-coordinate runs), then handed to primitive assembly.
#include <bit>
#include <cmath>

#include "board_gp.h"
#include "board_internal.h"

namespace {

enum : uint32_t {
  kRasterControl = 0xCB0008,
  kPipelineControl = 0xCB0010,
  kDeviceMatrix = 0xC80340, // 16 floats, column by column
  kEyeMatrix = 0xC802C0,    // 16 floats, column by column
  kFogBlock = 0xC80E18,     // five floats, by the fog mode
  kDepthMax = 0xD0120C,     // the largest depth value << 8
  kDcFog = 0xC8042C,        // device-coordinate fog factor
  kDcSpecular = 0xC80420,   // device-coordinate separate specular (3)
  kFogControl = 0xE00408,   // the fog mode of device-coordinate runs
  // Current attributes (the state snapshot's registers).
  kColourState = 0xEE220C,
  kTextureState = 0xEE221C,
  kEdgeFlagState = 0xEE222C,
};

// Raster-control bits that say how vertices arrive.
enum : uint32_t { kRcDeviceCoordinates = 0x400, kRcTransform = 0x800 };
// Pipeline-control fog mode field (bits 28-30): 1 linear, 2 exp, 4 exp2.
enum : uint32_t { kFogShift = 28, kFogLinear = 1, kFogExp = 2, kFogExp2 = 4 };
// Fog-control bits: linear alone, exp alone, both for exp2.
enum : uint32_t { kFogControlLinear = 0x10, kFogControlExp = 0x20 };

void transform4(Board *b, uint32_t matrix, const float p[4], float out[4]) {
  for (uint32_t r = 0; r < 4; ++r) {
    float sum = 0.0f;
    for (uint32_t c = 0; c < 4; ++c) sum += boardGpFloat(b, matrix + 4 * (4 * c + r)) * p[c];
    out[r] = sum;
  }
}

float clamp01(float v) { return v > 1.0f ? 1.0f : v > 0.0f ? v : 0.0f; }

// The fog factor for eye distance d from the fog block {A, B, C, D, E}:
// linear (d - end) E with end in D (or in C when B is 1, a range given
// backwards); exp 2^(-E d); exp2 2^(-(E d)^2).
float fogFactor(Board *b, uint32_t mode, float d) {
  float block[5];
  for (uint32_t i = 0; i < 5; ++i) block[i] = boardGpFloat(b, kFogBlock + 4 * i);
  switch (mode) {
  case kFogLinear: {
    const float end = block[1] == 1.0f ? block[2] : block[3];
    return clamp01((d - end) * block[4]);
  }
  case kFogExp:
    return clamp01(std::exp2(-block[4] * d));
  case kFogExp2: {
    const float e = block[4] * d;
    return clamp01(std::exp2(-e * e));
  }
  default:
    return 1.0f;
  }
}

// What every vertex takes from the current attributes.
void currentAttributes(Board *b, BoardGpVertex *v) {
  BoardRasterVertex &r = v->raster;
  for (uint32_t i = 0; i < 4; ++i) {
    r.colour[0][i] = r.colour[1][i] = boardGpFloat(b, kColourState + 4 * i);
    r.texture[i] = boardGpFloat(b, kTextureState + 4 * i);
  }
  // A colour index travels in the blue component.
  r.index[0] = r.index[1] = r.colour[0][2];
  r.fog = 1.0f;
  r.edge = (boardRegister(b, kEdgeFlagState) & 0xFFu) != 0;
  r.oneOverW = 1.0f;
}

} // namespace

float boardGpFloat(Board *b, uint32_t address) { return std::bit_cast<float>(boardRegister(b, address)); }

// A device-coordinate vertex's fog value is the factor itself for linear
// fog and the exponent's argument otherwise: 2^-|v| (exp), 2^-(v^2) (exp2).
float boardGpFogValueFactor(Board *b, float value) {
  const uint32_t control = boardRegister(b, kFogControl) & (kFogControlLinear | kFogControlExp);
  if (control == kFogControlExp) return clamp01(std::exp2(-std::fabs(value)));
  if (control == (kFogControlLinear | kFogControlExp)) return clamp01(std::exp2(-value * value));
  return clamp01(value);
}

float boardGpEyeFogFactor(Board *b, float eyeZ, float eyeW) {
  const uint32_t fogMode = (boardRegister(b, kPipelineControl) >> kFogShift) & 0x7u;
  const float w = eyeW != 0.0f ? eyeW : 1.0f;
  return fogFactor(b, fogMode, std::fabs(eyeZ / w));
}

bool boardGpDeviceCoordinates(Board *b) {
  const uint32_t control = boardRegister(b, kRasterControl);
  return (control & kRcDeviceCoordinates) || !(control & kRcTransform);
}

float boardGpDepthMax(Board *b) {
  const uint32_t max = boardRegister(b, kDepthMax) >> 8;
  return max ? float(max) : 1.0f;
}

void boardGpTransform(Board *b, const float position[4], BoardGpVertex *out) {
  transform4(b, kDeviceMatrix, position, out->clip);
}

void boardGpDeviceVertex(Board *b, const float position[4], BoardGpVertex *out) {
  // {x q, y q, z q, q}: q is the clip w; three words leave it 1.
  const float q = position[3];
  const bool divide = q != 0.0f && q != 1.0f;
  for (uint32_t i = 0; i < 3; ++i) out->clip[i] = divide ? position[i] / q : position[i];
  out->clip[3] = 1.0f;
  out->raster.oneOverW = divide ? 1.0f / q : 1.0f;
  // The texture coordinates of such a vertex come divided by the same q
  // (the device module divides them for a board that does not take them
  // whole); made whole again they are interpolated with 1 / q like the
  // colours, so the texture is not foreshortened twice.
  if (divide)
    for (float &t : out->raster.texture) t *= q;
}

void boardGpVertexIn(Board *b, const float position[4]) {
  BoardGpVertex v{};
  currentAttributes(b, &v);
  if (boardGpDeviceCoordinates(b)) {
    boardGpDeviceVertex(b, position, &v);
    BoardGp &gp = b->gp;
    if (gp.fogSent) v.raster.fog = boardGpFogValueFactor(b, boardGpFloat(b, kDcFog));
    // The separate specular is the secondary colour under texture lighting
    // (the pixel engine adds it after texturing); otherwise it is added to
    // the colour here, which is what it comes to without texture.
    const bool apart = boardRegister(b, BOARD_REG_STREAM_PIXEL_ENABLE) & BOARD_STREAM_PIXEL_ENABLE_TEXTURE_LIGHTING_MASK;
    if (gp.specularSent)
      for (uint32_t i = 0; i < 3; ++i) {
        const float s = boardGpFloat(b, kDcSpecular + 4 * i);
        if (apart) v.raster.secondary[0][i] = v.raster.secondary[1][i] = clamp01(s);
        else v.raster.colour[0][i] = v.raster.colour[1][i] = clamp01(v.raster.colour[0][i] + s);
      }
    gp.fogSent = gp.specularSent = false;
  } else {
    boardGpTransform(b, position, &v);
    boardGpLight(b, position, &v);
    boardGpGenerateTexture(b, position, &v);
    const uint32_t fogMode = (boardRegister(b, kPipelineControl) >> kFogShift) & 0x7u;
    if (fogMode) {
      float eye[4];
      transform4(b, kEyeMatrix, position, eye);
      v.eyeFog = true;
      v.eyeZ = eye[2];
      v.eyeW = eye[3];
      v.raster.fog = boardGpEyeFogFactor(b, v.eyeZ, v.eyeW);
    }
  }
  boardGpAssemble(b, v);
}
