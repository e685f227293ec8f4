// The desktop behind the OpenGL windows, painted as the graphics engine
// paints for GDI: the display driver's drawing functions called under the
// engine lock on the screen surface, with the engine's clip and brush
// objects. A background of bands and icons (one drawn, the rest copied on
// the screen) where the desktop shows, a taskbar with a button per window in
// a window of its own that stays above all others; each window's frame and
// title bar in the window's own frame, where the window shows. Colours are
// 0x00RRGGBB; at 8 bits per pixel each becomes the nearest entry of the
// default palette.
#pragma once

#include <cstdint>
#include <vector>

#include "win32/win32.h"

// The GDI calls made, by kind.
struct DesktopCalls {
  uint64_t fills = 0, paints = 0, lines = 0, copies = 0, refused = 0;
  uint64_t total() const { return fills + paints + lines + copies; }
};

// Paints the desktop's visible part, and the taskbar with a button for each
// of `windows` windows in the taskbar's own window: a frameless window over
// desktop_taskbar() that stays above every ordinary window (WS_EX_TOPMOST),
// made at the first paint and kept until desktop_close. False when the
// workstation is not booted, the window cannot be made or the driver
// refused a call.
bool desktop_paint(size_t windows);
// Destroys the taskbar's window (demo_runSession does on its way out).
void desktop_close();
// Paints window's frame and title bar (its window rectangle outside the
// client area) where the window shows: windows above it keep theirs, and
// nothing is painted in any client area. False for a bad window, when the
// workstation is not booted or the driver refused a call.
bool desktop_paintFrame(HWND window);
// Moves window `index`'s progress bar in its taskbar button to
// (frame + 1) / frames, in the taskbar's window.
bool desktop_tick(size_t index, uint32_t frame, uint32_t frames);
// The rectangle of window `index`'s taskbar button, and of the whole
// taskbar, for the current mode. The buttons desktop_paint painted (one per
// window) share the room between the start button and the tray: each is
// narrower when they would not fit at full width.
RECT desktop_taskbarButton(size_t index);
RECT desktop_taskbar();
// The taskbar on a screen of that size (booted or not).
RECT desktop_taskbarOn(uint32_t width, uint32_t height);
// The colours it paints with, for readers of the picture.
inline constexpr uint32_t kDesktopTop = 0x1D5C7A, kDesktopBottom = 0x0B2233, kDesktopTaskbar = 0xB8BCC4,
                          kDesktopTitle = 0x243F8F, kDesktopProgress = 0x3AA655;

DesktopCalls desktop_calls();
void desktop_resetCalls();
