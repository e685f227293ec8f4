// The board's two-dimensional engine: fills of the colour buffers and of the
// window-ID, overlay and clip-mask planes, copies, rectangle reads, the pixel
// port and what the monitor shows.
#include "board_fixture.h"

namespace {

// The tests program the board through register writes and look at the outcome in its planes, in
// its status bits or in the colour sent to the monitor. Set-up registers keep their values between
// operations, so modes, masks and clip limits must be in place before the write that starts the
// work: the copy size for a screen copy, the read start for a window move or a read-back.
// Coordinates and sizes carry the horizontal part in the upper half of the word, except the host
// origin, which has y there.
const uint32_t kWindowIdFill = 0x5110880, kWindowIdClear = 0x5111880, kOverlayFill = 0x5000880,
               kOverlayRegionFill = 0x5150880, kClipMaskFill = 0x5160880;

// Counts the pixels of a plane inside [x0, x1) x [y0, y1) that hold value.
uint32_t countValue(Board *b, BoardPlane plane, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t value) {
  uint32_t n = 0;
  for (uint32_t y = y0; y < y1; y++)
    for (uint32_t x = x0; x < x1; x++) n += board_pixel(b, plane, x, y) == value;
  return n;
}

TEST_F(BoardTest, PlaneFillsReachTheirPlaneOnly) {
  setDepth(32);
  struct Case {
    uint32_t mode, mask, value;
    BoardPlane plane;
    uint32_t expect;
  } cases[] = {
      {kWindowIdFill, 0xFFFFFFFF, 7, BOARD_PLANE_WINDOW_ID, 7},
      {kWindowIdClear, 0xFFFFFFFF, 0x1F, BOARD_PLANE_WINDOW_ID, 0xF}, // four bits a pixel
      {kOverlayFill, 0xFFFFFF, 0x1234, BOARD_PLANE_OVERLAY, 0x34},
      {kOverlayRegionFill, 0xFFFFFF, 0x56, BOARD_PLANE_OVERLAY, 0x56},
      {kClipMaskFill, 0, 1, BOARD_PLANE_CLIP_MASK, 1}, // the clip-mask fill ignores the write mask
  };
  write(0x921120, 0x701000FF); // plane 5 set up as the overlay region (else the stencil plane)
  for (const Case &c : cases) {
    write(BOARD_REG_WRITE_MASK, c.mask);
    fill(c.mode, c.value, 10, 20, 30, 5);
    // The rectangle at (10, 20) is 30 wide and 5 high, so 150 pixels must match. Cases that share
    // a plane expect different values, so a fill that did nothing could not pass on what the
    // previous case left behind.
    EXPECT_EQ(countValue(board, c.plane, 10, 20, 40, 25, c.expect), 150u) << std::hex << c.mode;
    // (40, 20) is the first column past the right edge, and (10, 25) below is the first row past
    // the bottom.
    EXPECT_NE(board_pixel(board, c.plane, 40, 20), c.expect) << std::hex << c.mode;
    EXPECT_NE(board_pixel(board, c.plane, 10, 25), c.expect) << std::hex << c.mode;
    EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 10, 20), 0u) << std::hex << c.mode;
  }
}

TEST_F(BoardTest, OverlayFillKeepsTheBitsOutsideTheWriteMask) {
  setDepth(32);
  fill(kOverlayFill, 0xFF, 0, 0, 8, 8);
  // Mask 15 lets the fill reach the low four bits only, so a zero fill turns 0xFF into 0xF0; mask
  // 240 then clears the rest.
  write(BOARD_REG_WRITE_MASK, 15);
  fill(kOverlayFill, 0, 0, 0, 8, 8); // soft-overlay flip: clear the lower half
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_OVERLAY, 3, 3), 0xF0u);
  write(BOARD_REG_WRITE_MASK, 240);
  fill(kOverlayFill, 0, 0, 0, 8, 8);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_OVERLAY, 3, 3), 0u);
}

