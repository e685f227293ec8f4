// The selection and feedback back ends: hit depths, hidden vertices, and
// the exact feedback streams of every primitive type.
#include "pipeline_fixture.h"

#include <cstring>

namespace {

// Primitives are assembled straight from hand-filled vertices, so a test fixes the exact input of
// the back end. The derived tests choose feedback or selection first, then call batch(), then read
// the output buffer.
class PcmBackEndTest : public PipelineTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, so that the base already sees the choice. These tests read
    // what the back end itself writes, not recorded batches.
    recordBatches = false;
    PipelineTest::SetUp();
    // With an identity window transform the coordinates written to the feedback buffer equal
    // nDCoord, so expected values need no scaling.
    vtOgl_loadIdentityMatrix(&ogl().windowTransform);
    // Every vertex at (i, 10 + i, 0) in window coordinates.
    for (uint32_t i = 0; i < PCM_STORE_VERTICES; ++i) {
      PcmVertex &v = pcm().vertices[i];
      // y follows from x, which lets stream() name a vertex by its index alone: vertex 3 is (3,
      // 13). All the points lie on one line, so the polygons built from them have no area.
      v.nDCoord[0] = float(i), v.nDCoord[1] = float(10 + i), v.nDCoord[2] = 0;
      v.edgeFlag = 1;
    }
    // Groups: a pass-through clip transform, then the hand-off.
    pcm().activeStages[0] = &accept;
    // One stage in group 0 and one in group 1; the two remaining groups are emptied so that
    // nothing else runs on the vertices.
    pcm().groupCount[0] = 1;
    pcm().activeStages[1] = &vtPcm_facingAffine;
    pcm().groupCount[1] = 1;
    pcm().groupCount[2] = pcm().groupCount[3] = 0;
    pcm().modeFlags &= ~0x100u;
    pcm().modeFlags |= 0x4;
  }
  static int32_t accept(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **) { return 1; }

  // Rewinds the write pointer to the start of the buffer and clears the overflow mark, so each
  // case sees its own output alone. Within attributeFlags it replaces just the 0x3000 bits; other
  // bits a test has set survive the call.
  void feedbackMode(GLenum type) {
    ogl().renderMode = GL_FEEDBACK;
    ogl().feedbackBufferType = type;
    ogl().feedbackBufferSize = int32_t(out.size());
    ogl().feedbackBufferPointer = ogl().feedbackWritePointer = out.data();
    ogl().feedbackOverflow = 0;
    pcm().attributeFlags = (pcm().attributeFlags & ~0x3000u) | 0x2000;
  }
  // Ends at the write pointer, not at the end of the buffer, so a comparison also fails on surplus
  // or missing values.
  std::vector<float> written() const {
    return std::vector<float>(out.data(), static_cast<const float *>(oglBlock->feedbackWritePointer));
  }
  // The default anyBits announces positions alone. A test that relies on edge flags must pass
  // PCM_ATTR_EDGE as well.
  void batch(GLenum mode, uint32_t count, uint32_t anyBits = PCM_ATTR_XY) {
    buffer().primMode = mode;
    buffer().vertexCount = count;
    buffer().anyBits = anyBits;
    vtPcm_assemblePrimitives(&buffer());
  }

  std::vector<float> out = std::vector<float>(8192);
};

// Tokens and 2-D vertices (i, 10 + i) as a stream.
constexpr float P = GL_POINT_TOKEN, L = GL_LINE_TOKEN, R = GL_LINE_RESET_TOKEN, G = GL_POLYGON_TOKEN;
// An item is a token followed by vertex indices, with the vertex count in between for polygons:
// {G, 3, 0, 1, 2} becomes G, 3, 0, 10, 1, 11, 2, 12. The count is copied as given and is not
// checked against the indices.
std::vector<float> stream(std::initializer_list<std::initializer_list<float>> items) {
  std::vector<float> s;
  for (auto item : items) {
    auto it = item.begin();
    s.push_back(*it++);
    if (s.back() == G) s.push_back(*it++);
    for (; it != item.end(); ++it) s.insert(s.end(), {*it, 10 + *it});
  }
  return s;
}

