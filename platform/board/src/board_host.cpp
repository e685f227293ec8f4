// The raster engine's 1-bit host data, glyphs and lines: what the display
// driver's mono expansion, text and polylines write. Conventions in README.md.
#include <cstdlib>

#include "board_internal.h"

namespace {

int32_t high16(uint32_t v) { return int16_t(v >> 16); }
int32_t low16(uint32_t v) { return int16_t(v & 0xFFFFu); }

// The four bytes of a host data word in the order the engine takes them:
// as they lie in host memory (byte-order register 0xE4...), or reversed
// (0x1B...).
void streamBytes(Board *b, uint32_t word, uint8_t out[4]) {
  bool reversed = (boardRegister(b, BOARD_REG_BYTE_ORDER) & 0xFFu) == 0x1Bu;
  for (int k = 0; k < 4; k++) out[k] = uint8_t(word >> (8 * (reversed ? 3 - k : k)));
}

bool inside(const BoardRect &r, int32_t x, int32_t y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

// One pixel of 1-bit data: the foreground for a 1, the background for a 0
// when the drawing mode is opaque, else nothing; clipped.
void expandPixel(Board *b, const BoardRect &clip, unsigned planes, uint32_t mode, int32_t x, int32_t y, bool bit) {
  if (!bit && !(mode & BOARD_MODE_OPAQUE)) return;
  if (!inside(clip, x, y)) return;
  uint32_t value = boardRegister(b, bit ? BOARD_REG_FOREGROUND : BOARD_REG_BACKGROUND);
  boardDrawPixel(b, planes, uint32_t(x), uint32_t(y), value);
}

// 32 pixels of 1-bit data from (x, y) rightwards: pixel i is bit 7 - i % 8 of
// stream byte i / 8; with BOARD_MODE_BITMASK only pixels whose bit 31 - i of
// the host bit mask is set. The position counts the words the client sent
// along the row or down the rows, so it is taken in 64 bits: a word wholly
// outside the clip draws nothing.
void expandWord(Board *b, int64_t x64, int64_t y64, uint32_t word) {
  const BoardRect clip = boardClipRect(b);
  if (y64 < clip.y0 || y64 >= clip.y1 || x64 + 32 <= clip.x0 || x64 >= clip.x1) return;
  const int32_t x = int32_t(x64), y = int32_t(y64);
  uint32_t mode = boardRegister(b, BOARD_REG_DRAW_MODE);
  uint32_t mask = (mode & BOARD_MODE_BITMASK) ? boardRegister(b, BOARD_REG_HOST_BITMASK) : 0xFFFFFFFFu;
  uint8_t bytes[4];
  streamBytes(b, word, bytes);
  unsigned planes = boardTargetPlanes(b, mode);
  for (int i = 0; i < 32; i++)
    if (mask & (0x80000000u >> i)) expandPixel(b, clip, planes, mode, x + i, y, (bytes[i / 8] >> (7 - i % 8)) & 1u);
}

// Rows of a packed glyph: rowsPerWord rows of bytesPerRow bytes in one word,
// at the glyph position 0xB20000, cut to the glyph size 0xB24000.
void expandGlyphWord(Board *b, uint32_t word, uint32_t rowsPerWord) {
  uint32_t position = boardRegister(b, BOARD_REG_ORIGIN), size = boardRegister(b, BOARD_REG_GLYPH_SIZE);
  uint32_t width = size >> 16, height = size & 0xFFFFu, bytesPerRow = 4 / rowsPerWord;
  uint32_t mode = boardRegister(b, BOARD_REG_DRAW_MODE);
  uint8_t bytes[4];
  streamBytes(b, word, bytes);
  BoardRect clip = boardClipRect(b);
  unsigned planes = boardTargetPlanes(b, mode);
  for (uint32_t k = 0; k < rowsPerWord; k++, b->glyphRow++) {
    if (b->glyphRow >= height) continue;
    for (uint32_t c = 0; c < width && c < 8 * bytesPerRow; c++) {
      bool bit = (bytes[k * bytesPerRow + c / 8] >> (7 - c % 8)) & 1u;
      expandPixel(b, clip, planes, mode, high16(position) + int32_t(c), low16(position) + int32_t(b->glyphRow), bit);
    }
  }
}

// A line from the pen to (x, y), the last pixel left out (the next line
// starts there), in the colour of 0xB28000 (byte-reversed); clipped.
void drawLine(Board *b, int32_t x2, int32_t y2) {
  int32_t x = b->penX, y = b->penY;
  uint32_t colour = __builtin_bswap32(boardRegister(b, BOARD_REG_LINE_COLOR));
  BoardRect clip = boardClipRect(b);
  unsigned planes = boardTargetPlanes(b, boardRegister(b, BOARD_REG_DRAW_MODE));
  int32_t dx = std::abs(x2 - x), dy = -std::abs(y2 - y);
  int32_t sx = x < x2 ? 1 : -1, sy = y < y2 ? 1 : -1;
  int32_t err = dx + dy;
  for (int32_t steps = 0; (x != x2 || y != y2) && steps <= dx - dy; ++steps) {
    if (inside(clip, x, y)) boardDrawPixel(b, planes, uint32_t(x), uint32_t(y), colour);
    int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  b->penX = x2;
  b->penY = y2;
}

} // namespace

void boardHostWrite(Board *b, uint32_t address, uint32_t value) {
  uint32_t origin = boardRegister(b, BOARD_REG_HOST_ORIGIN);
  switch (address) {
  case BOARD_REG_HOST_ORIGIN:
    b->hostColumn = 0;
    b->hostRow = 0;
    break;
  case BOARD_REG_HOST_ROW_START:
    b->hostColumn = 0;
    break;
  case BOARD_REG_HOST_DATA:
    expandWord(b, int64_t(low16(origin)) + b->hostColumn, high16(origin), value);
    b->hostColumn += 32;
    break;
  case BOARD_REG_GLYPH_ROW_DATA:
    expandWord(b, low16(origin), int64_t(high16(origin)) + b->hostRow, value);
    b->hostRow++;
    break;
  case BOARD_REG_GLYPH8_FIRST:
  case BOARD_REG_GLYPH16_FIRST:
    b->glyphRow = 0;
    expandGlyphWord(b, value, address == BOARD_REG_GLYPH8_FIRST ? 4 : 2);
    break;
  case BOARD_REG_GLYPH8_NEXT:
  case BOARD_REG_GLYPH16_NEXT:
    expandGlyphWord(b, value, address == BOARD_REG_GLYPH8_NEXT ? 4 : 2);
    break;
  case BOARD_REG_ORIGIN:
    b->penX = high16(value);
    b->penY = low16(value);
    break;
  case BOARD_REG_LINE_VERTEX:
    drawLine(b, high16(value), low16(value));
    break;
  default:
    break;
  }
}
