// What the monitor shows of a window: board_displayColor at a pixel of its
// client area, rows counted up from the bottom as OpenGL counts them.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "support/client_window.h"

inline uint32_t monitorAt(Board *board, HWND window, int x, int y) {
  const RECT client = lark_test::clientRectOnScreen(window);
  return board_displayColor(board, uint32_t(client.left + x), uint32_t(client.bottom - 1 - y));
}
