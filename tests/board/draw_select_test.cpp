// The window's draw-buffer select 0xA0081C (or its twin 0xE0081C): with bit 0
// set, the colour-buffer bits of the drawing modes reach the other buffer
// (0x4000 buffer 1, 0x8000 buffer 0), for fills, copies, reads and the pixel
// port alike; planes named by a plane code do not depend on it.
#include "board_fixture.h"

namespace {

constexpr uint32_t kSelectA = 0xA0081C, kSelectE = 0xE0081C;

// Which planes hold value at (x, y): bit p for plane p.
unsigned planesHolding(Board *board, uint32_t x, uint32_t y, uint32_t value) {
  unsigned found = 0;
  for (BoardPlane p : {BOARD_PLANE_COLOR0, BOARD_PLANE_COLOR1, BOARD_PLANE_OVERLAY, BOARD_PLANE_WINDOW_ID})
    if (board_pixel(board, p, x, y) == value) found |= 1u << p;
  return found;
}

constexpr unsigned kC0 = 1u << BOARD_PLANE_COLOR0, kC1 = 1u << BOARD_PLANE_COLOR1;
constexpr unsigned kWid = 1u << BOARD_PLANE_WINDOW_ID;

struct FillCase {
  uint32_t selectRegister, select, mode;
  unsigned planes; // the planes the fill reaches
};

TEST_F(BoardTest, DrawSelectDecidesWhichColourBufferAFillReaches) {
  const FillCase cases[] = {
      {kSelectA, 0, 0x74000, kC0},         {kSelectA, 0, 0x78000, kC1},
      {kSelectA, 3, 0x74000, kC1},         {kSelectA, 3, 0x78000, kC0},
      {kSelectE, 3, 0x78000, kC0},         {kSelectE, 0, 0x78000, kC1},
      {kSelectA, 1, 0x78000, kC0},         {kSelectA, 2, 0x78000, kC1},
      {kSelectA, 3, 0x7C000, kC0 | kC1},   {kSelectA, 3, 0x5110880, kWid},
  };
  setDepth(32);
  uint32_t x = 10;
  for (const FillCase &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "select 0x" << c.selectRegister << " = " << c.select << ", mode 0x"
                                    << c.mode);
    write(c.selectRegister, c.select);
    EXPECT_EQ(read(kSelectA), c.select) << "the select reads back in both banks";
    fill(c.mode, 0x5, x, 20, 2, 2);
    EXPECT_EQ(planesHolding(board, x, 20, 0x5), c.planes);
    EXPECT_EQ(planesHolding(board, x + 1, 21, 0x5), c.planes);
    x += 4;
  }
}

TEST_F(BoardTest, DrawSelectExchangesTheBuffersOfCopiesReadsAndThePixelPort) {
  setDepth(32);
  board_setPixel(board, BOARD_PLANE_COLOR0, 40, 8, 0xB0);
  board_setPixel(board, BOARD_PLANE_COLOR1, 40, 8, 0xB1);
  write(kSelectE, 3);

  // A copy from the back (0x8000: buffer 0 now) to the front (0x4000: buffer 1).
  write(BOARD_REG_DST_MODE, 0x74000);
  write(BOARD_REG_SRC_MODE, 0x78000);
  write(BOARD_REG_COPY_SOURCE, (40u << 16) | 8u);
  write(BOARD_REG_ORIGIN, (50u << 16) | 8u);
  write(BOARD_REG_COPY_SIZE, (1u << 16) | 1u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR1, 50, 8), 0xB0u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 50, 8), 0u);

  // A rectangle read of the back buffer delivers buffer 0.
  write(BOARD_REG_READ_MODE, 0);
  write(BOARD_REG_READ_SIZE, (1u << 16) | 1u);
  write(BOARD_REG_READ_START, (40u << 16) | 8u);
  EXPECT_EQ(read(BOARD_REG_READBACK), 0xB0u);

  // Pixel-port writes and reads of the back buffer reach buffer 0.
  volatile ULONG *port = reinterpret_cast<volatile ULONG *>(board_space(board) + BOARD_PIXEL_PORT);
  write(BOARD_REG_DRAW_MODE, 0x78000);
  write(BOARD_REG_HOST_ORIGIN, (30u << 16) | 60u); // y << 16 | x
  WRITE_REGISTER_ULONG(port, 0xC0);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 60, 30), 0xC0u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR1, 60, 30), 0u);
  board_setPixel(board, BOARD_PLANE_COLOR1, 61, 30, 0xC1);
  write(BOARD_REG_DRAW_MODE, 0x74000);
  EXPECT_EQ(READ_REGISTER_ULONG(port + 1), 0xC1u);

  // Select 0 again: the buffers are addressed as they are.
  write(kSelectA, 0);
  write(BOARD_REG_READ_START, (40u << 16) | 8u);
  EXPECT_EQ(read(BOARD_REG_READBACK), 0xB1u) << "0x8000 alone reads buffer 1 under select 0";
}

