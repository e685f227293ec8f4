// Window records: the set-up behind DrvSetPixelFormat and WNDOBJ_SETUP, the
// window callback that keeps the clip list and the planes current, the
// deletion, and the swaps (window-ID flip or copy limited to the damage box).
#include <algorithm>
#include <cstring>

#include "engine/boot.h"
#include "kdsm_objects.h"

namespace {

constexpr FLONG kNotices = WO_RGN_CLIENT_DELTA | WO_RGN_CLIENT | WO_RGN_SURFACE_DELTA;

int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void resetDamage(KdsmWindow *record) {
  record->damageX = record->damageY = 0;
  record->damageWidth = record->damageHeight = 0x7FFFFFFF;
}

DrvPdev *deviceOf(SURFOBJ *surface) {
  return surface && surface->dhpdev ? reinterpret_cast<DrvPdev *>(surface->dhpdev) : nullptr;
}

// The hold goes to the device of the window object's current surface: a
// mode change moves window objects to the new surface and deletes the one
// the window was set up on.
void holdHeap(KdsmWindow *record, int32_t delta) {
  DrvHoldHeapFn hold = record->board->block.holdOffscreenHeap;
  SURFOBJ *surface = record->windowObject ? record->windowObject->psoOwner : nullptr;
  if (hold && deviceOf(surface))
    hold(deviceOf(surface), delta);
}

void freeChunks(KdsmClipChunk *chunk) {
  while (chunk) {
    KdsmClipChunk *next = chunk->next;
    EngFreeMem(chunk);
    chunk = next;
  }
}

void freeClipList(KdsmWindow *record) {
  freeChunks(record->clipList);
  record->clipList = nullptr;
  record->clipCount = 0;
}

// The windows told a new region since the last desktop update ended. Every
// window callback runs under the engine lock.
KdsmWindow *g_pendingWindows = nullptr;

void markPending(KdsmWindow *record) {
  if (record->pending)
    return;
  // At the end, in the order the windows were told.
  KdsmWindow **link = &g_pendingWindows;
  while (*link)
    link = &(*link)->nextPending;
  *link = record;
  record->nextPending = nullptr;
  record->pending = 1;
}

void forgetPending(KdsmWindow *record) {
  if (!record->pending)
    return;
  for (KdsmWindow **link = &g_pendingWindows; *link; link = &(*link)->nextPending)
    if (*link == record) {
      *link = record->nextPending;
      break;
    }
  record->pending = 0;
  record->nextPending = nullptr;
}

// The pixels of a window that moved by (dx, dy) (back buffer, depth and
// stencil), read now and written at the end of the change: each rectangle of the new region takes
// only the pixels whose source lay in the old region (the part of the screen
// the window owned), never pixels of a window that covered it.
void takeOwnedPixels(KdsmWindow *record, const KdsmClipChunk *oldList, int32_t dx, int32_t dy) {
  for (const KdsmClipChunk *to = record->clipList; to; to = to->next)
    for (uint32_t i = 0; i < to->count && i < KDSM_CLIP_CHUNK_RECTS; ++i)
      for (const KdsmClipChunk *from = oldList; from; from = from->next)
        for (uint32_t j = 0; j < from->count && j < KDSM_CLIP_CHUNK_RECTS; ++j) {
          const KdsmRect &o = from->rects[j];
          KdsmRect piece = to->rects[i];
          if (vtKdsm_clipRect(piece.left, piece.top, piece.right, piece.bottom, clamp32(int64_t(o.left) + dx),
                              clamp32(int64_t(o.top) + dy), clamp32(int64_t(o.right) + dx),
                              clamp32(int64_t(o.bottom) + dy)))
            vtKdsm_takeMovedPixels(&record->movedPixels, piece, dx, dy);
        }
}

void releaseOwnWindowId(KdsmWindow *record) {
  if (record->ownWindowId)
    vtKdsm_releaseWindowId(record->ownWindowId);
  record->ownWindowId = 0;
}

// The format-dependent part of the set-up (also run again when a window is
// set up a second time).
void applyFormat(KdsmWindow *record, LONG index, const PIXELFORMATDESCRIPTOR &descriptor) {
  record->pixelFormat = index;
  const bool stereo = (descriptor.dwFlags & PFD_STEREO) != 0;
  record->copySwap = vtKdsm_readSwitch(KDSM_SWITCH_FastBufferSwaps) || stereo ? 0 : 1;
  record->noTearing = vtKdsm_readSwitch(KDSM_SWITCH_NoTearing) ? 1 : 0;
  record->windowId = (descriptor.dwFlags & PFD_SUPPORT_GDI) ? 0 : vtKdsm_allocWindowId(descriptor);
  // A fresh allocation is the window's own exactly when it lies in the
  // range handed out one each (the shared fall-backs never do).
  record->ownWindowId = record->windowId != 0 && vtKdsm_ownsWindowId(record->windowId) ? record->windowId : 0;
  record->descriptor = descriptor;
}

// After a change to a mode of another pixel-format table, the window's
// format index names another format: the window takes that one, with a
// window ID whose display mode shows its pixels (a window of a format that
// supports GDI at one depth would otherwise show through ID 0 at the other,
// as GDI's pixels). The mode set left nothing to keep in its buffers, so it
// starts again at buffer 0; its swap method stays the one it was set up
// with unless stereo decides it. An index the mode does not offer keeps the
// format: no context can be made for it there.
void refitFormat(KdsmWindow *record) {
  const PIXELFORMATDESCRIPTOR *entry = vtKdsm_pixelFormatEntry(record->pixelFormat);
  if (!entry || std::memcmp(entry, &record->descriptor, sizeof *entry) == 0)
    return;
  const bool stereoKept = ((entry->dwFlags ^ record->descriptor.dwFlags) & PFD_STEREO) == 0;
  const uint16_t copySwap = record->copySwap, noTearing = record->noTearing;
  releaseOwnWindowId(record);
  applyFormat(record, record->pixelFormat, *entry);
  if (stereoKept)
    record->copySwap = copySwap;
  record->noTearing = noTearing;
  record->frontIndex = 0;
  record->drawSelect = 0;
}

// Enumerates the window object's current region in batches of up to ten.
template <typename Each> void forEachBatch(WNDOBJ *window, Each each) {
  struct {
    ULONG c;
    RECTL arcl[KDSM_CLIP_CHUNK_RECTS];
  } batch;
  WNDOBJ_cEnumStart(window, CT_RECTANGLES, CD_ANY, 0);
  bool more = true;
  while (more) {
    batch.c = 0;
    more = WNDOBJ_bEnum(window, sizeof batch, reinterpret_cast<ULONG *>(&batch));
    const ULONG count = std::min<ULONG>(batch.c, KDSM_CLIP_CHUNK_RECTS);
    KdsmRect rects[KDSM_CLIP_CHUNK_RECTS];
    uint32_t n = 0;
    for (ULONG i = 0; i < count; ++i)
      if (batch.arcl[i].right > batch.arcl[i].left && batch.arcl[i].bottom > batch.arcl[i].top)
        rects[n++] = KdsmRect{batch.arcl[i].left, batch.arcl[i].top, batch.arcl[i].right, batch.arcl[i].bottom};
    if (n)
      each(rects, n);
  }
}

// The region the window gave up: window ID 0 and no overlay.
void clearGivenUp(const KdsmRect *rects, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const KdsmRect &r = rects[i];
    vtKdsm_fillWindowId(r.left, r.top, r.right, r.bottom, 0);
    vtKdsm_fillOverlay(r.left, r.top, r.right, r.bottom, 0, 0xFFFFFF);
  }
}

