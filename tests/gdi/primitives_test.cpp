// The drawing primitives' register sequences and what the board draws from
// them: fills, the rop passes, glyphs, the cursor, polylines, host transfers
// into both buffers, and a board that stops answering.
#include <cstring>
#include <random>

#include "drv_tables.h"
#include "gdi_fixture.h"

namespace {

// Keeps the order in which the board was written, not that of the address list, so sequences
// across several registers can be compared.
std::vector<RegWrite> only(const std::vector<RegWrite> &writes, std::initializer_list<uint32_t> addresses) {
  std::vector<RegWrite> out;
  for (const RegWrite &w : writes)
    for (uint32_t a : addresses)
      if (w.first == a)
        out.push_back(w);
  return out;
}

// Bit 0x4000 selects colour buffer 0 and 0x8000 buffer 1; the rest of the mode word is kept.
uint32_t buffer1(uint32_t mode) { return (mode & ~0xC000u) | 0x8000u; }

TEST_F(PrimitiveTest, FillsWriteTheirSequenceAndSelectTheBufferOfTheirArea) {
  // Only the first row is set; the other seven are zero and must still be written.
  const uint8_t colourPattern[64] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  DrvModulePrivate &mp = module();
  // Each case lists the whole log in order. Position and size are packed as x << 16 | y, and the
  // size comes last because writing it starts the fill. The rop register takes a two-operand code:
  // 0xF0 becomes 3 (copy), 0x5A becomes 6 (xor) and 0x00 becomes 0.
  struct Case {
    const char *name;
    int32_t (*fill)(DrvBltParams *);
    uint8_t dstCode, rop, patternX, patternY;
    std::vector<RegWrite> expect;
  } cases[] = {
      {"solid into area 0x84", vtDrv_solidFill, 0x84, 0xF0, 0, 0,
       {{0xA00804, buffer1(mp.modeSolid)}, {0x921110, 3}, {0xA0083C, 0x5A}, {0xB20000, 40u << 16 | 30}, {0xB24800, 9u << 16 | 4}}},
      {"solid on the screen", vtDrv_solidFill, 1, 0x00, 0, 0,
       {{0xA00804, mp.modeSolid}, {0x921110, 0}, {0xA0083C, 0x5A}, {0xB20000, 40u << 16 | 30}, {0xB24800, 9u << 16 | 4}}},
      {"mono pattern into area 0x86", vtDrv_monoPatternFill, 0x86, 0x5A, 3, 5,
       {{0x901100, 0x01000000}, {0x901104, 0x02000000}, {0x901108, 0x03000000}, {0x90110C, 0x04000000},
        {0x901110, 0x05000000}, {0x901114, 0x06000000}, {0x901118, 0x07000000}, {0x90111C, 0x08000000},
        {0xA00804, buffer1(mp.modePattern)}, {0x921110, 6}, {0xA00874, 3u << 24 | 5u << 16 | 0x707},
        {0xA0083C, 0xF1}, {0xA00844, 0xB2}, {0xB20000, 40u << 16 | 30}, {0xB24800, 9u << 16 | 4}}},
      {"colour pattern", vtDrv_colorPatternFill, 1, 0xF0, 1, 0,
       {{0x901100, 0x10111213}, {0x901104, 0x14151617}, {0x901110, 0}, {0x901114, 0}, {0x901120, 0}, {0x901124, 0},
        {0x901130, 0}, {0x901134, 0}, {0x901140, 0}, {0x901144, 0}, {0x901150, 0}, {0x901154, 0}, {0x901160, 0},
        {0x901164, 0}, {0x901170, 0}, {0x901174, 0}, {0xA00804, mp.modeColorPattern}, {0x921110, 3},
        {0xA00874, 0u << 24 | 7u << 16 | 0x707}, {0xB20000, 40u << 16 | 30}, {0xB24800, 9u << 16 | 4}}},
  };
  for (const Case &c : cases) {
    DrvBltParams p = {};
    p.dstX = 40;
    p.dstY = 30;
    p.width = 9;
    p.height = 4;
    p.rop = c.rop;
    p.dstCode = c.dstCode;
    // The origin register fits (8 - y) & 7 in its top byte and (8 - x) & 7 in the next. (3, 5)
    // therefore gives 3 and 5, which only looks like x and y unchanged, while (1, 0) gives 0 and
    // 7.
    p.patternX = c.patternX;
    p.patternY = c.patternY;
    p.foreground = 0xF1;
    p.background = 0xB2;
    // The meaning of color depends on the fill: a pointer to 64 pattern bytes, the first four rows
    // of a monochrome pattern, or the solid colour itself.
    if (c.fill == vtDrv_colorPatternFill) {
      p.color = reinterpret_cast<uintptr_t>(colourPattern);
    } else if (c.fill == vtDrv_monoPatternFill) {
      // The lowest byte is the top row, so the rows are 1 to 8, and each reaches the board in the
      // top byte of its own register.
      p.color = 0x04030201;
      p.pattern1 = 0x08070605;
    } else {
      p.color = 0x5A;
    }
    board_.mark();
    ASSERT_EQ(c.fill(&p), 0) << c.name;
    EXPECT_EQ(board_.writes(), c.expect) << c.name;
    if (c.dstCode == 0x84) { // landed in colour buffer 1 only
      EXPECT_EQ(pixel(BOARD_PLANE_COLOR1, 40, 30), 0x5Au);
      // The 9 by 4 fill ends at (48, 33), so (49, 33) must still be 0.
      EXPECT_EQ(pixel(BOARD_PLANE_COLOR1, 48, 33), 0x5Au);
      EXPECT_EQ(pixel(BOARD_PLANE_COLOR1, 49, 33), 0u);
      EXPECT_EQ(pixel(BOARD_PLANE_COLOR0, 40, 30), 0u);
    }
  }
}

// A rop mixing pattern, source and destination is drawn in passes, with the
// result of the three-operand rop on every pixel.
TEST_F(PrimitiveTest, RopB8RunsPatternSourcePatternPassesWithItsResult) {
  std::mt19937 rng(7);
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 100; ++x)
      board_setPixel(board_.board, BOARD_PLANE_COLOR0, x, y, rng() & 0xFF);
  const uint8_t rows[8] = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x55};
  DrvBltParams p = {};
  // The source covers x 60 to 89 and the target x 5 to 34. They do not overlap, so the first pass
  // cannot change what the second one reads.
  p.srcX = 60;
  p.srcY = 2;
  p.dstX = 5;
  p.dstY = 3;
  p.width = 30;
  p.height = 20;
  p.rop = 0xB8;
  // Flag 1 selects the monochrome pattern whose eight rows are split between color and pattern1.
  p.flags = kDrvOperandTable[0xB8] | 1;
  std::memcpy(&p.color, rows, 4);
  std::memcpy(&p.pattern1, rows + 4, 4);
  p.foreground = 0x3C;
  p.background = 0xC5;
  p.patternX = 2;
  p.patternY = 6;
  p.srcCode = p.dstCode = 1;
  // The passes overwrite the target, so the expected result has to be worked out from a copy taken
  // beforehand.
  std::vector<uint32_t> before(100 * 40);
  for (uint32_t i = 0; i < before.size(); ++i)
    before[i] = pixel(BOARD_PLANE_COLOR0, i % 100, i / 100);

  ASSERT_EQ(vtDrv_screenToScreen(&p), 0);
  // Each pass runs with a rop of its own, but the caller must get its parameter block back
  // unchanged.
  EXPECT_EQ(p.rop, 0xB8);
  EXPECT_EQ(p.flags, kDrvOperandTable[0xB8] | 1);
  auto w = board_.writes();
  // The passes are xor with the pattern, and with the source, xor with the pattern. With P = 0x3C,
  // S = 0x0F and D = 0x55 the pixel goes 0x69, 0x09, 0x35, which is ((P ^ D) & S) ^ P.
  EXPECT_EQ(board_.valuesWritten(0x921110), (std::vector<uint32_t>{6, 1, 6}));
  EXPECT_EQ(only(w, {0xA00804, 0xA00808}),
            (std::vector<RegWrite>{{0xA00804, module().modePattern}, {0xA00808, module().modeCopy},
                                   {0xA00804, module().modePattern}}));
  for (uint32_t y = 3; y < 23; ++y)
    for (uint32_t x = 5; x < 35; ++x) {
      // The pattern is anchored at (2, 6). At (5, 3) the row is (3 - 6) & 7 = 5 and the column 3,
      // a clear bit of 0x0F, so the background is used. Unsigned wrap-around does not disturb the
      // low three bits.
      bool bit = (rows[(y - 6) & 7] >> (7 - ((x - 2) & 7))) & 1;
      // The source lies 55 to the right and one row up: 60 - 5 and 2 - 3.
      uint32_t P = bit ? 0x3C : 0xC5, S = before[(y - 1) * 100 + x + 55], D = before[y * 100 + x];
      ASSERT_EQ(pixel(BOARD_PLANE_COLOR0, x, y), (((P ^ D) & S) ^ P) & 0xFF) << x << "," << y;
    }
}

