// Texture-coordinate generation of the geometry processor: while bit
// 0x80000 >> k of the raster control word is set, coordinate k (s, t, r, q)
// of a transformed vertex is the dot product of its plane with the vertex's
// object position. Plane k's coefficients lie coefficient-major from the
// generation block: coefficient i at + 4k + 0x10 i. The device module
// sends an eye-linear plane already carried into object space. Then, while
// the raster control word's texture-matrix bit is set, the texture matrix
// (column-major, as the device module sends it only when it is not the
// identity) transforms all four coordinates.
#include "board_gp.h"
#include "board_internal.h"

namespace {

enum : uint32_t {
  kRasterControl = 0xCB0008,
  kGenerateS = 0x80000, // >> k for coordinate k
};

} // namespace

void boardGpGenerateTexture(Board *b, const float position[4], BoardGpVertex *out) {
  const uint32_t control = boardRegister(b, kRasterControl);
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
