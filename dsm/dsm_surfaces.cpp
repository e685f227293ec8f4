// The memory surfaces of the save/restore extension and the buffer regions.
#include "dsm_surfaces.h"

#include "dsm_current.h"
#include "dsm_kernel_channel.h"
#include "dsm_texmem_client.h"
#include "dsm_texture_handle_table.h"
#include "win32/win32.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kSurfaceClass = 2;

int64_t floorMod(int64_t value, int64_t unit) {
  const int64_t r = value % unit;
  return r < 0 ? r + unit : r;
}

uint32_t colourPixelsPerWord(const DsmPrivateContext *c) { return vtCorvanDSM_pixelsPerWord(c->colourBits); }

// A save moves its left edge down by up to this many pixels.
uint32_t alignmentSlack(uint32_t planes, uint32_t p) {
  if (planes & DSM_PLANE_STENCIL) return 7;
  if (planes & DSM_PLANE_COLOUR) return p - 1;
  return 0;
}

// The layout unit of the width.
uint32_t widthUnit(uint32_t planes, uint32_t p) {
  if (planes & DSM_PLANE_STENCIL) return 64;
  if (planes & DSM_PLANE_COLOUR) return 8 * p;
  return 8;
}

// The window's size as it is at the time of the call: a window may change
// size while its context stays current, and the drawable follows only at
// the next bind. Without a window, the drawable's size.
struct WindowSize {
  int32_t width, height;
};
WindowSize windowSizeNow() {
  const DiPublicContext *di = vtCorvanDSM_currentDi();
  RECT client{};
  if (di && di->window && GetClientRect(di->window, &client)) return {client.right, client.bottom};
  const GlobContextRecord *record = vtCorvanDSM_currentRecord();
  if (record && record->sumContext) return {record->sumContext->drawableWidth, record->sumContext->drawableHeight};
  return {0, 0};
}

// A rectangle in window coordinates counted from the top, edges exclusive
// at the right and bottom.
struct Span {
  int64_t left, top, right, bottom;
  bool empty() const { return right <= left || bottom <= top; }
  void clip(const Span &to) {
    left = std::max(left, to.left), top = std::max(top, to.top);
    right = std::min(right, to.right), bottom = std::min(bottom, to.bottom);
  }
};

// The caller's rectangle (y its lowest row in OpenGL's upward window
// coordinates), counted from the top of the window, clipped to the window.
Span inWindow(GLint x, GLint y, GLsizei width, GLsizei height) {
  const WindowSize window = windowSizeNow();
  const int64_t top = int64_t(window.height) - height - y;
  Span r{x, top, int64_t(x) + width, top + height};
  r.clip({0, 0, window.width, window.height});
  return r;
}

// The columns of every named plane the kernel module stored at the last
// save (a plane's row stride in words, times the pixels a word holds).
int64_t storedColumns(const DsmSurface &s, uint32_t planes, uint32_t p) {
  int64_t columns = INT64_MAX;
  if (planes & DSM_PLANE_STENCIL)
    columns = std::min<int64_t>(columns, int64_t(s.stencilStride) * DSM_STENCIL_PIXELS_PER_WORD);
  if (planes & DSM_PLANE_COLOUR) columns = std::min<int64_t>(columns, int64_t(s.colourStride) * p);
  if (planes & DSM_PLANE_DEPTH) columns = std::min<int64_t>(columns, s.depthStride);
  return columns;
}

// After a save into a surface whose planes are textures in texture memory:
// texture memory holds newer texels than the client's copy of each named
// plane's texture, which a read-back or a software draw then fetches.
void markPlaneTextures(const DsmPrivateContext *c, const DsmSurface *s, uint32_t planes) {
  if (!(s->callerFlags & DSM_SURFACE_TEXTURE_MEMORY) || !(c->deviceFlags & DSM_DEVICE_TEXTURE_CHIP)) return;
  const struct {
    uint32_t bit;
    const void *plane;
  } named[] = {{DSM_PLANE_BACK, s->backPlane}, {DSM_PLANE_FRONT, s->frontPlane}, {DSM_PLANE_DEPTH, s->depthPlane}};
  for (const auto &n : named)
    if (DsmTextureHandleNode *node = (planes & n.bit) ? vtCorvanDSM_linkedTextureNode(n.plane) : nullptr)
      node->flags |= DSM_TEXTURE_NODE_NEWER_IN_MEMORY;
}

