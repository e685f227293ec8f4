// Vertices the device module's rasterizers send in device coordinates with
// their lit colours (raster control without the transform bit): handed over
// as sent, runs continuing a primitive until a start word, and the
// per-vertex fog factor and separate specular.
#include <cmath>

#include "gp_fixture.h"

namespace {

using namespace gp;

class DeviceCoordinates : public GpBoard {
protected:
  void SetUp() override {
    GpBoard::SetUp();
    write(kRasterControl, 0); // a fill run's control word
  }
  void run(uint32_t mode, std::initializer_list<int> tagsToSend, bool start) {
    if (start) write(kStart, 2);
    write(kRasterControl, 0);
    begin(mode);
    for (int t : tagsToSend) {
      colour(0.1f * float(t), 0.5f, 0.5f);
      floats(kTexture, {float(t), 0, 0, 1});
      floats(kVertex3, {10.0f * float(t), -5.0f - 3.0f * float(t * t % 7), kDepth * 0.25f});
    }
    end();
  }
};

TEST_F(DeviceCoordinates, PositionsAndColoursPassAsSent) {
  write(kStart, 2);
  begin(GL_TRIANGLES);
  colour(0.9f, 0.1f, 0.2f, 0.5f);
  floats(kVertex3, {12.0f, -7.0f, kDepth * 0.25f});
  floats(kVertex3, {3000.0f, -7.0f, kDepth * 0.5f}); // far outside: the rasterizer's window clip decides
  colour(0.1f, 0.2f, 0.3f, 1.0f);
  floats(kVertex4, {2.0f * 5.0f, 2.0f * -20.0f, 2.0f * kDepth * 0.75f, 2.0f}); // {x q, y q, z q, q}
  end();
  const std::vector<RasterCall> p = recorder->primitives();
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].v.size(), 3u);
  EXPECT_FLOAT_EQ(p[0].v[0].x, 12.0f);
  EXPECT_FLOAT_EQ(p[0].v[0].y, -7.0f);
  EXPECT_NEAR(p[0].v[0].z, 0.25f, 1e-7);
  EXPECT_FLOAT_EQ(p[0].v[0].colour[0][0], 0.9f);
  EXPECT_FLOAT_EQ(p[0].v[0].colour[1][3], 0.5f);
  EXPECT_FLOAT_EQ(p[0].v[1].x, 3000.0f);
  EXPECT_FLOAT_EQ(p[0].v[2].x, 5.0f);
  EXPECT_FLOAT_EQ(p[0].v[2].y, -20.0f);
  EXPECT_NEAR(p[0].v[2].z, 0.75f, 1e-7);
  EXPECT_FLOAT_EQ(p[0].v[2].oneOverW, 0.5f);
  EXPECT_FLOAT_EQ(p[0].v[0].oneOverW, 1.0f);
}

