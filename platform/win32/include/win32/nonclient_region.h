// What the window system erases when it grows: the part of the desktop no
// window's client area shows in.
#pragma once

#include "win32/win32.h"

// The desktop window's visible region and every visible window's frame
// where it shows: the screen less the visible part of every client area.
// Bands and counts as win32_getVisibleRegion's.
WIN32_API int win32_getVisibleNonClientRegion(RECT *rects, int capacity);