template <typename T> T *advance(T *plane, int64_t words) {
  return reinterpret_cast<T *>(reinterpret_cast<uintptr_t>(plane) + uintptr_t(words * int64_t(sizeof(uint32_t))));
}

// The most pixels a word holds in any of the planes: a rectangle write
// moves whole words, so it reaches up to the next multiple of this.
uint32_t wordPixels(uint32_t planes, uint32_t p) {
  uint32_t k = 1;
  if (planes & DSM_PLANE_STENCIL) k = DSM_STENCIL_PIXELS_PER_WORD;
  if ((planes & DSM_PLANE_COLOUR) && p > k) k = p;
  return k;
}

// One plane of a surface: k pixels a word, the first in the most
// significant part, rows stride words apart; no word past end.
struct PlanePixels {
  uint32_t *words;
  uint32_t stride, k;
  uintptr_t end;
  uint32_t *word(int64_t row, int64_t column) const {
    if (!words || row < 0 || column < 0 || column >= int64_t(stride) * k) return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(words) + uintptr_t((row * stride + column / k) * 4);
    return at >= reinterpret_cast<uintptr_t>(words) && at < end && end - at >= 4 ? reinterpret_cast<uint32_t *>(at)
                                                                                 : nullptr;
  }
  uint32_t shift(int64_t column) const { return (k - 1 - uint32_t(column % k)) * (32 / k); }
  uint32_t mask() const { return k == 1 ? ~0u : (1u << (32 / k)) - 1; }
};

// header describes the surface at base (its own header, or a copy of it).
PlanePixels planePixels(const DsmSurface &header, const void *base, uint32_t plane) {
  const uintptr_t end = reinterpret_cast<uintptr_t>(base) + header.totalBytes;
  const uint32_t p = header.pixelsPerWord ? header.pixelsPerWord : 1;
  switch (plane) {
  case DSM_PLANE_STENCIL: return {header.stencilPlane, header.stencilStride, DSM_STENCIL_PIXELS_PER_WORD, end};
  case DSM_PLANE_BACK: return {header.backPlane, header.colourStride, p, end};
  case DSM_PLANE_FRONT: return {header.frontPlane, header.colourStride, p, end};
  default: return {header.depthPlane, header.depthStride, 1, end};
  }
}

// The rectangle a restore was asked for.
struct RestoreRect {
  const DsmSurface *saved; // the header as saved
  const void *surface;
  int64_t left, right, top, dy; // the rectangle, dy rows into the saved planes
  uint32_t height, planes;
};

// A restore moves whole words from a left edge aligned down, so it writes
// next to its rectangle as well. A strip around such an edge, columns
// [x, x + width) of the restore's rows, holds what the frame buffer holds
// there outside the rectangle and the saved pixels inside: read before the
// restore and written after it, it puts back what the restore wrote beyond
// the rectangle. x starts a word of the restore's write and width is a
// multiple of wordPixels, so the strip's own write is exact.
struct Strip {
  DsmSurface *surface; // null: no strip
  int64_t x;
  uint32_t width;
};

