#include "desktop.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "engine/boot.h"
#include "win32/win32.h"

namespace {

constexpr LONG kTaskbarHeight = 30, kIcon = 32;
// The window buttons lie between the start button and the tray, each at
// most kButtonWidth wide and narrower when that room must hold more.
constexpr LONG kFirstButton = 72, kButtonWidth = 150, kButtonGap = 6, kTrayWidth = 90;
constexpr int kBands = 24;

std::mutex g_callLock;
DesktopCalls g_calls;
std::atomic<size_t> g_buttons{1}; // the window buttons desktop_paint painted
// The taskbar's own window: a frameless pop-up that stays above every
// ordinary window, so no window's drawing reaches the taskbar.
std::atomic<HWND> g_taskbar{nullptr};

void count(uint64_t DesktopCalls::*kind, bool done) {
  std::lock_guard<std::mutex> guard(g_callLock);
  (g_calls.*kind)++;
  if (!done) g_calls.refused++;
}

// The screen's pixel for an RGB colour: itself above 8 bits per pixel, else
// the index of the nearest colour of the device's default palette.
ULONG pixelOf(uint32_t rgb) {
  const EngDevice *device = eng_device();
  if (device->gdiInfo.cBitsPixel > 8) return rgb & 0xFFFFFF;
  ULONG colours[256] = {};
  PALOBJ *palette = eng_createPalobj(device->devInfo.hpalDefault);
  const ULONG count = palette ? PALOBJ_cGetColors(palette, 0, 256, colours) : 0;
  if (palette) eng_freeObject(palette);
  ULONG best = 0;
  long bestDistance = -1;
  for (ULONG i = 0; i < count; ++i) {
    long distance = 0;
    for (int shift = 0; shift <= 16; shift += 8) { // palette entries hold red in the low byte
      const long d = long(rgb >> shift & 0xFF) - long(colours[i] >> (16 - shift) & 0xFF);
      distance += d * d;
    }
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

uint32_t mix(uint32_t a, uint32_t b, int step, int steps) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = int(a >> shift & 0xFF), cb = int(b >> shift & 0xFF);
    out |= uint32_t(ca + (cb - ca) * step / steps) << shift;
  }
  return out;
}

// A window's visible part, frame included (the desktop's: the screen less
// the windows above it), as a clip object's rectangles and bounds. Empty
// when nothing of it shows.
std::vector<RECTL> visibleWindowRegion(HWND window, RECTL *bounds) {
  std::vector<RECT> region(size_t(std::max(0, win32_getVisibleWindowRegion(window, nullptr, 0))));
  if (!region.empty())
    region.resize(size_t(std::max(0, win32_getVisibleWindowRegion(window, region.data(), int(region.size())))));
  std::vector<RECTL> rects;
  for (const RECT &r : region) {
    *bounds = rects.empty() ? RECTL{r.left, r.top, r.right, r.bottom}
                            : RECTL{std::min(bounds->left, r.left), std::min(bounds->top, r.top),
                                    std::max(bounds->right, r.right), std::max(bounds->bottom, r.bottom)};
    rects.push_back(RECTL{r.left, r.top, r.right, r.bottom});
  }
  return rects;
}

// One engine call in progress: the lock, the screen and the objects it made.
// Its drawing stays in the visible part of one window: the desktop (so GDI
// never paints over a window), or the window whose frame it paints.
struct Gdi {
  SURFOBJ *screen;
  HWND window;
  std::vector<void *> objects;
  explicit Gdi(HWND target = GetDesktopWindow()) : screen(eng_device()->surface), window(target) { eng_lock(); }
  ~Gdi() {
    for (void *object : objects) eng_freeObject(object);
    eng_unlock();
  }
  template <typename T> T *keep(T *object) {
    objects.push_back(object);
    return object;
  }
  // The target's visible part; null when nothing of it shows.
  CLIPOBJ *visible() {
    RECTL bounds{};
    const std::vector<RECTL> rects = visibleWindowRegion(window, &bounds);
    return rects.empty() ? nullptr : keep(eng_createClip(rects.data(), ULONG(rects.size()), &bounds));
  }
  BRUSHOBJ *brush(uint32_t rgb) { return keep(eng_createSolidBrush(pixelOf(rgb))); }