TEST_F(PrimitiveTest, RopPassesDeclineBeforeWritingWhatTheyCannotSplit) {
  setMode(0x0007); // 1024 by 768 by 32
  uint8_t pattern[256] = {};
  DrvBltParams p = {};
  p.width = p.height = 8;
  p.srcCode = p.dstCode = 1;
  // 256 bytes are a full 8 by 8 colour pattern at 32 bits.
  p.color = reinterpret_cast<uintptr_t>(pattern);
  struct Case {
    uint8_t rop, brush;
  } cases[] = {{0x69, 2}, {0xB8, 2}, {0x1D, 4}, {0x96, 1}};
  for (const Case &c : cases) {
    p.rop = c.rop;
    p.flags = kDrvOperandTable[c.rop] | c.brush;
    board_.mark();
    // -2 leaves the call to the engine, which draws it from the start. That only works if no pass
    // has touched the target yet, hence the checks for an empty log and an unchanged parameter
    // block.
    EXPECT_EQ(vtDrv_screenToScreen(&p), -2) << std::hex << int(c.rop);
    EXPECT_EQ(p.rop, c.rop);
    EXPECT_EQ(p.flags, kDrvOperandTable[c.rop] | c.brush);
    EXPECT_TRUE(board_.writes().empty()) << std::hex << int(c.rop);
  }
}

