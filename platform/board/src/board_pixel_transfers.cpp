// Rectangle reads into the read-back queue and image transfers into the
// planes that a plane code names: which plane, how many pixels share a
// word, and the pixel form a read hands back. Conventions in README.md.
#include <algorithm>

#include "board_internal.h"

namespace {

constexpr uint32_t kPlaneCode = 0x100000u;       // bit 20 of a drawing mode: bits 16-18 name a plane
constexpr uint32_t kOverlayRegion = 0x701000FFu; // region control: plane code 5 is the overlay
constexpr uint32_t kReadPixelForm = 0x39393939u; // read lane select of the read-pixels form
constexpr size_t kReadBackWords = size_t(BOARD_FRAME_WIDTH) * BOARD_FRAME_HEIGHT;

} // namespace

// The plane a plane code names (bit 20 set), or the source colour buffer.
BoardPlane boardModePlane(Board *b, uint32_t mode) {
  if (!(mode & kPlaneCode)) return boardSourceBuffer(b, mode);
  switch ((mode >> 16) & 7u) {
  case 1: return BOARD_PLANE_WINDOW_ID;
  case 4: return BOARD_PLANE_DEPTH;
  case 5:
    return boardRegister(b, BOARD_REG_REGION_CONTROL) == kOverlayRegion ? BOARD_PLANE_OVERLAY : BOARD_PLANE_STENCIL;
  case 6: return BOARD_PLANE_CLIP_MASK;
  default: return BOARD_PLANE_OVERLAY;
  }
}

namespace {

// Pixels a 32-bit word carries by bits 24-26 of a drawing mode: 2 four
// bytes, 1 two halves, anything else one word a pixel.
uint32_t pixelsPerWord(uint32_t mode) {
  switch ((mode >> 24) & 7u) {
  case 2: return 4;
  case 1: return 2;
  default: return 1;
  }
}

uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// A colour pixel (0x00RRGGBB) in the read-pixels form of the frame-buffer
// format code: 7 red in bits 0-7, green 8-15, blue 16-23; 5 the top nibbles
// in bits 4-7, 12-15, 20-23; 4 (a 3-3-2 byte) red in 5-7, green 13-15, blue
// 22-23. Other codes hand the pixel back as it is.
uint32_t readForm(uint32_t pixel, uint32_t code) {
  const uint32_t r = channel(pixel, 16), g = channel(pixel, 8), bl = channel(pixel, 0);
  switch (code) {
  case 7: return r | g << 8 | bl << 16;
  case 5: return (r & 0xF0u) | (g & 0xF0u) << 8 | (bl & 0xF0u) << 16;
  case 4: return ((pixel >> 5) & 7u) << 5 | ((pixel >> 2) & 7u) << 13 | (pixel & 3u) << 22;
  default: return pixel;
  }
}

} // namespace

void boardQueueRead(Board *b, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  const uint32_t mode = boardRegister(b, BOARD_REG_SRC_MODE);
  const BoardPlane from = boardModePlane(b, mode);
  const uint32_t per = pixelsPerWord(mode), bits = 32 / per;
  const uint32_t mask = per == 1 ? 0xFFFFFFFFu : (1u << bits) - 1;
  const bool colour = boardIsColourPlane(from);
  const bool form = colour && per == 1 && boardRegister(b, BOARD_REG_READ_BYTE_ORDER) == kReadPixelForm;
  const uint32_t code = (mode >> 16) & 0x3Fu;
  const uint32_t rowWords = (w + per - 1) / per;
  // The read-back queue holds at most a word for every pixel of the planes:
  // a larger rectangle (the sizes are the client's) is read as far as that.
  const size_t limit = std::min<size_t>(size_t(rowWords) * h, kReadBackWords);
  // Words past the planes' edge hold no pixel of them: they read 0.
  const uint32_t insidePixels = x0 < BOARD_FRAME_WIDTH ? std::min(w, BOARD_FRAME_WIDTH - x0) : 0;
  const uint32_t insideWords = (insidePixels + per - 1) / per;
  b->readBack.reserve(limit);
  for (uint32_t y = 0; y < h && b->readBack.size() < limit; y++) {
    const bool rowInside = uint64_t(y0) + y < BOARD_FRAME_HEIGHT;
    for (uint32_t k = 0; rowInside && k < insideWords && b->readBack.size() < limit; k++) {
      uint32_t word = 0;
      for (uint32_t j = 0; j < per; j++) {
        const uint32_t x = k * per + j;
        uint32_t pixel = x < w ? boardPlaneGet(b, from, x0 + x, y0 + y) : 0;
        if (form) pixel = readForm(pixel, code);
        // The first pixel of a shared word sits in its most significant part.
        word |= (pixel & mask) << (per == 1 ? 0 : bits * (per - 1 - j));
      }
      b->readBack.push_back(word);
    }
    const size_t zeros = rowWords - (rowInside ? insideWords : 0);
    b->readBack.insert(b->readBack.end(), std::min(zeros, limit - b->readBack.size()), 0u);
  }
}

bool boardImageToPlane(Board *b, const uint8_t *source, uint32_t x, uint32_t y, uint32_t rowBytes, uint32_t rows,
                       uint32_t sourcePitch) {
  const uint32_t mode = boardRegister(b, BOARD_REG_DST_MODE);
  const uint32_t per = pixelsPerWord(mode), bits = 32 / per;
  if (!(mode & kPlaneCode) && per == 1) return false;
  // A plane code names one plane; packed colour goes to the buffers the mode
  // selects, through the logic op and the write mask.
  const bool colour = !(mode & kPlaneCode);
  const BoardPlane to = colour ? BOARD_PLANE_COLOR0 : boardModePlane(b, mode);
  const unsigned colourPlanes = colour ? boardTargetPlanes(b, mode) : 0;
  const uint32_t mask = per == 1 ? 0xFFFFFFFFu : (1u << bits) - 1;
  const BoardRect screen = boardClipRect(b);
  for (uint32_t r = 0; r < rows; r++) {
    const uint8_t *row = source + size_t(r) * sourcePitch;
    const int32_t py = int32_t(y + r);
    for (uint32_t k = 0; k + 4 <= rowBytes; k += 4) {
      const uint32_t word = uint32_t(row[k]) | uint32_t(row[k + 1]) << 8 | uint32_t(row[k + 2]) << 16 |
                            uint32_t(row[k + 3]) << 24;
      for (uint32_t j = 0; j < per; j++) {
        const int32_t px = int32_t(x + (k / 4) * per + j);
        if (px < screen.x0 || px >= screen.x1 || py < screen.y0 || py >= screen.y1 || !boardClipAllows(b, px, py))
          continue;
        const uint32_t value = per == 1 ? word : (word >> (bits * (per - 1 - j))) & mask;
        if (colour)
          boardDrawPixel(b, colourPlanes, uint32_t(px), uint32_t(py), value, mask);
        else
          boardPlaneSet(b, to, uint32_t(px), uint32_t(py), value);
      }
    }
  }
  return true;
}