TEST_F(BoardTest, ColourFillsSelectBuffersAndApplyLogicOpAndMask) {
  setDepth(32);
  fill(0x050748C0, 0x00FF00FF, 0, 0, 16, 16);          // buffer 0
  fill(0x050788C0, 0x000000FF, 0, 0, 16, 16);          // buffer 1
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 5, 5), 0x00FF00FFu);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR1, 5, 5), 0x000000FFu);
  write(BOARD_REG_LOGIC_OP, 6);                        // xor
  write(BOARD_REG_WRITE_MASK, 0x0000FFFF);
  fill(0x0507C8C0, 0x0F0F0F0F, 0, 0, 16, 16);          // both buffers
  // The xor gives 0x00FF00FF ^ 0x0F0F0F0F = 0x0FF00FF0. The mask takes only its low half, 0x0FF0,
  // and the upper half keeps the old 0x00FF. Buffer 1 keeps its own upper half, 0x0000, in the
  // same way.
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 5, 5), 0x00FF0FF0u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR1, 5, 5), 0x00000FF0u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_WINDOW_ID, 5, 5), 0u);
}

TEST_F(BoardTest, EightBitFillsWriteBytes) {
  setDepth(8);
  fill(0x050048C0, 0x1234, 1, 1, 3, 1);
  EXPECT_EQ(board_bytesPerPixel(board), 1u);
  // At one byte a pixel a row takes 2048 bytes, so this points at row 1. The fill covers columns 1
  // to 3 with 0x34, the low byte of the value, and leaves columns 0 and 4 alone.
  const uint8_t *row = board_frameAperture(board) + 2048;
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(row[1], 0x34);
  EXPECT_EQ(row[3], 0x34);
  EXPECT_EQ(row[4], 0);
}

TEST_F(BoardTest, FillsStayInsideTheClipRectangleAndEmptyFillsDrawNothing) {
  setDepth(32);
  write(BOARD_REG_CLIP_MIN, (4u << 16) | 4u);
  write(BOARD_REG_CLIP_MAX, (8u << 16) | 8u);
  fill(kWindowIdFill, 5, 0, 0, 100, 100);
  // The lower clip limit is inside the area and the upper one outside: columns and rows 4 to 7 are
  // filled, 4 * 4 = 16 pixels.
  EXPECT_EQ(countValue(board, BOARD_PLANE_WINDOW_ID, 0, 0, 20, 20, 5), 16u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_WINDOW_ID, 4, 4), 5u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_WINDOW_ID, 8, 7), 0u);
  // Opens the clip area again; otherwise the next fill would be clipped away and would show
  // nothing about zero widths.
  write(BOARD_REG_CLIP_MAX, (2048u << 16) | 2048u);
  fill(kWindowIdFill, 9, 30, 30, 0, 10); // zero width
  EXPECT_EQ(countValue(board, BOARD_PLANE_WINDOW_ID, 28, 28, 34, 42, 9), 0u);
}

TEST_F(BoardTest, ScreenCopyMovesPixelsEvenWhenRectanglesOverlap) {
  setDepth(32);
  // Pixel x holds x + 1, so 0 stays free to mean untouched.
  for (uint32_t x = 0; x < 8; x++) board_setPixel(board, BOARD_PLANE_COLOR0, x, 0, x + 1);
  write(BOARD_REG_DST_MODE, 0x74000);
  write(BOARD_REG_SRC_MODE, 0x74000);
  write(BOARD_REG_COPY_SOURCE, 0);
  write(BOARD_REG_ORIGIN, 2u << 16);
  write(BOARD_REG_COPY_SIZE, (6u << 16) | 1u);
  // Columns 0 to 5 move to 2 to 7, so column x takes the x - 1 first stored at x - 2. A plain
  // left-to-right copy would read columns it had already overwritten and leave 1 in column 4,
  // where 3 belongs.
  for (uint32_t x = 2; x < 8; x++) EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, x, 0), x - 1) << x;
  // Column 1 lies outside the target and keeps its own value.
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 1, 0), 2u);
}

TEST_F(BoardTest, WindowMoveCopiesTheBackBufferFromTheOldPlace) {
  setDepth(32);
  board_setPixel(board, BOARD_PLANE_COLOR1, 5, 7, 0xABCDEF);
  board_setPixel(board, BOARD_PLANE_COLOR0, 5, 7, 0x111111);
  // The window moved by (10, 0): the new rectangle takes its pixels from 10 to the left.
  write(BOARD_REG_DST_MODE, 0x78000);
  write(BOARD_REG_SRC_MODE, 0x78000);
  write(BOARD_REG_ORIGIN, (15u << 16) | 7u);
  write(BOARD_REG_MOVE_SIZE, (4u << 16) | 2u);
  // The source position goes last because this write starts the move; target and size must already
  // be set.
  write(BOARD_REG_READ_START, (5u << 16) | 7u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR1, 15, 7), 0xABCDEFu);
  // The modes select buffer 1 only, so the 0x111111 placed in buffer 0 must not travel along.
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 15, 7), 0u);
}

