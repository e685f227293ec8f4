// Windows placed by their client area: tests that draw into a window and
// read its pixels at known desktop places give the client rectangle, and the
// frame goes round it.
#pragma once

#include "win32/win32.h"

namespace lark_test {

// The window rectangle round a client rectangle at x, y of width x height.
inline RECT windowRectAround(int x, int y, int width, int height) {
  RECT r{x, y, x + width, y + height};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  return r;
}

inline HWND createClientWindow(const char *title, int x, int y, int width, int height, BOOL visible = TRUE) {
  const RECT r = windowRectAround(x, y, width, height);
  return win32_createWindow(title, r.left, r.top, r.right - r.left, r.bottom - r.top, visible);
}

inline BOOL moveClientWindow(HWND window, int x, int y, int width, int height) {
  const RECT r = windowRectAround(x, y, width, height);
  return MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// The client rectangle in desktop coordinates ({0, 0, 0, 0} for a bad
// window).
inline RECT clientRectOnScreen(HWND window) {
  RECT size{};
  POINT origin{0, 0};
  if (!GetClientRect(window, &size) || !ClientToScreen(window, &origin)) return RECT{};
  return RECT{origin.x, origin.y, origin.x + size.right, origin.y + size.bottom};
}

} // namespace lark_test
