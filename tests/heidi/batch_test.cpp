// Batching of the draw actions and the flush with its GL state cache.
#include "heidi_fixture.h"

namespace {

// Sends draw actions to a bound device and checks when they are gathered, when they are drawn and
// which GL calls that takes. An action adds a primitive and its vertices to d->batch; a full
// batch, a change of colour or pattern, or swap() turns the batch into recorded GL draws. The
// tests read the batch counters for what is still pending and draws() for what has gone out.
// Actions the batch cannot take go to the host's standard routine, which the parameterized cases
// cover.
class BatchTest : public HeidiDeviceTest {
protected:
  void SetUp() override {
    HeidiDeviceTest::SetUp();
    d = bound(200, 100, 24);
    // A fatal failure in SetUp keeps the test body from running with a null device.
    ASSERT_NE(d, nullptr);
  }
  void polyline(const TestRendition &r, const std::vector<HT_Point3D> &p) {
    heidi_drawDcPolyline(d, HT_DC_POLYLINE, r, int(p.size()), p.data());
  }
  void swap() { d->flush_and_swap(0); }
  const std::vector<GlDrawn> &draws() { return recordingGl().draws; }
  // A flush sets the vertex pointer once, however many primitives it draws, so these calls count
  // flushes while draws() has one entry per primitive.
  int flushes() const { return int(recordingGl_callsOf("glVertexPointer").size()); }
  VarnDevice *d = nullptr;
};

TEST_F(BatchTest, FullBatchIsDrawnBeforeTheNextPolylineStartsAtVertexZero) {
  TestRendition r(0x00FF00);
  // 595 and 10 make 605 vertices, more than the batch takes, so the second action first draws the
  // 595 and then stores its own from vertex 0.
  polyline(r, row(595));
  polyline(r, row(10, 1.0f, 7.0f));
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws()[0].count, 595);
  // Only the second polyline is pending now; the first has left the batch without a swap.
  EXPECT_EQ(d->batch.numVertices, 10);
  EXPECT_EQ(d->batch.numPrimitives, 1);
  swap();
  ASSERT_EQ(draws().size(), 2u);
  EXPECT_EQ(draws()[1].first, 0);
  EXPECT_EQ(draws()[1].count, 10);
  EXPECT_EQ(draws()[1].xyz[1], 7.0f);
  EXPECT_EQ(recordingGl_callsOf("glColor4ub").size(), 1u) << "the key stayed, so did the colour";
}

TEST_F(BatchTest, TheTwoHundredthPrimitiveIsDrawnBeforeTheActionReturns) {
  TestRendition r;
  // 199 primitives of two vertices stay pending. The next one triggers the draw by the number of
  // primitives, since 400 vertices alone would still fit.
  for (int k = 0; k < 199; ++k)
    polyline(r, row(2));
  EXPECT_TRUE(draws().empty());
  polyline(r, row(2));
  ASSERT_EQ(draws().size(), 200u);
  // The 199 primitives before it hold two vertices each, so the last starts at 398.
  EXPECT_EQ(draws()[199].first, 398);
  EXPECT_EQ(d->batch.numPrimitives, 0);
  EXPECT_EQ(d->batch.numVertices, 0);
}

TEST_F(BatchTest, ZeroPointActionAddsAnEmptyPrimitive) {
  TestRendition r;
  polyline(r, row(3));
  // A count of 0 with a null pointer still takes a place in the batch. It uses no vertices, so it
  // and the polyline after it both start at vertex 3.
  heidi_drawDcPolyline(d, HT_DC_POLYLINE, r, 0, nullptr);
  polyline(r, row(2));
  swap();
  ASSERT_EQ(draws().size(), 3u);
  EXPECT_EQ(draws()[1].count, 0);
  EXPECT_EQ(draws()[1].first, 3);
  EXPECT_EQ(draws()[2].first, 3);
}