  // PATCOPY of a solid brush.
  bool fill(RECTL r, uint32_t rgb) {
    auto bitBlt = reinterpret_cast<PFN_DrvBitBlt>(eng_driverFunction(INDEX_DrvBitBlt));
    POINTL origin{0, 0};
    CLIPOBJ *clip = r.left < r.right && r.top < r.bottom ? visible() : nullptr;
    const bool done = !clip || bitBlt(screen, nullptr, nullptr, clip, nullptr, &r, nullptr, nullptr, brush(rgb),
                                      &origin, 0xF0F0);
    count(&DesktopCalls::fills, done);
    return done;
  }
  // A paint of the region the rectangles make (R2_COPYPEN) where the target
  // shows.
  bool paint(const std::vector<RECTL> &shapes, uint32_t rgb) {
    auto paintFn = reinterpret_cast<PFN_DrvPaint>(eng_driverFunction(INDEX_DrvPaint));
    RECTL bounds{};
    std::vector<RECTL> rects;
    for (const RECTL &v : visibleWindowRegion(window, &bounds))
      for (const RECTL &shape : shapes) {
        const RECTL r{std::max(v.left, shape.left), std::max(v.top, shape.top), std::min(v.right, shape.right),
                      std::min(v.bottom, shape.bottom)};
        if (r.left < r.right && r.top < r.bottom) rects.push_back(r);
      }
    if (rects.empty()) return true; // nothing of it shows
    bounds = rects.front();
    for (const RECTL &r : rects) {
      bounds.left = std::min(bounds.left, r.left);
      bounds.top = std::min(bounds.top, r.top);
      bounds.right = std::max(bounds.right, r.right);
      bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    POINTL origin{0, 0};
    const bool done =
        paintFn(screen, keep(eng_createClip(rects.data(), ULONG(rects.size()), &bounds)), brush(rgb), &origin, 0x0D0D);
    count(&DesktopCalls::paints, done);
    return done;
  }
  bool line(LONG x1, LONG y1, LONG x2, LONG y2, uint32_t rgb) {
    auto lineTo = reinterpret_cast<PFN_DrvLineTo>(eng_driverFunction(INDEX_DrvLineTo));
    CLIPOBJ *clip = visible();
    const bool done = !clip || lineTo(screen, clip, brush(rgb), x1, y1, x2, y2, nullptr, 0x0D0D);
    count(&DesktopCalls::lines, done);
    return done;
  }
  // A screen-to-screen copy.
  bool copy(RECTL to, POINTL from) {
    auto copyBits = reinterpret_cast<PFN_DrvCopyBits>(eng_driverFunction(INDEX_DrvCopyBits));
    CLIPOBJ *clip = visible();
    const bool done = !clip || copyBits(screen, screen, clip, nullptr, &to, &from);
    count(&DesktopCalls::copies, done);
    return done;
  }
};

RECTL rectl(LONG left, LONG top, LONG right, LONG bottom) { return RECTL{left, top, right, bottom}; }

LONG screenWidth() { return LONG(eng_device()->gdiInfo.ulHorzRes); }
LONG screenHeight() { return LONG(eng_device()->gdiInfo.ulVertRes); }

// A raised box: face, light top-left edges, dark bottom-right edges.
bool box(Gdi &gdi, RECTL r, uint32_t face) {
  bool ok = gdi.fill(r, face);
  ok &= gdi.line(r.left, r.top, r.right - 1, r.top, 0xFFFFFF);
  ok &= gdi.line(r.left, r.top, r.left, r.bottom - 1, 0xFFFFFF);
  ok &= gdi.line(r.left, r.bottom - 1, r.right, r.bottom - 1, 0x40444C);
  ok &= gdi.line(r.right - 1, r.top, r.right - 1, r.bottom, 0x40444C);
  return ok;
}

bool paintIcons(Gdi &gdi) {
  const LONG x = 20, y = 20;
  // The first icon is drawn: a page with a folded corner and lines of text.
  bool ok = gdi.fill(rectl(x, y, x + kIcon, y + kIcon), 0xF2F2EA);
  ok &= gdi.fill(rectl(x + kIcon - 8, y, x + kIcon, y + 8), 0x9CA3AF);
  for (LONG row = 10; row < kIcon - 4; row += 5) ok &= gdi.line(x + 5, y + row, x + kIcon - 6, y + row, 0x2F6FB5);
  // The others are copies of it on the screen, each with its own mark.
  const LONG spacing = 64;
  const LONG count = std::max<LONG>(1, std::min<LONG>(4, (screenHeight() - kTaskbarHeight - y) / spacing));
  static const uint32_t kMarks[] = {0xD94F3D, 0x3AA655, 0xE0A526, 0x8E5CC8};
  for (LONG i = 0; i < count; ++i) {
    const LONG top = y + i * spacing;
    if (i) ok &= gdi.copy(rectl(x, top, x + kIcon, top + kIcon), POINTL{x, y});
    ok &= gdi.fill(rectl(x + 3, top + kIcon - 9, x + 12, top + kIcon - 3), kMarks[i]);
  }
  return ok;
}

} // namespace

RECT desktop_taskbarOn(uint32_t width, uint32_t height) {
  return RECT{0, LONG(height) - kTaskbarHeight, LONG(width), LONG(height)};
}

RECT desktop_taskbar() {
  if (!eng_device()) return RECT{};
  return desktop_taskbarOn(uint32_t(screenWidth()), uint32_t(screenHeight()));
}

RECT desktop_taskbarButton(size_t index) {
  const RECT bar = desktop_taskbar();
  const LONG buttons = LONG(std::max<size_t>(1, g_buttons.load()));
  const LONG room = bar.right - kTrayWidth - kButtonGap - kFirstButton;
  const LONG width = std::clamp<LONG>((room - kButtonGap * (buttons - 1)) / buttons, 0, kButtonWidth);
  const LONG left = kFirstButton + LONG(index) * (width + kButtonGap);
  return RECT{left, bar.top + 4, left + width, bar.bottom - 3};
}

void desktop_close() {
  if (HWND bar = g_taskbar.exchange(nullptr)) DestroyWindow(bar);
}

bool desktop_paint(size_t windows) {
  if (!eng_booted()) return false;
  g_buttons = windows;
  const RECT bar = desktop_taskbar();
  HWND taskbar = g_taskbar.load();
  if (!taskbar || !MoveWindow(taskbar, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, TRUE)) {
    taskbar = win32_createWindowEx(WS_EX_TOPMOST, WS_POPUP, "Taskbar", bar.left, bar.top, bar.right - bar.left,
                                   bar.bottom - bar.top, TRUE);
    if (!taskbar) return false;
    g_taskbar = taskbar;
  }
  const LONG width = screenWidth(), height = screenHeight();
  const LONG desk = height - kTaskbarHeight;
  bool ok = true;
  {
    Gdi gdi;
    for (int band = 0; band < kBands; ++band)
      ok &= gdi.fill(rectl(0, desk * band / kBands, width, desk * (band + 1) / kBands),
                     mix(kDesktopTop, kDesktopBottom, band, kBands - 1));
    ok &= paintIcons(gdi);
  }
  // The taskbar, in its own window: a strip, a start button, a button per
  // window and a tray.
  Gdi gdi(taskbar);
  ok &= gdi.fill(rectl(0, desk, width, height), kDesktopTaskbar);
  ok &= gdi.line(0, desk, width, desk, 0xFFFFFF);
  ok &= box(gdi, rectl(4, desk + 4, 64, height - 3), 0xC8CCD4);
  ok &= gdi.fill(rectl(10, desk + 9, 24, height - 9), 0xD94F3D);
  for (size_t i = 0; i < windows; ++i) {
    const RECT b = desktop_taskbarButton(i);
    if (b.left < b.right) ok &= box(gdi, rectl(b.left, b.top, b.right, b.bottom), 0xC8CCD4);
  }
  ok &= box(gdi, rectl(width - kTrayWidth, desk + 4, width - 4, height - 3), 0xAEB2BA);
  return ok;
}

bool desktop_paintFrame(HWND window) {
  RECT whole{}, size{};
  POINT origin{0, 0};
  if (!eng_booted() || !GetWindowRect(window, &whole) || !GetClientRect(window, &size) ||
      !ClientToScreen(window, &origin))
    return false;
  const RECT client{origin.x, origin.y, origin.x + size.right, origin.y + size.bottom};
  const LONG title = whole.top + WIN32_FRAME_BORDER; // the title bar's top, below the top border
  Gdi gdi(window);
  // The border's four sides (the title bar's row included), then the bar,
  // its close box and the cross in it: all outside the client area.
  const std::vector<RECTL> border = {rectl(whole.left, whole.top, whole.right, title),
                                     rectl(whole.left, title, client.left, client.bottom),
                                     rectl(client.right, title, whole.right, client.bottom),
                                     rectl(whole.left, client.bottom, whole.right, whole.bottom)};
  bool ok = gdi.paint(border, 0xC8CCD4);
  ok &= gdi.fill(rectl(client.left, title, client.right, client.top), kDesktopTitle);
  ok &= box(gdi, rectl(client.right - 19, title + 3, client.right - 3, client.top - 3), 0xC8CCD4);
  ok &= gdi.line(client.right - 16, title + 6, client.right - 7, client.top - 7, 0x202020);
  ok &= gdi.line(client.right - 16, client.top - 8, client.right - 7, title + 5, 0x202020);
  return ok;
}

bool desktop_tick(size_t index, uint32_t frame, uint32_t frames) {
  if (!eng_booted() || frames == 0) return false;
  const RECT b = desktop_taskbarButton(index);
  const LONG inner = b.right - b.left - 8;
  if (inner <= 0) return true; // no room for the button on this screen
  HWND taskbar = g_taskbar.load();
  Gdi gdi(taskbar ? taskbar : GetDesktopWindow());
  const LONG done = inner * LONG(std::min(frame + 1, frames)) / LONG(frames);
  return gdi.fill(rectl(b.left + 4, b.bottom - 8, b.left + 4 + done, b.bottom - 4), kDesktopProgress);
}

DesktopCalls desktop_calls() {
  std::lock_guard<std::mutex> guard(g_callLock);
  return g_calls;
}

void desktop_resetCalls() {
  std::lock_guard<std::mutex> guard(g_callLock);
  g_calls = DesktopCalls{};
}
