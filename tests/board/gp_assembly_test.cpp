// Primitive assembly on the board: every mode of the begin register turned
// into the points, segments and polygons the raster table receives, the
// begins it is told of, flat shading from the provoking vertex and the edge
// flags kept where OpenGL keeps them.
#include <cmath>
#include <ostream>

#include "gp_fixture.h"

namespace {

using namespace gp;

// Feeds vertices through the board's geometry registers and checks the calls that reach the raster
// table, which a recording table captures. Each parameterised case gives a mode and a vertex count
// with the primitives, begins and provoking vertices expected from them; vertices are told apart
// by a numeric tag carried as a texture coordinate. The remaining tests cover device mapping, edge
// flags, switching raster tables, oversized polygons, streams against register writes, and
// per-owner state. The recorder accumulates calls, so tests that draw in several rounds clear it
// between them.
struct AssemblyCase {
  const char *name;
  uint32_t mode;
  int vertices;
  // Expected primitives as tag lists (one tag a point, two a segment, more a
  // polygon), the begins, and the tag whose colour each primitive carries
  // when shading is flat.
  std::vector<std::vector<int>> primitives;
  int begins;
  std::vector<int> provoking;
};
// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const AssemblyCase &c, std::ostream *out) { *out << c.name; }

// The second strip triangle is {2, 1, 3} so that its winding matches its neighbours, and a strip
// quad lists its second pair reversed to go round the outline. The provoking vertex is the last
// one that completes the primitive, except for a polygon, which uses its first. GL_LINES announces
// a begin per segment, while a mode that yields no primitive still announces one.
const AssemblyCase kCases[] = {
    {"points", GL_POINTS, 3, {{0}, {1}, {2}}, 1, {0, 1, 2}},
    {"lines, the odd vertex left", GL_LINES, 5, {{0, 1}, {2, 3}}, 2, {1, 3}},
    {"line strip", GL_LINE_STRIP, 4, {{0, 1}, {1, 2}, {2, 3}}, 1, {1, 2, 3}},
    {"line loop, closed by the first vertex", GL_LINE_LOOP, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, 1, {1, 2, 3, 0}},
    {"line loop of one vertex", GL_LINE_LOOP, 1, {}, 1, {}},
    {"triangles, the spare vertex left", GL_TRIANGLES, 7, {{0, 1, 2}, {3, 4, 5}}, 1, {2, 5}},
    {"triangle strip, every other turned", GL_TRIANGLE_STRIP, 5, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}, 1, {2, 3, 4}},
    {"triangle fan", GL_TRIANGLE_FAN, 5, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}, 1, {2, 3, 4}},
    {"quads", GL_QUADS, 9, {{0, 1, 2, 3}, {4, 5, 6, 7}}, 1, {3, 7}},
    {"quad strip", GL_QUAD_STRIP, 7, {{0, 1, 3, 2}, {2, 3, 5, 4}}, 1, {3, 5}},
    {"polygon", GL_POLYGON, 5, {{0, 1, 2, 3, 4}}, 1, {0}},
    {"polygon of two vertices", GL_POLYGON, 2, {}, 1, {}},
};

class Assembly : public GpBoard, public ::testing::WithParamInterface<AssemblyCase> {
protected:
  // Vertex k on a circle inside the viewport, its colour naming it too.
  void draw(const AssemblyCase &c) {
    begin(c.mode);
    for (int k = 0; k < c.vertices; ++k) {
      const float a = 0.7f * float(k);
      // The colour is set before the vertex because a vertex takes the attributes current when it
      // arrives. Red is k / 16, which a float holds exactly, so the tests can recover the vertex
      // number from it.
      colour(float(k) / 16.0f, 0.5f, 0.25f);
      vertex(0.6f * std::cos(a), 0.6f * std::sin(a), 0.1f * float(k) - 0.3f, float(k));
    }
    end();
  }
};