// Pixels the window newly owns still hold what the window that had them
// drew, in every plane: they are cleared before the window can read or draw
// them (the overlay and overlay region as before, and besides both colour
// buffers, depth and stencil). Pixels a window gives up are cleared the
// same way, since no window may gain them.
void clearNewlyOwned(const KdsmRect *rects, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    vtKdsm_clearExposedPixels(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
}

// Keeps the rectangles given up for the end of the update: a window that
// moves reads its pixels from its old places when told its new region,
// after what it gave up was named. Without memory they are cleared now.
void keepGivenUp(KdsmWindow *record, const KdsmRect *rects, uint32_t n) {
  auto *chunk = static_cast<KdsmClipChunk *>(EngAllocMem(FL_ZERO_MEMORY, sizeof(KdsmClipChunk), DRV_POOL_TAG));
  if (!chunk) {
    clearNewlyOwned(rects, n);
    return;
  }
  std::copy(rects, rects + n, chunk->rects);
  chunk->count = n;
  chunk->next = record->givenUp;
  record->givenUp = chunk;
}

void clearKeptGivenUp(KdsmWindow *record) {
  for (const KdsmClipChunk *chunk = record->givenUp; chunk; chunk = chunk->next)
    clearNewlyOwned(chunk->rects, std::min<uint32_t>(chunk->count, KDSM_CLIP_CHUNK_RECTS));
  freeChunks(record->givenUp);
  record->givenUp = nullptr;
}

// The new region: the window ID painted over it and what a move takes
// along read from the old one. Nothing here writes a colour, depth or
// stencil pixel: every window of the change is told its new region before
// any pixel is cleared or moved (see endOfChange).
void newClientRegion(KdsmWindow *record, WNDOBJ *window) {
  // The old region is kept until the move has read from it; pixels taken
  // for a change that never ended are not placed.
  vtKdsm_freeMovedPixels(record->movedPixels);
  record->movedPixels = nullptr;
  KdsmClipChunk *const oldList = record->clipList;
  record->clipList = nullptr;
  record->clipCount = 0;
  markPending(record);
  refitFormat(record);
  KdsmClipChunk **tail = &record->clipList;
  bool full = false;
  forEachBatch(window, [&](const KdsmRect *rects, uint32_t n) {
    if (full)
      return;
    auto *chunk = static_cast<KdsmClipChunk *>(EngAllocMem(FL_ZERO_MEMORY, sizeof(KdsmClipChunk), DRV_POOL_TAG));
    if (!chunk) {
      full = true; // the list keeps the chunks built so far
      return;
    }
    vtKdsm_paintWindowId(rects, n, record->windowId);
    std::copy(rects, rects + n, chunk->rects);
    chunk->count = n;
    *tail = chunk;
    tail = &chunk->next;
    record->clipCount += n;
  });
  const RECTL &client = window->rclClient;
  if (record->lastX != -1 && record->lastY != -1 && (client.left != record->lastX || client.top != record->lastY)) {
    const int32_t dx = clamp32(int64_t(client.left) - record->lastX);
    const int32_t dy = clamp32(int64_t(client.top) - record->lastY);
    takeOwnedPixels(record, oldList, dx, dy);
  }
  freeChunks(oldList);
  record->lastX = client.left;
  record->lastY = client.top;
}

// The end of a change, when every window has been told its new region and
// what it gained, and has cleared that: the first region the window is told
// comes to it whole (no notice of a change names it) and is cleared now;
// then the pixels a move takes along are written to their new places.
void endOfChange(KdsmWindow *record) {
  if (!record->regionTold)
    for (const KdsmClipChunk *chunk = record->clipList; chunk; chunk = chunk->next)
      clearNewlyOwned(chunk->rects, std::min<uint32_t>(chunk->count, KDSM_CLIP_CHUNK_RECTS));
  record->regionTold = 1;
  vtKdsm_placeMovedPixels(record->movedPixels);
  record->movedPixels = nullptr;
}

void deleteWindow(KdsmWindow *record, WNDOBJ *window) {
  DrvModulePrivate *module = kdsmModule();
  holdHeap(record, -1);
  if (module->windowCount && --module->windowCount == 0 && module->setDrawAllGdiBuffers)
    module->setDrawAllGdiBuffers(0);
  if (module->overlayPaletteOwner == record)
    module->overlayPaletteOwner = nullptr;
  EngFreeMem(record->accumBuffer);
  forgetPending(record);
  vtKdsm_freeMovedPixels(record->movedPixels);
  // What it gave up earlier in the update under way, and then what it still
  // showed: its ID left there would keep showing the buffer the ID's table
  // entry selects (with exchange swaps, maybe its last back buffer) wherever
  // the desktop now lies, and its pixels would stay in every plane where no
  // window gains them (the desktop, a frame). Windows that gain those pixels
  // are told after this and paint their own IDs; no window takes pixels
  // along from a window that is gone.
  clearKeptGivenUp(record);
  for (const KdsmClipChunk *chunk = record->clipList; chunk; chunk = chunk->next) {
    const uint32_t n = std::min<uint32_t>(chunk->count, KDSM_CLIP_CHUNK_RECTS);
    clearGivenUp(chunk->rects, n);
    clearNewlyOwned(chunk->rects, n);
  }
  freeClipList(record);
  releaseOwnWindowId(record);
  // No context keeps drawing into a window that is gone.
  for (KdsmContext *context = vtKdsm_contextList(); context; context = context->next)
    if (context->window == window)
      context->window = nullptr;
  WNDOBJ_vSetConsumer(window, nullptr);
  EngFreeMem(record);
}

// Runs on the board the window was set up on.
struct BoardScope {
  DrvBoardRecord *saved;
  explicit BoardScope(DrvBoardRecord *board) : saved(g_kdsmBoard) { g_kdsmBoard = board; }
  ~BoardScope() { g_kdsmBoard = saved; }
};

} // namespace