// Glyph rows padded as the engine pads them.
std::vector<uint8_t> glyphBits(uint32_t width, uint32_t height, uint32_t seed) {
  // Three spare bytes follow the last row, so reading it as a 4 byte word stays inside the buffer.
  // The random fill stops short of them and they remain 0.
  std::vector<uint8_t> bits((width + 7) / 8 * height + 3);
  std::mt19937 rng(seed);
  for (size_t i = 0; i + 3 < bits.size(); ++i)
    bits[i] = uint8_t(rng());
  return bits;
}

TEST_F(PrimitiveTest, GlyphsOfEveryWidthClassExpandToTheirBits) {
  const DrvRect bounds = {0, 0, 1024, 768};
  // Widths on and between the byte and word boundaries, with two beyond 32 that need more than one
  // word per row.
  for (uint32_t width : {5u, 8u, 10u, 16u, 20u, 24u, 32u, 40u, 70u}) {
    const uint32_t height = 13, rowBytes = (width + 7) / 8;
    auto bits = glyphBits(width, height, width);
    // Cleared for each width, so that pixels of the previous glyph cannot pass for this one's.
    for (uint32_t y = 0; y < 20; ++y)
      for (uint32_t x = 0; x < 100; ++x)
        board_setPixel(board_.board, BOARD_PLANE_COLOR0, 100 + x, 100 + y, 0);
    board_.mark();
    // The run sets the bounds and the colour for the glyphs after it, and endText closes it. The
    // log is read only after that.
    ASSERT_EQ(vtDrv_glyphRun(&bounds, 0x77, 1), 0);
    ASSERT_EQ(vtDrv_glyphExpand(103, 102, width, height, bits.data()), 0);
    ASSERT_EQ(vtDrv_endText(), 0);
    for (uint32_t y = 0; y < 20; ++y)
      for (uint32_t x = 0; x < 100; ++x) {
        bool inside = x >= 3 && x < 3 + width && y >= 2 && y < 2 + height;
        // The bits behind the glyph's width are random too: a width of 5 leaves 3 in each byte,
        // and none of them may show.
        bool bit = inside && ((bits[(y - 2) * rowBytes + (x - 3) / 8] >> (7 - (x - 3) % 8)) & 1);
        ASSERT_EQ(pixel(BOARD_PLANE_COLOR0, 100 + x, 100 + y), bit ? 0x77u : 0u)
            << "width " << width << " at " << x << "," << y;
      }
    auto w = board_.writes();
    if (width == 10) {
      // 13 rows of 2 bytes are 26 bytes, or 7 words of two rows with the last one half used; the
      // one and six writes add up to that.
      EXPECT_EQ(board_.valuesWritten(0xB28500).size(), 1u);
      EXPECT_EQ(board_.valuesWritten(0xB28400).size(), 6u);
    }
    if (width == 40) {
      // Per row: a full word under an all-ones mask, a remainder under left-mask[8].
      auto data = only(w, {0xA0082C, 0xA60000});
      // One write comes before the rows, then each row has mask, data, mask, data: 1 + 4 * 13 =
      // 53. The second mask keeps the top 40 - 32 = 8 bits.
      ASSERT_EQ(data.size(), 1 + 4 * height);
      for (uint32_t row = 0; row < height; ++row) {
        EXPECT_EQ(data[1 + 4 * row], RegWrite(0xA0082C, 0xFFFFFFFFu));
        EXPECT_EQ(data[3 + 4 * row], RegWrite(0xA0082C, 0xFF000000u));
        EXPECT_EQ(data[3 + 4 * row + 1].first, 0xA60000u);
      }
    }
  }
}

