// Pipeline-mode vertices land in the right pixels: the client driver's
// pipeline and the device module's rasterizers send device coordinates,
// the kernel module's clip load sets the window origin, and the board's own
// raster table places the vertices through it. A rectangle given in window
// pixels must cover exactly those pixels of the window on the screen.
#include <GL/gl.h>

#include <mutex>

#include "board_internal.h"
#include "e2e_stack.h"

namespace {

class RasterPlacement : public E2eStack {};

TEST_F(RasterPlacement, PipelineVerticesCoverTheirWindowPixels) {
  forcePipeline(true);
  GlWindow gl;
  std::string error;
  ASSERT_TRUE(openGlWindow(&gl, 120, 90, 100, 80, &error)) << error;
  glViewport(0, 0, 100, 80);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 100, 0, 80, -1, 1); // object x, y are window coordinates
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glFinish();
  clearBoardRecords();
  // Window pixels [20, 60) x [30, 50) as two triangles of one colour.
  const float quad[6][2] = {{20, 30}, {60, 30}, {60, 50}, {20, 30}, {60, 50}, {20, 50}};
  glColor3f(0.0f, 1.0f, 0.0f);
  glBegin(GL_TRIANGLES);
  for (const auto &p : quad) glVertex2f(p[0], p[1]);
  glEnd();
  glFinish();
  const std::vector<BoardVertex> vertices = emittedVertices();
  ASSERT_EQ(vertices.size(), 6u);

  // The window's client area on the screen, as the kernel loaded its clip.
  const uint32_t low = board_peek(board_, BOARD_REG_CLIP_MIN), high = board_peek(board_, BOARD_REG_CLIP_MAX);
  const int32_t left = int32_t(low >> 16), bottom = int32_t(high & 0xFFFF);
  ASSERT_EQ(int32_t(high >> 16) - left, 100);
  {
    std::lock_guard<std::recursive_mutex> guard(board_->lock);
    // Only the colour buffers of interest: write the triangles into buffer 0.
    board_write(board_, BOARD_REG_DST_MODE, 0x4000 | 7u << 16, BOARD_SOURCE_CPU);
    board_write(board_, 0xE0081C, 0, BOARD_SOURCE_CPU);
    board_write(board_, BOARD_REG_WRITE_MASK, 0xFFFFFFFF, BOARD_SOURCE_CPU);
    board_write(board_, 0xE00404, 0, BOARD_SOURCE_CPU);
    for (int32_t y = bottom - 80; y < bottom; y++)
      for (int32_t x = left; x < left + 100; x++) board_setPixel(board_, BOARD_PLANE_COLOR0, uint32_t(x), uint32_t(y), 0);
    for (size_t t = 0; t < 2; t++) {
      BoardRasterVertex v[3] = {};
      for (size_t k = 0; k < 3; k++) {
        const BoardVertex &in = vertices[3 * t + k];
        v[k].x = in.position[0];
        v[k].y = in.position[1];
        v[k].z = 0.5f;
        v[k].oneOverW = 1.0f;
        for (int c = 0; c < 4; c++) v[k].colour[0][c] = v[k].colour[1][c] = in.colour[c];
        v[k].edge = true;
      }
      boardOwnRasterOps.polygon(board_, v, 3);
    }
  }
  for (int32_t j = 0; j < 80; j++)
    for (int32_t i = 0; i < 100; i++) {
      const bool inside = i >= 20 && i < 60 && j >= 30 && j < 50;
      const uint32_t pixel = board_pixel(board_, BOARD_PLANE_COLOR0, uint32_t(left + i), uint32_t(bottom - 1 - j));
      ASSERT_EQ(pixel, inside ? 0x00FF00u : 0u) << "window pixel " << i << "," << j;
    }
  closeGlWindow(&gl);
}

} // namespace
