// The board's copy, image and rectangle set-ups take whatever words a
// stream carries. Words at the integer limits and random ones, under every
// drawing path (plane and window copies, the OpenGL copy plain and through
// the pixel engine, fills, reads, glyphs, host data, bitmaps, lines, window
// pixel-port writes, image transfers and texture copies): the sanitizer
// build stops at any overflow of the board's arithmetic, and whatever the
// words, nothing lands outside the clip rectangle.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "board_fixture.h"
#include "board_registers.h"

namespace {

// Words a set-up meets at the edges of 16- and 32-bit arithmetic, whole and
// as halves (x << 16 | y).
const uint32_t kLimitWords[] = {0,          1,          2,          0x7FFF,     0x8000,     0xFFFF,
                                0x10000,    0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFE,
                                0x7FFF7FFF, 0x80008000, 0xFFFF0000, 0x0000FFFF, 0x7FFF0000, 0x00007FFF,
                                0x08000800, 0x07FF07FF, 0xC0000000, 0x40000000, 0x00400040, 0xFFC0FFC0};

// Drawing-mode words: each buffer and plane, with the pixel and format
// fields the paths read (bits 16-21 the format code, 24-26 pixels a word).
const uint32_t kModeWords[] = {0x4000,   0x8000,   0xC000,    0x0,       0x110000, 0x140000,  0x150000,
                               0x160000, 0x74000,  0x78000,   0x44000,   0x54000,  0x2154000, 0x1144000,
                               0x204000, 0x304000, 0x5000880, 0x500C880, 0x40000,  0x3FF000};

// The registers whose words set a copy, image or rectangle up, and the
// mode registers those paths read.
const uint32_t kSetUpRegisters[] = {
    BOARD_REG_ENGINE_WORD0, BOARD_REG_ENGINE_WORD0 + 4, BOARD_REG_ENGINE_WORD0 + 8, BOARD_REG_ENGINE_WORD0 + 12,
    BOARD_REG_ENGINE_WORD0 + 16, BOARD_REG_ORIGIN, BOARD_REG_COPY_SOURCE, BOARD_REG_MOVE_SIZE, BOARD_REG_READ_SIZE,
    BOARD_REG_WINDOW_ORIGIN, BOARD_REG_COPY_TEX_BASE, BOARD_REG_COPY_TEX_SIZES, BOARD_REG_COPY_TEX_DESCRIPTOR,
    BOARD_REG_SPAN_PIXEL_X, BOARD_REG_SPAN_ROW, BOARD_REG_SPAN_PIXEL_DEPTH, BOARD_REG_SPAN_DEPTH_STEP};
const uint32_t kModeRegisters[] = {BOARD_REG_DRAW_MODE, BOARD_REG_DST_MODE, BOARD_REG_SRC_MODE};

// The clip rectangle every set-up runs under, and the band around it that
// must keep what it held.
constexpr uint32_t kClipX0 = 96, kClipY0 = 80, kClipX1 = 224, kClipY1 = 176, kBand = 48;

class SetUpWordsFuzz : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    board_setLogReads(board, false);
  }
  uint32_t word() {
    const uint32_t pick = random_() % 4;
    if (pick == 0) return random_();
    return kLimitWords[random_() % std::size(kLimitWords)] ^ (pick == 1 ? random_() % 4 : 0);
  }
  uint32_t modeWord() { return random_() % 8 ? kModeWords[random_() % std::size(kModeWords)] : random_(); }
  // The drawing depth: the OpenGL raster modes (bit 7), window addressing
  // (bit 0) and the port element size (bits 4-6), each in either state.
  uint32_t depthWord() { return (random_() % 2 ? 0x80u : 0) | (random_() % 2 ? 1u : 0) | (random_() % 2 ? 0x30u : 0x50u); }
  // Fragment tests and fog: the OpenGL copy then goes through the pixel
  // engine.
  uint32_t pixelEnableWord() { return random_() % 3 ? 0 : random_(); }

  void seedPlanes() {
    for (uint32_t y = kClipY0 - kBand; y < kClipY1 + kBand; ++y)
      for (uint32_t x = kClipX0 - kBand; x < kClipX1 + kBand; ++x)
        for (BoardPlane p : kPlanes) board_setPixel(board, p, x, y, seedAt(p, x, y));
  }
  // A pixel's seed, as wide as the plane holds (colour bytes at 8 bits).
  uint32_t seedAt(BoardPlane p, uint32_t x, uint32_t y) {
    const uint32_t v = (y * 2654435761u) ^ (x * 40503u) ^ (uint32_t(p) * 0x9E3779B9u);
    const bool colour = p == BOARD_PLANE_COLOR0 || p == BOARD_PLANE_COLOR1;
    if (colour) return v & (board_bytesPerPixel(board) == 1 ? 0xFFu : 0xFFFFFFu);
    return p == BOARD_PLANE_DEPTH ? v & 0xFFFFFF : v & 0xFF;
  }
  // Pixels of the band outside the clip rectangle that no longer hold their
  // seed.
  std::string changedOutsideClip() {
    std::string out;
    int changed = 0;
    for (uint32_t y = kClipY0 - kBand; y < kClipY1 + kBand; ++y)
      for (uint32_t x = kClipX0 - kBand; x < kClipX1 + kBand; ++x) {
        if (x >= kClipX0 && x < kClipX1 && y >= kClipY0 && y < kClipY1) continue;
        for (BoardPlane p : kPlanes)
          if (board_pixel(board, p, x, y) != seedAt(p, x, y) && changed++ < 4)
            out += " plane " + std::to_string(p) + " at " + std::to_string(x) + "," + std::to_string(y);
      }
    return changed ? std::to_string(changed) + " pixels:" + out : "";
  }

  // One set-up of random and limit words, then the write that starts one
  // operation.
  void oneOperation() {
    write(BOARD_REG_CLIP_MIN, kClipX0 << 16 | kClipY0);
    write(BOARD_REG_CLIP_MAX, kClipX1 << 16 | kClipY1);
    write(BOARD_REG_LOGIC_OP, random_() % 4 ? 3 : random_() % 16);
    write(BOARD_REG_WRITE_MASK, random_() % 4 ? 0xFFFFFFFF : random_());
    write(BOARD_REG_DRAW_DEPTH, depthWord());
    write(BOARD_REG_STREAM_PIXEL_ENABLE, pixelEnableWord());
    for (uint32_t m : kModeRegisters) write(m, modeWord());
    for (int k = int(random_() % 6); k >= 0; --k)
      write(kSetUpRegisters[random_() % std::size(kSetUpRegisters)], word());
    // A full copy set-up half of the time, so that the OpenGL copy meets
    // limit words in every one of its five words at once.
    if (random_() % 2)
      for (uint32_t k = 0; k < 5; ++k) write(BOARD_REG_ENGINE_WORD0 + 4 * k, word());
    const uint32_t value = word();
    switch (random_() % 12) {
    case 0: write(BOARD_REG_COPY_SOURCE_Y, value); break; // the OpenGL copy
    case 1: write(BOARD_REG_FILL_SIZE, value); break;
    case 2: write(BOARD_REG_COPY_SIZE, value); break;
    case 3: write(BOARD_REG_COPY_START, value); break;
    case 4:
      write(random_() % 2 ? BOARD_REG_MOVE_SIZE : BOARD_REG_READ_SIZE, word());
      write(BOARD_REG_READ_START, value);
      break;
    case 5: // host data along a row, or down the rows, many words on
      write(BOARD_REG_WINDOW_ORIGIN, word());
      for (int k = int(random_() % 64); k >= 0; --k)
        write(random_() % 2 ? BOARD_REG_HOST_DATA : BOARD_REG_GLYPH_ROW_DATA, random_());
      break;
    case 6:
      write(random_() % 2 ? BOARD_REG_GLYPH8_FIRST : BOARD_REG_GLYPH16_FIRST, value);
      write(random_() % 2 ? BOARD_REG_GLYPH8_NEXT : BOARD_REG_GLYPH16_NEXT, random_());
      break;
    case 7:
      write(BOARD_REG_ORIGIN, word());
      write(BOARD_REG_LINE_VERTEX, value);
      break;
    case 8: // pixel-port writes in window addressing, which the clip holds
      write(BOARD_REG_DRAW_DEPTH, depthWord() | 1u);
      write(BOARD_REG_WINDOW_ORIGIN, word());
      write(BOARD_PIXEL_PORT + (random_() % 0x1000000 & ~3u), value);
      break;
    case 9: { // an image transfer at a limit position
      write(BOARD_REG_DRAW_DEPTH, depthWord() | 1u);
      const uint32_t rowBytes = 4 * (1 + random_() % 8), rows = 1 + random_() % 4;
      std::vector<uint32_t> image(rowBytes / 4 * rows);
      for (uint32_t &w : image) w = random_();
      board_runImageDma(board, image.data(), word(), word(), rowBytes, rows, rowBytes, 0);
      break;
    }
    case 10: // a bitmap word at the OpenGL bitmap position, then many more
      write(BOARD_REG_DRAW_DEPTH, depthWord() | 0x80u);
      write(BOARD_REG_HOST_ROW_START, value);
      for (int k = int(random_() % 64); k >= 0; --k) write(BOARD_REG_HOST_DATA, random_());
      break;
    default: // a pixel run of the device module's rasterizers
      write(BOARD_REG_STREAM_PIXEL_OPEN, value);
      for (int k = int(random_() % 8); k >= 0; --k) write(BOARD_REG_STREAM_PIXEL_NEXT, random_());
      break;
    }
  }

  static constexpr BoardPlane kPlanes[] = {BOARD_PLANE_COLOR0, BOARD_PLANE_COLOR1, BOARD_PLANE_DEPTH,
                                           BOARD_PLANE_STENCIL, BOARD_PLANE_OVERLAY};
  std::mt19937 random_;
};

