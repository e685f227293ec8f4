// The registers the rasterizer and pixel engine read, with their fields, as
// the device module's fragment, raster and buffer notifications write them.
#pragma once

#include <cstdint>

enum BoardRasterRegister : uint32_t {
  BOARD_RREG_FRAGMENT_CONTROL = 0xE00404u,  // enables of the fragment tests
  BOARD_RREG_PRIMITIVE_CONTROL = 0xE0040Cu, // smoothing, stipples, offset
  BOARD_RREG_PRIMITIVE_START = 0xE00120u,   // 2: a new primitive (the stipple restarts)
  BOARD_RREG_RASTER_CONTROL = 0xCB0008u,    // polygon modes, culling, front face
  BOARD_RREG_BLEND_CONTROL = 0xD21110u,     // blend factors or logic op
  BOARD_RREG_DEPTH_CONTROL = 0xD21120u,     // depth function and writes, stencil write mask
  BOARD_RREG_STENCIL_CONTROL = 0xD21124u,   // stencil operations, function, masks, reference
  BOARD_RREG_ALPHA_CONTROL = 0xD21128u,     // alpha function and reference
  BOARD_RREG_FOG_COLOUR = 0xD21134u,        // 0x00RRGGBB
  BOARD_RREG_POLYGON_STIPPLE = 0xD01100u,   // 32 rows, the window's bottom row first
  BOARD_RREG_LINE_STIPPLE = 0xD01200u,      // pattern, repeat - 1
  BOARD_RREG_POINT_SIZE = 0xCC0410u,        // float
  BOARD_RREG_LINE_WIDTH = 0xCC0418u,        // float
  BOARD_RREG_OFFSET_FACTOR = 0xC80F4Cu,     // float
  BOARD_RREG_OFFSET_UNITS = 0xC80F8Cu,      // float
  BOARD_RREG_FORMAT_SELECT = 0xDC21C8u,     // the vertex-format select word (offset enables)
  BOARD_RREG_DEPTH_MAX = 0xD0120Cu,         // the largest depth << 8
  // Pixel spans of the device module's software rasterizers.
  BOARD_RREG_SPAN_ROW = 0xCC00E0u,          // float: the window row, negated
  BOARD_RREG_SPAN_DEPTH_STEP = 0xCC01C8u,   // float: depth change per pixel
  BOARD_RREG_PIXEL_X = 0xCC00C0u,           // float: the run's first window column
  BOARD_RREG_PIXEL_DEPTH = 0xCC01C0u,       // float: its depth, in depth-maximum units
  BOARD_RREG_PIXEL_OPEN = 0xE0041Cu,        // colour word: draws the run's first pixel
  BOARD_RREG_PIXEL_NEXT = 0xE00420u,        // colour word: draws the next pixel right
};

// Fields of the fragment control 0xE00404.
enum : uint32_t {
  BOARD_FC_DITHER = 0x4u,
  BOARD_FC_BLEND_OR_LOGIC = 0x40u,
  BOARD_FC_DEPTH_TEST = 0x200u,
  BOARD_FC_STENCIL_TEST = 0x400u,
  BOARD_FC_ALPHA_TEST = 0x10000u,
  BOARD_FC_FOG = 0x400000u,
};

// Fields of the primitive control 0xE0040C.
enum : uint32_t {
  BOARD_PC_POLYGON_STIPPLE = 0x20u,
  BOARD_PC_LINE_SMOOTH = 0x100u,
  BOARD_PC_LINE_STIPPLE = 0x400u,
  BOARD_PC_POINT_SMOOTH = 0x10000u,
  BOARD_PC_POLYGON_OFFSET = 0x8000000u,
};

// Fields of the raster control 0xCB0008.
enum : uint32_t {
  BOARD_RC_CULL_FRONT = 0x2000000u,
  BOARD_RC_CULL_BACK = 0x4000000u,
  BOARD_RC_FRONT_CW = 0x8000000u,
  BOARD_RC_FRONT_MODE_SHIFT = 30, // 0 fill, 1 line, 2 point
  BOARD_RC_BACK_MODE_SHIFT = 28,
};

// Offset enables in the vertex-format select word.
enum : uint32_t {
  BOARD_FS_OFFSET_FILL = 0x10000u,
  BOARD_FS_OFFSET_LINE = 0x20000u,
  BOARD_FS_OFFSET_POINT = 0x40000u,
};

// Polygon modes.
enum : uint32_t { BOARD_POLYGON_FILL = 0, BOARD_POLYGON_LINE = 1, BOARD_POLYGON_POINT = 2 };
