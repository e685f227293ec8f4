// What the pixel-format and escape calls need of the window system: the
// device contexts and the pixel format each holds.
#pragma once

#include "win32/win32.h"

#include <vector>

namespace win32_detail {

bool isValidDc(HDC dc);

// The pixel format dc sees: its window's, or its own for a windowless
// context; -1 for a bad dc.
int pixelFormatOf(HDC dc);

// True when dc names a window another process created.
bool foreignWindow(HDC dc);

// Records format for dc when dc has none yet. True when dc's format is
// format afterwards (also when it already was); false for a bad dc or when
// another format was set first.
bool recordPixelFormat(HDC dc, int format);

// The route to the kernel side as installed now (members may be null).
Win32KernelRoute kernelRoute();

// The region of base not covered by any of covers, as y-x bands of
// non-overlapping rectangles, top to bottom and left to right, bands with
// the same spans merged.
std::vector<RECT> subtractRectangles(const RECT &base, const std::vector<RECT> &covers);

} // namespace win32_detail