TEST_P(Assembly, ModeGivesItsPrimitivesAndBegins) {
  const AssemblyCase &c = GetParam();
  draw(c);
  const std::vector<RasterCall> calls = recorder->calls();
  int begins = 0;
  std::vector<std::vector<int>> got;
  for (const RasterCall &call : calls) {
    if (call.kind == RasterCall::BEGIN) {
      ++begins;
      EXPECT_EQ(call.mode, c.mode);
      continue;
    }
    // The number of vertices alone decides the expected kind, so a segment delivered as a
    // two-vertex polygon fails here even if its tags are right.
    const RasterCall::Kind expected = call.v.size() == 1 ? RasterCall::POINT
                                      : call.v.size() == 2 ? RasterCall::LINE
                                                           : RasterCall::POLYGON;
    EXPECT_EQ(call.kind, expected);
    got.push_back(tags(call));
  }
  EXPECT_EQ(got, c.primitives);
  EXPECT_EQ(begins, c.begins);
  // Calling front() on an empty vector is undefined, so this has to stop the test first.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().kind, RasterCall::BEGIN) << "the begin comes before the primitive's first call";
}

TEST_P(Assembly, FlatShadingGivesEveryVertexTheProvokingColour) {
  const AssemblyCase &c = GetParam();
  write(kSelect, kSelectFlat);
  draw(c);
  const std::vector<RasterCall> prims = recorder->primitives();
  // The sizes must agree before provoking is indexed by primitive. In the triangles case, for
  // example, the second primitive must carry 5 / 16 at all three corners, taken from vertex 5.
  ASSERT_EQ(prims.size(), c.provoking.size());
  for (size_t i = 0; i < prims.size(); ++i)
    for (const BoardRasterVertex &v : prims[i].v) {
      EXPECT_FLOAT_EQ(v.colour[0][0], float(c.provoking[i]) / 16.0f) << "primitive " << i;
      EXPECT_FLOAT_EQ(v.colour[1][0], float(c.provoking[i]) / 16.0f) << "primitive " << i;
    }
}

TEST_P(Assembly, SmoothShadingKeepsEachVertexColour) {
  const AssemblyCase &c = GetParam();
  draw(c);
  for (const RasterCall &p : recorder->primitives())
    for (const BoardRasterVertex &v : p.v) EXPECT_FLOAT_EQ(v.colour[0][0], v.texture[0] / 16.0f);
}

INSTANTIATE_TEST_SUITE_P(Modes, Assembly, ::testing::ValuesIn(kCases));

using AssemblyDetails = GpBoard;

TEST_F(AssemblyDetails, PositionsMapThroughTheDeviceMatrixWithDepthInZeroOne) {
  begin(GL_POINTS);
  vertex(0.2f, -0.4f, 0.5f, 0);
  vertex4(0.4f, 0.2f, 0.0f, 2.0f, 1); // (0.2, 0.1, 0) after division
  end();
  const std::vector<RasterCall> p = recorder->primitives();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NEAR(p[0].v[0].x, deviceX(0.2f), 1e-4);
  EXPECT_NEAR(p[0].v[0].y, deviceY(-0.4f), 1e-4);
  // Depth maps from -1..1 to 0..1, so 0.5 becomes (0.5 + 1) / 2 = 0.75. The second point has z = 0
  // and w = 2, which gives depth 0.5 and a reciprocal w of 0.5.
  EXPECT_NEAR(p[0].v[0].z, 0.75, 1e-6);
  EXPECT_FLOAT_EQ(p[0].v[0].oneOverW, 1.0f);
  EXPECT_NEAR(p[1].v[0].x, deviceX(0.2f), 1e-4);
  EXPECT_NEAR(p[1].v[0].y, deviceY(0.1f), 1e-4);
  EXPECT_NEAR(p[1].v[0].z, 0.5, 1e-6);
  EXPECT_FLOAT_EQ(p[1].v[0].oneOverW, 0.5f);
}

