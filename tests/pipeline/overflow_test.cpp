// Primitives longer than the 256-slot buffer: what each mode draws in each
// batch, what it carries into the next, and the current values afterwards.
// Vertex v is given at x = v, so a drawn primitive reads back as vertex ids.
#include "pipeline_fixture.h"

namespace {

using Ids = std::vector<int>;

class PcmOverflowTest : public PipelineTest {
 protected:
  // Gives count vertices of mode; each vertex gets colour (v, 0, 0) when
  // colourEvery divides it.
  void draw(GLenum mode, int count, int colourEvery = 1) {
    vtPcm_begin(mode);
    for (int v = 0; v < count; ++v) {
      if (colourEvery && v % colourEvery == 0) vtPcm_glColor3f(float(v), 0, 0);
      vtPcm_glVertex2f(float(v), 0);
    }
    vtPcm_glEnd();
  }
  // The primitives of every batch as vertex ids, by the in-batch rules of
  // each mode (strip triangles alternate their order).
  std::vector<Ids> primitives() {
    std::vector<Ids> out;
    for (const AssembledBatch &b : batches()) {
      auto id = [&](uint32_t s) { return int(b.position[s][0]); };
      const uint32_t n = b.vertexCount;
      switch (b.primMode) {
      case GL_TRIANGLES:
        for (uint32_t k = 0; k + 3 <= n; k += 3) out.push_back({id(k), id(k + 1), id(k + 2)});
        break;
      case GL_TRIANGLE_STRIP:
        for (uint32_t k = 0; k + 3 <= n; ++k)
          out.push_back(k % 2 ? Ids{id(k + 1), id(k), id(k + 2)} : Ids{id(k), id(k + 1), id(k + 2)});
        break;
      case GL_TRIANGLE_FAN:
        for (uint32_t k = 1; k + 2 <= n; ++k) out.push_back({id(0), id(k), id(k + 1)});
        break;
      case GL_LINE_STRIP:
        for (uint32_t k = 0; k + 2 <= n; ++k) out.push_back({id(k), id(k + 1)});
        break;
      case GL_LINE_LOOP:
        for (uint32_t k = 0; k + 2 <= n; ++k) out.push_back({id(k), id(k + 1)});
        if (n > 1) out.push_back({id(n - 1), id(0)});
        break;
      default: break;
      }
    }
    return out;
  }
};

TEST_F(PcmOverflowTest, TrianglesCarryTheIncompleteOne) {
  draw(GL_TRIANGLES, 300);
  ASSERT_EQ(batches().size(), 2u);
  EXPECT_EQ(batches()[1].position[0][0], 255.0f);
  EXPECT_EQ(batches()[1].continued, 1u);
  const std::vector<Ids> drawn = primitives();
  ASSERT_EQ(drawn.size(), 100u);
  for (int t = 0; t < 100; ++t) EXPECT_EQ(drawn[t], (Ids{3 * t, 3 * t + 1, 3 * t + 2}));
  EXPECT_EQ(ogl().current.currentColor[0], 299.0f);
}

TEST_F(PcmOverflowTest, AStripKeepsItsWindingAcrossBatches) {
  draw(GL_TRIANGLE_STRIP, 300);
  const std::vector<Ids> drawn = primitives();
  ASSERT_EQ(drawn.size(), 298u);
  for (int t = 0; t < 298; ++t) EXPECT_EQ(drawn[t], (t % 2 ? Ids{t + 1, t, t + 2} : Ids{t, t + 1, t + 2})) << t;
}

TEST_F(PcmOverflowTest, AFanKeepsItsCentreAndAColourGivenAtVertex100) {
  vtPcm_begin(GL_TRIANGLE_FAN);
  for (int v = 0; v < 300; ++v) {
    if (v == 100) vtPcm_glColor3f(0, 1, 0);
    vtPcm_glVertex2f(float(v), 0);
  }
  vtPcm_glEnd();
  const std::vector<Ids> drawn = primitives();
  ASSERT_EQ(drawn.size(), 298u);
  for (int t = 0; t < 298; ++t) EXPECT_EQ(drawn[t], (Ids{0, t + 1, t + 2})) << t;
  ASSERT_EQ(batches().size(), 2u);
  for (const AssembledBatch &b : batches())
    for (uint32_t s = 0; s < b.vertexCount; ++s) {
      const int v = int(b.position[s][0]);
      EXPECT_EQ(b.color[s][1], v >= 100 ? 1.0f : 0.0f) << "vertex " << v;
    }
  EXPECT_EQ(ogl().current.currentColor[1], 1.0f);
}

TEST_F(PcmOverflowTest, ALineLoopClosesOnItsFirstVertexAndLeavesTheLastCurrent) {
  ogl().current.currentNormal[2] = 7.0f; // the first vertex gives no normal and is drawn with this one
  vtPcm_begin(GL_LINE_LOOP);
  for (int v = 0; v < 300; ++v) {
    vtPcm_glColor3f(float(v), 0, 0);
    if (v == 1) vtPcm_glNormal3f(0, 0, 1);
    vtPcm_glVertex2f(float(v), 0);
  }
  vtPcm_glEnd();
  const std::vector<Ids> drawn = primitives();
  ASSERT_EQ(drawn.size(), 300u);
  for (int s = 0; s < 299; ++s) EXPECT_EQ(drawn[s], (Ids{s, s + 1}));
  EXPECT_EQ(drawn[299], (Ids{299, 0}));
  const AssembledBatch &last = batches().back();
  EXPECT_EQ(last.color.back()[0], 0.0f) << "the closing vertex has the first vertex's colour";
  EXPECT_EQ(last.normal.back()[2], 7.0f) << "drawn with the first vertex's normal, not the last one's";
  EXPECT_EQ(last.normal[last.vertexCount - 2][2], 1.0f);
  EXPECT_EQ(ogl().current.currentColor[0], 299.0f);
  EXPECT_EQ(buffer().loopVertexSaved, 0u);
}

TEST_F(PcmOverflowTest, AClosingVertexThatFillsTheBufferStillLeavesTheLastCurrent) {
  // 256 + 254 vertices: the re-issued closing vertex is the 256th of the
  // second batch.
  vtPcm_begin(GL_LINE_LOOP);
  for (int v = 0; v < 510; ++v) {
    vtPcm_glColor3f(float(v), 0, 0);
    vtPcm_glVertex2f(float(v), 0);
  }
  vtPcm_glColor3f(0, 0, 9); // after the last vertex
  vtPcm_glEnd();
  const std::vector<Ids> drawn = primitives();
  ASSERT_EQ(drawn.size(), 510u);
  EXPECT_EQ(drawn[508], (Ids{508, 509}));
  EXPECT_EQ(drawn[509], (Ids{509, 0}));
  EXPECT_EQ(ogl().current.currentColor[2], 9.0f) << "the colour given after the last vertex";
  EXPECT_EQ(ogl().current.currentColor[0], 0.0f);
  EXPECT_EQ(buffer().vertexCount, 0u);
  EXPECT_FALSE(di.flags & DI_FLAG_INSIDE_BEGIN);
}

TEST_F(PcmOverflowTest, AClosingVertexFillingTheBufferWritesBackTheLastGiven) {
  vtPcm_begin(GL_LINE_LOOP);
  for (int v = 0; v < 510; ++v) {
    vtPcm_glColor3f(float(v), 0, 0);
    vtPcm_glVertex2f(float(v), 0);
  }
  vtPcm_glEnd();
  EXPECT_EQ(ogl().current.currentColor[0], 509.0f);
}

TEST_F(PcmOverflowTest, PointsLinesAndQuadsOf256CarryNothing) {
  for (GLenum mode : {GL_POINTS, GL_LINES, GL_QUADS}) {
    SCOPED_TRACE(mode);
    batches().clear();
    vtPcm_begin(mode);
    for (int v = 0; v < 256; ++v) vtPcm_glVertex2f(float(v), 0);
    EXPECT_EQ(buffer().vertexCount, 0u);
    EXPECT_EQ(buffer().continued, 1u);
    vtPcm_glEnd();
    // Nothing was carried: glEnd finds an empty batch, which draws nothing.
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(batches()[0].vertexCount, 256u);
  }
}

// A full polygon batch draws all but its last vertex and carries its first
// vertex, the last one drawn and the last one given, so the section glEnd
// draws never has fewer than three vertices.
TEST_F(PcmOverflowTest, APolygonKeepsItsFirstVertexAndMarksItsSections) {
  for (int count : {300, 256}) {
    SCOPED_TRACE(count);
    vtPcm_begin(GL_POLYGON);
    for (int v = 0; v < count; ++v) vtPcm_glVertex2f(float(v), 0);
    EXPECT_EQ(buffer().loopVertexSaved, 1u);
    vtPcm_glEnd();
    ASSERT_EQ(batches().size(), 2u);
    EXPECT_EQ(batches()[0].loopVertexSaved, 1u);
    EXPECT_EQ(batches()[0].vertexCount, 255u);
    EXPECT_EQ(batches()[1].loopVertexSaved, 0u);
    EXPECT_EQ(batches()[1].continued, 1u);
    EXPECT_EQ(batches()[1].position[0][0], 0.0f);
    EXPECT_EQ(batches()[1].position[1][0], 254.0f);
    EXPECT_EQ(batches()[1].position[2][0], 255.0f);
    EXPECT_EQ(batches()[1].vertexCount, 3u + uint32_t(count - 256));
    batches().clear();
  }
}

TEST_F(PcmOverflowTest, VerticesOutsideAPrimitiveNeverOverrunTheBuffer) {
  for (int v = 0; v < 1000; ++v) {
    vtPcm_glColor3f(float(v), 0, 0);
    vtPcm_glVertex3f(float(v), 0, 0);
    ASSERT_LT(buffer().vertexCount, 256u);
  }
  vtPcm_syncCurrentValues();
  EXPECT_TRUE(batches().empty()) << "never drawn";
  EXPECT_EQ(ogl().current.currentColor[0], 999.0f);
  EXPECT_EQ(buffer().vertexCount, 0u);
}

} // namespace