// One action with the rendition values that should send it to the host: place picks the action,
// and routine names the host routine expected to receive it.
struct FallbackCase {
  const char *routine;
  int place;
  int linePattern, lineWeight, facePattern, count;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter of a
// failing case.
void PrintTo(const FallbackCase &c, std::ostream *out) { *out << c.routine << " at " << c.place; }

class FallbackTest : public BatchTest, public ::testing::WithParamInterface<FallbackCase> {};

// Puts one ordinary polyline in the batch, sends the action under test, and expects one host call
// with the same renderer and count. The pending polyline must be neither drawn nor changed.
TEST_P(FallbackTest, GoesToTheHostsRoutineAndLeavesTheBatch) {
  const FallbackCase &c = GetParam();
  TestRendition r;
  polyline(r, row(2)); // something in the batch
  r.line.pattern = c.linePattern;
  r.line.weight = c.lineWeight;
  r.face.pattern = c.facePattern;
  std::vector<HT_Point3D> p = row(c.count);
  std::vector<HT_RGB32> colors(p.size(), rgb(0x123456));
  // The places differ in the arguments they take: plain points, points with a colour list and a
  // flag, or points with one colour each. The default branch serves the two Gouraud places.
  switch (c.place) {
  case HT_DC_POLYLINE:
  case HT_DC_POLYTRIANGLE:
    heidi_drawDcPolyline(d, c.place, r, c.count, p.data());
    break;
  case HT_DC_COLORIZED_POLYLINE:
  case HT_DC_COLORIZED_POLYTRIANGLE:
    heidi_drawDcColorized(d, c.place, r, c.count, p.data(), colors.data(), 0);
    break;
  default:
    heidi_drawDcGouraud(d, c.place, r, c.count, p.data(), colors.data());
  }
  std::vector<HeidiStandardCall> calls = heidi_standardCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].routine, c.routine);
  EXPECT_EQ(calls[0].renderer, d);
  EXPECT_EQ(calls[0].count, c.count);
  EXPECT_EQ(d->batch.numPrimitives, 1);
  EXPECT_EQ(d->batch.numVertices, 2);
  EXPECT_TRUE(draws().empty());
}

// Line pattern 0, weight 1, face pattern 64 and a short count are the values that stay in the
// batch. Each row departs from them in one field only, so a failure points at one cause.
INSTANTIATE_TEST_SUITE_P(
    Fallbacks, FallbackTest,
    ::testing::Values(FallbackCase{"Polyline", HT_DC_POLYLINE, 9, 1, 64, 3},
                      FallbackCase{"Polyline", HT_DC_POLYLINE, 0, 2, 64, 3},
                      FallbackCase{"Colorized_Polyline", HT_DC_COLORIZED_POLYLINE, 9, 1, 64, 3},
                      FallbackCase{"Gouraud_Polyline", HT_DC_GOURAUD_POLYLINE, 0, 3, 64, 3},
                      FallbackCase{"Polytriangle", HT_DC_POLYTRIANGLE, 0, 1, 73, 4},
                      FallbackCase{"Colorized_Polytriangle", HT_DC_COLORIZED_POLYTRIANGLE, 0, 1, 73, 4},
                      FallbackCase{"Gouraud_Polytriangle", HT_DC_GOURAUD_POLYTRIANGLE, 0, 1, 73, 4},
                      // Beyond the tables and the batch: sound routes to the host.
                      FallbackCase{"Polyline", HT_DC_POLYLINE, 10, 1, 64, 3},
                      FallbackCase{"Polyline", HT_DC_POLYLINE, -1, 1, 64, 3},
                      FallbackCase{"Polytriangle", HT_DC_POLYTRIANGLE, 0, 1, 74, 4},
                      FallbackCase{"Polytriangle", HT_DC_POLYTRIANGLE, 0, 1, -1, 4},
                      FallbackCase{"Polyline", HT_DC_POLYLINE, 0, 1, 64, 601},
                      FallbackCase{"Gouraud_Polytriangle", HT_DC_GOURAUD_POLYTRIANGLE, 0, 1, 64, 601}));