Strip readStrip(DsmPrivateContext *c, const RestoreRect &r, int64_t x, uint32_t width) {
  void *made = nullptr;
  vtCorvanDSM_createSurface(GLsizei(width), GLsizei(r.height), r.planes, &made, 0);
  auto *s = static_cast<DsmSurface *>(made);
  if (!s) return {};
  if (s->pixelsPerWord != r.saved->pixelsPerWord) { // another colour depth: no common word layout
    vtCorvanDSM_freeSurface(s);
    return {};
  }
  vtCorvanDSM_readRect(c, s->totalBytes, s, int32_t(x), int32_t(r.top), width, r.height, r.planes);
  const int64_t from = std::max(x, r.left), to = std::min(x + int64_t(width), r.right);
  for (const uint32_t plane : {DSM_PLANE_STENCIL, DSM_PLANE_BACK, DSM_PLANE_FRONT, DSM_PLANE_DEPTH}) {
    if (!(r.planes & plane)) continue;
    const PlanePixels in = planePixels(*r.saved, r.surface, plane), out = planePixels(*s, s, plane);
    const uint32_t mask = out.mask();
    for (int64_t row = 0; row < r.height; ++row)
      for (int64_t column = from; column < to; ++column) {
        const uint32_t *source = in.word(r.dy + row, column - r.saved->savedX);
        uint32_t *target = out.word(row, column - x);
        if (!source || !target) continue;
        const uint32_t pixel = (*source >> in.shift(column - r.saved->savedX)) & mask;
        const uint32_t at = out.shift(column - x);
        *target = (*target & ~(mask << at)) | pixel << at;
      }
  }
  return {s, x, width};
}

void writeStrip(DsmPrivateContext *c, const RestoreRect &r, const Strip &strip) {
  if (!strip.surface) return;
  vtCorvanDSM_writeRect(c, strip.surface->totalBytes, strip.surface, int32_t(strip.x), int32_t(r.top), strip.width,
                        r.height, r.planes);
  vtCorvanDSM_freeSurface(strip.surface);
}

} // namespace

uint32_t vtCorvanDSM_pixelsPerWord(uint32_t colourBits) {
  if (colourBits == 8) return 4;
  return colourBits == 12 || colourBits == 16 ? 2 : 1;
}

int32_t vtCorvanDSM_createSurface(GLsizei width, GLsizei height, uint32_t planes, void **surface, uint32_t flags) {
  if (surface) *surface = nullptr;
  DsmPrivateContext *c = vtCorvanDSM_current();
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (!c || !di || !di->allocServices.allocService || !surface || width < 0 || height < 0) return 0;
  const uint32_t p = colourPixelsPerWord(c);
  const uint64_t unit = widthUnit(planes, p);
  const uint64_t w = (uint64_t(width) + alignmentSlack(planes, p) + unit - 1) / unit * unit;
  const uint64_t n = uint64_t(height) * w;
  const uint64_t stencilBytes = (planes & DSM_PLANE_STENCIL) ? 4 * n / DSM_STENCIL_PIXELS_PER_WORD : 0;
  const uint64_t backBytes = (planes & DSM_PLANE_BACK) ? 4 * n / p : 0;
  const uint64_t frontBytes = (planes & DSM_PLANE_FRONT) ? 4 * n / p : 0;
  const uint64_t depthBytes = (planes & DSM_PLANE_DEPTH) ? 4 * n : 0;
  const uint64_t total = sizeof(DsmSurface) + stencilBytes + backBytes + frontBytes + depthBytes;
  if (total > UINT32_MAX || w > INT32_MAX) return 0; // the header counts in 32 bits

  auto *s = static_cast<DsmSurface *>(di->allocServices.allocService(size_t(total), kSurfaceClass));
  if (!s) return 0;
  std::memset(s, 0, sizeof *s);
  s->callerFlags = flags;
  s->totalBytes = uint32_t(total);
  s->pixelsPerWord = p;
  auto *plane = reinterpret_cast<unsigned char *>(s + 1);
  s->stencilPlane = reinterpret_cast<uint32_t *>(plane);
  s->backPlane = reinterpret_cast<uint32_t *>(plane += stencilBytes);
  s->frontPlane = reinterpret_cast<uint32_t *>(plane += backBytes);
  s->depthPlane = reinterpret_cast<uint32_t *>(plane += frontBytes);
  s->reservedWidth = uint32_t(w);
  s->reservedHeight = uint32_t(height);
  *surface = s;
  return int32_t(w);
}

