// glBitmap and glCopyPixels through the whole stack, in device-direct and in
// pipeline mode: the device module's bitmap and copy packets reach the board
// through the kernel module, and the pixels land in the window.
#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mode_fixture.h"

namespace {

class PixelOps : public ModeStack {
 protected:
  void SetUp() override {
    ModeStack::SetUp();
    useWindowCoordinates(kWidth, kHeight);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    // The plane the window's back buffer is: the one the clear reached.
    const BackPlane back = findBackPlane(board_);
    left_ = back.left, bottom_ = back.bottom, plane_ = back.plane;
  }

  // Window pixel (x, y), rows counted upward, as RGB.
  uint32_t at(int32_t x, int32_t y) const { return backPixel(board_, BackPlane{left_, bottom_, plane_}, x, y); }

  // The row of width pixels from (x, y) as a string of '#' (colour) and
  // '.' (black).
  std::string row(int32_t x, int32_t y, int32_t width, uint32_t colour) const {
    std::string s;
    for (int32_t i = 0; i < width; ++i) {
      const uint32_t v = at(x + i, y);
      s += v == colour ? '#' : v == 0 ? '.' : '?';
    }
    return s;
  }

  int32_t left_ = 0, bottom_ = 0;
  BoardPlane plane_ = BOARD_PLANE_COLOR0;
};

// Bitmaps are placed at floor(raster x - x origin): raster positions a
// quarter pixel in keep the place whatever the rounding of the transform.

// Two rows of ten pixels: all set, then every other one.
const GLubyte kBitmap[4] = {0xFF, 0xC0, 0xAA, 0x80};

TEST_P(PixelOps, BitmapDrawsItsSetBitsInTheRasterColour) {
  glColor3f(1.0f, 0.0f, 0.0f);
  glRasterPos2f(10.25f, 20.25f);
  glBitmap(10, 2, 0.0f, 0.0f, 12.0f, 0.0f, kBitmap);
  glFinish();
  EXPECT_EQ(row(8, 20, 14, 0xFF0000), "..##########..");
  EXPECT_EQ(row(8, 21, 14, 0xFF0000), "..#.#.#.#.#...");
  EXPECT_EQ(row(8, 22, 14, 0xFF0000), "..............");

  // The raster position moved by 12: the next bitmap starts there, and one
  // with its origin left of the window's edge keeps the pixels inside.
  glBitmap(10, 2, 0.0f, 0.0f, 0.0f, 0.0f, kBitmap);
  glColor3f(0.0f, 0.0f, 1.0f);
  glRasterPos2f(0.25f, 40.25f);
  glBitmap(10, 2, 3.0f, 0.0f, 0.0f, 0.0f, kBitmap);
  glFinish();
  EXPECT_EQ(row(20, 21, 14, 0xFF0000), "..#.#.#.#.#...");
  EXPECT_EQ(row(0, 40, 9, 0x0000FF), "#######..");
  EXPECT_EQ(row(0, 41, 9, 0x0000FF), ".#.#.#...");
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

TEST_P(PixelOps, BitmapWithLsbFirstIsRepackedForTheBoard) {
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
  glColor3f(0.0f, 1.0f, 0.0f);
  glRasterPos2f(30.25f, 30.25f);
  const GLubyte bits[2] = {0x0F, 0x01}; // first four pixels, then the ninth
  glBitmap(10, 1, 0.0f, 0.0f, 0.0f, 0.0f, bits);
  glFinish();
  EXPECT_EQ(row(30, 30, 12, 0x00FF00), "####....#...");
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

TEST_P(PixelOps, CopyPixelsCopiesAWindowRectangleToTheRasterPosition) {
  glColor3f(1.0f, 1.0f, 0.0f);
  glRasterPos2f(10.25f, 20.25f);
  glBitmap(10, 2, 0.0f, 0.0f, 0.0f, 0.0f, kBitmap);
  glRasterPos2i(100, 50);
  glCopyPixels(8, 20, 14, 2, GL_COLOR);
  glFinish();
  EXPECT_EQ(row(100, 50, 14, 0xFFFF00), "..##########..");
  EXPECT_EQ(row(100, 51, 14, 0xFFFF00), "..#.#.#.#.#...");
  EXPECT_EQ(row(100, 52, 14, 0xFFFF00), "..............");
  EXPECT_EQ(row(8, 20, 14, 0xFFFF00), "..##########..") << "the source stays";
  // Overlapping source and destination move as a whole.
  glRasterPos2i(11, 20);
  glCopyPixels(10, 20, 10, 2, GL_COLOR);
  glFinish();
  EXPECT_EQ(row(8, 21, 14, 0xFFFF00), "..##.#.#.#.#..");
}

INSTANTIATE_BOTH_MODES(PixelOps);

} // namespace
