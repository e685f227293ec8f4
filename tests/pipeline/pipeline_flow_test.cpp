// One primitive on the whole road through the pipeline: validation, the
// immediate entries, glEnd, assembly, the real stages and the device's
// draw slot; and the dump of the primitive list.
#include "pipeline_fixture.h"

namespace {

class PcmFlowTest : public PipelineTest {
 protected:
  // recordBatches must be false before the base SetUp, since makeContext reads it there; the
  // recorder would otherwise end a batch before the device sees it. The state below is written
  // straight into the context, so vtPcm_markAllDirty has to come last for the next glBegin to
  // derive from it.
  void SetUp() override {
    recordBatches = false;
    PipelineTest::SetUp();
    ogl().renderMode = GL_RENDER;
    ogl().viewport.viewport[2] = ogl().viewport.viewport[3] = 100;
    ogl().viewport.depthRange[1] = 1;
    ogl().polygon.cullFaceMode = GL_BACK;
    ogl().polygon.frontFace = GL_CCW;
    ogl().lighting.shadeModel = GL_SMOOTH;
    vtPcm_markAllDirty();
  }
  // (0, 0), (0.5, 0), (0, 0.5) runs counter-clockwise; the clockwise form swaps the last two
  // vertices. Red is 2.0, out of range, so that clamping shows in the result.
  void triangle(bool clockwise) {
    vtPcm_glBegin(GL_TRIANGLES);
    vtPcm_glColor3f(2.0f, 0.5f, 0.25f);
    vtPcm_glVertex2f(0, 0);
    vtPcm_glVertex2f(clockwise ? 0.0f : 0.5f, clockwise ? 0.5f : 0.0f);
    vtPcm_glVertex2f(clockwise ? 0.5f : 0.0f, clockwise ? 0.0f : 0.5f);
    vtPcm_glEnd();
  }
};

TEST_F(PcmFlowTest, ATriangleReachesTheDrawSlot) {
  ogl().modelviewTop->matrix.m[12] = 0.25f; // a translation on the modelview
  ogl().modelviewTop->matrix.kind = MK_TRANSLATION;
  triangle(false);
  ASSERT_EQ(device.draws.size(), 1u);
  const recording_device::Draw &d = device.draws[0];
  // The device slot is 168 plus the primitive mode: 172 for GL_TRIANGLES, which is 4, and 169 for
  // GL_LINES, which is 1.
  EXPECT_EQ(d.slot, 168u + GL_TRIANGLES);
  ASSERT_EQ(d.vertices.size(), 3u);
  // Element 12 is the x translation of a column-major matrix: 0.5 + 0.25 = 0.75. Vertex 2 keeps
  // its y of 0.5.
  EXPECT_EQ(d.vertices[1].vertex.nDCoord[0], 0.75f);
  EXPECT_EQ(d.vertices[2].vertex.nDCoord[1], 0.5f);
  EXPECT_EQ(d.vertices[0].vertex.color[0], 1.0f) << "clamped by the unlit stage";
  ASSERT_EQ(device.validations.size(), 1u);
  EXPECT_EQ(device.validations[0].primitiveClass, uint32_t(GL_TRIANGLES));
  EXPECT_EQ(device.validations[0].vertexContent, uint32_t(VDF_RGBA_PER_VERTEX));
}

TEST_F(PcmFlowTest, CullingDropsABackFacingTriangle) {
  // No new marking is needed here: the dirty words from SetUp are still pending until the first
  // glBegin.
  ogl().enableWords[OGL_ENABLE_WORD_TRANSFORM] |= OGL_ENABLE_CULL_FACE;
  triangle(true);
  EXPECT_TRUE(device.draws.empty());
  triangle(false);
  EXPECT_EQ(device.draws.size(), 1u);
}

TEST_F(PcmFlowTest, CullingBothFacesDropsTrianglesOfEitherFacingButNotLines) {
  ogl().enableWords[OGL_ENABLE_WORD_TRANSFORM] |= OGL_ENABLE_CULL_FACE;
  ogl().polygon.cullFaceMode = GL_FRONT_AND_BACK;
  vtPcm_markAllDirty();
  triangle(true);
  triangle(false);
  EXPECT_TRUE(device.draws.empty());
  vtPcm_glBegin(GL_LINES);
  vtPcm_glVertex2f(0, 0);
  vtPcm_glVertex2f(0.5f, 0.5f);
  vtPcm_glEnd();
  ASSERT_EQ(device.draws.size(), 1u);
  EXPECT_EQ(device.draws[0].slot, 168u + GL_LINES);
}

TEST_F(PcmFlowTest, TheDumpPrintsEveryHeaderAndVertex) {
  pcm().modeFlags |= PCM_MODE_DUMP_STAGES;
  ::testing::internal::CaptureStdout();
  triangle(false);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // A find result of 0 means the dump starts with this text, with nothing printed ahead of it.
  EXPECT_EQ(out.find("numPrims = 1\nPcmPrimHeader[0]\n    numVertices   = 3\n    flags         = 0x00000010\n"
                     "    PcmVertexPtrBlock[0]\n        index              = 0\n        PcmVertex[0]\n"
                     "            vClipCodes         = 00000000\n"), // %#x prints no 0x for 0
            0u);
  EXPECT_NE(out.find("            nDCoord            = +5.0000e-01, +0.0000e+00, +0.0000e+00"), std::string::npos);
  EXPECT_NE(out.find("            edgeFlag           = 00000000\n\n\n"), std::string::npos);
}

} // namespace
