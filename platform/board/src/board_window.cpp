// The raster engine's window state: the clip registers (written by the
// kernel module's clip load through either register bank, see
// board/register_banks.h), the clip test
// that fills and window pixel-port writes honour, the window origin of
// fills, and the pixel port's window-relative addressing.
#include "board_internal.h"
#include "board_pixel_engine.h"
#include "board_raster_registers.h"

namespace {

const uint32_t kClipRects = BOARD_REG_CLIP_RECTS; // rectangle k: low corner at + 8k, high corner at + 8k + 4
const uint32_t kClipEnables = BOARD_REG_CLIP_RECT_ENABLES;
const uint32_t kClipMaskTest = BOARD_REG_CLIP_ENABLE;
const uint32_t kDrawSelect = BOARD_REG_DRAW_BUFFER;
// A destination mode naming the stencil plane (bit 20, code 5) four pixels
// a word (bits 24-26 of 2): the device module's stencil-drawing mode.
const uint32_t kStencilWordFields = 0x07170000u, kStencilWordMode = 0x02150000u;
// The stencil write mask: the low byte of the depth-control register.
const uint32_t kStencilWriteMaskBits = 0xFFu;

int32_t low16(uint32_t word) { return int16_t(word & 0xFFFFu); }
int32_t high16(uint32_t word) { return int16_t(word >> 16); }

bool inside(uint32_t low, uint32_t high, int32_t x, int32_t y) {
  return x >= int32_t(low >> 16) && x < int32_t(high >> 16) && y >= int32_t(low & 0xFFFFu) && y < int32_t(high & 0xFFFFu);
}

// Pixel-port element size in window addressing: 0xA00858 bits 4-6 give 3
// for 1 byte, 4 for 2 bytes, else 4 bytes.
uint32_t windowElementBytes(Board *b) {
  switch ((boardRegister(b, BOARD_REG_DRAW_DEPTH) >> 4) & 7u) {
  case 3: return 1;
  case 4: return 2;
  default: return 4;
  }
}

// Window pixel (x, y) of element e: x to the right of the origin's x, y rows
// up from the origin's row (the origin names the window's bottom row).
bool windowPixel(Board *b, uint32_t element, int32_t *x, int32_t *y) {
  uint32_t origin = boardRegister(b, BOARD_REG_HOST_ORIGIN);
  *x = low16(origin) + int32_t(element % BOARD_FRAME_WIDTH);
  *y = high16(origin) - int32_t(element / BOARD_FRAME_WIDTH);
  BoardRect c = boardClipRect(b);
  return *x >= c.x0 && *x < c.x1 && *y >= c.y0 && *y < c.y1 && *x >= 0 && *y >= 0;
}

// A 32-bit 8-8-8 value stored into a frame buffer of format code 4 (3-3-2)
// or 5 (4-4-4: each channel's top four bits repeated in both nibbles, as the
// pixel engine stores it), as the write path converts it.
uint32_t toDestinationFormat(uint32_t value, uint32_t code) {
  uint32_t r = (value >> 16) & 0xFFu, g = (value >> 8) & 0xFFu, bl = value & 0xFFu;
  if (code == 4) return boardTo332(value);
  if (code == 5) return ((r >> 4) * 17u) << 16 | ((g >> 4) * 17u) << 8 | (bl >> 4) * 17u;
  return value;
}

// A stored 4-4-4 pixel (each channel's four bits in the top of its byte)
// in the packed form red bits 8-11, green 4-7, blue 0-3.
uint32_t packed444(uint32_t pixel) {
  return ((pixel >> 20) & 0xFu) << 8 | ((pixel >> 12) & 0xFu) << 4 | ((pixel >> 4) & 0xFu);
}

} // namespace

bool boardClipActive(Board *b) {
  return (boardRegister(b, kClipEnables) & 0xFFu) != 0 || (boardRegister(b, kClipMaskTest) & 1u) != 0;
}

bool boardClipAllows(Board *b, int32_t x, int32_t y) {
  if ((boardRegister(b, kClipMaskTest) & 1u) && x >= 0 && y >= 0 &&
      boardPlaneGet(b, BOARD_PLANE_CLIP_MASK, uint32_t(x), uint32_t(y)) == 0)
    return false;
  uint32_t enables = boardRegister(b, kClipEnables);
  bool anyInclusive = false, in = false;
  for (uint32_t k = 0; k < 8; k++) {
    if (!(enables & (1u << k))) continue;
    bool hit = inside(boardRegister(b, kClipRects + 8 * k), boardRegister(b, kClipRects + 8 * k + 4), x, y);
    if (enables & (0x10000u << k)) {
      if (hit) return false; // an excluding rectangle
    } else {
      anyInclusive = true;
      in = in || hit;
    }
  }
  return !anyInclusive || in;
}

void boardFillOrigin(Board *b, int32_t *x, int32_t *y) {
  uint32_t origin = boardRegister(b, BOARD_REG_HOST_ORIGIN);
  *x = low16(origin);
  *y = high16(origin);
}

bool boardDrawSelectExchanges(Board *b) { return (boardRegister(b, kDrawSelect) & 1u) != 0; }

bool boardWindowAddressing(Board *b) { return (boardRegister(b, BOARD_REG_DRAW_DEPTH) & 1u) != 0; }