TEST_F(AssemblyDetails, EdgeFlagsHoldForIndependentPolygonsAndNotForStrips) {
  const uint32_t modes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP};
  for (uint32_t mode : modes) {
    recorder->clear();
    begin(mode);
    for (int k = 0; k < 3; ++k) {
      // Vertex 1 alone has its flag cleared. GL_TRIANGLES must pass that on, whereas the strip
      // reports the edge as set regardless of the register.
      write(kEdgeFlag, k == 1 ? 0 : 1);
      vertex(0.5f * float(k) - 0.5f, 0.3f * float(k % 2), 0.0f, float(k));
    }
    end();
    write(kEdgeFlag, 1);
    const std::vector<RasterCall> p = recorder->primitives();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(p[0].v[0].edge);
    EXPECT_EQ(p[0].v[1].edge, mode != GL_TRIANGLES) << "mode " << mode;
    EXPECT_TRUE(p[0].v[2].edge);
  }
}

TEST_F(AssemblyDetails, TheBoardDrawsThroughItsOwnTableUntilARecordingOneReplacesIt) {
  // A 32-bit front buffer under a 100 x 100 window at plane (100, 100), so
  // that the board's own table has somewhere to draw.
  setDepth(32);
  write(BOARD_REG_CLIP_MAX, (2048u << 16) | 2048u);
  // The origin packs y above x and names the window's bottom-left pixel: row 199, column 100.
  // Device y runs negative going up, so the window covers rows 100 to 199.
  write(BOARD_REG_HOST_ORIGIN, 199u << 16 | 100u);
  write(BOARD_REG_DST_MODE, 0x4000 | 7u << 16);
  auto drawTriangle = [&] {
    colour(1.0f, 0.0f, 0.0f);
    begin(GL_TRIANGLES);
    vertex(-0.5f, -0.5f, 0.0f, 0);
    vertex(0.5f, -0.5f, 0.0f, 1);
    vertex(0.0f, 0.5f, 0.0f, 2);
    end();
  };
  // The window's centre, inside the triangle (object (0, 0) is device
  // (49.5, -49.5): plane pixel (149, 150)).
  auto centre = [&] { return board_pixel(board, BOARD_PLANE_COLOR0, 149, 150) & 0xFFFFFFu; };

  // Destroying the recorder uninstalls its table, which puts the board's own one back in use.
  recorder.reset();
  const BoardRasterOps *own = board_rasterOps(board);
  ASSERT_NE(own, nullptr) << "a board without an installed table draws through its own";
  board_vertexClear(board);
  drawTriangle();
  EXPECT_EQ(board_vertexCount(board), 3u) << "vertices are traced whichever table draws";
  const uint64_t drawn = board_fragmentCount(board);
  // The triangle spans half the window each way, about 50 x 50 / 2 = 1250 pixels; the bounds leave
  // room for how edge pixels are counted.
  EXPECT_GT(drawn, 1000u) << "the triangle covers about 1250 pixels";
  EXPECT_LT(drawn, 1500u);
  EXPECT_EQ(centre(), 0xFF0000u);

  // A recording table takes the primitives instead: nothing more is drawn.
  board_setPixel(board, BOARD_PLANE_COLOR0, 149, 150, 0);
  recorder = std::make_unique<RecordingRaster>(board);
  EXPECT_NE(board_rasterOps(board), own);
  drawTriangle();
  EXPECT_EQ(recorder->primitives().size(), 1u);
  EXPECT_EQ(board_fragmentCount(board), drawn);
  EXPECT_EQ(centre(), 0u);

  // Removing it gives the board its own table back.
  recorder.reset();
  EXPECT_EQ(board_rasterOps(board), own);
  drawTriangle();
  // The fragment count accumulates over the test, so an identical second triangle must bring it to
  // exactly twice the first reading.
  EXPECT_EQ(board_fragmentCount(board), 2 * drawn);
  EXPECT_EQ(centre(), 0xFF0000u);
}