KdsmWindow *vtKdsm_windowOf(WNDOBJ *window) {
  return window ? static_cast<KdsmWindow *>(window->pvConsumer) : nullptr;
}

bool vtKdsm_callerOwnsWindow(WNDOBJ *window) {
  const ULONG process = EngGetCurrentProcessId();
  if (!window || eng_windowObjectOwner(window) != process)
    return false;
  const KdsmWindow *record = vtKdsm_windowOf(window);
  return !record || record->process == process;
}

BOOL vtKdsm_setupWindow(SURFOBJ *surface, HWND hwnd, LONG index, const PIXELFORMATDESCRIPTOR &descriptor) {
  const ULONG process = EngGetCurrentProcessId();
  WNDOBJ *window = EngCreateWnd(surface, hwnd, vtKdsm_windowChanged, kNotices, int(index));
  // Only an existing window whose window object belongs to the caller.
  if (!window || eng_windowObjectOwner(window) != process)
    return FALSE;
  if (KdsmWindow *existing = vtKdsm_windowOf(window)) {
    if (existing->process != process)
      return FALSE;
    releaseOwnWindowId(existing);
    applyFormat(existing, index, descriptor);
    return TRUE;
  }
  auto *record = static_cast<KdsmWindow *>(EngAllocMem(FL_ZERO_MEMORY, sizeof(KdsmWindow), DRV_POOL_TAG));
  if (!record)
    return FALSE;
  record->accumWidth = record->accumHeight = -1;
  record->lastX = record->lastY = -1;
  resetDamage(record);
  std::fill(std::begin(record->overlayPalette), std::end(record->overlayPalette), 0xFFFFFFu);
  applyFormat(record, index, descriptor);
  record->surface = window->psoOwner ? window->psoOwner : surface;
  record->board = g_kdsmBoard;
  record->windowObject = window;
  record->process = process;
  WNDOBJ_vSetConsumer(window, record);
  holdHeap(record, +1);
  DrvModulePrivate *module = kdsmModule();
  ++module->windowCount;
  if (module->setDrawAllGdiBuffers)
    module->setDrawAllGdiBuffers(vtKdsm_readSwitch(KDSM_SWITCH_DrawAllGdiBuffers));
  return TRUE;
}

