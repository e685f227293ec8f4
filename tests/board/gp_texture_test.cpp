// Texture coordinates of vertices the geometry processor transforms: the
// generated ones from the planes, then the texture matrix while the raster
// control word's texture-matrix bit is set; device-coordinate vertices keep
// theirs (the client driver's pipeline applied the matrix already).
#include "gp_fixture.h"

namespace {

using namespace gp;

constexpr uint32_t kTextureMatrix = 0xC80300, kTexgenPlanes = 0xC807C0;
// Raster control bits.
constexpr uint32_t kMatrixBit = 0x8000, kGenerateS = 0x80000, kDeviceCoordinates = 0x400;

// Column-major: s' = s + 0.2, t' = t + 0.5, q' = q + t (a projective row).
const float kMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0.2f, 0.5f, 0, 1};

class GpTexture : public GpBoard {
protected:
  void SetUp() override {
    GpBoard::SetUp();
    matrix(kTextureMatrix, kMatrix);
  }
  // The coordinates the rasterizer gets for a point at object (x, 0, 0)
  // sent with texture coordinates st.
  std::array<float, 4> pointTexture(uint32_t control, float x, float s, float t) {
    write(kRasterControl, control);
    recorder->clear();
    floats(kTexture, {s, t, 0.0f, 1.0f});
    begin(GL_POINTS);
    floats(kVertex3, {x, 0.0f, control & kDeviceCoordinates ? kDepth * 0.5f : 0.0f});
    end();
    const std::vector<RasterCall> p = recorder->primitives();
    EXPECT_EQ(p.size(), 1u);
    if (p.empty()) return {};
    const float *v = p[0].v[0].texture;
    return {v[0], v[1], v[2], v[3]};
  }
};

TEST_F(GpTexture, TheMatrixAppliesWhileItsBitIsSet) {
  const std::array<float, 4> moved = pointTexture(uint32_t(kTransform) | kMatrixBit, 0.0f, 0.1f, 0.3f);
  EXPECT_FLOAT_EQ(moved[0], 0.3f);
  EXPECT_FLOAT_EQ(moved[1], 0.8f);
  EXPECT_FLOAT_EQ(moved[2], 0.0f);
  EXPECT_FLOAT_EQ(moved[3], 1.3f);
  const std::array<float, 4> kept = pointTexture(uint32_t(kTransform), 0.0f, 0.1f, 0.3f);
  EXPECT_EQ(kept, (std::array<float, 4>{0.1f, 0.3f, 0.0f, 1.0f})) << "the matrix stays loaded but unused";
}

TEST_F(GpTexture, GeneratedCoordinatesGoThroughTheMatrix) {
  // s = object x from plane S (1, 0, 0, 0); t as sent.
  floats(kTexgenPlanes, {1.0f});
  for (uint32_t i = 1; i < 4; ++i) floats(kTexgenPlanes + 0x10 * i, {0.0f});
  const std::array<float, 4> c = pointTexture(uint32_t(kTransform) | kGenerateS | kMatrixBit, 0.25f, 0.9f, 0.1f);
  EXPECT_FLOAT_EQ(c[0], 0.45f);
  EXPECT_FLOAT_EQ(c[1], 0.6f);
  EXPECT_FLOAT_EQ(c[3], 1.1f);
}

TEST_F(GpTexture, DeviceCoordinateVerticesKeepTheirCoordinates) {
  const std::array<float, 4> c = pointTexture(kDeviceCoordinates | kMatrixBit, 20.0f, 0.1f, 0.3f);
  EXPECT_EQ(c, (std::array<float, 4>{0.1f, 0.3f, 0.0f, 1.0f}));
}

} // namespace