// The fifth vertex of GL_LINES has no partner and leaves no trace. A separate line begins with the
// reset token, while the later segments of a strip, loop or outline carry the plain line token.
TEST_F(PcmBackEndTest, FeedbackStreamsOfEveryType) {
  const struct {
    const char *what;
    GLenum mode;
    uint32_t count;
    GLenum polygonMode;
    std::vector<float> expected;
  } cases[] = {
      {"points", GL_POINTS, 2, GL_FILL, stream({{P, 0}, {P, 1}})},
      {"lines", GL_LINES, 5, GL_FILL, stream({{R, 0, 1}, {R, 2, 3}})},
      {"line strip", GL_LINE_STRIP, 3, GL_FILL, stream({{R, 0, 1}, {L, 1, 2}})},
      {"line loop", GL_LINE_LOOP, 3, GL_FILL, stream({{R, 0, 1}, {L, 1, 2}, {L, 2, 0}})},
      {"triangles", GL_TRIANGLES, 6, GL_FILL, stream({{G, 3, 0, 1, 2}, {G, 3, 3, 4, 5}})},
      {"strip", GL_TRIANGLE_STRIP, 4, GL_FILL, stream({{G, 3, 0, 1, 2}, {G, 3, 1, 2, 3}})},
      {"fan in the given order", GL_TRIANGLE_FAN, 4, GL_FILL, stream({{G, 3, 0, 1, 2}, {G, 3, 0, 2, 3}})},
      {"quads", GL_QUADS, 4, GL_FILL, stream({{G, 4, 0, 1, 2, 3}})},
      {"quad strip, odd quad not reversed", GL_QUAD_STRIP, 6, GL_FILL,
       stream({{G, 4, 0, 1, 3, 2}, {G, 4, 2, 3, 5, 4}})},
      {"polygon", GL_POLYGON, 4, GL_FILL, stream({{G, 4, 0, 1, 2, 3}})},
      {"polygon as lines", GL_POLYGON, 4, GL_LINE, stream({{R, 0, 1}, {L, 1, 2}, {L, 2, 3}, {L, 3, 0}})},
      {"triangle as lines", GL_TRIANGLES, 3, GL_LINE, stream({{R, 0, 1}, {L, 1, 2}, {L, 2, 0}})},
      {"quad as points", GL_QUADS, 4, GL_POINT, stream({{P, 0}, {P, 1}, {P, 2}, {P, 3}})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    feedbackMode(GL_2D);
    // Both faces get the same mode, so the result does not depend on how these polygons without
    // area are classed.
    ogl().polygon.polygonMode[0] = ogl().polygon.polygonMode[1] = c.polygonMode;
    batch(c.mode, c.count);
    EXPECT_EQ(written(), c.expected);
  }
}

// An edge belongs to the vertex it starts from: with the flag of vertex 1 cleared, 1-2 disappears
// from the triangle outline and 0-1 and 2-0 stay. The segment after the gap still has the plain
// line token, not a reset.
TEST_F(PcmBackEndTest, HiddenEdgesInFeedback) {
  pcm().vertexContentMask = VDF_EDGE_FLAG_PER_VERTEX;
  pcm().vertexContentBase = VDF_EDGE_FLAG_PER_VERTEX;
  pcm().vertices[1].edgeFlag = 0;
  pcm().vertices[3].edgeFlag = 0;
  const struct {
    const char *what;
    GLenum mode, polygonMode;
    uint32_t count, flags;
    std::vector<float> expected;
  } cases[] = {
      {"triangle outline skips the edge from 1", GL_TRIANGLES, GL_LINE, 3, 0, stream({{R, 0, 1}, {L, 2, 0}})},
      {"closing edge hidden too", GL_POLYGON, GL_LINE, 4, 0, stream({{R, 0, 1}, {L, 2, 3}})},
      {"points start boundary edges only", GL_POLYGON, GL_POINT, 4, 0, stream({{P, 0}, {P, 2}})},
      {"continued section", GL_POLYGON, GL_LINE, 4, 1, stream({{L, 1, 2}, {L, 2, 3}, {L, 3, 0}})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    feedbackMode(GL_2D);
    ogl().polygon.polygonMode[0] = ogl().polygon.polygonMode[1] = c.polygonMode;
    // flags serves twice: it becomes the continued field, and a nonzero value makes vertices 1 and
    // 3 visible again. The continued polygon then lacks edge 0-1 because of the continuation, not
    // because of an edge flag.
    pcm().vertices[1].edgeFlag = c.flags ? 1 : 0;
    pcm().vertices[3].edgeFlag = c.flags ? 1 : 0;
    buffer().continued = c.flags;
    batch(c.mode, c.count, PCM_ATTR_XY | PCM_ATTR_EDGE);
    EXPECT_EQ(written(), c.expected);
  }
  // Line segments and points that clipping hid.
  feedbackMode(GL_2D);
  // The last case left this at 1, which would carry over into the batches below.
  buffer().continued = 0;
  // Vertices 1 and 3 are visible again after the last case, so clearing vertex 0 hides segment 0-1
  // and leaves 2-3.
  pcm().vertices[0].edgeFlag = 0;
  batch(GL_LINES, 4, PCM_ATTR_XY | PCM_ATTR_EDGE);
  EXPECT_EQ(written(), stream({{R, 2, 3}}));
  feedbackMode(GL_2D);
  // Vertex 0 is still hidden from the line check, so of three points just the last remains.
  pcm().vertices[1].edgeFlag = 0;
  batch(GL_POINTS, 3, PCM_ATTR_XY | PCM_ATTR_EDGE);
  EXPECT_EQ(written(), stream({{P, 2}}));
}

TEST_F(PcmBackEndTest, FlatShadingGivesTheProvokingColour) {
  feedbackMode(GL_3D_COLOR);
  pcm().attributeFlags |= 0x2; // flat
  pcm().vertexContentBase = VDF_RGBA_PER_VERTEX;
  ogl().polygon.polygonMode[0] = GL_FILL;
  // The red value names its vertex: 102 in the output means the colour came from vertex 2.
  for (uint32_t i = 0; i < 8; ++i) pcm().vertices[i].color[0] = float(100 + i);
  const struct {
    GLenum mode;
    uint32_t count;
    // The fan draws (0, 1, 2) and (0, 2, 3), so its colours come from vertices 2 and 3. The
    // polygon is the exception that takes its first vertex.
    std::vector<float> reds; // per written vertex
  } cases[] = {{GL_TRIANGLES, 3, {102, 102, 102}},
               {GL_TRIANGLE_FAN, 4, {102, 102, 102, 103, 103, 103}},
               {GL_QUADS, 4, {103, 103, 103, 103}},
               {GL_QUAD_STRIP, 4, {103, 103, 103, 103}},
               {GL_POLYGON, 3, {100, 100, 100}},
               {GL_LINE_STRIP, 3, {101, 101, 102, 102}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    feedbackMode(GL_3D_COLOR);
    batch(c.mode, c.count);
    std::vector<float> reds;
    const std::vector<float> w = written();
    for (size_t i = 0; i < w.size();) {
      const float token = w[i++];
      // The stream has to be walked token by token: a polygon carries its own vertex count, a
      // point has one vertex and a line two.
      uint32_t n = token == G ? uint32_t(w[i++]) : token == P ? 1 : 2;
      // A GL_3D_COLOR vertex takes seven floats here, x, y, z and then r, g, b, a, which puts red
      // at offset 3.
      for (uint32_t v = 0; v < n; ++v, i += 7) reds.push_back(w[i + 3]);
    }
    EXPECT_EQ(reds, c.reds);
  }
}

// Calls the feedback stage directly with one polygon of 270 vertices, bypassing assembly. The
// stream must still be a single item, with one token and one count ahead of 270 * 12 values.
TEST_F(PcmBackEndTest, ALongItemIsWrittenInPieces) {
  feedbackMode(GL_4D_COLOR_TEXTURE);
  ogl().polygon.polygonMode[0] = GL_FILL;
  std::vector<PcmVertex> vertices(270);
  std::vector<PcmVertexPtrBlock> list(270);
  for (uint32_t i = 0; i < 270; ++i) {
    vertices[i].nDCoord[0] = float(i);
    vertices[i].clipCoord[3] = 1;
    list[i] = {&vertices[i], i};
  }
  PcmPrimHeader header{list.data(), 270, GL_POLYGON, 0x40, 0};
  PcmPrimHeader *cursor = &header;
  pcm().modeFlags |= PCM_MODE_RGBA;
  vtPcm_feedbackPrimitives(270, list.data(), 1, &cursor);
  const std::vector<float> w = written();
  // An assertion rather than an expectation, because the loop below indexes w up to its last
  // vertex.
  ASSERT_EQ(w.size(), 2u + 270u * 12u);
  EXPECT_EQ(w[0], G);
  EXPECT_EQ(w[1], 270.0f);
  for (uint32_t i = 0; i < 270; ++i) ASSERT_EQ(w[2 + 12 * i], float(i)) << i;
  // A buffer too small overflows without writing past its end.
  out.assign(8192, -1.0f);
  feedbackMode(GL_4D_COLOR_TEXTURE);
  // Must follow feedbackMode, which sets the size to that of the whole vector. The item needs 3242
  // floats, so 100 cannot hold it, and out[100] is the first float that has to keep its -1.
  ogl().feedbackBufferSize = 100;
  vtPcm_feedbackPrimitives(270, list.data(), 1, &cursor);
  EXPECT_EQ(ogl().feedbackOverflow, 1);
  EXPECT_EQ(out[100], -1.0f);
}

class PcmSelectionTest : public PcmBackEndTest {
 protected:
  // Starts a fresh hit record with an empty name stack. The hits array is not cleared, so its
  // words mean something only once the hit count shows a record.
  void selectMode() {
    ogl().renderMode = GL_SELECT;
    ogl().selectionBufferPointer = ogl().selectionWritePointer = hits;
    ogl().selectionBufferSize = 64;
    ogl().hitRecordOpen = 0;
    ogl().selectionHitCount = 0;
    ogl().nameStackDepth = 0;
    pcm().attributeFlags = (pcm().attributeFlags & ~0x3000u) | 0x1000;
  }
  uint32_t hits[64] = {};
};

TEST_F(PcmSelectionTest, DepthsOfAKnownTriangle) {
  selectMode();
  // Window z = (ndc z + 1) / 2 for the depth range 0..1.
  ogl().windowTransform.m[10] = 0.5f;
  ogl().windowTransform.m[14] = 0.5f;
  const float z[3] = {0.0f, -0.5f, 1.0000001f}; // the last a rounding step beyond the far plane
  for (uint32_t i = 0; i < 3; ++i) pcm().vertices[i].nDCoord[2] = z[i];
  batch(GL_TRIANGLES, 3);
  EXPECT_EQ(ogl().selectionHitCount, 1u);
  // The record opens with the number of names, here 0, followed by the smallest and the largest
  // depth.
  EXPECT_EQ(hits[0], 0u);
  EXPECT_EQ(hits[1], 1073741824u); // 0.25 * (2^32 - 1) + 0.5
  EXPECT_EQ(hits[2], 0xFFFFFFFFu) << "clamped, not wrapped to a near depth";
}

TEST_F(PcmSelectionTest, HiddenPointsAndSegmentsAreSkippedFilledVerticesCounted) {
  ogl().windowTransform.m[10] = 0.5f;
  ogl().windowTransform.m[14] = 0.5f;
  pcm().vertexContentBase = VDF_EDGE_FLAG_PER_VERTEX;
  for (uint32_t i = 0; i < 4; ++i) {
    pcm().vertices[i].edgeFlag = 0;
    // Window depths become 0, 0.25, 0.5 and 0.75, so the smallest depth of a record tells which
    // vertices were counted.
    pcm().vertices[i].nDCoord[2] = -1.0f + 0.5f * float(i);
  }
  selectMode();
  batch(GL_POINTS, 4, PCM_ATTR_XY | PCM_ATTR_EDGE);
  EXPECT_EQ(ogl().selectionHitCount, 0u) << "every point hidden";
  selectMode();
  pcm().vertices[2].edgeFlag = 1;
  batch(GL_LINES, 4, PCM_ATTR_XY | PCM_ATTR_EDGE);
  EXPECT_EQ(ogl().selectionHitCount, 1u);
  // Vertex 2 lies at depth 0.5, giving 0x80000000. Had the hidden segment (0, 1) been counted, the
  // minimum would be 0.
  EXPECT_EQ(hits[1], 0x7FFFFFFFu + 1u) << "only the visible segment (2, 3)";
  selectMode();
  pcm().vertices[2].edgeFlag = 0;
  ogl().polygon.polygonMode[0] = ogl().polygon.polygonMode[1] = GL_LINE;
  // Even in outline mode with no visible edge the quad is a hit, and vertex 0 at depth 0 sets the
  // minimum.
  batch(GL_QUADS, 4, PCM_ATTR_XY | PCM_ATTR_EDGE);
  EXPECT_EQ(ogl().selectionHitCount, 1u) << "a filled primitive counts whatever its edges";
  EXPECT_EQ(hits[1], 0u);
}

} // namespace
