// What the monitor shows: the overlay plane over the colour buffer the
// window-ID plane picks, each through its colour map. Conventions in
// README.md ("What the monitor shows").
#include "board_internal.h"

namespace {

const uint32_t kColourRecovery = 0x80; // bit of the colour-map mode register 0x800104
// The overlay's colour map, loaded from the realized layer palette, and the
// overlay index that shows the main plane through it.
const unsigned kOverlayMap = 3;
const uint32_t kTransparentOverlayIndex = 0;

// The main plane's colour at (x, y): the window ID's buffer through the
// window ID's display mode.
uint32_t mainPlaneColor(Board *board, uint32_t x, uint32_t y) {
  uint32_t id = boardPlaneGet(board, BOARD_PLANE_WINDOW_ID, x, y) & 0xFu;
  uint32_t mode = boardRegister(board, BOARD_REG_WID_MODE + 4 * id) & ~8u;
  BoardPlane buffer = boardRegister(board, BOARD_REG_WID_BUFFER + 4 * id) == 3 ? BOARD_PLANE_COLOR1 : BOARD_PLANE_COLOR0;
  uint32_t pixel = boardPlaneGet(board, buffer, x, y);
  if (boardColorBytes(board) == 1) {
    // Display mode 0 indexes GDI's palette (map 0). The RGB modes decode
    // the byte as 3-3-2: with colour recovery (bit 7 of map 1's mode) each
    // channel widened to 8 bits goes through its channel of the true-colour
    // map 1, else the byte indexes the 3-3-2 ramp in map 1.
    if (mode == 0) return board->colorMaps[0][pixel & 0xFFu];
    const uint32_t *map = board->colorMaps[1];
    if (!(boardRegister(board, BOARD_REG_CMAP_MODE1) & kColourRecovery)) return map[pixel & 0xFFu];
    const uint32_t wide = boardWiden332(pixel);
    return (map[(wide >> 16) & 0xFFu] & 0xFF0000u) | (map[(wide >> 8) & 0xFFu] & 0xFF00u) | (map[wide & 0xFFu] & 0xFFu);
  }
  // Direct colour: each channel through its own channel of the colour map
  // (map 0 for GDI's window id 0, map 1 for OpenGL windows).
  const uint32_t *map = board->colorMaps[id == 0 ? 0 : 1];
  // The 12-bit modes (0x2xx) show four bits a channel: the top nibble of
  // each byte, widened again by repeating it.
  if ((mode & 0xF00u) == 0x200u) pixel = (pixel & 0xF0F0F0u) | ((pixel >> 4) & 0x0F0F0Fu);
  return (map[(pixel >> 16) & 0xFFu] & 0xFF0000u) | (map[(pixel >> 8) & 0xFFu] & 0xFF00u) | (map[pixel & 0xFFu] & 0xFFu);
}

} // namespace

uint32_t board_displayColor(Board *board, uint32_t x, uint32_t y) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  // The overlay lies over every window and the desktop alike, at every
  // depth: map 3 holds 0x00RRGGBB colours.
  const uint32_t overlay = boardPlaneGet(board, BOARD_PLANE_OVERLAY, x, y) & 0xFFu;
  if (overlay != kTransparentOverlayIndex) return board->colorMaps[kOverlayMap][overlay];
  return mainPlaneColor(board, x, y);
}
