// Clipping on the whole road: glBegin to the device's draw slots, through
// validation, the real stages and the runner's clip runs.
#include "pipeline/pipeline_fixture.h"

namespace {

// Sends batches through glBegin, glVertex2f and glEnd, then reads what the device received:
// device.validations for the vertex content asked for, device.draws for the slot, primitives and
// vertices of each hand-off.
class ClipFlowTest : public PipelineTest {
 protected:
  void SetUp() override {
    recordBatches = false;
    PipelineTest::SetUp();
    ogl().renderMode = GL_RENDER;
    ogl().viewport.viewport[2] = ogl().viewport.viewport[3] = 100;
    ogl().viewport.depthRange[1] = 1;
    ogl().lighting.shadeModel = GL_SMOOTH;
    // The state above is written straight into the context, not through GL calls, so everything is
    // marked dirty for the next batch to pick it up.
    vtPcm_markAllDirty();
  }
  void batch(GLenum mode, std::initializer_list<std::array<float, 2>> points) {
    vtPcm_glBegin(mode);
    for (auto p : points) vtPcm_glVertex2f(p[0], p[1]);
    vtPcm_glEnd();
  }
};

TEST_F(ClipFlowTest, ACutTriangleIsDrawnAloneAsAPolygonBetweenAcceptedRuns) {
  // One triangle each to accept, cut, reject and accept. The rejected one gives no draw, hence
  // three; the cut one becomes (0, 0), (1, 0), (1, 1/3), (0, 0.5).
  batch(GL_TRIANGLES, {{0, 0}, {0.5f, 0}, {0, 0.5f},       // inside
                       {0, 0}, {3, 0}, {0, 0.5f},          // crosses x = 1
                       {5, 5}, {6, 5}, {5, 6},             // beyond
                       {0, 0}, {-0.5f, 0}, {0, -0.5f}});   // inside
  ASSERT_EQ(device.draws.size(), 3u);
  EXPECT_EQ(device.draws[0].slot, 168u + GL_TRIANGLES);
  EXPECT_EQ(device.draws[0].primitives.size(), 1u);
  EXPECT_EQ(device.draws[1].slot, 168u + GL_POLYGON) << "the cut triangle keeps the slot of its new mode";
  ASSERT_EQ(device.draws[1].vertices.size(), 4u);
  EXPECT_EQ(device.draws[1].vertices[1].vertex.nDCoord[0], 1.0f) << "divided after the cut";
  EXPECT_EQ(device.draws[2].slot, 168u + GL_TRIANGLES);
  ASSERT_EQ(device.draws[2].vertices.size(), 3u);
  EXPECT_EQ(device.draws[2].vertices[1].vertex.nDCoord[0], -0.5f) << "the list advanced past the rejected run";
  for (const auto &v : device.validations) EXPECT_EQ(v.vertexContent & VDF_EDGE_FLAG_PER_VERTEX, 0u);
}

TEST_F(ClipFlowTest, HiddenLinesAskForEdgeFlagsOnlyForTheirOwnRun) {
  // The second line has both ends past x = 1. It stays in the list with edge flags of 0, so four
  // vertices still reach the device. The next batch lies wholly inside and needs no flags.
  batch(GL_LINES, {{0, 0}, {0.5f, 0}, {2, 0}, {3, 0}});
  batch(GL_LINES, {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}});
  ASSERT_EQ(device.validations.size(), 2u);
  EXPECT_EQ(device.validations[0].vertexContent & VDF_EDGE_FLAG_PER_VERTEX, VDF_EDGE_FLAG_PER_VERTEX);
  EXPECT_EQ(device.validations[1].vertexContent & VDF_EDGE_FLAG_PER_VERTEX, 0u) << "restored after the hand-off";
  ASSERT_EQ(device.draws[0].vertices.size(), 4u);
  EXPECT_EQ(device.draws[0].vertices[0].vertex.edgeFlag, 1u);
  EXPECT_EQ(device.draws[0].vertices[2].vertex.edgeFlag, 0u) << "the line beyond the right plane is hidden";
}

} // namespace
