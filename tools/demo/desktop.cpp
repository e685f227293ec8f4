#include "desktop.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "engine/boot.h"
#include "win32/win32.h"

namespace {

constexpr LONG kTaskbarHeight = 30, kFrame = 4, kTitle = 22, kIcon = 32;
// The window buttons lie between the start button and the tray, each at
// most kButtonWidth wide and narrower when that room must hold more.
constexpr LONG kFirstButton = 72, kButtonWidth = 150, kButtonGap = 6, kTrayWidth = 90;
constexpr int kBands = 24;

std::mutex g_callLock;
DesktopCalls g_calls;
std::atomic<size_t> g_buttons{1}; // the window buttons desktop_paint painted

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

// One engine call in progress: the lock, the screen and the objects it made.
struct Gdi {
  SURFOBJ *screen;
  std::vector<void *> objects;
  Gdi() : screen(eng_device()->surface) { eng_lock(); }
  ~Gdi() {
    for (void *object : objects) eng_freeObject(object);
    eng_unlock();
  }
  template <typename T> T *keep(T *object) {
    objects.push_back(object);
    return object;
  }
  // The desktop window's visible part (the screen less the windows above
  // it): the desktop's drawing never reaches a window. Null when windows
  // cover all of it.
  CLIPOBJ *desktop() {
    std::vector<RECT> region(size_t(std::max(0, win32_getVisibleRegion(GetDesktopWindow(), nullptr, 0))));
    if (region.empty()) return nullptr;
    region.resize(size_t(std::max(0, win32_getVisibleRegion(GetDesktopWindow(), region.data(), int(region.size())))));
    if (region.empty()) return nullptr;
    std::vector<RECTL> rects;
    RECTL bounds = {region[0].left, region[0].top, region[0].right, region[0].bottom};
    for (const RECT &r : region) {
      rects.push_back(RECTL{r.left, r.top, r.right, r.bottom});
      bounds = RECTL{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                     std::max(bounds.bottom, r.bottom)};
    }
    return keep(eng_createClip(rects.data(), ULONG(rects.size()), &bounds));
  }
  BRUSHOBJ *brush(uint32_t rgb) { return keep(eng_createSolidBrush(pixelOf(rgb))); }

  // PATCOPY of a solid brush.
  bool fill(RECTL r, uint32_t rgb) {
    auto bitBlt = reinterpret_cast<PFN_DrvBitBlt>(eng_driverFunction(INDEX_DrvBitBlt));
    POINTL origin{0, 0};
    CLIPOBJ *clip = r.left < r.right && r.top < r.bottom ? desktop() : nullptr;
    const bool done = !clip || bitBlt(screen, nullptr, nullptr, clip, nullptr, &r, nullptr, nullptr, brush(rgb),
                                      &origin, 0xF0F0);
    count(&DesktopCalls::fills, done);
    return done;
  }
  // A paint of the region the rectangles make (R2_COPYPEN).
  bool paint(const std::vector<RECTL> &rects, uint32_t rgb) {
    auto paintFn = reinterpret_cast<PFN_DrvPaint>(eng_driverFunction(INDEX_DrvPaint));
    RECTL bounds = rects.front();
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
    CLIPOBJ *clip = desktop();
    const bool done = !clip || lineTo(screen, clip, brush(rgb), x1, y1, x2, y2, nullptr, 0x0D0D);
    count(&DesktopCalls::lines, done);
    return done;
  }
  // A screen-to-screen copy.
  bool copy(RECTL to, POINTL from) {
    auto copyBits = reinterpret_cast<PFN_DrvCopyBits>(eng_driverFunction(INDEX_DrvCopyBits));
    CLIPOBJ *clip = desktop();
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

bool desktop_paint(const std::vector<RECT> &windows) {
  if (!eng_booted()) return false;
  g_buttons = windows.size();
  Gdi gdi;
  const LONG width = screenWidth(), height = screenHeight();
  const LONG desk = height - kTaskbarHeight;
  bool ok = true;
  for (int band = 0; band < kBands; ++band)
    ok &= gdi.fill(rectl(0, desk * band / kBands, width, desk * (band + 1) / kBands),
                   mix(kDesktopTop, kDesktopBottom, band, kBands - 1));
  ok &= paintIcons(gdi);
  // The taskbar: a strip, a start button, a button per window and a tray.
  ok &= gdi.fill(rectl(0, desk, width, height), kDesktopTaskbar);
  ok &= gdi.line(0, desk, width, desk, 0xFFFFFF);
  ok &= box(gdi, rectl(4, desk + 4, 64, height - 3), 0xC8CCD4);
  ok &= gdi.fill(rectl(10, desk + 9, 24, height - 9), 0xD94F3D);
  for (size_t i = 0; i < windows.size(); ++i) {
    const RECT b = desktop_taskbarButton(i);
    if (b.left < b.right) ok &= box(gdi, rectl(b.left, b.top, b.right, b.bottom), 0xC8CCD4);
  }
  ok &= box(gdi, rectl(width - kTrayWidth, desk + 4, width - 4, height - 3), 0xAEB2BA);
  // A frame and a title bar around each window: a paint of the border's
  // four rectangles, then the bar, its close box and a rule under it.
  for (const RECT &w : windows) {
    const LONG top = w.top - kTitle - kFrame;
    const std::vector<RECTL> border = {rectl(w.left - kFrame, top, w.right + kFrame, w.top - kTitle),
                                       rectl(w.left - kFrame, w.top - kTitle, w.left, w.bottom),
                                       rectl(w.right, w.top - kTitle, w.right + kFrame, w.bottom),
                                       rectl(w.left - kFrame, w.bottom, w.right + kFrame, w.bottom + kFrame)};
    ok &= gdi.paint(border, 0xC8CCD4);
    ok &= gdi.fill(rectl(w.left, w.top - kTitle, w.right, w.top), kDesktopTitle);
    ok &= box(gdi, rectl(w.right - 19, w.top - kTitle + 3, w.right - 3, w.top - 3), 0xC8CCD4);
    ok &= gdi.line(w.right - 16, w.top - kTitle + 6, w.right - 7, w.top - 7, 0x202020);
    ok &= gdi.line(w.right - 16, w.top - 8, w.right - 7, w.top - kTitle + 5, 0x202020);
  }
  return ok;
}

bool desktop_tick(size_t index, uint32_t frame, uint32_t frames) {
  if (!eng_booted() || frames == 0) return false;
  const RECT b = desktop_taskbarButton(index);
  const LONG inner = b.right - b.left - 8;
  if (inner <= 0) return true; // no room for the button on this screen
  Gdi gdi;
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
