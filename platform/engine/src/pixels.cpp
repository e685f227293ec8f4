/*
 * Reads and writes single pixels of bitmaps with 1 to 32 bits per pixel, and turns line mixes into
 * ternary raster operations. A surface is first described by pixelSurface, which refuses what
 * cannot be addressed; getPixel and setPixel then work from that description alone. Neither checks
 * coordinates, so callers must clip to the width and height first. Pixel values are raw bits in
 * the surface's own format, with no colour conversion.
 */
#include "pixels.h"

namespace eng {

// Zero stands for a format without directly addressable pixels, which pixelSurface turns into a
// refusal.
unsigned formatBits(ULONG format) {
  switch (format) {
  case BMF_1BPP: return 1;
  case BMF_4BPP: return 4;
  case BMF_8BPP: return 8;
  case BMF_16BPP: return 16;
  case BMF_24BPP: return 24;
  case BMF_32BPP: return 32;
  default: return 0;
  }
}

// When this returns false, out may be partly written and must not be used.
bool pixelSurface(const SURFOBJ *pso, PixelSurface &out) {
  if (!pso || !pso->pvScan0 || pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0)
    return false;
  out.bits = formatBits(pso->iBitmapFormat);
  if (!out.bits)
    return false;
  out.scan0 = static_cast<uint8_t *>(pso->pvScan0);
  out.delta = pso->lDelta;
  out.format = pso->iBitmapFormat;
  out.width = pso->sizlBitmap.cx;
  out.height = pso->sizlBitmap.cy;
  return true;
}

uint32_t getPixel(const PixelSurface &s, LONG x, LONG y) {
  // The stride is signed, as bottom-up bitmaps step backwards in memory; the product is formed at
  // pointer width so that large surfaces do not overflow.
  const uint8_t *row = s.scan0 + static_cast<intptr_t>(y) * s.delta;
  switch (s.bits) {
  // The leftmost pixel is the top bit: x = 10 reads byte 1, shifted right by 5.
  case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
  case 4: return (x & 1) ? (row[x >> 1] & 0xFu) : (row[x >> 1] >> 4);
  case 8: return row[x];
  case 16: return row[2 * x] | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
  case 24: return row[3 * x] | (static_cast<uint32_t>(row[3 * x + 1]) << 8) | (static_cast<uint32_t>(row[3 * x + 2]) << 16);
  default:
    return row[4 * x] | (static_cast<uint32_t>(row[4 * x + 1]) << 8) | (static_cast<uint32_t>(row[4 * x + 2]) << 16) |
           (static_cast<uint32_t>(row[4 * x + 3]) << 24);
  }
}

// Formats below 8 bits share a byte between pixels, so the neighbours' bits are read and kept; two
// threads writing adjacent pixels could lose one. Surplus high bits of v are dropped.
void setPixel(const PixelSurface &s, LONG x, LONG y, uint32_t v) {
  uint8_t *row = s.scan0 + static_cast<intptr_t>(y) * s.delta;
  switch (s.bits) {
  case 1: {
    uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
    row[x >> 3] = static_cast<uint8_t>((v & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
    break;
  }
  case 4:
    if (x & 1)
      row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0u) | (v & 0xFu));
    else
      row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0Fu) | ((v & 0xFu) << 4));
    break;
  case 8: row[x] = static_cast<uint8_t>(v); break;
  case 16:
    row[2 * x] = static_cast<uint8_t>(v);
    row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    break;
  case 24:
    row[3 * x] = static_cast<uint8_t>(v);
    row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
    row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
    break;
  default:
    row[4 * x] = static_cast<uint8_t>(v);
    row[4 * x + 1] = static_cast<uint8_t>(v >> 8);
    row[4 * x + 2] = static_cast<uint8_t>(v >> 16);
    row[4 * x + 3] = static_cast<uint8_t>(v >> 24);
    break;
  }
}

// Mixes run from 1 to 16, and the mask brings 16 (white) to entry 0. Mix 13, copy pen, gives 0xF0,
// and mix 7, XOR, gives 0x5A.
uint8_t mixToRop3(ULONG rop2) {
  static const uint8_t table[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                    0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};
  return table[rop2 & 15];
}

} // namespace eng