TEST_F(BoardTest, RectangleReadFillsTheReadBackPort) {
  setDepth(32);
  // Fills a rectangle of 3 by 2 at (100, 50) row by row, in the order in which the read-back port
  // has to deliver it.
  for (uint32_t i = 0; i < 6; i++) board_setPixel(board, BOARD_PLANE_COLOR0, 100 + i % 3, 50 + i / 3, 0x10 + i);
  EXPECT_FALSE(read(BOARD_REG_STATUS) & (1u << 28));
  write(BOARD_REG_READ_MODE, 0);
  write(BOARD_REG_READ_SIZE, (3u << 16) | 2u);
  write(BOARD_REG_READ_START, (100u << 16) | 50u);
  // Bit 28 reports pixels waiting in the port. It goes up when the read starts and drops once all
  // six have been taken.
  EXPECT_TRUE(read(BOARD_REG_STATUS) & (1u << 28));
  for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(read(BOARD_REG_READBACK), 0x10 + i);
  EXPECT_FALSE(read(BOARD_REG_STATUS) & (1u << 28));
  // A read set-up of another kind (the occlusion query's) delivers no pixels.
  write(BOARD_REG_READ_MODE, 0x8000000);
  write(BOARD_REG_READ_SIZE, 0x20002);
  write(BOARD_REG_READ_START, 0);
  EXPECT_FALSE(read(BOARD_REG_STATUS) & (1u << 28));
}

// The status register still answers on a stalled board, but bit 28 stays clear, so a loop that
// waits on this bit needs a limit of its own.
TEST_F(BoardTest, ReadBackNeverBecomesReadyOnAStalledBoard) {
  setDepth(32);
  board_setStalled(board, true);
  write(BOARD_REG_READ_SIZE, (1u << 16) | 1u);
  write(BOARD_REG_READ_START, 0);
  EXPECT_FALSE(read(BOARD_REG_STATUS) & (1u << 28));
}

TEST_F(BoardTest, PixelPortAddressesPixelsFromTheHostOrigin) {
  setDepth(32);
  write(BOARD_REG_DRAW_MODE, 0x74000);
  write(BOARD_REG_HOST_ORIGIN, (20u << 16) | 30u); // y << 16 | x
  volatile uint8_t *port = board_space(board) + BOARD_PIXEL_PORT;
  // Window pixel (x, y) at port + 4x + 8192y.
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(port + 4 * 2 + 8192 * 3), 0x00C0FFEE);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 32, 23), 0x00C0FFEEu);
  EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(port + 4 * 2 + 8192 * 3)), 0x00C0FFEEu);
  // Both buffers at once.
  write(BOARD_REG_DRAW_MODE, 0x7C000);
  const ULONG row[3] = {1, 2, 3};
  // The buffer write moves on by four bytes for each value, so the third lands two pixels right of
  // the origin, at (32, 20), and in both buffers.
  WRITE_REGISTER_BUFFER_ULONG(reinterpret_cast<volatile ULONG *>(port), row, 3);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 32, 20), 3u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR1, 32, 20), 3u);
}

TEST_F(BoardTest, PixelPortAtEightBitsTakesBytesAndMergesPartialWords) {
  setDepth(8);
  write(BOARD_REG_DRAW_MODE, 0x4000);
  write(BOARD_REG_HOST_ORIGIN, (2u << 16) | 4u);
  volatile uint8_t *port = board_space(board) + BOARD_PIXEL_PORT;
  const UCHAR bytes[5] = {9, 8, 7, 6, 5};
  // At 8 bits a port row is 2048 bytes, so this offset is one row below the origin: y 3, from x 4
  // on.
  WRITE_REGISTER_BUFFER_UCHAR(port + 2048, bytes, 5); // second row
  for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 4 + i, 3), 9 - i);
  setDepth(32);
  write(BOARD_REG_DRAW_MODE, 0x74000);
  // Puts the origin back at (0, 0), so that the byte at port + 1 falls inside the pixel prepared
  // next.
  write(BOARD_REG_HOST_ORIGIN, 0);
  board_setPixel(board, BOARD_PLANE_COLOR0, 0, 0, 0x11223344);
  WRITE_REGISTER_UCHAR(port + 1, 0xAA);
  // Byte 1 of the pixel is bits 8 to 15: 0x33 becomes 0xAA and the other three bytes stay as they
  // were.
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 0, 0), 0x1122AA44u);
}