// The right buffers of a stereo 4-4-4 format (0x1000 front-right, 0x2000
// back-right) live in the low nibbles of the pixels whose top nibbles are the
// left buffers: a fill of one buffer under the drivers' 4-4-4 write mask
// leaves the other three alone, whatever the select exchanges.
constexpr BoardPlane kColourBuffers[] = {BOARD_PLANE_COLOR0, BOARD_PLANE_COLOR1, BOARD_PLANE_COLOR0_RIGHT,
                                         BOARD_PLANE_COLOR1_RIGHT};
constexpr unsigned kR0 = 1u << BOARD_PLANE_COLOR0_RIGHT, kR1 = 1u << BOARD_PLANE_COLOR1_RIGHT;

// The buffers whose 4-4-4 colour (each channel's top nibble) at (x, y) is
// that of colour.
unsigned buffersHolding(Board *board, uint32_t x, uint32_t y, uint32_t colour) {
  unsigned found = 0;
  for (BoardPlane p : kColourBuffers)
    if ((board_pixel(board, p, x, y) & 0xF0F0F0u) == (colour & 0xF0F0F0u)) found |= 1u << p;
  return found;
}

TEST_F(BoardTest, RightBuffersShareThePixelsOfTheLeftOnesAndFollowTheSelect) {
  const FillCase cases[] = {
      {kSelectA, 0, 0x54000, kC0}, {kSelectA, 0, 0x51000, kR0},       {kSelectA, 0, 0x52000, kR1},
      {kSelectA, 3, 0x51000, kR1}, {kSelectA, 3, 0x52000, kR0},       {kSelectA, 0, 0x55000, kC0 | kR0},
      {kSelectA, 3, 0x5A000, kC0 | kR0}, {kSelectA, 0, 0x5F000, kC0 | kC1 | kR0 | kR1},
  };
  setDepth(32);
  write(BOARD_REG_WRITE_MASK, 0xF0F0F0);
  const uint32_t colour = 0xF08040;
  uint32_t x = 10;
  for (const FillCase &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "select " << c.select << ", mode 0x" << c.mode);
    write(c.selectRegister, c.select);
    fill(c.mode, colour, x, 20, 2, 2);
    EXPECT_EQ(buffersHolding(board, x, 20, colour), c.planes);
    EXPECT_EQ(buffersHolding(board, x + 1, 21, colour), c.planes);
    EXPECT_EQ(board_pixel(board, BOARD_PLANE_OVERLAY, x, 20), 0u);
    x += 4;
  }
  // Both eyes of one pixel, each read back as a 4-4-4 pixel of its own.
  write(kSelectA, 0);
  fill(0x54000, 0x10E070, 60, 20, 1, 1);
  fill(0x51000, 0xC03050, 60, 20, 1, 1);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 60, 20), 0x1CE375u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0_RIGHT, 60, 20), 0xCC3355u);

  // A read of the front-right source, and a copy from it into the back-left.
  write(BOARD_REG_READ_MODE, 0);
  write(BOARD_REG_SRC_MODE, 0x51000);
  write(BOARD_REG_READ_SIZE, (1u << 16) | 1u);
  write(BOARD_REG_READ_START, (60u << 16) | 20u);
  EXPECT_EQ(read(BOARD_REG_READBACK), 0xCC3355u);
  write(BOARD_REG_DST_MODE, 0x58000);
  write(BOARD_REG_COPY_SOURCE, (60u << 16) | 20u);
  write(BOARD_REG_ORIGIN, (70u << 16) | 20u);
  write(BOARD_REG_COPY_SIZE, (1u << 16) | 1u);
  EXPECT_EQ(buffersHolding(board, 70, 20, 0xC03050), kC1);
}

TEST_F(BoardTest, AtEightBitsAWordNamingOnlyRightBuffersReachesNoPlane) {
  setDepth(8);
  for (uint32_t mode : {0x41000u, 0x42000u, 0x43000u}) {
    SCOPED_TRACE(testing::Message() << std::hex << "mode 0x" << mode);
    fill(mode, 0x5A, 10, 20, 2, 2);
    for (BoardPlane p : {BOARD_PLANE_COLOR0, BOARD_PLANE_COLOR1, BOARD_PLANE_OVERLAY, BOARD_PLANE_COLOR0_RIGHT,
                         BOARD_PLANE_COLOR1_RIGHT})
      EXPECT_EQ(board_pixel(board, p, 10, 20), 0u) << "plane " << int(p);
  }
  board_setPixel(board, BOARD_PLANE_COLOR0_RIGHT, 10, 20, 0xFF);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 10, 20), 0u);
}

} // namespace
