// Geometry-processor inputs that the device module's preset vertex formats
// feed and the board model carries out (the low 20 bits of an input-program
// word). The depth-image points: a row word, then per point its column, its
// depth and the word that draws it.
#pragma once

#include <cstdint>

enum : uint32_t {
  BOARD_INPUT_DEPTH_ROW = 0x29000,    // plane row, counted down from the top, in bits 16-31
  BOARD_INPUT_DEPTH_COLUMN = 0x29001, // plane column in bits 16-31
  BOARD_INPUT_DEPTH_VALUE = 0x29002,  // the depth-plane word >> 2: the 24-bit depth in bits 6-29
  BOARD_INPUT_DEPTH_DRAW = 0x29003,   // draws the point (the word itself is not read)
};
