// Pixel access on engine bitmaps of 1, 4, 8, 16, 24 and 32 bits per pixel,
// and the raster-operation arithmetic of the software fall-backs.
#pragma once

#include <cstdint>

#include "engine/ddi.h"

namespace eng {

// Bits per pixel of a bitmap format, 0 for one the engine does not draw.
unsigned formatBits(ULONG format);

struct PixelSurface {
  uint8_t *scan0;
  LONG delta;
  ULONG format;
  unsigned bits;
  LONG width, height;
};
// False for surfaces without pixels in memory (device surfaces and device
// bitmaps) or with a format the engine does not draw.
bool pixelSurface(const SURFOBJ *pso, PixelSurface &out);
uint32_t getPixel(const PixelSurface &s, LONG x, LONG y);
void setPixel(const PixelSurface &s, LONG x, LONG y, uint32_t value);
inline uint32_t pixelMask(unsigned bits) { return bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u); }

// A ROP3 applied bit by bit: bit i of the code is the result for pattern,
// source and destination bits p, s, d with i = p * 4 + s * 2 + d.
inline uint32_t rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i)
    if (rop & (1u << i))
      r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}
inline bool ropUsesSource(uint8_t rop) { return ((rop >> 2) ^ rop) & 0x33; }
inline bool ropUsesPattern(uint8_t rop) { return ((rop >> 4) ^ rop) & 0x0F; }
inline bool ropUsesDest(uint8_t rop) { return ((rop >> 1) ^ rop) & 0x55; }

// The ROP3 of a mix's ROP2 code (R2_BLACK 1 .. R2_WHITE 16, taken mod 16).
uint8_t mixToRop3(ULONG rop2);


} // namespace eng
