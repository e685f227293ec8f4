// Clipping on the board: the view volume the viewport and depth-range
// registers give, vertices behind the eye, and the user planes the select
// word counts, with every carried attribute interpolated.
#include <cmath>

#include "gp_fixture.h"

namespace {

using namespace gp;

class Clip : public GpBoard {
protected:
  // A vertex whose red and texture t follow its object x: a value
  // linear in x, so clipped vertices must carry it exactly at their x.
  static float along(float x) { return 0.25f + 0.5f * x; }
  void linearVertex(float x, float y, float z) {
    colour(along(x), 0.5f, 0.5f);
    floats(kTexture, {0.0f, along(x), 0.0f, 1.0f});
    floats(kVertex3, {x, y, z});
  }
  static float objectX(float deviceX) { return (deviceX - 49.5f) / 50.0f; }
  // Every handed-over vertex is finite, inside the viewport and carries the
  // attribute of its position.
  void expectInsideAndInterpolated(const std::vector<RasterCall> &prims, float xMax = 99.5f) {
    for (const RasterCall &p : prims)
      for (const BoardRasterVertex &v : p.v) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        EXPECT_GE(v.x, -0.5f - 1e-3f);
        EXPECT_LE(v.x, xMax + 1e-3f);
        EXPECT_GE(v.y, -99.5f - 1e-3f);
        EXPECT_LE(v.y, 0.5f + 1e-3f);
        EXPECT_GE(v.z, 0.0f);
        EXPECT_LE(v.z, 1.0f);
        EXPECT_NEAR(v.colour[0][0], along(objectX(v.x)), 1e-4);
        EXPECT_NEAR(v.texture[1], along(objectX(v.x)), 1e-4);
      }
  }
  void userPlanes(std::initializer_list<std::array<float, 4>> planes) {
    uint32_t k = 0;
    for (const auto &p : planes) floats(kClipPlanes + 16 * k++, {p[0], p[1], p[2], p[3]});
    write(kSelect, k << 29);
  }
};

TEST_F(Clip, TriangleAcrossTheRightEdgeBecomesAQuadrilateral) {
  begin(GL_TRIANGLES);
  linearVertex(-0.5f, -0.5f, 0.0f);
  linearVertex(1.5f, -0.5f, 0.0f);
  linearVertex(0.5f, 0.5f, 0.0f);
  end();
  const std::vector<RasterCall> p = recorder->primitives();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].v.size(), 4u);
  expectInsideAndInterpolated(p);
  int onEdge = 0;
  for (const BoardRasterVertex &v : p[0].v) onEdge += std::fabs(v.x - 99.5f) < 1e-3f;
  EXPECT_EQ(onEdge, 2);
}

TEST_F(Clip, PrimitivesWhollyOutsideAreDropped) {
  begin(GL_TRIANGLES);
  for (float x : {1.2f, 1.8f, 1.5f}) linearVertex(x, 0.0f, 0.0f);
  end();
  begin(GL_LINES);
  linearVertex(-0.2f, 0.0f, 1.5f); // beyond the far plane
  linearVertex(0.2f, 0.0f, 1.2f);
  end();
  begin(GL_POINTS);
  linearVertex(0.0f, -1.01f, 0.0f);
  end();
  EXPECT_TRUE(recorder->primitives().empty());
}

TEST_F(Clip, SegmentCutAtTheFarPlaneEndsAtDepthOne) {
  begin(GL_LINES);
  linearVertex(-0.5f, 0.0f, 0.0f);
  linearVertex(0.5f, 0.0f, 2.0f);
  end();
  const std::vector<RasterCall> p = recorder->primitives();
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].kind, RasterCall::LINE);
  EXPECT_NEAR(p[0].v[1].z, 1.0f, 1e-5);
  EXPECT_NEAR(p[0].v[1].x, deviceX(0.0f), 1e-3); // halfway along, where z = 1
  expectInsideAndInterpolated(p);
}

TEST_F(Clip, VerticesBehindTheEyeAreCutAwayBeforeDivision) {
  // A perspective projection: w = -z, so the vertex at z = 1 is behind.
  const float m[16] = {50, 0, 0, 0, 0, -50, 0, 0, 0, 0, -kDepth * 0.5f, -1, 0, 0, 0, 0};
  const float eyeW[3] = {2.0f, 2.0f, -1.0f};
  // x' = 50 x, with the viewport's offset added as 49.5 w.
  float withOffset[16];
  std::copy(m, m + 16, withOffset);
  withOffset[8] = -49.5f;  // x += 49.5 w
  withOffset[9] = 49.5f;   // y -= 49.5 w (w = -z)
  matrix(kDeviceMatrix, withOffset);
  begin(GL_TRIANGLES);
  linearVertex(-1.0f, -0.5f, -eyeW[0]);
  linearVertex(1.0f, -0.5f, -eyeW[1]);
  linearVertex(0.0f, 1.0f, -eyeW[2]);
  end();
  const std::vector<RasterCall> p = recorder->primitives();
  ASSERT_EQ(p.size(), 1u);
  ASSERT_GE(p[0].v.size(), 3u);
  for (const BoardRasterVertex &v : p[0].v) {
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_GT(v.oneOverW, 0.0f);
    EXPECT_GE(v.x, -0.5f - 1e-3f);
    EXPECT_LE(v.x, 99.5f + 1e-3f);
  }
}