// The end of a desktop update names no window: every window told a new
// region in it places what its move took along, once all have cleared what
// they gained.
static void endOfDesktopUpdate() {
  // What every window gave up is cleared before any move places pixels
  // there (a window may move onto another's old place).
  for (KdsmWindow *record = g_pendingWindows; record; record = record->nextPending) {
    BoardScope scope(record->board);
    clearKeptGivenUp(record);
  }
  while (KdsmWindow *record = g_pendingWindows) {
    forgetPending(record);
    BoardScope scope(record->board);
    endOfChange(record);
  }
}

void vtKdsm_windowChanged(WNDOBJ *window, FLONG flags) {
  if (!window) {
    if (flags == WOC_CHANGED)
      endOfDesktopUpdate();
    return;
  }
  KdsmWindow *record = vtKdsm_windowOf(window);
  if (!record)
    return;
  BoardScope scope(record->board);
  switch (flags) {
  case WOC_RGN_CLIENT_DELTA:
    forEachBatch(window, [](const KdsmRect *rects, uint32_t n) { clearNewlyOwned(rects, n); });
    break;
  case WOC_RGN_CLIENT:
    newClientRegion(record, window);
    break;
  case WOC_RGN_SURFACE_DELTA:
    markPending(record);
    forEachBatch(window, [record](const KdsmRect *rects, uint32_t n) {
      clearGivenUp(rects, n);
      keepGivenUp(record, rects, n);
    });
    break;
  case WOC_DELETE:
    deleteWindow(record, window);
    break;
  default:
    break;
  }
}

