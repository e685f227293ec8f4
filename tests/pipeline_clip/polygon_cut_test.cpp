// Cutting filled primitives: the rewritten header, the new vertices on their
// planes, cyclic order and starting node, edge flags of exit and entry
// points, the w bound, user planes before the view volume, the flat colour
// and the largest polygon a convex cut can make.
#include "clip_fixture.h"

#include <cmath>

namespace {

class ClipPolygonTest : public ClipTest {
 protected:
  void checkFlatColour(bool rgba);
};

// Which side of which plane a clip position lies on: >= 0 inside.
float insideBy(uint32_t plane, const float *c) {
  switch (plane) {
  case PCM_CLIP_LEFT: return c[3] + c[0];
  case PCM_CLIP_RIGHT: return c[3] - c[0];
  case PCM_CLIP_BOTTOM: return c[3] + c[1];
  case PCM_CLIP_TOP: return c[3] - c[1];
  case PCM_CLIP_NEAR: return c[3] + c[2];
  case PCM_CLIP_FAR: return c[3] - c[2];
  }
  return c[3] - PCM_MIN_CLIP_W;
}

TEST_F(ClipPolygonTest, ATriangleThroughTheNearPlaneBecomesAFourVertexPolygon) {
  // A strip triangle (odd, so reversed) whose middle vertex lies beyond z = -w.
  place({{0, 0, 0, 1}, {0, 0, 0, 1}, {0.5f, 0, -2, 1}, {0, 0.5f, 0, 1}});
  assemble(GL_TRIANGLE_STRIP, 4);
  pcm().vertexContentMask = VDF_EDGE_FLAG_PER_VERTEX;
  vertex(1).edgeFlag = 1, vertex(2).edgeFlag = 0, vertex(3).edgeFlag = 1;
  ASSERT_EQ(clip(&vtPcm_clipViewAffine, 1, 1), 0);
  const PcmPrimHeader &h = header(1);
  EXPECT_EQ(h.mode, uint32_t(GL_POLYGON));
  EXPECT_EQ(h.flags, PCM_PRIM_POLYGON | PCM_PRIM_REVERSED) << "bits above the type bits stay";
  const std::vector<Vec4> expected = {{0, 0, 0, 1}, {0.25f, 0, -1, 1}, {0.25f, 0.25f, -1, 1}, {0, 0.5f, 0, 1}};
  EXPECT_EQ(listCoords(1), expected);
  EXPECT_EQ(listVertex(0, 1).edgeFlag, 1u);
  EXPECT_EQ(listVertex(1, 1).edgeFlag, 1u) << "exit point: its edge runs along the plane";
  EXPECT_EQ(listVertex(2, 1).edgeFlag, 0u) << "entry point: the flag of the vertex before it";
  EXPECT_EQ(listVertex(3, 1).edgeFlag, 1u);
  EXPECT_EQ(listVertex(0, 1).vClipCodes | listVertex(1, 1).vClipCodes | listVertex(2, 1).vClipCodes, 0u);
  EXPECT_EQ(header(0).numVertices, 3u) << "other headers untouched";
}

TEST_F(ClipPolygonTest, CutPolygonsKeepTheirCyclicOrderAndStartingNode) {
  const struct {
    const char *what;
    std::vector<Vec4> in;
    std::vector<Vec4> out;
  } cases[] = {
      {"first vertex outside: entry, second, third, exit",
       {{2, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, -0.5f, 0, 1}},
       {{1, 0.25f, 0, 1}, {0, 0.5f, 0, 1}, {0, -0.5f, 0, 1}, {1, -0.25f, 0, 1}}},
      {"first vertex inside stays first",
       {{0, 0.5f, 0, 1}, {2, 0, 0, 1}, {0, -0.5f, 0, 1}},
       {{0, 0.5f, 0, 1}, {1, 0.25f, 0, 1}, {1, -0.25f, 0, 1}, {0, -0.5f, 0, 1}}},
      {"last vertex outside",
       {{0, 0.5f, 0, 1}, {0, -0.5f, 0, 1}, {2, 0, 0, 1}},
       {{0, 0.5f, 0, 1}, {0, -0.5f, 0, 1}, {1, -0.25f, 0, 1}, {1, 0.25f, 0, 1}}},
      {"two outside, one corner left",
       {{0, 0, 0, 1}, {3, 0, 0, 1}, {0, 3, 0, 1}},
       {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    place(c.in);
    assemble(GL_POLYGON, uint32_t(c.in.size()));
    ASSERT_EQ(clip(&vtPcm_clipViewProjective, 0, 1), 0);
    EXPECT_EQ(listCoords(), c.out);
    vtPcm_resetScratch();
  }
}

TEST_F(ClipPolygonTest, NewVerticesLieOnTheirPlane) {
  // One vertex of a triangle beyond each plane in turn, at w = 2 so the
  // homogeneous arithmetic matters; then a vertex at a w below the bound.
  const struct {
    uint32_t plane;
    Vec4 beyond;
  } cases[] = {
      {PCM_CLIP_LEFT, {-5, 0.3f, 0.1f, 2}},   {PCM_CLIP_RIGHT, {5, 0.3f, 0.1f, 2}},
      {PCM_CLIP_BOTTOM, {0.3f, -5, 0.1f, 2}}, {PCM_CLIP_TOP, {0.3f, 5, 0.1f, 2}},
      {PCM_CLIP_NEAR, {0.3f, 0.1f, -5, 2}},   {PCM_CLIP_FAR, {0.3f, 0.1f, 5, 2}},
      {PCM_CLIP_W_BOUND, {0, 0, 0, 1e-7f}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.plane);
    place({{0.2f, -0.3f, 0.4f, 1.5f}, c.beyond, {-0.5f, 0.25f, -0.1f, 1}});
    ASSERT_EQ(vertex(1).vClipCodes, c.plane);
    assemble(GL_TRIANGLES, 3);
    ASSERT_EQ(clip(&vtPcm_clipViewProjective, 0, 1), 0);
    ASSERT_EQ(header().numVertices, 4u);
    for (uint32_t i : {1u, 2u}) {
      const PcmVertex &v = listVertex(i);
      const float target = c.plane == PCM_CLIP_W_BOUND ? PCM_MIN_CLIP_W : 0.0f;
      EXPECT_NEAR(insideBy(c.plane, v.clipCoord), target, 1e-6f) << i;
      EXPECT_EQ(v.vClipCodes & ~c.plane, 0u) << "inside every other plane";
    }
  }
}

TEST_F(ClipPolygonTest, TheAffineStageCutsHomogeneouslyOnceABatchHasAnExplicitW) {
  // The outside vertex is (4, 0, 0, 2): the homogeneous cut puts the exit
  // point on x = w (t = 1/3: x = w = 4/3); without the w it is (4, 0, 0, 1)
  // and the affine cut puts it on x = 1.
  const struct {
    bool explicitW;
    float x, w; // of the exit point
  } cases[] = {{true, 4.0f / 3, 4.0f / 3}, {false, 1, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.explicitW);
    place({{0, 0, 0, 1}, {4, 0, 0, 2}, {0, 0.5f, 0, 1}}, c.explicitW);
    assemble(GL_TRIANGLES, 3);
    ASSERT_EQ(clip(&vtPcm_clipViewAffine, 0, 1), 0);
    ASSERT_EQ(header().numVertices, 4u);
    EXPECT_NEAR(listVertex(1).clipCoord[0], c.x, 1e-6f);
    EXPECT_NEAR(listVertex(1).clipCoord[3], c.w, 1e-6f);
    vtPcm_resetScratch();
  }
}

TEST_F(ClipPolygonTest, TheWBoundCutsWhatTheSixPlanesLetThrough) {
  // Behind the eye and at w = 0: after the cut every w can be divided by.
  place({{0, 0, 0, 1}, {0.5f, 0, 0, -1}, {0, 0, 0, 0}, {0, 0.5f, 0, 1}});
  assemble(GL_POLYGON, 4);
  ASSERT_EQ(clip(&vtPcm_clipViewProjective, 0, 1), 0);
  ASSERT_GE(header().numVertices, 3u);
  for (uint32_t i = 0; i < header().numVertices; ++i) {
    EXPECT_GT(listVertex(i).clipCoord[3], PCM_MIN_CLIP_W) << i;
    EXPECT_EQ(listVertex(i).vClipCodes, 0u) << i;
  }
}

TEST_F(ClipPolygonTest, ATriangleCutByAllSixPlanesHasNineVertices) {
  // z = 0.75 (x + y): the near and far planes cut the square's corners, so
  // each of the six planes takes one corner off the triangle.
  std::vector<Vec4> in;
  for (auto [x, y] : {std::pair{2.04f, 0.325f}, {-1.51f, 1.51f}, {-0.325f, -2.04f}})
    in.push_back({x, y, 0.75f * (x + y), 1});
  place(in);
  assemble(GL_TRIANGLES, 3);
  ASSERT_EQ(clip(&vtPcm_clipViewAffine, 0, 1), 0);
  ASSERT_EQ(header().numVertices, 9u);
  for (uint32_t i = 0; i < 9; ++i)
    for (uint32_t plane = 1; plane <= PCM_CLIP_FAR; plane <<= 1)
      EXPECT_GE(insideBy(plane, listVertex(i).clipCoord), -1e-6f) << i << " " << plane;
  // Each of the six new edges lies on one plane.
  uint32_t onPlanes = 0;
  for (uint32_t i = 0; i < 9; ++i) {
    const float *a = listVertex(i).clipCoord, *b = listVertex((i + 1) % 9).clipCoord;
    for (uint32_t plane = 1; plane <= PCM_CLIP_FAR; plane <<= 1)
      if (std::fabs(insideBy(plane, a)) < 1e-6f && std::fabs(insideBy(plane, b)) < 1e-6f) onPlanes |= plane;
  }
  EXPECT_EQ(onPlanes, 0x3Fu);
}

TEST_F(ClipPolygonTest, TwelvePlanesGrowATriangleBeyondItsFirstNodes) {
  // Six user planes tangent to the unit circle and the view volume tilted
  // by z = (x + y) / sqrt 2 make a twelve-sided region; each plane takes one
  // corner off the triangle: 15 vertices, more than the 2n + 6 nodes a
  // triangle's list starts with.
  const Vec4 planes[6] = {{0.7071f, -0.7071f, 0, 1},  {-0.7071f, 0.7071f, 0, 1}, {-0.9239f, -0.3827f, 0, 1},
                          {0.3827f, -0.9239f, 0, 1},  {0.9239f, 0.3827f, 0, 1},  {-0.3827f, 0.9239f, 0, 1}};
  for (uint32_t i = 0; i < 6; ++i) userPlane(i, planes[i]);
  std::vector<Vec4> in;
  for (auto [x, y] : {std::pair{0.97f, 1.749f}, {-2.0f, -0.035f}, {1.03f, -1.714f}})
    in.push_back({x, y, 0.7071f * (x + y), 1});
  place(in);
  assemble(GL_TRIANGLES, 3);
  ASSERT_EQ(clip(&vtPcm_clipUserAffine, 0, 1), 0);
  ASSERT_EQ(header().numVertices, 15u);
  uint32_t onPlanes = 0;
  for (uint32_t i = 0; i < 15; ++i) {
    const float *a = listVertex(i).clipCoord, *b = listVertex((i + 1) % 15).clipCoord;
    for (uint32_t plane = 1; plane <= PCM_CLIP_FAR; plane <<= 1) {
      EXPECT_GE(insideBy(plane, a), -1e-6f);
      if (std::fabs(insideBy(plane, a)) < 1e-5f && std::fabs(insideBy(plane, b)) < 1e-5f) onPlanes |= plane;
    }
    for (uint32_t p = 0; p < 6; ++p) {
      auto d = [&](const float *c) { return planes[p][0] * c[0] + planes[p][1] * c[1] + planes[p][3] * c[3]; };
      EXPECT_GE(d(a), -1e-6f);
      if (std::fabs(d(a)) < 1e-5f && std::fabs(d(b)) < 1e-5f) onPlanes |= 0x40u << p;
    }
  }
  EXPECT_EQ(onPlanes, 0xFFFu) << "one edge on each of the twelve planes";
}

TEST_F(ClipPolygonTest, UserPlanesAndTheViewVolumeCutOnePrimitive) {
  // Plane 0 keeps x <= 0.5; the triangle also pokes through the near plane.
  userPlane(0, {-1, 0, 0, 0.5f});
  place({{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 0, -3, 1}});
  assemble(GL_TRIANGLES, 3);
  ASSERT_EQ(clip(&vtPcm_clipUserAffine, 0, 1), 0);
  // User cut: (0,0,0) (0.5,0,0) (0.5,0,-2.25) (0,0,-3); then near (z >= -1).
  const std::vector<Vec4> expected = {{0, 0, 0, 1}, {0.5f, 0, 0, 1}, {0.5f, 0, -1, 1}, {0, 0, -1, 1}};
  expectCoords(listCoords(), expected);
  EXPECT_EQ(listVertex(1).mClipCodes, 0u) << "the user crossing's codes are recomputed";
}

// Under flat shading a cut primitive, now a polygon, shows the colour of its
// provoking entry on its first node, its separate specular colour with it;
// a colour-index context carries only the index.
void ClipPolygonTest::checkFlatColour(bool rgba) {
  const struct {
    const char *what;
    uint32_t mode, count, header;
    uint32_t outside;   // the input slot beyond the left plane
    uint32_t provoking; // the input slot whose colour the cut primitive shows
  } cases[] = {
      {"triangle: entry 2", GL_TRIANGLES, 3, 0, 0, 2},
      {"strip triangle: entry 2", GL_TRIANGLE_STRIP, 3, 0, 0, 2},
      {"fan triangle (v1, v0, v2): entry 2", GL_TRIANGLE_FAN, 3, 0, 1, 2},
      {"quad: entry 3", GL_QUADS, 4, 0, 0, 3},
      {"quad-strip quad (v0, v1, v3, v2): entry 2", GL_QUAD_STRIP, 4, 0, 0, 3},
      {"reversed quad-strip quad (v3, v2, v4, v5): entry 3", GL_QUAD_STRIP, 6, 1, 3, 5},
      {"polygon: entry 0", GL_POLYGON, 5, 0, 0, 0},
  };
  pcm().attributeFlags |= PCM_AF_FLAT;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Vec4> in = {{0.5f, -0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}, {0, 0.5f, 0, 1},
                            {0.5f, 0, 0, 1},     {0, 0, 0, 1},       {-0.5f, -0.5f, 0, 1}};
    in[c.outside] = {-3, 0, 0, 1};
    in.resize(c.count);
    place(in);
    for (uint32_t i = 0; i < c.count; ++i) {
      vertex(i).color[0] = float(i + 1) / 8;
      vertex(i).specularColor[1] = float(i + 1) / 16;
      vertex(i).colorIndex = float(10 + i);
    }
    assemble(c.mode, c.count);
    ASSERT_EQ(clip(&vtPcm_clipViewAffine, c.header, 1), 0);
    ASSERT_EQ(header(c.header).mode, uint32_t(GL_POLYGON));
    const PcmVertex &first = listVertex(0, c.header);
    ASSERT_NE(&first, &vertex(c.provoking)) << "the first node is the new entry point";
    if (rgba) {
      EXPECT_EQ(first.color[0], float(c.provoking + 1) / 8);
      EXPECT_EQ(first.specularColor[1], float(c.provoking + 1) / 16) << "the separate specular colour goes along";
    } else {
      EXPECT_EQ(first.colorIndex, float(10 + c.provoking));
      EXPECT_EQ(first.color[0], 0.0f) << "only the index is carried";
      EXPECT_EQ(first.specularColor[1], 0.0f) << "only the index is carried";
    }
    vtPcm_resetScratch();
  }
}

TEST_F(ClipPolygonTest, TheFlatColourMovesToTheFirstNodeRgba) { checkFlatColour(true); }

TEST_F(ClipPolygonTest, TheFlatColourMovesToTheFirstNodeColourIndex) {
  pipeline_context::release(*this);
  makeContext(0);
  vtOgl_loadIdentityMatrix(&ogl().modelviewProjection);
  checkFlatColour(false);
}

} // namespace