uint32_t boardWindowPortRead(Board *b, uint32_t offset, uint8_t size) {
  uint32_t e = windowElementBytes(b);
  BoardPlane from = boardSourceBuffer(b, boardRegister(b, BOARD_REG_SRC_MODE));
  // A 4-4-4 buffer read two bytes a pixel answers the packed 0x0RGB form.
  const bool fourBits = ((boardRegister(b, BOARD_REG_SRC_MODE) >> 16) & 0x3Fu) == 5;
  uint32_t value = 0;
  for (uint32_t k = 0; k < size; k++) {
    int32_t x, y;
    uint32_t byte = offset + k;
    if (!windowPixel(b, byte / e, &x, &y)) continue;
    uint32_t pixel = boardPlaneGet(b, from, uint32_t(x), uint32_t(y));
    if (e == 2 && fourBits) pixel = packed444(pixel);
    value |= ((pixel >> (8 * (byte % e))) & 0xFFu) << (8 * k);
  }
  return value;
}

bool boardWindowImageFragment(Board *b, uint32_t offset, uint32_t rgba) {
  int32_t x, y;
  if (!boardWindowAddressing(b) || windowElementBytes(b) != 4 || offset % 4 != 0) return false;
  if (windowPixel(b, offset / 4, &x, &y)) boardRasterImageFragment(b, x, y, rgba);
  return true;
}

void boardWindowPortWrite(Board *b, uint32_t offset, uint32_t value, uint8_t size) {
  uint32_t e = windowElementBytes(b);
  uint32_t dst = boardRegister(b, BOARD_REG_DST_MODE);
  if ((dst & kStencilWordFields) == kStencilWordMode && e == 4 && size == 4 && offset % 4 == 0) {
    // A stencil word: four window pixels from its element, the first in the
    // top byte, each gated by its bit of the host bit mask (bit 31 first).
    // The stencil write mask keeps the bits it leaves out, as it does for
    // every fragment's stencil update.
    const uint32_t gate = boardRegister(b, BOARD_REG_HOST_BITMASK);
    const uint32_t keep = ~boardRegister(b, BOARD_REG_DEPTH_STENCIL_CONTROL) & kStencilWriteMaskBits;
    for (uint32_t j = 0; j < 4; j++) {
      int32_t x, y;
      if (!(gate & (0x80000000u >> j)) || !windowPixel(b, offset / 4 + j, &x, &y) || !boardClipAllows(b, x, y))
        continue;
      const uint32_t old = boardPlaneGet(b, BOARD_PLANE_STENCIL, uint32_t(x), uint32_t(y));
      const uint32_t written = (value >> (8 * (3 - j))) & 0xFFu;
      boardPlaneSet(b, BOARD_PLANE_STENCIL, uint32_t(x), uint32_t(y), (written & ~keep) | (old & keep));
    }
    return;
  }
  // An OpenGL overlay layer's image (a destination mode naming the overlay)
  // reaches the overlay plane; any other write only the colour buffers.
  const unsigned reachable = BOARD_COLOUR_PLANES | (boardOpenGLRaster(b) ? 1u << BOARD_PLANE_OVERLAY : 0u);
  unsigned planes = boardTargetPlanes(b, dst) & reachable;
  bool narrow = boardColorBytes(b) == 1;
  uint32_t code = (dst >> 16) & 0x3Fu;
  uint32_t k = 0;
  while (k < size) {
    uint32_t element = (offset + k) / e;
    uint32_t lanes = 0, bits = 0;
    for (; k < size && (offset + k) / e == element; k++) {
      uint32_t shift = 8 * ((offset + k) % e);
      lanes |= 0xFFu << shift;
      bits |= ((value >> (8 * k)) & 0xFFu) << shift;
    }
    int32_t x, y;
    if (!windowPixel(b, element, &x, &y) || !boardClipAllows(b, x, y)) continue;
    if (e == 4 && lanes == 0xFFFFFFFFu && boardRasterIndexFragmentsTested(b)) {
      boardRasterIndexImageFragment(b, x, y, bits);
      continue;
    }
    const bool image = e == 4 && lanes == 0xFFFFFFFFu && boardOpenGLRaster(b) && boardColourImageLanes(b);
    if (image) {
      // An image pixel's word carries the fragment's alpha in its top byte:
      // the fragment tests and blending take it, the buffer keeps none.
      if (boardRasterFragmentsTested(b)) {
        boardRasterImageFragment(b, x, y, bits << 8 | bits >> 24);
        continue;
      }
      bits &= 0x00FFFFFFu;
    }
    uint32_t writeMask = boardRegister(b, BOARD_REG_WRITE_MASK);
    if (e == 4 && lanes == 0xFFFFFFFFu) bits = boardRasterPortColour(b, bits);
    if (e == 4 && lanes == 0xFFFFFFFFu && (narrow || code == 5)) {
      // A 3-3-2 buffer takes colour and write mask in 8-8-8 positions; an
      // image's colour rounds to the nearest step, as a fragment's does.
      const bool threeBits = narrow && code == 4;
      bits = image && threeBits ? boardRound332(bits) : toDestinationFormat(bits, code);
      if (threeBits) writeMask = boardTo332(writeMask);
      if (narrow) lanes = 0xFFu;
    }
    boardDrawPixelUnder(b, planes, uint32_t(x), uint32_t(y), bits, lanes, writeMask);
  }
}