void vtCorvanDSM_saveSurface(GLint x, GLint y, GLsizei width, GLsizei height, uint32_t planes, void *surface) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  auto *s = static_cast<DsmSurface *>(surface);
  if (!c || !s || width < 0 || height < 0) return;
  // Only the part inside the window is saved: the kernel module moves no
  // pixel outside it, and a rectangle starting above or left of it would
  // move nothing at all.
  Span r = inWindow(x, y, width, height);
  int64_t left = r.left;
  if (planes & (DSM_PLANE_STENCIL | DSM_PLANE_COLOUR))
    left -= floorMod(left, (planes & DSM_PLANE_STENCIL) ? 8 : s->pixelsPerWord);
  // The planes hold no more than they were laid out for.
  r.right = std::min<int64_t>(r.right, left + s->reservedWidth);
  r.bottom = std::min<int64_t>(r.bottom, r.top + s->reservedHeight);
  s->savedX = int32_t(left);
  s->savedY = int32_t(r.top);
  s->savedLeft = int32_t(r.left);
  s->savedWidth = s->savedHeight = 0;
  if (r.empty()) return;
  s->savedWidth = uint32_t(r.right - r.left);
  s->savedHeight = uint32_t(r.bottom - r.top);
  vtCorvanDSM_readRect(c, s->totalBytes, s, s->savedX, s->savedY, uint32_t(r.right - left), s->savedHeight, planes);
  markPlaneTextures(c, s, planes);
}

// The restore is clipped to the saved rectangle at every edge and to the
// window as it is now, so that it writes the saved pixels it covers and
// nothing else; the kernel module refuses a plane whose rows would run
// past the saved ones.
void vtCorvanDSM_restoreSurface(GLint x, GLint y, GLsizei width, GLsizei height, uint32_t planes, void *surface) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  auto *s = static_cast<DsmSurface *>(surface);
  if (!c || !s || width < 0 || height < 0) return;
  const DsmSurface saved = *s;
  const uint32_t p = saved.pixelsPerWord ? saved.pixelsPerWord : 1;
  Span r = inWindow(x, y, width, height);
  r.clip({saved.savedLeft, saved.savedY, int64_t(saved.savedLeft) + saved.savedWidth,
          int64_t(saved.savedY) + saved.savedHeight});
  r.right = std::min(r.right, int64_t(saved.savedX) + storedColumns(saved, planes, p));
  if (r.empty()) return;
  int64_t left = r.left, w = r.right - r.left;
  const int64_t top = r.top, h = r.bottom - r.top;
  int64_t dx = left - saved.savedX;
  const int64_t dy = top - saved.savedY;
  const int64_t unit = widthUnit(planes, p);
  const int64_t a = dx % unit;
  const RestoreRect asked{&saved, s, left, left + w, top, dy, uint32_t(h), planes};
  dx -= a;
  left -= a;
  w += a;
  // The strips around the edges the write passes: the aligned left edge, and
  // the right edge when the write ends inside a word. Texture-memory planes
  // are not words in the surface.
  Strip edges[2] = {};
  const int64_t k = wordPixels(planes, p);
  if (!(saved.callerFlags & DSM_SURFACE_TEXTURE_MEMORY)) {
    const int64_t leftEnd = (a + k - 1) / k * k;
    if (a > 0) edges[0] = readStrip(c, asked, left, uint32_t(leftEnd));
    if (w % k && w / k * k >= leftEnd) edges[1] = readStrip(c, asked, left + w / k * k, uint32_t(k));
  }
  s->stencilPlane = advance(s->stencilPlane, int64_t(saved.stencilStride) * dy + dx / DSM_STENCIL_PIXELS_PER_WORD);
  s->backPlane = advance(s->backPlane, int64_t(saved.colourStride) * dy + dx / p);
  s->frontPlane = advance(s->frontPlane, int64_t(saved.colourStride) * dy + dx / p);
  s->depthPlane = advance(s->depthPlane, int64_t(saved.depthStride) * dy + dx);
  vtCorvanDSM_writeRect(c, saved.totalBytes, s, int32_t(left), int32_t(top), uint32_t(w), uint32_t(h), planes);
  *s = saved;
  for (const Strip &edge : edges) writeStrip(c, asked, edge);
}

void vtCorvanDSM_freeSurface(void *surface) {
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (surface && di && di->allocServices.freeService) di->allocServices.freeService(surface, kSurfaceClass);
}