TEST_F(BoardTest, DisplayColourFollowsWindowIdTableAndColourMaps) {
  setDepth(8);
  board_setPixel(board, BOARD_PLANE_COLOR0, 1, 1, 7);
  board_setPixel(board, BOARD_PLANE_COLOR1, 1, 1, 9);
  // The index word selects map 0 from entry 0, and each data write then moves on by one entry, so
  // one index write serves all 256. 0x40001000 selects map 1 in the same way.
  write(BOARD_REG_CMAP_INDEX, 0x40000000);
  for (uint32_t i = 0; i < 256; i++) write(BOARD_REG_CMAP_DATA, i * 0x010101);
  write(BOARD_REG_CMAP_INDEX, 0x40001000);
  for (uint32_t i = 0; i < 256; i++) write(BOARD_REG_CMAP_DATA, i << 16);
  EXPECT_EQ(board_displayColor(board, 1, 1), 0x070707u); // window id 0: GDI, map 0, buffer 0
  board_setPixel(board, BOARD_PLANE_WINDOW_ID, 1, 1, 12);
  // The window-ID tables hold one 32-bit word for each ID, hence the offset of 4 * 12 for ID 12.
  write(BOARD_REG_WID_MODE + 4 * 12, 0x100);
  write(BOARD_REG_WID_BUFFER + 4 * 12, 3);
  EXPECT_EQ(board_displayColor(board, 1, 1), 0x090000u); // RGB window showing buffer 1 through map 1
}

TEST_F(BoardTest, EightBitRgbWindowsDecodeAsThreeThreeTwo) {
  setDepth(8);
  write(BOARD_REG_CMAP_INDEX, 0x40000000);
  for (uint32_t i = 0; i < 256; i++) write(BOARD_REG_CMAP_DATA, 0x123456); // GDI's palette: not used here
  write(BOARD_REG_CMAP_INDEX, 0x40001000);
  // Inverted, so that a colour that bypassed the map could not match by chance.
  for (uint32_t i = 0; i < 256; i++) write(BOARD_REG_CMAP_DATA, (255 - i) * 0x010101); // an inverting ramp
  board_setPixel(board, BOARD_PLANE_WINDOW_ID, 1, 1, 12);
  write(BOARD_REG_WID_MODE + 4 * 12, 0x100);
  write(BOARD_REG_WID_BUFFER + 4 * 12, 2);
  board_setPixel(board, BOARD_PLANE_COLOR0, 1, 1, 7u << 5 | 2u << 2 | 1u);
  // Colour recovery: red 7, green 2, blue 1 widened to 0xFF, 0x49, 0x55,
  // each through its channel of the true-colour map.
  write(BOARD_REG_CMAP_MODE1, 0x81);
  // The map inverts each channel by itself: 255 - 0xFF = 0x00, 255 - 0x49 = 0xB6 and 255 - 0x55 =
  // 0xAA.
  EXPECT_EQ(board_displayColor(board, 1, 1), 0x00B6AAu);
  // Without it the byte indexes the 3-3-2 ramp.
  write(BOARD_REG_CMAP_MODE1, 0x01);
  // The pixel byte is 7 * 32 + 2 * 4 + 1 = 0xE9, and that one entry supplies all three channels:
  // 255 - 233 = 22, or 0x161616.
  EXPECT_EQ(board_displayColor(board, 1, 1), (255u - 0xE9u) * 0x010101u);
}

TEST_F(BoardTest, TwelveBitWindowsShowTheTopFourBitsOfEachChannel) {
  setDepth(32);
  write(BOARD_REG_CMAP_INDEX, 0x40001000);
  for (uint32_t i = 0; i < 256; i++) write(BOARD_REG_CMAP_DATA, i * 0x010101);
  board_setPixel(board, BOARD_PLANE_WINDOW_ID, 1, 1, 12);
  write(BOARD_REG_WID_BUFFER + 4 * 12, 2);
  board_setPixel(board, BOARD_PLANE_COLOR0, 1, 1, 0x00305A07);
  write(BOARD_REG_WID_MODE + 4 * 12, 0x170); // 24-bit: as stored
  EXPECT_EQ(board_displayColor(board, 1, 1), 0x00305A07u);
  for (uint32_t mode : {0x210u, 0x250u, 0x254u}) {
    write(BOARD_REG_WID_MODE + 4 * 12, mode);
    // The top halves of 0x30, 0x5A and 0x07 are 3, 5 and 0; each is repeated into both halves of
    // its byte, giving 0x33, 0x55 and 0x00.
    EXPECT_EQ(board_displayColor(board, 1, 1), 0x00335500u) << std::hex << mode;
  }
}

