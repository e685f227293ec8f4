// The board's raster engine as the display driver's drawing uses it: pattern
// fills, 1-bit host data, glyph rows, lines, and partial pixel-port writes
// under a logic op.
#include <set>
#include <utility>

#include "board/board_fixture.h"

namespace {

const uint32_t kBuffer0 = 0x4000, kOpaque = BOARD_MODE_OPAQUE, kMono = BOARD_MODE_MONO, kPattern = BOARD_MODE_PATTERN,
               kBitMask = BOARD_MODE_BITMASK;

class BoardDrawingTest : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    setDepth(8);
    write(BOARD_REG_BYTE_ORDER, 0xE4E4E4E4);
  }
  uint32_t px(uint32_t x, uint32_t y) { return board_pixel(board, BOARD_PLANE_COLOR0, x, y); }
  void clear(uint32_t value) {
    for (uint32_t y = 0; y < 40; y++)
      for (uint32_t x = 0; x < 80; x++) board_setPixel(board, BOARD_PLANE_COLOR0, x, y, value);
  }
  // The pixels of [0, 80) x [0, 40) that differ from value.
  std::set<std::pair<uint32_t, uint32_t>> changed(uint32_t value) {
    std::set<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t y = 0; y < 40; y++)
      for (uint32_t x = 0; x < 80; x++)
        if (px(x, y) != value) out.insert({x, y});
    return out;
  }
};

TEST_F(BoardDrawingTest, MonoPatternFillPlacesThePatternByItsOrigin) {
  const uint8_t rows[8] = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x55};
  for (uint32_t k = 0; k < 8; k++) write(BOARD_REG_PATTERN + 4 * k, uint32_t(rows[k]) << 24);
  write(BOARD_REG_BACKGROUND, 9);
  // Pattern pixel (0, 0) at frame pixel (3, 5): register ((-5) & 7) << 24 | ((-3) & 7) << 16.
  write(BOARD_REG_PATTERN_ORIGIN, 3u << 24 | 5u << 16 | 0x707);
  for (uint32_t mode : {kBuffer0 | kPattern | kMono | kOpaque, kBuffer0 | kPattern | kMono}) {
    clear(1);
    fill(mode, 7, 2, 4, 20, 12); // foreground 7
    for (uint32_t y = 4; y < 16; y++)
      for (uint32_t x = 2; x < 22; x++) {
        bool bit = (rows[(y - 5) & 7] >> (7 - ((x - 3) & 7))) & 1;
        uint32_t expect = bit ? 7 : (mode & kOpaque) ? 9 : 1;
        ASSERT_EQ(px(x, y), expect) << x << "," << y << " mode " << std::hex << mode;
      }
    EXPECT_EQ(px(22, 4), 1u);
  }
}

TEST_F(BoardDrawingTest, ColourPatternFillTakesFourPixelsAWordFromTheTopByte) {
  // Row r: pixels 16r + c; words 16 bytes apart per row.
  for (uint32_t r = 0; r < 8; r++)
    for (uint32_t w = 0; w < 2; w++) {
      uint32_t word = 0;
      for (uint32_t c = 0; c < 4; c++) word |= (16 * r + 4 * w + c) << (24 - 8 * c);
      write(BOARD_REG_PATTERN + 16 * r + 4 * w, word);
    }
  write(BOARD_REG_PATTERN_ORIGIN, 0x707); // pattern (0, 0) at frame (0, 0)
  write(BOARD_REG_LOGIC_OP, 6);            // xor
  clear(0xFF);
  fill(kBuffer0 | kPattern, 0, 1, 2, 17, 9);
  for (uint32_t y = 2; y < 11; y++)
    for (uint32_t x = 1; x < 18; x++) ASSERT_EQ(px(x, y), 0xFFu ^ (16 * (y & 7) + (x & 7))) << x << "," << y;
}

