// A board set up as the kernel module leaves it for a window drawing through
// the board's own rasterizer: 32-bit colour, the window's origin, its draw
// buffer and clip; vertices given in window coordinates (y upward, pixel
// centres at half-integers) and turned into the device coordinates the
// raster table takes.
#pragma once

#include <bit>
#include <vector>

#include "board_fixture.h"
#include "board_internal.h"

// Register fields the tests set, as the device module's notifications write them.
namespace raster {
enum : uint32_t {
  kFragmentControl = 0xE00404,
  kPrimitiveControl = 0xE0040C,
  kRasterControl = 0xCB0008,
  kBlendControl = 0xD21110,
  kDepthControl = 0xD21120,
  kStencilControl = 0xD21124,
  kAlphaControl = 0xD21128,
  kFogColour = 0xD21134,
  kPolygonStipple = 0xD01100,
  kLineStipple = 0xD01200,
  kPointSize = 0xCC0410,
  kLineWidth = 0xCC0418,
  kOffsetFactor = 0xC80F4C,
  kOffsetUnits = 0xC80F8C,
  kFormatSelect = 0xDC21C8,
  kClipRects = 0xE00900,
  kClipEnables = 0xE0086C,
  kDrawSelect = 0xE0081C,
  // Fragment control bits.
  kBlendOrLogic = 0x40,
  kDepthTest = 0x200,
  kStencilTest = 0x400,
  kAlphaTest = 0x10000,
  kFog = 0x400000,
  // Primitive control bits.
  kPolygonStippleOn = 0x20,
  kLineSmooth = 0x100,
  kLineStippleOn = 0x400,
  kPointSmooth = 0x10000,
  kOffsetOn = 0x8000000,
  // Raster control bits.
  kCullFront = 0x2000000,
  kCullBack = 0x4000000,
  kFrontCw = 0x8000000,
  // Draw-buffer words (0xA00808): buffer bits and the format code.
  kFront = 0x4000,
  kBack = 0x8000,
  kFormat888 = 7 << 16,
  kFormat444 = 5 << 16,
};
} // namespace raster

class RasterTest : public BoardTest {
protected:
  static constexpr int32_t kOriginX = 100, kWindowHeight = 64, kOriginY = 100 + kWindowHeight - 1;

  void SetUp() override {
    BoardTest::SetUp();
    setDepth(32);
    write(BOARD_REG_CLIP_MAX, (2048u << 16) | 2048u);
    write(BOARD_REG_HOST_ORIGIN, uint32_t(kOriginY) << 16 | uint32_t(kOriginX));
    write(BOARD_REG_DST_MODE, raster::kFront | raster::kFormat888);
  }

  // A vertex at window position (x, y), depth z, one colour for both faces.
  static BoardRasterVertex vertex(float x, float y, float z = 0.5f, uint32_t rgb = 0xFFFFFF, float alpha = 1.0f) {
    BoardRasterVertex v{};
    v.x = x - 0.5f;
    v.y = -(y - 0.5f);
    v.z = z;
    v.oneOverW = 1.0f;
    const float c[4] = {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                        float(rgb & 0xFF) / 255.0f, alpha};
    for (int f = 0; f < 2; f++)
      for (int k = 0; k < 4; k++) v.colour[f][k] = c[k];
    v.fog = 1.0f;
    v.edge = true;
    return v;
  }

  void begin(uint32_t mode = 0) { boardOwnRasterOps.begin(board, mode); }
  void triangle(BoardRasterVertex a, BoardRasterVertex b, BoardRasterVertex c) {
    const BoardRasterVertex v[3] = {a, b, c};
    boardOwnRasterOps.polygon(board, v, 3);
  }
  void polygon(const std::vector<BoardRasterVertex> &v) { boardOwnRasterOps.polygon(board, v.data(), v.size()); }
  void line(BoardRasterVertex a, BoardRasterVertex b) { boardOwnRasterOps.line(board, &a, &b); }
  void point(BoardRasterVertex a) { boardOwnRasterOps.point(board, &a); }
  void writeFloat(uint32_t address, float value) { write(address, std::bit_cast<uint32_t>(value)); }

  // Window pixel (x, y) (y upward from the bottom row) of a plane.
  uint32_t at(BoardPlane plane, int32_t x, int32_t y) {
    return board_pixel(board, plane, uint32_t(kOriginX + x), uint32_t(kOriginY - y));
  }
  uint32_t colour(int32_t x, int32_t y) { return at(BOARD_PLANE_COLOR0, x, y); }

  // Counts every fragment in the stencil plane: stencil always passes and
  // increments, so each pixel holds how many fragments reached it.
  void countCoverage() {
    write(raster::kFragmentControl, raster::kStencilTest);
    write(raster::kStencilControl, 3u << 28 | 3u << 24 | 3u << 20 | 7u << 16 | 0xFF00);
    write(raster::kDepthControl, 0xFF);
  }
  uint32_t coverage(int32_t x, int32_t y) { return at(BOARD_PLANE_STENCIL, x, y); }
};