TEST_F(PrimitiveTest, CursorShapeWritesBothPlanesOf32Rows) {
  // 32 wide, 20 high: 20 AND rows then 20 XOR rows, 4 bytes each.
  uint8_t mask[40 * 4];
  for (uint32_t i = 0; i < sizeof(mask); ++i)
    mask[i] = uint8_t(i * 37 + 11);
  DrvCursorState &cursor = device_->hwBlock.cursor;
  cursor = {};
  cursor.width = 32;
  cursor.height = 20;
  cursor.stride = 4;
  cursor.cursorFlags = 1;
  cursor.bits = mask;
  ASSERT_EQ(vtDrv_setCursorShape(&cursor), 0);
  auto w = board_.writes();
  // Off, 64 pairs of address and data, then the position: 130 writes. The cursor stays off while
  // its shape is loaded, so a half-written shape is never shown.
  ASSERT_EQ(w.size(), 2 + 2 * 2 * 32u);
  EXPECT_EQ(w.front(), RegWrite(0x800000, 0));
  EXPECT_EQ(w.back(), RegWrite(0x800000, 0xC0000000u));
  for (uint32_t plane = 0; plane < 2; ++plane)
    for (uint32_t row = 0; row < 32; ++row) {
      const RegWrite &address = w[1 + 2 * (32 * plane + row)], &data = w[2 + 2 * (32 * plane + row)];
      // The word address is repeated in all four bytes. Plane 1, row 3 is 0x86, the same as word
      // 128 + 6 read back below.
      EXPECT_EQ(address, RegWrite(0x800004, (plane ? 0x80808080u : 0) + row * 0x02020202u));
      uint32_t bits = 0;
      if (row < 20)
        std::memcpy(&bits, mask + 4 * (20 * plane + row), 4);
      uint32_t expect = row >= 20 ? 0 : __builtin_bswap32(plane ? bits : ~bits);
      EXPECT_EQ(data, RegWrite(0x800008, expect)) << "plane " << plane << " row " << row;
      EXPECT_EQ(board_cursorWord(board_.board, 128 * plane + 2 * row), expect);
    }

  // Larger than the cursor: switched off, then declined; hidden: off only.
  cursor.width = 48;
  board_.mark();
  EXPECT_EQ(vtDrv_setCursorShape(&cursor), -2);
  EXPECT_EQ(board_.writes(), (std::vector<RegWrite>{{0x800000, 0}}));
  // The width is still 48, yet the call succeeds, because a hidden cursor's shape is not looked
  // at.
  cursor.cursorFlags = 2;
  board_.mark();
  EXPECT_EQ(vtDrv_setCursorShape(&cursor), 0);
  EXPECT_EQ(board_.writes(), (std::vector<RegWrite>{{0x800000, 0}}));
}

