// The polygon modes of the raster control's FRONT_MODE and BACK_MODE fields
// (the registers and their fields: the one register table,
// board_registers.def).
#pragma once

#include <cstdint>

enum : uint32_t { BOARD_POLYGON_FILL = 0, BOARD_POLYGON_LINE = 1, BOARD_POLYGON_POINT = 2 };