TEST_F(BatchTest, ColoursAndPatternsSplitBatchesLikeKeysJoinThem) {
  TestRendition red(0xFF0000), blue(0x0000FF);
  polyline(red, row(2));
  polyline(red, row(2));
  EXPECT_TRUE(draws().empty());
  // The new colour forces the pending red pair out before blue is stored, so two draws exist
  // before any swap.
  polyline(blue, row(2));
  EXPECT_EQ(draws().size(), 2u) << "the red pair is drawn in one flush";
  swap();
  ASSERT_EQ(draws().size(), 3u);
  // Three draws in two flushes: red and red together, then blue.
  EXPECT_EQ(flushes(), 2);
  // The mask drops the top byte, so only red, green and blue are compared.
  EXPECT_EQ(draws()[0].currentColor & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(draws()[2].currentColor & 0xFFFFFF, 0x0000FFu);
  // A pattern change alone splits too, and loads its stipple.
  TestRendition dashed(0x0000FF);
  dashed.line.pattern = 2;
  polyline(blue, row(2));
  polyline(dashed, row(2));
  swap();
  // Factor 2 doubles each bit of 0x3333, which gives dashes of four pixels and gaps of four. The
  // disable that follows keeps the stipple from reaching later batches.
  EXPECT_EQ(recordingGl_callsOf("glLineStipple").back().args, (std::vector<double>{2, 0x3333}));
  EXPECT_EQ(recordingGl_callsOf("glDisable").back().args[0], double(GL_LINE_STIPPLE));
}

TEST_F(BatchTest, DotsJoinARunOfOneColour) {
  TestRendition black(0x000000), green(0x00FF00);
  HT_Point3D p[4] = {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}};
  for (int k = 0; k < 3; ++k)
    heidi_drawDcDot(d, black, &p[k]);
  heidi_drawDcDot(d, green, &p[3]);
  swap();
  ASSERT_EQ(draws().size(), 4u);
  EXPECT_EQ(flushes(), 2);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(draws()[k].mode, GLenum(GL_POINTS));
    EXPECT_EQ(draws()[k].count, 1);
    // The green dot opens a new batch and so starts at vertex 0 again, while the black ones sit at
    // 0, 1 and 2.
    EXPECT_EQ(draws()[k].first, k < 3 ? k : 0);
    EXPECT_EQ(draws()[k].currentColor & 0xFFFFFF, k < 3 ? 0u : 0x00FF00u);
  }
}

// A strip of four points has two triangles and takes two colours. Flat shading uses the colour of
// a triangle's last vertex, so they belong at vertices 2 and 3.
TEST_F(BatchTest, PerTriangleColoursGoToEachTrianglesLastVertex) {
  TestRendition r(0x808080);
  std::vector<HT_RGB32> colors = {rgb(0xFF0000), rgb(0x00FF00), rgb(0x0000FF)};
  for (int strip = 0; strip < 3; ++strip) {
    std::vector<HT_Point3D> p = row(4, 1.0f, float(strip));
    // Odd strips start one entry later in the list: strip 1 gets green and blue, strips 0 and 2
    // get red and green. Three entries are enough for both offsets.
    heidi_drawDcColorized(d, HT_DC_COLORIZED_POLYTRIANGLE, r, 4, p.data(), colors.data() + (strip % 2), 0);
  }
  swap();
  ASSERT_EQ(draws().size(), 3u);
  for (int strip = 0; strip < 3; ++strip) {
    const GlDrawn &g = draws()[strip];
    // The strips share one batch although their colours differ, because the colours travel in the
    // array and not in GL's current colour.
    EXPECT_EQ(g.first, 4 * strip);
    EXPECT_EQ(g.mode, GLenum(GL_TRIANGLE_STRIP));
    ASSERT_EQ(g.colors.size(), 4u);
    EXPECT_EQ(g.colors[2], strip % 2 ? 0x00FF00u : 0xFF0000u);
    EXPECT_EQ(g.colors[3], strip % 2 ? 0x0000FFu : 0x00FF00u);
    EXPECT_EQ(g.xyz[1], float(strip));
  }
  EXPECT_EQ(recordingGl_callsOf("glShadeModel").size(), 0u) << "flat shading is already cached";
}