TEST_F(AssemblyDetails, VerticesOutsideABeginDrawNothing) {
  // GL_LINES needs two vertices, and one is sent inside the begin. Had the board kept this vertex
  // or accepted the one after the end, it would have paired with vertex 1 and a segment would
  // appear.
  vertex(0.0f, 0.0f, 0.0f, 0);
  begin(GL_LINES);
  vertex(0.0f, 0.0f, 0.0f, 1);
  end();
  vertex(0.1f, 0.0f, 0.0f, 2);
  EXPECT_TRUE(recorder->primitives().empty());
}

TEST_F(AssemblyDetails, APolygonLongerThanTheProcessorHoldsIsDroppedWhole) {
  // 65536 vertices are held; one more drops the polygon, and the next
  // polygon draws again.
  for (size_t count : {size_t(65536), size_t(65537)}) {
    recorder->clear();
    // A stream packet is a header with the word count from bit 27 up and the register address
    // below, followed by that many data words. Begin and end thus take two words and a vertex
    // four.
    std::vector<uint32_t> stream = {1u << 27 | kBegin, GL_POLYGON};
    for (size_t k = 0; k < count; ++k) {
      // Dividing by count spreads the vertices evenly round one full circle for both sizes, so the
      // two polygons differ in nothing but their length.
      const float a = 6.2831853f * float(k) / float(count);
      stream.push_back(3u << 27 | kVertex3);
      stream.push_back(bits(0.5f * std::cos(a)));
      stream.push_back(bits(0.5f * std::sin(a)));
      stream.push_back(0);
    }
    stream.push_back(1u << 27 | kEnd);
    stream.push_back(0);
    board_runStream(board, stream.data(), stream.size());
    const std::vector<RasterCall> p = recorder->primitives();
    if (count == 65536) {
      ASSERT_EQ(p.size(), 1u);
      EXPECT_EQ(p[0].v.size(), count);
    } else {
      EXPECT_TRUE(p.empty());
    }
  }
  recorder->clear();
  // Three vertices are enough for a polygon, so this shows that the overflow left no stale
  // vertices or drop state behind.
  begin(GL_POLYGON);
  for (int k = 0; k < 3; ++k) vertex(0.2f * float(k), 0.1f * float(k % 2), 0.0f, float(k));
  end();
  EXPECT_EQ(recorder->primitives().size(), 1u);
}

TEST_F(AssemblyDetails, OneStreamOrRegisterWritesHandOverTheSame) {
  // The same fan as CPU writes, then as one DMA stream: the same calls.
  auto words = [](std::initializer_list<float> f) {
    std::vector<uint32_t> w;
    for (float v : f) w.push_back(bits(v));
    return w;
  };
  std::vector<uint32_t> stream = {1u << 27 | kBegin, GL_TRIANGLE_FAN};
  for (int k = 0; k < 6; ++k) {
    const float a = 0.9f * float(k);
    const std::vector<uint32_t> c = words({0.1f * float(k), 0.2f, 0.3f, 1.0f});
    const std::vector<uint32_t> p = words({0.5f * std::cos(a), 0.5f * std::sin(a), 0.0f});
    stream.push_back(4u << 27 | kColour4);
    stream.insert(stream.end(), c.begin(), c.end());
    stream.push_back(3u << 27 | kVertex3);
    stream.insert(stream.end(), p.begin(), p.end());
  }
  stream.push_back(1u << 27 | kEnd);
  stream.push_back(0);
  board_runStream(board, stream.data(), stream.size());
  const std::vector<RasterCall> byStream = recorder->calls();
  recorder->clear();
  begin(GL_TRIANGLE_FAN);
  for (int k = 0; k < 6; ++k) {
    const float a = 0.9f * float(k);
    colour(0.1f * float(k), 0.2f, 0.3f);
    // The position is written directly instead of through vertex(), which would also send a tag.
    // The stream sends none, and the recorded vertices could not be identical if one side did.
    floats(kVertex3, {0.5f * std::cos(a), 0.5f * std::sin(a), 0.0f});
  }
  end();
  const std::vector<RasterCall> byWrites = recorder->calls();
  // Six fan vertices make four triangles, and the begin is the fifth call.
  ASSERT_EQ(byStream.size(), 5u);
  ASSERT_EQ(byStream.size(), byWrites.size());
  for (size_t i = 0; i < byStream.size(); ++i) {
    ASSERT_EQ(byStream[i].v.size(), byWrites[i].v.size());
    for (size_t k = 0; k < byStream[i].v.size(); ++k)
      EXPECT_TRUE(identical(byStream[i].v[k], byWrites[i].v[k])) << "call " << i << " vertex " << k;
  }
}