TEST_F(PrimitiveTest, CursorPositionIsSignAndMagnitudeFromTheHotSpot) {
  // Each axis has its own sign bit above a magnitude. 5 - 10 = -5 gives 0x10000000 and 5, and 3 -
  // 9 = -6 gives 0x1000 and 6. Flag 2 writes 0 whatever the position.
  struct Case {
    int16_t x, y, hotX, hotY;
    uint8_t flags;
    uint32_t value;
  } cases[] = {
      {5, 7, 10, 2, 1, 0xC0000000u | 0x10000000u | 5u << 16 | 5u},
      {100, 3, 0, 9, 5, 0xC0000000u | 100u << 16 | 0x1000u | 6u},
      {100, 3, 0, 9, 2, 0},
  };
  for (const Case &c : cases) {
    DrvCursorState cursor = {};
    cursor.x = c.x;
    cursor.y = c.y;
    cursor.hotX = c.hotX;
    cursor.hotY = c.hotY;
    cursor.cursorFlags = c.flags;
    board_.mark();
    EXPECT_EQ(vtDrv_moveCursor(&cursor), 0);
    EXPECT_EQ(board_.writes(), (std::vector<RegWrite>{{0x800000, c.value}}));
  }
}

TEST_F(PrimitiveTest, PolylineFlagsDecideStartAndClosingVertex) {
  // The vertex at x = -5 is sent as 16 bit two's complement, 0xFFFB, unlike the cursor's sign and
  // magnitude.
  const DrvLinePoint points[3] = {{10, 10}, {30, 10}, {-5, 40}};
  const DrvRect clip = {0, 0, 200, 100};
  // Flag 1 sends the first point to 0xB20000 as a new start, and flag 4 sends it to 0xB25400 like
  // any later vertex. Adding 8 repeats the first point at the end to close the figure. A clip
  // rectangle is written before the line, and a wider limit after it, so that later drawing is not
  // cut to it.
  struct Case {
    uint8_t flags;
    const DrvRect *clip;
    std::vector<RegWrite> expect;
  } cases[] = {
      {4, nullptr, {{0xB25400, 10u << 16 | 10}, {0xB25400, 30u << 16 | 10}, {0xB25400, 0xFFFBu << 16 | 40}}},
      {9, nullptr, {{0xB20000, 10u << 16 | 10}, {0xB25400, 30u << 16 | 10}, {0xB25400, 0xFFFBu << 16 | 40},
                    {0xB25400, 10u << 16 | 10}}},
      {1, &clip, {{0xAC1050, 0}, {0xAC1054, 200u << 16 | 100}, {0xB20000, 10u << 16 | 10},
                  {0xB25400, 30u << 16 | 10}, {0xB25400, 0xFFFBu << 16 | 40}, {0xAC1050, 0}, {0xAC1054, 0x05040400}}},
  };
  for (const Case &c : cases) {
    DrvLineParams lp = {3, points, 0x12, c.clip, 0xF0, c.flags, 1};
    board_.mark();
    ASSERT_EQ(vtDrv_polyline(&lp), 0);
    EXPECT_EQ(only(board_.writes(), {0xB20000, 0xB25400, 0xAC1050, 0xAC1054}), c.expect) << int(c.flags);
    // At 8 bits per pixel the colour 0x12 sits in the top byte of the register.
    EXPECT_EQ(board_.valuesWritten(0xB28000), (std::vector<uint32_t>{0x12000000u}));
  }
}

