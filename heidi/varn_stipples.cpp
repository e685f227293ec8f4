/*
 * Copies out a fixed line-stipple table and tiles 8 x 8 face patterns into 32-row masks.
 */
#include "varn_stipples.h"

#include "varn_device.h"

void varnFillLineStipples(VarnLineStipple table[9]) {
  static const VarnLineStipple kTable[9] = {{1, 0xFFFF}, {2, 0x1F1F}, {2, 0x3333}, {2, 0x31FF}, {2, 0x367F},
                                            {2, 0x6DBF}, {2, 0x1FFF}, {9, 0x77FF}, {9, 0x6DFF}};
  for (int k = 0; k < 9; ++k)
    table[k] = kTable[k];
}

void varnExpandFacePatterns(const uint8_t *const patterns[HT_FACE_PATTERN_COUNT],
                            uint32_t masks[HT_FACE_PATTERN_COUNT][32]) {
  // The multiplication repeats the byte without carries: 0x81 becomes 0x81818181, the same in
  // either byte order.
  for (int k = 0; k < HT_FACE_PATTERN_COUNT; ++k)
    for (int r = 0; r < 32; ++r)
      masks[k][r] = uint32_t(patterns[k][r % 8]) * 0x01010101u;
}