TEST_F(Clip, UserPlanesCutEveryKindOfPrimitive) {
  // x_device <= 49.5 (object x <= 0), in the device's clip space.
  userPlanes({{-1.0f, 0.0f, 0.0f, 49.5f}});
  begin(GL_TRIANGLES);
  linearVertex(-0.5f, -0.5f, 0.0f);
  linearVertex(0.5f, -0.5f, 0.0f);
  linearVertex(0.0f, 0.5f, 0.0f);
  end();
  begin(GL_LINES);
  linearVertex(-0.4f, 0.2f, 0.0f);
  linearVertex(0.4f, 0.2f, 0.0f);
  end();
  begin(GL_POINTS);
  linearVertex(-0.1f, 0.0f, 0.0f);
  linearVertex(0.1f, 0.0f, 0.0f);
  end();
  const std::vector<RasterCall> p = recorder->primitives();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].kind, RasterCall::POLYGON);
  EXPECT_EQ(p[0].v.size(), 4u);
  EXPECT_EQ(p[1].kind, RasterCall::LINE);
  EXPECT_NEAR(p[1].v[1].x, 49.5f, 1e-3);
  EXPECT_EQ(p[2].kind, RasterCall::POINT);
  EXPECT_NEAR(p[2].v[0].x, deviceX(-0.1f), 1e-3);
  expectInsideAndInterpolated(p, 49.5f);
}

TEST_F(Clip, OnlyThePlanesTheSelectWordCountsApply) {
  // Two planes loaded, one counted: the second (which would drop
  // everything) is not applied.
  floats(kClipPlanes, {-1.0f, 0.0f, 0.0f, 49.5f});
  floats(kClipPlanes + 16, {0.0f, 0.0f, 0.0f, -1.0f});
  write(kSelect, 1u << 29);
  begin(GL_POINTS);
  linearVertex(-0.5f, 0.0f, 0.0f);
  end();
  EXPECT_EQ(recorder->primitives().size(), 1u);
  write(kSelect, 2u << 29);
  recorder->clear();
  begin(GL_POINTS);
  linearVertex(-0.5f, 0.0f, 0.0f);
  end();
  EXPECT_TRUE(recorder->primitives().empty());
}

TEST_F(Clip, PlaneCountAboveSixIsHeldToSix) {
  for (uint32_t k = 0; k < 6; ++k) floats(kClipPlanes + 16 * k, {0.0f, 0.0f, 0.0f, 1.0f});
  write(kSelect, 7u << 29);
  begin(GL_POINTS);
  linearVertex(0.0f, 0.0f, 0.0f);
  end();
  EXPECT_EQ(recorder->primitives().size(), 1u) << "a seventh plane would be read past the six slots";
}

TEST_F(Clip, ClippedPolygonEdgesKeepTheirFlagsAndTheCutEdgeIsDrawn) {
  userPlanes({{-1.0f, 0.0f, 0.0f, 49.5f}});
  begin(GL_TRIANGLES);
  write(kEdgeFlag, 1);
  linearVertex(-0.5f, -0.5f, 0.0f); // edge 0 -> 1 crosses the plane
  write(kEdgeFlag, 0);
  linearVertex(0.5f, -0.5f, 0.0f); // edge 1 -> 2 hidden, crosses back
  write(kEdgeFlag, 1);
  linearVertex(-0.5f, 0.5f, 0.0f);
  end();
  const std::vector<RasterCall> p = recorder->primitives();
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].v.size(), 4u);
  // In order: vertex 0 (flag 1), the exit on edge 0-1 (the cut edge, drawn),
  // the entry on edge 1-2 (the hidden edge's flag), vertex 2 (flag 1).
  EXPECT_TRUE(p[0].v[0].edge);
  EXPECT_TRUE(p[0].v[1].edge);
  EXPECT_FALSE(p[0].v[2].edge);
  EXPECT_TRUE(p[0].v[3].edge);
}

TEST_F(Clip, NonFiniteCoordinatesAreNeverHandedOver) {
  begin(GL_TRIANGLES);
  linearVertex(0.0f, 0.0f, 0.0f);
  linearVertex(std::nanf(""), 0.2f, 0.0f);
  linearVertex(0.2f, 0.0f, 0.0f);
  floats(kVertex3, {INFINITY, 0.0f, 0.0f});
  floats(kVertex3, {0.1f, 0.1f, 0.0f});
  floats(kVertex3, {0.3f, 0.1f, 0.0f});
  end();
  for (const RasterCall &p : recorder->primitives())
    for (const BoardRasterVertex &v : p.v) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

} // namespace