// Each hardware context keeps its current attributes, its materials and the
// primitive it has open: another owner's triangle between two submissions of
// a split one neither lends it a colour nor takes its vertices, and the state
// words a context reads back are its own.
TEST_F(AssemblyDetails, EachOwnerKeepsItsCurrentAttributesAndOpenPrimitive) {
  // Word 13 of the material state lies at byte offset 0x34, the same offset at which shininess is
  // written to the front material below.
  const uint32_t shininess = kMaterialState + 4 * 13;
  const auto stateWords = [&](uint32_t address, int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) out.push_back(std::bit_cast<float>(board_peek(board, address + 4 * uint32_t(i))));
    return out;
  };
  board_setOwner(board, 1);
  colour(0.0f, 0.5f, 0.0f);
  write(kFrontMaterial + 0x34, bits(40.0f)); // shininess
  begin(GL_TRIANGLES);
  // Owner 1 stops here with two of three vertices sent, so its triangle stays open across the
  // switch and must be completed by the vertex sent after owner 1 returns.
  vertex(-0.5f, -0.5f, 0.0f, 1);
  vertex(0.5f, -0.5f, 0.0f, 2);
  board_setOwner(board, 2);
  EXPECT_EQ(stateWords(kColourState, 4), (std::vector<float>{1, 1, 1, 1})) << "a new context starts with OpenGL's";
  EXPECT_EQ(stateWords(shininess, 1), std::vector<float>{0.0f});
  colour(1.0f, 0.0f, 0.0f);
  begin(GL_TRIANGLES);
  for (int k = 0; k < 3; ++k) vertex(0.2f * float(k), 0.5f, 0.0f, float(10 + k));
  end();
  board_setOwner(board, 1);
  EXPECT_EQ(stateWords(kColourState, 4), (std::vector<float>{0.0f, 0.5f, 0.0f, 1.0f}));
  EXPECT_EQ(stateWords(shininess, 1), std::vector<float>{40.0f});
  vertex(0.0f, 0.5f, 0.0f, 3);
  end();
  const std::vector<RasterCall> p = recorder->primitives();
  ASSERT_EQ(p.size(), 2u);
  // Primitives are recorded as they complete, so owner 2's triangle comes first although owner 1
  // began earlier.
  EXPECT_EQ(tags(p[0]), (std::vector<int>{10, 11, 12}));
  EXPECT_EQ(p[0].v[2].colour[0][0], 1.0f);
  EXPECT_EQ(tags(p[1]), (std::vector<int>{1, 2, 3}));
  for (const BoardRasterVertex &v : p[1].v) {
    EXPECT_EQ(v.colour[0][0], 0.0f);
    EXPECT_EQ(v.colour[0][1], 0.5f);
  }
  board_setOwner(board, 2);
  // Owner 2 last set red. Switching to owner 1 and back makes the board load owner 2's state
  // again, and finding white there shows that the forgotten colour was neither kept nor saved
  // again on the way out.
  board_forgetContext(board, 2);
  board_setOwner(board, 1);
  board_setOwner(board, 2);
  EXPECT_EQ(stateWords(kColourState, 4), (std::vector<float>{1, 1, 1, 1})) << "a freed id's next context starts afresh";
}

} // namespace
