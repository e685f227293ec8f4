// The window system's erase of the desktop and the windows' frames: where
// the part of the screen no client area shows in grows (a window over it
// moved, shrank, was hidden or destroyed, or a frame came to lie over
// another window's client area), the pixels newly there are painted with the
// desktop's background through the driver, as GDI paints, so that nothing
// of the window that left stays on the desktop's drawing surface or in a
// frame. A program paints its frames again over that.
#include <mutex>

#include "engine_internal.h"
#include "win32/nonclient_region.h"
#include "region.h"

namespace {

constexpr ULONG kDesktopBackground = 0; // black; palette entry 0 at 8 bits per pixel
constexpr ROP4 kPatCopy = 0xF0F0;

struct DesktopRegion {
  std::mutex mutex;
  eng::Region visible; // as last seen
  bool known = false;
};

DesktopRegion &desktop() {
  static DesktopRegion d;
  return d;
}

void paint(const eng::Region &region) {
  auto bitBlt = reinterpret_cast<PFN_DrvBitBlt>(eng::driverFunction(INDEX_DrvBitBlt));
  const EngDevice *device = eng_device();
  if (!bitBlt || !device || !device->surface)
    return;
  BRUSHOBJ *brush = eng_createSolidBrush(kDesktopBackground);
  CLIPOBJ *clip = eng_createClip(region.data(), static_cast<ULONG>(region.size()), nullptr);
  RECTL target = eng::regionBounds(region);
  POINTL origin{0, 0};
  bitBlt(device->surface, nullptr, nullptr, clip, nullptr, &target, nullptr, nullptr, brush, &origin, kPatCopy);
  eng_freeObject(clip);
  eng_freeObject(brush);
}

} // namespace

namespace eng {

bool desktopVisible(Region &out) {
  std::vector<RECT> rects(16);
  for (;;) {
    const int n = win32_getVisibleNonClientRegion(rects.data(), static_cast<int>(rects.size()));
    if (n < 0)
      return false;
    if (static_cast<size_t>(n) <= rects.size()) {
      out.assign(rects.begin(), rects.begin() + n);
      return true;
    }
    rects.resize(static_cast<size_t>(n));
  }
}

void noteDesktopRegion() {
  DesktopRegion &d = desktop();
  std::lock_guard<std::mutex> guard(d.mutex);
  d.known = desktopVisible(d.visible);
}

void forgetDesktopRegion() {
  DesktopRegion &d = desktop();
  std::lock_guard<std::mutex> guard(d.mutex);
  d.visible.clear();
  d.known = false;
}

void eraseExposedDesktop(Region now) {
  Region exposed;
  {
    DesktopRegion &d = desktop();
    std::lock_guard<std::mutex> guard(d.mutex);
    if (d.known)
      exposed = regionSubtract(now, d.visible);
    d.visible = std::move(now);
    d.known = true;
  }
  if (!regionEmpty(exposed))
    paint(exposed);
}

} // namespace eng
