// Two-dimensional copies under the window's clip: the clip rectangles and
// the clip-mask plane the kernel loads cut copies as they cut fills, and
// overlapping copies in every direction still read every source pixel
// before it is overwritten, on the block path and the logic-op path.
#include "board_fixture.h"

namespace {

// Runs copies between the two colour buffers and compares the resulting pixels with a model
// computed from snapshots taken beforehand. The fixture fills a 96 x 96 corner of both buffers
// with known colours, copy() programs the registers, and plane() takes the snapshots. Clip
// registers are set before the copy because the copy runs as soon as its size is written. Expected
// values must come from the snapshot, since an overlapping copy destroys part of its own source.
const uint32_t kBuffer0 = 0x4000, kBuffer1 = 0x8000;
const uint32_t kClipRects = 0xE00900, kClipEnables = 0xE0086C, kClipMaskTest = 0xE00850;

class CopyClip : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    setDepth(32);
    reseed();
  }
  void reseed() {
    for (uint32_t y = 0; y < kSize; y++)
      for (uint32_t x = 0; x < kSize; x++) {
        board_setPixel(board, BOARD_PLANE_COLOR0, x, y, seed(x, y));
        board_setPixel(board, BOARD_PLANE_COLOR1, x, y, ~seed(x, y) & 0xFFFFFF);
      }
  }
  // The multiplier is odd, so multiplying modulo 2^24 maps different inputs to different results.
  // With x below 4096 no two pixels of the seeded area share a colour, and a copy shifted by even
  // one pixel shows up.
  static uint32_t seed(uint32_t x, uint32_t y) { return (y << 12 | x) * 2654435761u & 0xFFFFFF; }
  // Each register packs x or width in the high half and y or height in the low half. Coordinates
  // must not be negative: a negative y would spill ones over the x half. The size goes last
  // because writing it starts the copy.
  void copy(uint32_t from, uint32_t to, int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t w, int32_t h) {
    write(BOARD_REG_SRC_MODE, from);
    write(BOARD_REG_DST_MODE, to);
    write(BOARD_REG_COPY_SOURCE, uint32_t(sx) << 16 | uint32_t(sy));
    write(BOARD_REG_ORIGIN, uint32_t(dx) << 16 | uint32_t(dy));
    write(BOARD_REG_COPY_SIZE, uint32_t(w) << 16 | uint32_t(h));
  }
  std::vector<uint32_t> plane(BoardPlane p) {
    std::vector<uint32_t> out(kSize * kSize);
    for (uint32_t y = 0; y < kSize; y++)
      for (uint32_t x = 0; x < kSize; x++) out[y * kSize + x] = board_pixel(board, p, x, y);
    return out;
  }
  static constexpr uint32_t kSize = 96;
};

// The clip the kernel loads for a window at [20, 80) x [20, 80) partly under
// another window at [50, 96) x [10, 40): the visible part as two rectangles.
bool visible(int32_t x, int32_t y) {
  const bool window = x >= 20 && x < 80 && y >= 20 && y < 80;
  // The covering window's right and top bounds can be left out, because the window test already
  // limits x to below 80 and y to 20 or more.
  const bool covered = x >= 50 && y < 40;
  return window && !covered;
}

