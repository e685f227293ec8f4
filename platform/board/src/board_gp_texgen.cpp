// Texture-coordinate generation of the geometry processor: while bit
// 0x80000 >> k of the raster control word is set, coordinate k (s, t, r, q)
// of a transformed vertex is the dot product of its plane with the vertex's
// object position. Plane k's coefficients lie coefficient-major from the
// generation block: coefficient i at + 4k + 0x10 i. The device module
// sends an eye-linear plane already carried into object space. While bit
// 0x10000000 >> k of the format-select word is set (s and t only), the
// coordinate is the sphere map of the vertex's eye position and eye normal
// (GL 1.1's reflection formula, the normal normalised as lighting takes
// it). Then, while
// the raster control word's texture-matrix bit is set, the texture matrix
// (column-major, as the device module sends it only when it is not the
// identity) transforms all four coordinates.
#include <cmath>

#include "board_gp.h"
#include "board_internal.h"

namespace {

enum : uint32_t {
  kRasterControl = 0xCB0008,
  kPipelineControl = 0xCB0010,
  kFormatSelect = 0xDC21C8,
  kEyeMatrix = 0xC802C0,    // 16 floats, column by column
  kNormalMatrix = 0xC80380, // 9 floats: column c of the 3 x 3 at 3c
  kRescaleFactor = 0xC8077C,
  kNormalState = 0xEE2200,
  kGenerateS = 0x80000,     // >> k for coordinate k
  kSphereS = 0x10000000,    // >> k for s and t, in the format-select word
  kPcRescale = 0x20,
  kPcNotNormalised = 0x40,
};

float length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Sphere-map s and t of a vertex at an object position: r = u - 2 n (n . u)
// with u the unit eye position and n the eye normal, m = 2 |r + (0, 0, 1)|,
// (r.x / m + 1/2, r.y / m + 1/2); a zero m gives 1/2.
void sphereMap(Board *b, const float position[4], float *s, float *t) {
  float eye[3];
  for (uint32_t row = 0; row < 3; ++row) {
    float sum = 0.0f;
    for (uint32_t c = 0; c < 4; ++c) sum += boardGpFloat(b, kEyeMatrix + 4 * (4 * c + row)) * position[c];
    eye[row] = sum;
  }
  float u[3] = {0.0f, 0.0f, 0.0f};
  if (const float l = length3(eye); l != 0.0f)
    for (uint32_t i = 0; i < 3; ++i) u[i] = eye[i] / l;
  float object[3], n[3];
  for (uint32_t i = 0; i < 3; ++i) object[i] = boardGpFloat(b, kNormalState + 4 * i);
  for (uint32_t row = 0; row < 3; ++row) {
    n[row] = 0.0f;
    for (uint32_t c = 0; c < 3; ++c) n[row] += boardGpFloat(b, kNormalMatrix + 12 * c + 4 * row) * object[c];
  }
  const uint32_t pipeline = boardRegister(b, kPipelineControl);
  if (!(pipeline & kPcNotNormalised)) {
    if (const float l = length3(n); l != 0.0f)
      for (float &x : n) x /= l;
  } else if (pipeline & kPcRescale) {
    for (float &x : n) x *= boardGpFloat(b, kRescaleFactor);
  }
  const float d = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
  float r[3];
  for (uint32_t i = 0; i < 3; ++i) r[i] = u[i] - 2.0f * d * n[i];
  const float m = 2.0f * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1.0f) * (r[2] + 1.0f));
  *s = m != 0.0f ? r[0] / m + 0.5f : 0.5f;
  *t = m != 0.0f ? r[1] / m + 0.5f : 0.5f;
}

} // namespace

void boardGpGenerateTexture(Board *b, const float position[4], BoardGpVertex *out) {
  const uint32_t control = boardRegister(b, kRasterControl);
  const uint32_t select = boardRegister(b, kFormatSelect);
  if (select & (kSphereS | kSphereS >> 1)) {
    float s = 0.0f, t = 0.0f;
    sphereMap(b, position, &s, &t);
    if (select & kSphereS) out->raster.texture[0] = s;
    if (select & kSphereS >> 1) out->raster.texture[1] = t;
  }
  for (uint32_t k = 0; k < 4; ++k) {
    if (!(control & (kGenerateS >> k))) continue;
    float sum = 0.0f;
    for (uint32_t i = 0; i < 4; ++i) sum += boardGpFloat(b, BOARD_REG_TEXGEN_PLANES + 4 * k + 0x10 * i) * position[i];
    out->raster.texture[k] = sum;
  }
  if (!(control & BOARD_RASTER_CONTROL_TEXTURE_MATRIX_MASK)) return;
  float in[4];
  for (uint32_t i = 0; i < 4; ++i) in[i] = out->raster.texture[i];
  for (uint32_t r = 0; r < 4; ++r) {
    float sum = 0.0f;
    for (uint32_t c = 0; c < 4; ++c) sum += boardGpFloat(b, BOARD_REG_TEXTURE_MATRIX + 4 * (4 * c + r)) * in[c];
    out->raster.texture[r] = sum;
  }
}