// The device module's pipeline sends a perspective vertex's texture
// coordinates divided by its clip w, with {x q, y q, z q, q} (q = w): the
// rasterizer gets them whole again, since it interpolates them with 1 / q
// like the colours. A three-word vertex keeps them as sent.
TEST_F(DeviceCoordinates, TextureCoordinatesOfAFourWordVertexAreMadeWholeAgain) {
  write(kStart, 2);
  begin(GL_TRIANGLES);
  floats(kTexture, {0.75f / 4.0f, 0.5f / 4.0f, 0.0f, 1.0f / 4.0f}); // (0.75, 0.5, 0, 1) divided by w = 4
  floats(kVertex4, {4.0f * 10.0f, 4.0f * -10.0f, 4.0f * kDepth * 0.5f, 4.0f});
  floats(kTexture, {0.25f, 0.5f, 0.0f, 1.0f});
  floats(kVertex3, {30.0f, -10.0f, kDepth * 0.5f});
  floats(kTexture, {1.0f / 2.0f, 1.0f / 2.0f, 0.0f, 1.0f / 2.0f});
  floats(kVertex4, {2.0f * 20.0f, 2.0f * -30.0f, 2.0f * kDepth * 0.5f, 2.0f});
  end();
  const std::vector<RasterCall> p = recorder->primitives();
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].v.size(), 3u);
  const float expected[3][4] = {{0.75f, 0.5f, 0.0f, 1.0f}, {0.25f, 0.5f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(p[0].v[i].texture[k], expected[i][k]) << "vertex " << i << " " << k;
  EXPECT_FLOAT_EQ(p[0].v[0].oneOverW, 0.25f);
}

TEST_F(DeviceCoordinates, ALineStripGoesOnInTheNextRunUntilAStartWord) {
  run(GL_LINE_STRIP, {0, 1}, true);
  run(GL_LINE_STRIP, {2, 3}, false);
  run(GL_LINE_STRIP, {4, 5}, true);
  std::vector<std::vector<int>> got;
  int begins = 0;
  for (const RasterCall &c : recorder->calls()) {
    if (c.kind == RasterCall::BEGIN) ++begins;
    else got.push_back(tags(c));
  }
  const std::vector<std::vector<int>> expected = {{0, 1}, {1, 2}, {2, 3}, {4, 5}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(begins, 2) << "the stipple restarts only with the start word";
}

TEST_F(DeviceCoordinates, EachPolygonSectionIsAPolygonOfItsOwn) {
  // The second section repeats the first and the carried vertex.
  run(GL_POLYGON, {0, 1, 2, 3}, true);
  run(GL_POLYGON, {0, 3, 4, 5}, false);
  std::vector<std::vector<int>> got;
  for (const RasterCall &c : recorder->primitives()) got.push_back(tags(c));
  const std::vector<std::vector<int>> expected = {{0, 1, 2, 3}, {0, 3, 4, 5}};
  EXPECT_EQ(got, expected);
}

TEST_F(DeviceCoordinates, ALineLoopClosesAtItsEnd) {
  run(GL_LINE_LOOP, {0, 1, 2}, true);
  std::vector<std::vector<int>> got;
  for (const RasterCall &c : recorder->primitives()) got.push_back(tags(c));
  const std::vector<std::vector<int>> expected = {{0, 1}, {1, 2}, {2, 0}};
  EXPECT_EQ(got, expected);
}

TEST_F(DeviceCoordinates, ADifferentClassStartsAfresh) {
  run(GL_LINE_STRIP, {0, 1}, true);
  run(GL_LINES, {2, 3}, false);
  std::vector<std::vector<int>> got;
  for (const RasterCall &c : recorder->primitives()) got.push_back(tags(c));
  const std::vector<std::vector<int>> expected = {{0, 1}, {2, 3}};
  EXPECT_EQ(got, expected);
}

TEST_F(DeviceCoordinates, FogFactorAndSeparateSpecularBelongToOneVertex) {
  write(kStart, 2);
  begin(GL_POINTS);
  floats(kDcSpecular, {0.1f, 0.2f, 0.3f});
  write(0xE00408, 0x10); // linear: the value is the factor
  floats(kDcFog, {0.25f});
  colour(0.5f, 0.5f, 0.95f);
  floats(kVertex3, {1.0f, -1.0f, 0.0f});
  colour(0.5f, 0.5f, 0.5f);
  floats(kVertex3, {2.0f, -1.0f, 0.0f});
  end();
  const std::vector<RasterCall> p = recorder->primitives();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_FLOAT_EQ(p[0].v[0].fog, 0.25f);
  EXPECT_NEAR(p[0].v[0].colour[0][0], 0.6f, 1e-6);
  EXPECT_NEAR(p[0].v[0].colour[0][1], 0.7f, 1e-6);
  EXPECT_FLOAT_EQ(p[0].v[0].colour[0][2], 1.0f) << "the sum is clamped";
  EXPECT_FLOAT_EQ(p[1].v[0].fog, 1.0f);
  EXPECT_FLOAT_EQ(p[1].v[0].colour[0][0], 0.5f);
}

TEST_F(DeviceCoordinates, FogValueBecomesAFactorByTheFogControlMode) {
  struct Row {
    uint32_t control;
    float value, factor;
  };
  const Row rows[] = {{0x10, 0.3f, 0.3f}, {0x20, 2.0f, 0.25f}, {0x30, 2.0f, 1.0f / 16.0f}, {0x10, 1.5f, 1.0f}};
  for (const Row &r : rows) {
    recorder->clear();
    write(0xE00408, r.control);
    write(kStart, 2);
    begin(GL_POINTS);
    floats(kDcFog, {r.value});
    floats(kVertex3, {1.0f, -1.0f, 0.0f});
    end();
    const std::vector<RasterCall> p = recorder->primitives();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].v[0].fog, r.factor, 1e-6) << "control " << r.control << " value " << r.value;
  }
}

TEST_F(DeviceCoordinates, TheDeviceCoordinateBitWinsOverTheTransformBit) {
  write(kStart, 2);
  write(kRasterControl, kTransform | 0x400);
  begin(GL_POINTS);
  floats(kVertex3, {7.0f, -3.0f, 0.0f});
  end();
  const std::vector<RasterCall> p = recorder->primitives();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_FLOAT_EQ(p[0].v[0].x, 7.0f);
}

} // namespace