TEST_F(BoardDrawingTest, OneBitHostDataRunsAlongTheRowFromTheHostOrigin) {
  struct Case {
    uint32_t mode, byteOrder, mask;
    uint32_t word;                 // as written by the host
    std::set<uint32_t> foreground; // pixel offsets from the origin
    bool background;               // the other unmasked pixels take the background
  } cases[] = {
      // Bytes in memory order: byte 0 is pixels 0-7, bit 7 first.
      {kBuffer0 | kOpaque, 0xE4E4E4E4, 0, 0x00000180, {0, 15}, true},
      {kBuffer0, 0xE4E4E4E4, 0, 0x00000180, {0, 15}, false},
      // Reversed: byte 3 first.
      {kBuffer0, 0x1B1B1B1B, 0, 0x80000001, {0, 31}, false},
      // The bit mask counts only in glyph mode (its bit 31 is pixel 0).
      {kBuffer0 | kBitMask, 0xE4E4E4E4, 0xC0000000, 0x000000FF, {0, 1}, false},
      {kBuffer0, 0xE4E4E4E4, 0xC0000000, 0x000000FF, {0, 1, 2, 3, 4, 5, 6, 7}, false},
  };
  for (const Case &c : cases) {
    clear(1);
    write(BOARD_REG_DRAW_MODE, c.mode);
    write(BOARD_REG_BYTE_ORDER, c.byteOrder);
    write(BOARD_REG_HOST_BITMASK, c.mask);
    write(BOARD_REG_FOREGROUND, 5);
    write(BOARD_REG_BACKGROUND, 6);
    write(BOARD_REG_HOST_ORIGIN, (3u << 16) | 10u); // y 3, x 10
    write(BOARD_REG_HOST_ROW_START, 0);
    write(BOARD_REG_HOST_DATA, c.word);
    for (uint32_t i = 0; i < 32; i++) {
      bool masked = (c.mode & kBitMask) && !(c.mask & (0x80000000u >> i));
      uint32_t expect = c.foreground.count(i) ? 5 : (c.background && !masked) ? 6 : 1;
      ASSERT_EQ(px(10 + i, 3), expect) << "pixel " << i << " of case " << std::hex << c.word << " mode " << c.mode;
    }
  }
  // The next word continues 32 pixels on; the row start goes back.
  clear(1);
  write(BOARD_REG_DRAW_MODE, kBuffer0);
  write(BOARD_REG_HOST_ORIGIN, 0);
  write(BOARD_REG_HOST_DATA, 0x80);
  write(BOARD_REG_HOST_DATA, 0x80);
  write(BOARD_REG_HOST_ORIGIN, 1u << 16);
  write(BOARD_REG_HOST_DATA, 0x80);
  write(BOARD_REG_HOST_ROW_START, 0);
  write(BOARD_REG_HOST_DATA, 0x40);
  EXPECT_EQ(changed(1), (std::set<std::pair<uint32_t, uint32_t>>{{0, 0}, {32, 0}, {0, 1}, {1, 1}}));
}

TEST_F(BoardDrawingTest, HostDataIsClippedAndTakesTheLogicOp) {
  clear(0x0F);
  write(BOARD_REG_DRAW_MODE, kBuffer0 | kOpaque);
  write(BOARD_REG_LOGIC_OP, 6); // xor
  write(BOARD_REG_FOREGROUND, 0xF0);
  write(BOARD_REG_BACKGROUND, 0x01);
  write(BOARD_REG_CLIP_MIN, (12u << 16) | 2u);
  write(BOARD_REG_CLIP_MAX, (14u << 16) | 3u);
  write(BOARD_REG_HOST_ORIGIN, (2u << 16) | uint32_t(uint16_t(-4))); // x -4: the origin is signed
  write(BOARD_REG_HOST_DATA, 0xFFFF0000u);                           // pixels 16-31 set
  EXPECT_EQ(changed(0x0F), (std::set<std::pair<uint32_t, uint32_t>>{{12, 2}, {13, 2}}));
  EXPECT_EQ(px(12, 2), 0xFFu); // pixel 16: foreground xor destination
}

