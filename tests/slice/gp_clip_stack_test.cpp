// Clipping through the whole stack: geometry that crosses a user clip plane
// and the edge of the view volume reaches the board's raster table as the
// same polygons and segments in device-direct mode (the board clips) and in
// pipeline mode (the client driver clips), colours interpolated alike.
#include <GL/gl.h>

#include <cmath>

#include "doubles/board/recording_raster.h"
#include "slice_fixture.h"

namespace {

bool close(const BoardRasterVertex &a, const BoardRasterVertex &c) {
  bool same = std::fabs(a.x - c.x) <= 2e-3f && std::fabs(a.y - c.y) <= 2e-3f && std::fabs(a.z - c.z) <= 1e-5f;
  for (int i = 0; i < 4; ++i) same = same && std::fabs(a.colour[0][i] - c.colour[0][i]) <= 1.0f / 255.0f;
  return same;
}

// The same cycle of vertices, whichever vertex it starts from.
bool sameCycle(const std::vector<BoardRasterVertex> &a, const std::vector<BoardRasterVertex> &c) {
  if (a.size() != c.size()) return false;
  for (size_t start = 0; start < c.size(); ++start) {
    bool all = true;
    for (size_t k = 0; k < a.size() && all; ++k) all = close(a[k], c[(start + k) % c.size()]);
    if (all) return true;
  }
  return false;
}

class GpClipStack : public Slice {
protected:
  std::vector<RasterCall> draw(bool pipeline, void (*scene)()) {
    workstation_forcePipeline(pipeline);
    openWindow(120, 90, 160, 120);
    glViewport(0, 0, 160, 120);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.5, 0.5, -0.375, 0.375, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -3.0f);
    // Keep x + 0.2 y <= 0.3 in object space.
    const GLdouble plane[4] = {-1.0, -0.2, 0.0, 0.3};
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    glFinish();
    std::vector<RasterCall> calls;
    {
      RecordingRaster recorder(ws.board);
      scene();
      glFinish();
      calls = recorder.primitives();
    }
    workstation_closeWindow(&ws);
    return calls;
  }
  void expectSame(const std::vector<RasterCall> &direct, const std::vector<RasterCall> &pipeline) {
    ASSERT_FALSE(direct.empty());
    ASSERT_EQ(direct.size(), pipeline.size());
    for (size_t i = 0; i < direct.size(); ++i) {
      ASSERT_EQ(direct[i].kind, pipeline[i].kind) << i;
      EXPECT_TRUE(sameCycle(direct[i].v, pipeline[i].v)) << "primitive " << i << ": " << direct[i].v.size()
                                                          << " vertices device-direct, " << pipeline[i].v.size()
                                                          << " in pipeline mode";
    }
  }
};

void triangles() {
  glBegin(GL_TRIANGLES);
  // Across the plane.
  glColor3f(1, 0, 0);
  glVertex3f(-0.8f, -0.6f, 0);
  glColor3f(0, 1, 0);
  glVertex3f(0.9f, -0.5f, 0);
  glColor3f(0, 0, 1);
  glVertex3f(0.0f, 0.7f, 0);
  // Across the left edge and the near plane.
  glColor3f(1, 1, 0);
  glVertex3f(-2.5f, 0.0f, 2.5f);
  glColor3f(0, 1, 1);
  glVertex3f(-0.5f, -0.3f, 0);
  glColor3f(1, 0, 1);
  glVertex3f(-0.3f, 0.4f, -1.0f);
  glEnd();
}

void quadsAndLines() {
  glBegin(GL_QUADS);
  glColor3f(0.2f, 0.4f, 0.6f);
  glVertex3f(-0.6f, -0.6f, 0);
  glColor3f(0.8f, 0.4f, 0.2f);
  glVertex3f(0.8f, -0.6f, 0);
  glColor3f(0.4f, 0.9f, 0.1f);
  glVertex3f(0.8f, 0.6f, 0);
  glColor3f(0.1f, 0.1f, 0.9f);
  glVertex3f(-0.6f, 0.6f, 0);
  glEnd();
  glBegin(GL_LINES);
  glColor3f(1, 0, 0);
  glVertex3f(-0.7f, 0.1f, 0);
  glColor3f(0, 0, 1);
  glVertex3f(0.9f, 0.2f, 0);
  glEnd();
}

TEST_F(GpClipStack, TrianglesCutByAUserPlaneAndTheViewVolume) {
  const std::vector<RasterCall> direct = draw(false, triangles);
  const std::vector<RasterCall> pipeline = draw(true, triangles);
  expectSame(direct, pipeline);
  for (const RasterCall &c : direct) EXPECT_GT(c.v.size(), 3u) << "every triangle is cut";
}

void flatTriangles() {
  glShadeModel(GL_FLAT);
  triangles();
  glShadeModel(GL_SMOOTH);
}

TEST_F(GpClipStack, FlatShadedTrianglesKeepTheProvokingColourWhenCut) {
  const std::vector<RasterCall> direct = draw(false, flatTriangles);
  expectSame(direct, draw(true, flatTriangles));
  // The last vertex of each triangle provokes: blue, then magenta.
  const float expected[2][3] = {{0, 0, 1}, {1, 0, 1}};
  ASSERT_EQ(direct.size(), 2u);
  for (size_t i = 0; i < 2; ++i)
    for (const BoardRasterVertex &v : direct[i].v)
      for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(v.colour[0][j], expected[i][j]) << i;
}

TEST_F(GpClipStack, AQuadAndASegmentCutByAUserPlane) {
  expectSame(draw(false, quadsAndLines), draw(true, quadsAndLines));
}

} // namespace