// The overlay lies over every window ID and both depths: an index other
// than 0 shows through colour map 3, index 0 lets the main plane through.
TEST_F(BoardTest, TheMonitorShowsTheOverlayThroughMapThreeWhereItsIndexIsNotZero) {
  write(BOARD_REG_CMAP_INDEX, 0x40001000);
  for (uint32_t i = 0; i < 256; i++) write(BOARD_REG_CMAP_DATA, i * 0x010101);
  write(BOARD_REG_CMAP_INDEX, 0x40003000);
  for (uint32_t i = 0; i < 256; i++) write(BOARD_REG_CMAP_DATA, 0xFFFFFF);
  // Rewrites entry 9 of map 3 alone, so index 9 can be told from the white that the other entries
  // show.
  write(BOARD_REG_CMAP_INDEX, 0x40003009);
  write(BOARD_REG_CMAP_DATA, 0x09F63F);
  write(BOARD_REG_WID_MODE + 4 * 12, 0x170);
  write(BOARD_REG_WID_BUFFER + 4 * 12, 3);
  for (int bits : {32, 8}) {
    setDepth(bits);
    const uint32_t main = bits == 32 ? 0x00800000u : 0xE0u; // buffer 1's red
    board_setPixel(board, BOARD_PLANE_COLOR1, 1, 1, main);
    board_setPixel(board, BOARD_PLANE_WINDOW_ID, 1, 1, 12);
    board_setPixel(board, BOARD_PLANE_OVERLAY, 1, 1, 0);
    // Kept as the reference for the main plane at this depth: the last step of the round must show
    // it again once the overlay index is back to 0.
    const uint32_t under = board_displayColor(board, 1, 1);
    EXPECT_NE(under, 0xFFFFFFu) << bits << " bits: the transparent index shows map 3";
    board_setPixel(board, BOARD_PLANE_OVERLAY, 1, 1, 9);
    EXPECT_EQ(board_displayColor(board, 1, 1), 0x09F63Fu) << bits << " bits";
    board_setPixel(board, BOARD_PLANE_WINDOW_ID, 1, 1, 0); // over the desktop alike
    EXPECT_EQ(board_displayColor(board, 1, 1), 0x09F63Fu) << bits << " bits";
    board_setPixel(board, BOARD_PLANE_OVERLAY, 1, 1, 0x40);
    EXPECT_EQ(board_displayColor(board, 1, 1), 0xFFFFFFu) << bits << " bits";
    board_setPixel(board, BOARD_PLANE_WINDOW_ID, 1, 1, 12);
    board_setPixel(board, BOARD_PLANE_OVERLAY, 1, 1, 0);
    EXPECT_EQ(board_displayColor(board, 1, 1), under) << bits << " bits";
  }
}

TEST_F(BoardTest, FourFourFourWindowPortStoresAsThePixelEngineAndReadsPacked) {
  setDepth(32);
  write(BOARD_REG_CLIP_MIN, 0);
  write(BOARD_REG_CLIP_MAX, 2048u << 16 | 2048u);
  write(BOARD_REG_WRITE_MASK, 0xFFFFFFFF);
  write(BOARD_REG_HOST_ORIGIN, 10u << 16 | 5u); // the window's bottom-left pixel (5, 10)
  write(BOARD_REG_DST_MODE, 0x4000 | 5u << 16);
  write(BOARD_REG_DRAW_DEPTH, 0xD1); // window addressing, 4-byte elements (the accumulation return)
  volatile uint8_t *port = board_space(board) + BOARD_PIXEL_PORT;
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(port), 0x00F4A358);
  // Each channel keeps its top four bits, doubled: 0xF4 becomes 0xFF, 0xA3 becomes 0xAA and 0x58
  // becomes 0x55.
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 5, 10), 0x00FFAA55u); // four bits a channel, in both nibbles
  write(BOARD_REG_SRC_MODE, 0x4000 | 5u << 16 | 0x1000000);
  write(BOARD_REG_DRAW_DEPTH, 0xC1); // 2-byte elements
  // Reading packs the same pixel into 12 bits, one digit a channel: 0xFFAA55 comes back as 0xFA5.
  EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(port)), 0x00000FA5u);
}

} // namespace