TEST_F(BoardDrawingTest, GlyphRowsAndPackedGlyphsDrawTransparently) {
  clear(1);
  write(BOARD_REG_DRAW_MODE, kBuffer0 | kMono | kBitMask);
  write(BOARD_REG_FOREGROUND, 4);
  // Rows of up to 32 pixels: one word each, the row advancing.
  write(BOARD_REG_HOST_BITMASK, 0xFFF00000); // 12 pixels
  write(BOARD_REG_HOST_ORIGIN, (10u << 16) | 40u);
  write(BOARD_REG_HOST_ROW_START, 0);
  write(BOARD_REG_GLYPH_ROW_DATA, 0x0000FF80); // pixels 0 and 8-15, cut at 12
  write(BOARD_REG_GLYPH_ROW_DATA, 0x00000001); // pixel 7
  // Packed: 4 rows of 8 pixels a word, then 2 rows of 16.
  write(BOARD_REG_ORIGIN, (2u << 16) | 20u);
  write(BOARD_REG_GLYPH_SIZE, (3u << 16) | 5u);
  write(BOARD_REG_GLYPH8_FIRST, 0x20408080); // rows 0-3: pixel 0, 0, 1, 2
  write(BOARD_REG_GLYPH8_NEXT, 0xFFFFFF20);  // row 4: pixel 2; rows 5-7 beyond the height
  write(BOARD_REG_ORIGIN, (20u << 16) | 30u);
  write(BOARD_REG_GLYPH_SIZE, (10u << 16) | 3u);
  write(BOARD_REG_GLYPH16_FIRST, 0x40000080); // row 0: pixel 0; row 1: pixel 9
  write(BOARD_REG_GLYPH16_NEXT, 0xFFFF0001);  // row 2: pixel 7; row 3 beyond the height
  std::set<std::pair<uint32_t, uint32_t>> expect = {
      {40, 10}, {48, 10}, {49, 10}, {50, 10}, {51, 10}, {47, 11},     // glyph rows
      {2, 20},  {2, 21},  {3, 22},  {4, 23},  {4, 24},                // 8-pixel packed
      {20, 30}, {29, 31}, {27, 32},                                   // 16-pixel packed
  };
  EXPECT_EQ(changed(1), expect);
}

TEST_F(BoardDrawingTest, LinesRunFromThePenAndLeaveTheirLastPixel) {
  clear(0);
  write(BOARD_REG_DRAW_MODE, kBuffer0);
  write(BOARD_REG_LINE_COLOR, 0x3C000000); // byte-reversed 0x3C
  write(BOARD_REG_ORIGIN, (2u << 16) | 3u);
  write(BOARD_REG_LINE_VERTEX, (6u << 16) | 3u);
  write(BOARD_REG_LINE_VERTEX, (6u << 16) | 5u);
  EXPECT_EQ(changed(0), (std::set<std::pair<uint32_t, uint32_t>>{{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {6, 4}}));
  EXPECT_EQ(px(2, 3), 0x3Cu);
  // The logic op and the clip apply; negative coordinates are signed.
  clear(0);
  write(BOARD_REG_LOGIC_OP, 10); // not destination
  write(BOARD_REG_CLIP_MIN, 0);
  write(BOARD_REG_CLIP_MAX, (3u << 16) | 40u);
  write(BOARD_REG_ORIGIN, uint32_t(uint16_t(-2)) << 16 | 1u);
  write(BOARD_REG_LINE_VERTEX, (10u << 16) | 1u);
  EXPECT_EQ(changed(0), (std::set<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 1}, {2, 1}}));
  EXPECT_EQ(px(0, 1), 0xFFu);
}

TEST_F(BoardDrawingTest, PartialPixelPortWritesChangeOnlyTheirLanesUnderALogicOp) {
  setDepth(32);
  board_setPixel(board, BOARD_PLANE_COLOR0, 0, 0, 0x11223344);
  write(BOARD_REG_DRAW_MODE, kBuffer0);
  write(BOARD_REG_LOGIC_OP, 6); // xor
  write(BOARD_REG_HOST_ORIGIN, 0);
  WRITE_REGISTER_UCHAR(board_space(board) + BOARD_PIXEL_PORT + 1, 0xFF);
  EXPECT_EQ(px(0, 0), 0x1122CC44u);
}

} // namespace
