// Depth-image points as the board takes them: the preset input program
// routes a row word and (column, depth, draw) triples, and each drawn point
// is one fragment through the clip and the pixel engine, in plane
// coordinates, with the point colour or the shifted point index.
#include <vector>

#include "board_gp_inputs.h"
#include "raster_fixture.h"

namespace {

using namespace raster;

constexpr uint32_t kData = 0xDC2000, kProgram = 0xDC3000;

class DepthPoints : public RasterTest {
protected:
  void SetUp() override {
    RasterTest::SetUp();
    // The preset program in block 0: row, then five points.
    std::vector<uint32_t> program{BOARD_INPUT_DEPTH_ROW};
    for (int k = 0; k < 5; ++k)
      program.insert(program.end(), {BOARD_INPUT_DEPTH_COLUMN, BOARD_INPUT_DEPTH_VALUE, BOARD_INPUT_DEPTH_DRAW});
    for (size_t i = 0; i < program.size(); ++i) write(kProgram + 4 * uint32_t(i), program[i]);
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    for (uint32_t k = 0; k < 4; ++k) writeFloat(BOARD_REG_POINT_COLOUR + 4 * k, colour[k]);
  }
  // A row of points at window row y from window column x, the first packet
  // from the data address, the rest 4 further on (as the device module sends).
  void row(int32_t x, int32_t y, const std::vector<uint32_t> &depths) {
    write(kData, uint32_t(kOriginY - y) << 16);
    for (size_t i = 0; i < depths.size(); ++i) {
      const uint32_t slot = kData + 4 + 12 * uint32_t(i % 5);
      write(slot, uint32_t(kOriginX + x + int32_t(i)) << 16);
      write(slot + 4, depths[i] >> 2);
      write(slot + 8, 6);
    }
  }
  static uint32_t depthWord(double z) { return uint32_t(z * 16777215.0 + 0.5) << 8; }
};

TEST_F(DepthPoints, PointsLandAtTheirPlanePixelsUnderTheDepthFunction) {
  write(kFragmentControl, kDepthTest);
  write(kDepthControl, 1u << 28 | 0x100000); // GL_LESS, writes on
  for (int32_t x = 0; x < 7; ++x) board_setPixel(board, BOARD_PLANE_DEPTH, kOriginX + 3 + x, kOriginY - 5, depthWord(0.5));
  // Seven points: one behind the stored depth, the others in front.
  const std::vector<uint32_t> depths{depthWord(0.25), depthWord(0.75), depthWord(0.0), depthWord(0.1),
                                     depthWord(0.2),  depthWord(0.3),  depthWord(0.4)};
  row(3, 5, depths);
  for (int32_t i = 0; i < 7; ++i) {
    const bool behind = i == 1;
    EXPECT_EQ(at(BOARD_PLANE_DEPTH, 3 + i, 5), behind ? depthWord(0.5) : depths[size_t(i)]) << i;
    EXPECT_EQ(colour(3 + i, 5), behind ? 0u : 0xFF8000u) << i;
  }
  EXPECT_EQ(colour(10, 5), 0u) << "nothing beyond the row";
}

TEST_F(DepthPoints, DepthWordsLandExactlyAndClippedOrOffThePlanePointsDrawNothing) {
  write(kFragmentControl, kDepthTest);
  write(kDepthControl, 7u << 28 | 0x100000); // GL_ALWAYS
  write(BOARD_REG_CLIP_MAX, uint32_t(kOriginX + 4) << 16 | 2048u); // columns from x = 4 on are clipped
  // Depth words land exactly as sent, the largest too.
  row(2, 1, {depthWord(0.9), 0xFFFFFF00u, depthWord(0.25)});
  EXPECT_EQ(at(BOARD_PLANE_DEPTH, 2, 1), depthWord(0.9));
  EXPECT_EQ(at(BOARD_PLANE_DEPTH, 3, 1), 0xFFFFFF00u);
  EXPECT_EQ(at(BOARD_PLANE_DEPTH, 4, 1), 0u) << "clipped";
  // A row above the planes' top: nothing, and nothing wraps elsewhere.
  const uint64_t before = board_fragmentCount(board);
  write(kData, 0xFFFF0000u); // row -1
  write(kData + 4, uint32_t(kOriginX) << 16);
  write(kData + 8, depthWord(0.25) >> 2);
  write(kData + 12, 6);
  EXPECT_EQ(board_fragmentCount(board), before);
}

TEST_F(DepthPoints, ColourIndexWindowsTakeTheIndexByTheFormatCode) {
  write(BOARD_REG_DST_MODE, kFront | 0u << 16); // 8-bit index buffer, format code 0
  write(BOARD_REG_POINT_COLOUR + 8, 0x2Au << 22);
  row(1, 1, {depthWord(0.5)});
  EXPECT_EQ(colour(1, 1) & 0xFF, 0x2Au);
  write(BOARD_REG_DST_MODE, kFront | 1u << 16); // 12-bit index buffer, format code 1
  write(BOARD_REG_POINT_COLOUR + 8, 0x123u << 18);
  row(2, 1, {depthWord(0.5)});
  EXPECT_EQ(colour(2, 1) & 0xFFF, 0x123u);
}

} // namespace