TEST_F(CopyClip, CopiesStayInsideTheWindowsVisibleRectanglesInEveryDirection) {
  struct Case {
    int32_t dx, dy; // destination offset from the source
    uint32_t logicOp;
  } cases[] = {{5, 3, 3}, {-5, 3, 3}, {5, -3, 3}, {-5, -3, 3}, {7, 0, 3}, {-7, 0, 3}, {0, 9, 3}, {0, -9, 3},
               {6, 0, 6}, {-6, 0, 6}, {0, 4, 6},  {3, -4, 6}};
  for (const Case &c : cases) {
    reseed();
    // A rectangle is two words, the inclusive minimum corner and then the exclusive maximum.
    // Rectangle 0 is the full-width band of rows 40 to 79 and rectangle 1 is columns 20 to 49 of
    // rows 20 to 39, which together match visible().
    write(kClipRects, 20u << 16 | 40u);
    write(kClipRects + 4, 80u << 16 | 80u);
    write(kClipRects + 8, 20u << 16 | 20u);
    write(kClipRects + 12, 50u << 16 | 40u);
    write(kClipEnables, 3);
    write(BOARD_REG_LOGIC_OP, c.logicOp);
    const std::vector<uint32_t> before = plane(BOARD_PLANE_COLOR0);
    copy(kBuffer0, kBuffer0, 15, 15, 15 + c.dx, 15 + c.dy, 60, 60);
    const std::vector<uint32_t> after = plane(BOARD_PLANE_COLOR0);
    for (int32_t y = 0; y < int32_t(kSize); y++)
      for (int32_t x = 0; x < int32_t(kSize); x++) {
        const bool inCopy = x >= 15 + c.dx && x < 75 + c.dx && y >= 15 + c.dy && y < 75 + c.dy;
        uint32_t want = before[size_t(y) * kSize + size_t(x)];
        if (inCopy && visible(x, y)) {
          // The clip limits the destination and not the source: with offset (5, 3), pixel (20, 20)
          // is drawn from (15, 17), which itself lies outside the window. Logic op 6 combines the
          // source with the old destination by XOR.
          const uint32_t source = before[size_t(y - c.dy) * kSize + size_t(x - c.dx)];
          want = c.logicOp == 6 ? (source ^ want) : source;
        }
        ASSERT_EQ(after[size_t(y) * kSize + size_t(x)], want) << c.dx << "," << c.dy << " at " << x << "," << y;
      }
  }
}

TEST_F(CopyClip, ASwapCopyIntoBothBuffersReadsTheSourceFirst) {
  // Buffer 1 into buffers 0 and 1 shifted right: buffer 1 is written last.
  const std::vector<uint32_t> one = plane(BOARD_PLANE_COLOR1);
  // Within buffer 1 the source and destination overlap. Copying left to right in place would
  // overwrite column 4 with column 0 before column 8 had read it.
  copy(kBuffer1, kBuffer0 | kBuffer1, 0, 0, 4, 0, 40, 10);
  for (uint32_t y = 0; y < 10; y++)
    for (uint32_t x = 4; x < 44; x++) {
      ASSERT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, x, y), one[y * kSize + x - 4]);
      ASSERT_EQ(board_pixel(board, BOARD_PLANE_COLOR1, x, y), one[y * kSize + x - 4]);
    }
}

TEST_F(CopyClip, TheClipMaskAndExcludingRectanglesCutCopies) {
  for (uint32_t y = 0; y < kSize; y++)
    for (uint32_t x = 0; x < kSize; x++) board_setPixel(board, BOARD_PLANE_CLIP_MASK, x, y, x % 3 == 0);
  write(kClipMaskTest, 1);
  write(kClipRects, 30u << 16 | 30u);
  write(kClipRects + 4, 40u << 16 | 40u);
  // Bit 0 enables rectangle 0 and bit 16 turns it into a hole. Pixel (27, 30) is drawn, (30, 30)
  // falls in the hole, and (31, 30) is stopped by the mask, as 31 is not a multiple of 3.
  write(kClipEnables, 0x10001); // rectangle 0 excludes
  const std::vector<uint32_t> zero = plane(BOARD_PLANE_COLOR0), one = plane(BOARD_PLANE_COLOR1);
  copy(kBuffer1, kBuffer0, 0, 0, 0, 0, 64, 64);
  for (uint32_t y = 0; y < kSize; y++)
    for (uint32_t x = 0; x < kSize; x++) {
      const bool drawn = x < 64 && y < 64 && x % 3 == 0 && !(x >= 30 && x < 40 && y >= 30 && y < 40);
      ASSERT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, x, y), drawn ? one[y * kSize + x] : zero[y * kSize + x])
          << x << "," << y;
    }
}

TEST_F(CopyClip, SourcesOutsideThePlanesAreNotRead) {
  const std::vector<uint32_t> before = plane(BOARD_PLANE_COLOR0);
  // Planes are 2048 pixels wide, so source columns 2040 to 2047 supply destination columns 0 to 7.
  // The other 22 columns have no source and must keep their old colours instead of wrapping round
  // to column 0.
  copy(kBuffer0, kBuffer0, 2040, 0, 0, 20, 30, 5); // the source runs past the right edge
  for (uint32_t x = 0; x < 30; x++)
    EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, x, 20), x < 8 ? board_pixel(board, BOARD_PLANE_COLOR0, 2040 + x, 0)
                                                                    : before[20 * kSize + x]);
}

} // namespace