TEST_F(BatchTest, SingleColourRulesOfTheColorizedActions) {
  TestRendition r(0x112233);
  std::vector<HT_RGB32> colors = {rgb(0xAA0000), rgb(0x00BB00), rgb(0x0000CC), rgb(0x0000CC)};
  std::vector<HT_Point3D> p = row(4);
  // The last argument of 1 asks for a single colour, which the two actions take from different
  // places. The swap after each keeps their draws apart.
  heidi_drawDcColorized(d, HT_DC_COLORIZED_POLYTRIANGLE, r, 4, p.data(), colors.data(), 1);
  swap();
  heidi_drawDcColorized(d, HT_DC_COLORIZED_POLYLINE, r, 4, p.data(), colors.data(), 1);
  swap();
  ASSERT_EQ(draws().size(), 2u);
  EXPECT_EQ(draws()[0].currentColor & 0xFFFFFF, 0x112233u) << "a triangle takes the rendition's colour";
  EXPECT_TRUE(draws()[0].colors.empty());
  EXPECT_EQ(draws()[1].currentColor & 0xFFFFFF, 0xAA0000u) << "a line takes the first entry";
}

TEST_F(BatchTest, GouraudBatchesUseTheColourArrayAndSmoothShading) {
  TestRendition r;
  std::vector<HT_RGB32> colors = {rgb(0xFF0000), rgb(0x00FF00), rgb(0x0000FF)};
  std::vector<HT_Point3D> p = row(3);
  heidi_drawDcGouraud(d, HT_DC_GOURAUD_POLYTRIANGLE, r, 3, p.data(), colors.data());
  swap();
  ASSERT_EQ(draws().size(), 1u);
  EXPECT_EQ(draws()[0].colors, (std::vector<unsigned>{0xFF0000, 0x00FF00, 0x0000FF}));
  EXPECT_EQ(recordingGl_callsOf("glShadeModel").back().args[0], double(GL_SMOOTH));
  // Three colour bytes with a stride of 4, so the fourth byte of each entry is stepped over.
  EXPECT_EQ(recordingGl_callsOf("glColorPointer").back().args, (std::vector<double>{3, GL_UNSIGNED_BYTE, 4}));
}

TEST_F(BatchTest, LineVerticesOutsideTheDepthRangeAreDrawnAtZero) {
  TestRendition r;
  // The depths 0, 1e-8, 5 and 2e7 come out as 0, 0, 5 and 0: a line vertex too near or too far is
  // moved to zero, not dropped.
  std::vector<HT_Point3D> line = {{0, 0, 0}, {1, 0, 1e-8f}, {2, 0, 5}, {3, 0, 2e7f}};
  polyline(r, line);
  swap();
  std::vector<HT_Point3D> strip = {{0, 0, 0}, {1, 0, 2e7f}, {2, 0, 5}};
  heidi_drawDcPolyline(d, HT_DC_POLYTRIANGLE, r, 3, strip.data());
  HT_Point3D dot{4, 4, 0};
  swap();
  heidi_drawDcDot(d, r, &dot);
  swap();
  ASSERT_EQ(draws().size(), 3u);
  EXPECT_EQ(draws()[0].xyz, (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 5, 3, 0, 0}));
  // Triangles keep their depth as given; 2e7 passes through unchanged.
  EXPECT_EQ(draws()[1].xyz, (std::vector<float>{0, 0, 0, 1, 0, 2e7f, 2, 0, 5}));
  EXPECT_EQ(draws()[2].xyz, (std::vector<float>{4, 4, 0}));
  EXPECT_EQ(draws()[0].vertexSize, 3);
}