BOOL vtKdsm_swapBuffers(SURFOBJ *surface, WNDOBJ *window) {
  KdsmWindow *record = vtKdsm_windowOf(window);
  if (!surface || !record || !vtKdsm_callerOwnsWindow(window) || !(record->descriptor.dwFlags & PFD_DOUBLEBUFFER))
    return FALSE;
  BoardScope scope(record->board);
  vtKdsm_swapWindow(record, window);
  return TRUE;
}

void vtKdsm_swapWindow(KdsmWindow *record, WNDOBJ *window) {
  record->frontIndex = 1 - record->frontIndex;
  if (record->copySwap) {
    vtKdsm_copySwap(record, window);
    return;
  }
  KdsmStream stream;
  if (vtKdsm_beginStream(stream)) {
    if (record->noTearing) {
      // The scan-line window: two lines above the top (line 2 at the
      // least) to one below the bottom.
      const int64_t first = std::max<int64_t>(int64_t(window->rclClient.top) - 2, 2);
      const int64_t last = int64_t(window->rclClient.bottom) + 1;
      vtKdsm_streamWrite(stream, BOARD_REG_SCANLINE_WINDOW,
                         (uint32_t(first) & 0xFFFF) << 16 | (uint32_t(last) & 0xFFFF));
      vtKdsm_streamWrite(stream, BOARD_REG_SCANLINE_WINDOW + 4, 0);
      vtKdsm_streamWrite(stream, BOARD_REG_SCANLINE_WINDOW, 0x10001000);
      vtKdsm_streamWrite(stream, BOARD_REG_SCANLINE_WINDOW + 4, 0);
    }
    if (record->ownWindowId)
      vtKdsm_streamWrite(stream, BOARD_REG_WID_BUFFER + 4 * record->windowId, record->frontIndex | 2);
    if (stream.count)
      vtKdsm_submitStream(stream);
  }
  if (!record->ownWindowId) {
    record->windowId = vtKdsm_partnerWindowId(record->windowId);
    for (KdsmClipChunk *chunk = record->clipList; chunk; chunk = chunk->next)
      vtKdsm_paintWindowId(chunk->rects, chunk->count, record->windowId);
  }
  record->drawSelect = record->frontIndex == 1 ? 3 : 0;
}

void vtKdsm_copySwap(KdsmWindow *record, WNDOBJ *window) {
  const RECTL &client = window->rclClient;
  const bool damaged = record->damageValid != 0;
  int32_t d0x = 0, d0y = 0, d1x = 0, d1y = 0;
  if (damaged) {
    d0x = clamp32(int64_t(client.left) + record->damageX);
    d0y = clamp32(int64_t(client.bottom) - record->damageY - record->damageHeight);
    d1x = clamp32(int64_t(client.left) + record->damageX + record->damageWidth);
    d1y = clamp32(int64_t(client.bottom) - record->damageY);
    resetDamage(record);
  }
  for (KdsmClipChunk *chunk = record->clipList; chunk; chunk = chunk->next)
    for (uint32_t i = 0; i < chunk->count; ++i) {
      KdsmRect r = chunk->rects[i];
      if (damaged && !vtKdsm_clipRect(r.left, r.top, r.right, r.bottom, d0x, d0y, d1x, d1y))
        continue;
      vtKdsm_blitBackToFront(r.left, r.top, r.right, r.bottom);
    }
  record->damageValid = 0;
}

void vtKdsm_addDamageRect(KdsmWindow *record, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width < 0 || height < 0)
    return;
  if (!record->damageValid) {
    record->damageX = x, record->damageY = y, record->damageWidth = width, record->damageHeight = height;
    record->damageValid = 1;
    return;
  }
  int64_t dx = record->damageX, dy = record->damageY, dw = record->damageWidth, dh = record->damageHeight;
  int64_t w = width, h = height;
  if (x < dx) {
    dw += dx - x;
    dx = x;
  } else {
    w += x - dx;
  }
  if (y < dy) {
    dh += dy - y;
    dy = y;
  } else {
    h += y - dy;
  }
  record->damageX = clamp32(dx);
  record->damageY = clamp32(dy);
  record->damageWidth = clamp32(std::max(dw, w));
  record->damageHeight = clamp32(std::max(dh, h));
}