// While GDI draws into both buffers, a host transfer whose rop reads the
// destination runs once per buffer through the pixel port.
TEST_F(PrimitiveTest, HostTransferIntoBothBuffersAppliesTheRopToEach) {
  vtDrv_setDrawAllGdiBuffers(1);
  for (uint32_t x = 0; x < 8; ++x) {
    // The two buffers start out different, so a pass that read one buffer and wrote the other
    // would give wrong pixels.
    board_setPixel(board_.board, BOARD_PLANE_COLOR0, 20 + x, 5, x);
    board_setPixel(board_.board, BOARD_PLANE_COLOR1, 20 + x, 5, 0x80 | x);
  }
  uint8_t source[8] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7};
  const uint32_t image = module().modeImage;
  DrvBltParams p = {};
  p.dstX = 20;
  p.dstY = 5;
  p.width = 8;
  p.height = 1;
  p.rop = 0x66;
  p.flags = kDrvOperandTable[0x66];
  p.srcBits = source;
  p.srcStride = 8;
  p.dstStride = 2048;
  p.srcCode = 2;
  p.dstCode = 1;
  board_.mark();
  ASSERT_EQ(device_->hwBlock.hostToScreen(&p), 0);
  // Each pass runs with one buffer bit taken out of the mode word; the stored word must be whole
  // again afterwards.
  EXPECT_EQ(module().modeImage, image);
  EXPECT_EQ(board_.valuesWritten(0xA00804), (std::vector<uint32_t>{image & ~0x8000u, image & ~0x4000u}));
  for (uint32_t x = 0; x < 8; ++x) {
    // At x = 3 buffer 0 gets 0x03 ^ 0xF3 = 0xF0 and buffer 1 gets 0x83 ^ 0xF3 = 0x70.
    EXPECT_EQ(pixel(BOARD_PLANE_COLOR0, 20 + x, 5), x ^ source[x]);
    EXPECT_EQ(pixel(BOARD_PLANE_COLOR1, 20 + x, 5), (0x80 | x) ^ source[x]);
  }
}

// A board that stops answering: a primitive declines before its first write;
// once writing began it reports the board lost, never "left to the engine".
TEST_F(PrimitiveTest, ABoardThatStopsAnsweringIsNeverDrawnTwice) {
  uint8_t mono[4 * 16] = {};
  DrvBltParams p = {};
  p.width = 40;
  p.height = 16;
  p.rop = 0xCC;
  p.flags = kDrvOperandTable[0xCC];
  p.srcBits = mono;
  p.srcStride = 4;
  p.dstCode = 1;
  p.srcCode = 2;
  // The board stops at the first write to the data port. The hook also clears the cached count of
  // free FIFO entries, as the driver could otherwise go on writing without noticing.
  StallAfter stall{0xA60000, 1, &module()};
  board_setHooks(board_.board, nullptr, StallAfter::hook, &stall);
  EXPECT_EQ(vtDrv_monoToScreen(&p), -1); // rows were written: lost, not declined
  EXPECT_TRUE(vtDrv_boardDead());

  // From then on every primitive declines without writing.
  board_.mark();
  // Here -2 is right again: these calls have drawn nothing themselves, so the engine may take them
  // over.
  EXPECT_EQ(vtDrv_solidFill(&p), -2);
  EXPECT_EQ(vtDrv_monoToScreen(&p), -2);
  DrvCursorState cursor = {};
  EXPECT_EQ(vtDrv_moveCursor(&cursor), -2);
  EXPECT_TRUE(board_.writes().empty());
  // The hook points at a local variable, so it has to be removed before the test returns.
  board_setHooks(board_.board, nullptr, nullptr, nullptr);
  board_setStalled(board_.board, false);
}

TEST_F(PrimitiveTest, ARopPassThatFindsTheBoardGoneReportsItLost) {
  DrvBltParams p = {};
  p.width = p.height = 8;
  p.srcX = 100;
  p.rop = 0xB8;
  p.flags = kDrvOperandTable[0xB8] | 4;
  p.srcCode = p.dstCode = 1;
  // The first size write completes the first pass, so the target already holds D ^ P when the
  // board goes. Drawing the rop again from there would start from wrong pixels, which is why the
  // result must be -1 and not -2.
  StallAfter stall{0xB24800, 1, &module()}; // after the first pattern pass
  board_setHooks(board_.board, nullptr, StallAfter::hook, &stall);
  EXPECT_EQ(vtDrv_screenToScreen(&p), -1);
  // The caller's rop is put back on the failing path too.
  EXPECT_EQ(p.rop, 0xB8);
  board_setHooks(board_.board, nullptr, nullptr, nullptr);
  board_setStalled(board_.board, false);
}

} // namespace
