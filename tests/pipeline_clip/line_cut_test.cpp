// Points and lines hidden by their edge flag, independent lines cut in
// place, line strips and loops cut into pieces joined by hidden segments,
// and the flat colour a cut line keeps.
#include "clip_fixture.h"

namespace {

class ClipLineTest : public ClipTest {
 protected:
  // Stale flags, as a batch of points or lines leaves them.
  void staleFlags(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) vertex(i).edgeFlag = 0;
  }
  std::vector<uint32_t> listFlags(uint32_t k = 0) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < header(k).numVertices; ++i) out.push_back(listVertex(i, k).edgeFlag);
    return out;
  }
};

TEST_F(ClipLineTest, PointsOutsideAreHiddenAndTheRestShown) {
  // The view stage, and the user stage (whose flags are reset even when the
  // batch had edge flags of its own, so a point never honours a stale one).
  userPlane(2, {0, 1, 0, 0}); // keeps y >= 0
  const struct {
    const char *what;
    PcmStageFn stage;
    std::vector<uint32_t> flags;
  } cases[] = {
      {"view volume", &vtPcm_clipViewProjective, {1, 0, 1, 1}},
      {"user planes then view volume", &vtPcm_clipUserProjective, {1, 0, 1, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    place({{0, 0, 0, 1}, {2, 0, 0, 1}, {0.5f, 0.5f, 0, 1}, {0, -0.5f, 0, 1}});
    buffer().anyBits |= PCM_ATTR_EDGE;
    staleFlags(4);
    assemble(GL_POINTS, 4);
    pcm().vertexContentMask = VDF_RGBA_PER_VERTEX;
    ASSERT_EQ(clip(c.stage, 0, 1), 0);
    EXPECT_EQ(header().numVertices, 4u);
    EXPECT_EQ(header().vertices, blocks()) << "the batch's own list";
    EXPECT_EQ(listFlags(), c.flags);
    EXPECT_EQ(pcm().vertexContentMask, VDF_RGBA_PER_VERTEX | VDF_EDGE_FLAG_PER_VERTEX);
  }
}

TEST_F(ClipLineTest, IndependentLinesAreCutInPlace) {
  // Line 0 wholly beyond the right plane, line 1 leaves through it, line 2
  // enters through it, line 3 inside.
  place({{2, 0, 0, 1}, {3, 0.5f, 0, 1}, {0, 0, 0, 1}, {2, 1, 0, 1}, {3, 0, 0, 1}, {0, 0.5f, 0, 1},
         {0, 0, 0, 1}, {0.5f, 0, 0, 1}});
  staleFlags(8);
  assemble(GL_LINES, 8);
  pcm().vertexContentMask = 0;
  ASSERT_EQ(clip(&vtPcm_clipViewAffine, 0, 1), 0);
  EXPECT_EQ(header().numVertices, 8u);
  EXPECT_EQ(header().mode, uint32_t(GL_LINES));
  EXPECT_EQ(listFlags(), (std::vector<uint32_t>{0, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(pcm().vertexContentMask, VDF_EDGE_FLAG_PER_VERTEX);
  const std::vector<Vec4> expected = {{2, 0, 0, 1},    {3, 0.5f, 0, 1},     {0, 0, 0, 1},    {1, 0.5f, 0, 1},
                                      {1, 1.0f / 3, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 0, 1}, {0.5f, 0, 0, 1}};
  expectCoords(listCoords(), expected);
}

TEST_F(ClipLineTest, EachPlaneHidesItsPointsAndMovesLineEndsOntoIt) {
  // A point beyond each plane in turn, and the line from an inside point
  // to it: the point is hidden, the line's outer end lands on the plane.
  const struct {
    uint32_t plane;
    Vec4 beyond;
    int axis;    // the coordinate the plane bounds, -1 for the w bound
    float sign;  // -1 lower plane, +1 upper plane
  } cases[] = {
      {PCM_CLIP_LEFT, {-4, 0.2f, 0.1f, 2}, 0, -1},  {PCM_CLIP_RIGHT, {4, 0.2f, 0.1f, 2}, 0, 1},
      {PCM_CLIP_BOTTOM, {0.2f, -4, 0.1f, 2}, 1, -1}, {PCM_CLIP_TOP, {0.2f, 4, 0.1f, 2}, 1, 1},
      {PCM_CLIP_NEAR, {0.2f, 0.1f, -4, 2}, 2, -1},   {PCM_CLIP_FAR, {0.2f, 0.1f, 4, 2}, 2, 1},
      {PCM_CLIP_W_BOUND, {0, 0, 0, -1e-8f}, -1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.plane);
    place({{0.1f, -0.2f, 0.3f, 1}, c.beyond});
    ASSERT_EQ(vertex(1).vClipCodes & c.plane, c.plane);
    assemble(GL_POINTS, 2);
    pcm().vertexContentMask = 0;
    ASSERT_EQ(clip(&vtPcm_clipViewProjective, 0, 1), 0);
    EXPECT_EQ(listFlags(), (std::vector<uint32_t>{1, 0}));

    place({{0.1f, -0.2f, 0.3f, 1}, c.beyond});
    assemble(GL_LINES, 2);
    pcm().vertexContentMask = 0;
    ASSERT_EQ(clip(&vtPcm_clipViewProjective, 0, 1), 0);
    EXPECT_EQ(listFlags(), (std::vector<uint32_t>{1, 1})) << "the line stays drawn";
    const float *moved = vertex(1).clipCoord;
    const float distance = c.axis < 0 ? moved[3] - 2 * PCM_MIN_CLIP_W : moved[c.axis] - c.sign * moved[3];
    EXPECT_NEAR(distance, 0.0f, c.axis < 0 ? 1e-9f : 1e-6f);
  }
}

TEST_F(ClipLineTest, AFlatLineKeepsItsSecondVertexColour) {
  // The device draws a flat line with its second vertex's colour; moving
  // that vertex onto the plane must not change it.
  for (bool flat : {true, false}) {
    SCOPED_TRACE(flat ? "flat" : "smooth");
    pcm().attributeFlags = flat ? PCM_AF_FLAT : PCM_AF_SMOOTH;
    place({{0, 0, 0, 1}, {3, 0, 0, 1}, {3, 0, 0, 1}, {0, 0, 0, 1}});
    for (uint32_t i = 0; i < 4; ++i) vertex(i).color[1] = float(i + 1) / 4;
    assemble(GL_LINES, 4);
    pcm().vertexContentMask = VDF_RGBA_PER_VERTEX;
    ASSERT_EQ(clip(&vtPcm_clipViewAffine, 0, 1), 0);
    // t = 1/3 on both lines.
    EXPECT_FLOAT_EQ(vertex(1).color[1], flat ? 0.5f : 0.25f + (0.5f - 0.25f) / 3);
    EXPECT_FLOAT_EQ(vertex(2).color[1], 0.75f + 0.25f * 2 / 3) << "a moved first vertex interpolates";
    EXPECT_FLOAT_EQ(vertex(1).clipCoord[0], 1.0f);
    EXPECT_FLOAT_EQ(vertex(2).clipCoord[0], 1.0f);
  }
}

TEST_F(ClipLineTest, StripsAndLoopsAreCutIntoPiecesJoinedByHiddenSegments) {
  // x crosses the right plane; y is the vertex number, so crossings are easy
  // to name: a crossing between vertices i and i + 1 lies at x = 1.
  const struct {
    const char *what;
    uint32_t mode;
    std::vector<float> x;           // of vertices 0.. (y = index)
    std::vector<Vec4> coords;       // expected list
    std::vector<uint32_t> flags;    // expected edge flags
  } cases[] = {
      {"strip ending outside drops its last vertex", GL_LINE_STRIP, {0, 0.5f, 3},
       {{0, 0, 0, 1}, {0.5f, 1, 0, 1}, {1, 1.2f, 0, 1}}, {1, 1, 0}},
      {"strip starting outside starts at its entry point", GL_LINE_STRIP, {3, 0, 0.5f},
       {{1, 2.0f / 3, 0, 1}, {0, 1, 0, 1}, {0.5f, 2, 0, 1}}, {1, 1, 1}},
      {"strip leaving and coming back", GL_LINE_STRIP, {0, 3, 0},
       {{0, 0, 0, 1}, {1, 1.0f / 3, 0, 1}, {1, 5.0f / 3, 0, 1}, {0, 2, 0, 1}}, {1, 0, 1, 1}},
      {"loop leaving and coming back", GL_LINE_LOOP, {0, 3, 0},
       {{0, 0, 0, 1}, {1, 1.0f / 3, 0, 1}, {1, 5.0f / 3, 0, 1}, {0, 2, 0, 1}}, {1, 0, 1, 1}},
      {"loop whose first vertex is outside", GL_LINE_LOOP, {3, 0, 0},
       {{1, 2.0f / 3, 0, 1}, {0, 1, 0, 1}, {0, 2, 0, 1}, {1, 4.0f / 3, 0, 1}}, {1, 1, 1, 0}},
      {"strip wholly beyond the plane is emptied", GL_LINE_STRIP, {3, 3},
       {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Vec4> in;
    for (size_t i = 0; i < c.x.size(); ++i) in.push_back({c.x[i], float(i), 0, 1});
    place(in);
    staleFlags(uint32_t(in.size()));
    // Only the right plane is cut, whatever the top plane says of y = 2.
    for (uint32_t i = 0; i < in.size(); ++i) vertex(i).vClipCodes &= PCM_CLIP_RIGHT;
    assemble(c.mode, uint32_t(in.size()));
    pcm().vertexContentMask = 0;
    PcmPrimHeader *cursor = &header();
    ASSERT_EQ(vtPcm_clipViewVolume(&cursor, PCM_CLIP_RIGHT, 1), 0);
    EXPECT_EQ(header().mode, c.mode) << "a cut strip or loop keeps its mode";
    expectCoords(listCoords(), c.coords);
    EXPECT_EQ(listFlags(), c.flags);
    vtPcm_resetScratch();
  }
}

TEST_F(ClipLineTest, CutStripAndLoopSegmentsKeepTheirFlatColour) {
  // Segment i -> i + 1 is drawn with vertex i + 1's colour; an exit point
  // ends a segment, so it takes the colour of the vertex it replaced.
  pcm().attributeFlags = PCM_AF_FLAT;
  for (uint32_t mode : {uint32_t(GL_LINE_STRIP), uint32_t(GL_LINE_LOOP)}) {
    SCOPED_TRACE(mode);
    place({{0, 0, 0, 1}, {3, 0.5f, 0, 1}, {0, 0.75f, 0, 1}});
    for (uint32_t i = 0; i < 3; ++i) vertex(i).color[2] = float(i + 1) / 4;
    assemble(mode, 3);
    pcm().vertexContentMask = VDF_RGBA_PER_VERTEX;
    ASSERT_EQ(clip(&vtPcm_clipViewAffine, 0, 1), 0);
    ASSERT_EQ(header().numVertices, 4u);
    EXPECT_EQ(listVertex(1).color[2], 0.5f) << "exit point: segment 0 -> 1 keeps vertex 1's colour";
    EXPECT_FLOAT_EQ(listVertex(2).color[2], 0.5f + 0.25f * 2 / 3) << "an entry point interpolates";
  }
}

} // namespace