TEST_F(BatchTest, WithoutDepthBufferingVerticesHaveTwoCoordinates) {
  for (int depth : {0, 1}) {
    d->options.find(HT_String("Buffer Depth"))->set(depth);
    // The option is read when the window is bound, so a new value needs another bind. Depths 0 and
    // 1 both give vertices of two coordinates, and z reads back as 0.
    d->bind_window();
    polyline(TestRendition(), {{1, 2, 3}, {4, 5, 6}});
    swap();
    EXPECT_EQ(recordingGl_callsOf("glVertexPointer").back().args[0], 2.0);
    EXPECT_EQ(draws().back().xyz, (std::vector<float>{1, 2, 0, 4, 5, 0}));
  }
}

TEST_F(BatchTest, StateCacheDropsRepeatedCalls) {
  TestRendition r(0x336699);
  r.line.pattern = 3;
  // Three batches with the same rendition: colour, stipple pattern and width are sent with the
  // first and then found in the cache.
  for (int k = 0; k < 3; ++k) {
    polyline(r, row(2));
    swap();
  }
  EXPECT_EQ(recordingGl_callsOf("glColor4ub").size(), 1u);
  EXPECT_EQ(recordingGl_callsOf("glLineStipple").size(), 1u);
  EXPECT_EQ(recordingGl_callsOf("glLineWidth").size(), 1u);
  EXPECT_EQ(recordingGl_callsOf("glEnableClientState").size(), 1u);
  EXPECT_EQ(recordingGl_callsOf("glEnable").size(), 3u) << "the stipple is switched on for each batch";
  // resetCachedState forgets colour and width, not the pattern.
  d->reset_cached_state();
  polyline(r, row(2));
  swap();
  EXPECT_EQ(recordingGl_callsOf("glColor4ub").size(), 2u);
  EXPECT_EQ(recordingGl_callsOf("glLineWidth").size(), 2u);
  EXPECT_EQ(recordingGl_callsOf("glLineStipple").size(), 1u);
}

// Red, a colorized polyline ending in blue, red again: the colour array
// leaves GL's current colour at blue, so the last red must be set again.
TEST_F(BatchTest, OneColourBatchAfterAColourArraySetsItsColour) {
  TestRendition red(0xFF0000);
  std::vector<HT_RGB32> colors = {rgb(0x00FF00), rgb(0x0000FF)};
  std::vector<HT_Point3D> p = row(2);
  polyline(red, p);
  heidi_drawDcColorized(d, HT_DC_COLORIZED_POLYLINE, red, 2, p.data(), colors.data(), 0);
  polyline(red, p);
  swap();
  ASSERT_EQ(draws().size(), 3u);
  EXPECT_EQ(draws()[1].colors, (std::vector<unsigned>{0x00FF00, 0x0000FF}));
  std::vector<GlCall> colours = recordingGl_callsOf("glColor4ub");
  // Only the two plain red batches set a colour; the colorized one in between sends none.
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[1].args, (std::vector<double>{255, 0, 0, 255}));
  // and it comes after the colorized draw
  auto &calls = recordingGl().calls;
  size_t lastColor = 0, secondDraw = 0;
  // Finds the last colour call and the draw call of the second batch by their places in the call
  // log, as the counts alone would not show their order.
  for (size_t k = 0; k < calls.size(); ++k) {
    if (calls[k].name == "glColor4ub")
      lastColor = k;
    if (calls[k].name == "glDrawArrays" && calls[k].drawn == 1)
      secondDraw = k;
  }
  EXPECT_GT(lastColor, secondDraw);
}

} // namespace
