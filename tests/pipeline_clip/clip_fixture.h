// The clipping stages on a hand-wired context: positions go through the
// real clip transform (identity matrix, so clip coordinates are the
// positions given), headers are laid over the vertex store as primitive
// assembly lays them, and the stages are called directly.
#pragma once

#include "pcm/pcm_clip_stages.h"
#include "pipeline/pipeline_fixture.h"

#include <array>
#include <initializer_list>
#include <vector>

using Vec4 = std::array<float, 4>;

class ClipTest : public PipelineTest {
 protected:
  void SetUp() override {
    recordBatches = false;
    PipelineTest::SetUp();
    vtOgl_loadIdentityMatrix(&ogl().modelviewProjection);
  }

  PcmVertex &vertex(uint32_t i) { return pcm().vertices[i]; }
  PcmVertexPtrBlock *blocks() { return pcm().sequentialBlocks; }

  // Enables user plane i with the given clip-space (a, b, c, d).
  void userPlane(uint32_t i, Vec4 plane) {
    ogl().geometryDerived.enabledClipPlanes |= 1u << i;
    for (int k = 0; k < 4; ++k) ogl().geometryDerived.clipSpacePlanes[i][k] = plane[k];
  }

  // Positions into input slots 0.., through the clip transform with
  // user-plane codes; anyBits tells whether w was given.
  void place(const std::vector<Vec4> &points, bool explicitW = true) {
    buffer().anyBits = PCM_ATTR_XY | PCM_ATTR_Z | (explicitW ? PCM_ATTR_W : 0);
    for (uint32_t i = 0; i < points.size(); ++i)
      for (int k = 0; k < 4; ++k) buffer().position[i][k] = points[i][k];
    const bool projective = pcm().matrixFlags & PCM_MF_CLIP_PROJECTIVE;
    PcmPrimHeader *none = nullptr;
    if (projective) vtPcm_toClipProjectiveUserClip(uint32_t(points.size()), blocks(), 0, &none);
    else vtPcm_toClipAffineUserClip(uint32_t(points.size()), blocks(), 0, &none);
  }

  // Headers as primitive assembly builds them for a mode over n vertices.
  uint32_t assemble(uint32_t mode, uint32_t n) {
    PcmPrimHeader *h = pcm().primHeaders;
    auto header = [&](uint32_t at, PcmVertexPtrBlock *list, uint32_t count, uint32_t flags) {
      h[at] = {list, count, mode, flags, 0};
    };
    switch (mode) {
    case GL_POINTS: header(0, blocks(), n, PCM_PRIM_POINTS); return 1;
    case GL_LINES: header(0, blocks(), n & ~1u, PCM_PRIM_LINES); return 1;
    case GL_LINE_LOOP: header(0, blocks(), n, PCM_PRIM_LINE_LOOP); return 1;
    case GL_LINE_STRIP: header(0, blocks(), n, PCM_PRIM_LINE_STRIP); return 1;
    case GL_POLYGON: header(0, blocks(), n, PCM_PRIM_POLYGON); return 1;
    case GL_TRIANGLES:
      for (uint32_t k = 0; k < n / 3; ++k) header(k, blocks() + 3 * k, 3, PCM_PRIM_TRIANGLE);
      return n / 3;
    case GL_QUADS:
      for (uint32_t k = 0; k < n / 4; ++k) header(k, blocks() + 4 * k, 4, PCM_PRIM_QUAD);
      return n / 4;
    case GL_TRIANGLE_STRIP:
      for (uint32_t k = 0; k + 2 < n; ++k)
        header(k, blocks() + k, 3, PCM_PRIM_STRIP_TRIANGLE | (k & 1 ? PCM_PRIM_REVERSED : 0));
      return n - 2;
    case GL_TRIANGLE_FAN:
      for (uint32_t k = 0; k + 2 < n; ++k)
        header(k, pcm().fanBlocks + 2 * k, 3, PCM_PRIM_FAN_TRIANGLE | PCM_PRIM_REVERSED);
      return n - 2;
    case GL_QUAD_STRIP:
      for (uint32_t k = 0; 2 * k + 3 < n; ++k)
        header(k, pcm().quadStripBlocks + 2 * k, 4, PCM_PRIM_QUAD_STRIP_QUAD | (k & 1 ? PCM_PRIM_REVERSED : 0));
      return n / 2 - 1;
    }
    return 0;
  }

  PcmPrimHeader &header(uint32_t k = 0) { return pcm().primHeaders[k]; }

  // Calls a clipping stage on the headers from k onwards, as the runner
  // does; returns the clip result left in header k.
  int32_t clip(PcmStageFn stage, uint32_t k, uint32_t numPrims) {
    PcmPrimHeader *cursor = &header(k);
    EXPECT_EQ(stage(0, blocks(), numPrims, &cursor), 0);
    EXPECT_EQ(cursor, &header(k)) << "the cursor never moves";
    return header(k).clipResult;
  }

  // The clip coordinates of header k's list, in order.
  std::vector<Vec4> listCoords(uint32_t k = 0) {
    std::vector<Vec4> out;
    for (uint32_t i = 0; i < header(k).numVertices; ++i) {
      const float *c = header(k).vertices[i].vertex->clipCoord;
      out.push_back({c[0], c[1], c[2], c[3]});
    }
    return out;
  }
  PcmVertex &listVertex(uint32_t i, uint32_t k = 0) { return *header(k).vertices[i].vertex; }

  static void expectCoords(const std::vector<Vec4> &got, const std::vector<Vec4> &expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[i][k], expected[i][k], 1e-6f) << "vertex " << i << ", " << k;
  }
};