// LARK_BOARD_FUZZ_ROUNDS=N runs more operations a seed.
int rounds() {
  const char *text = std::getenv("LARK_BOARD_FUZZ_ROUNDS");
  return text ? std::max(1, std::atoi(text)) : 1500;
}

TEST_F(SetUpWordsFuzz, LimitAndRandomSetUpWordsStayInsideTheClipAtEveryDepth) {
  for (unsigned bits : {32u, 8u})
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(bits) + " bits");
      setDepth(bits);
      random_.seed(seed * 7919u + bits);
      seedPlanes();
      for (int i = 0; i < rounds(); ++i) oneOperation();
      EXPECT_EQ(changedOutsideClip(), "");
    }
}

// The OpenGL copy whose destination or source row lies near the ends of
// the 32-bit range, from a window origin at the far ends of its 16 bits:
// nothing is copied (the rectangles lie off the planes) and nothing
// overflows.
TEST_F(SetUpWordsFuzz, AnOpenGLCopyAtTheIntegerLimitsCopiesNothingOffThePlanes) {
  setDepth(32);
  seedPlanes();
  const int32_t far[] = {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1};
  for (uint32_t origin : {0x00000000u, 0x7FFF7FFFu, 0x80008000u, 0x00A000A0u})
    for (int32_t limit : far)
      for (int word : {0, 1, 4, 5}) { // destination x, y, source x, source row
        write(BOARD_REG_DRAW_DEPTH, 0xD0);
        write(BOARD_REG_WINDOW_ORIGIN, origin);
        write(BOARD_REG_DST_MODE, 0x74000);
        write(BOARD_REG_SRC_MODE, 0x78000);
        const uint32_t setUp[5] = {10, 10, 16, 16, 10};
        for (uint32_t k = 0; k < 5; ++k)
          write(BOARD_REG_ENGINE_WORD0 + 4 * k, word == int(k) ? uint32_t(limit) : setUp[k]);
        write(BOARD_REG_COPY_SOURCE_Y, word == 5 ? uint32_t(limit) : 10u);
      }
  // Every copy above had a rectangle off the planes; the clip's own pixels
  // are the seed too.
  for (uint32_t y = kClipY0; y < kClipY1; ++y)
    for (uint32_t x = kClipX0; x < kClipX1; ++x)
      ASSERT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, x, y), seedAt(BOARD_PLANE_COLOR0, x, y)) << x << "," << y;
  EXPECT_EQ(changedOutsideClip(), "");
}

} // namespace
