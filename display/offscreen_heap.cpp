// Off-screen device bitmaps: the heap over the device's off-screen areas,
// device bitmap create and delete, and the moves between off-screen memory
// and system memory when the heap is given up and taken back.
#include <initializer_list>
#include <utility>

#include "drv_internal.h"

namespace {
constexpr FLONG kDeviceBitmapHooks = 0x4000; // or-ed into the device's hooks

// Wraps an area's video memory in an engine bitmap and keeps it locked. The handle is written only
// on success; the caller then owns both and must unlock before deleting.
SURFOBJ *lockedAreaBitmap(DrvPdev *device, const DrvOffscreenAreaState &state, HBITMAP *handle) {
  const DrvOffscreenAreaDesc *desc = state.desc;
  HBITMAP bitmap = EngCreateBitmap(SIZEL{LONG(desc->width), LONG(desc->height)}, LONG(desc->pitch),
                                   device->bitmapFormat, BMF_TOPDOWN, state.areaPixels);
  if (!bitmap)
    return nullptr;
  SURFOBJ *surface = EngAssociateSurface(bitmap, device->engineDevice, 0) ? EngLockSurface(bitmap) : nullptr;
  if (!surface) {
    EngDeleteSurface(bitmap);
    return nullptr;
  }
  *handle = bitmap;
  return surface;
}

// Accepts a half-built state, because each pointer is tested on its own, and clears what it frees
// so that a second call does nothing.
void releaseAreaBitmaps(DrvOffscreenAreaState &state) {
  for (auto [surface, handle] : {std::pair{&state.dstSurface, &state.dstBitmap}, std::pair{&state.srcSurface, &state.srcBitmap}}) {
    if (*surface)
      EngUnlockSurface(*surface);
    if (*handle)
      EngDeleteSurface(*handle);
    *surface = nullptr;
    *handle = nullptr;
  }
}

// Frees whatever the heap holds, without moving any bitmap.
void releaseHeap(DrvPdev *device) {
  if (!device->areaStates)
    return;
  // The blocks go first, since their roots are reached through the area states freed below.
  // Bitmaps still placed off screen would keep dangling block pointers, so they must have been
  // moved out before.
  vtDrv_freeRootBlocks(device);
  for (uint32_t i = 0; i < device->areaCount; ++i)
    releaseAreaBitmaps(device->areaStates[i]);
  EngFreeMem(device->areaStates);
  device->areaStates = nullptr;
  device->areaCount = 0;
  device->freeList = nullptr;
}

void deleteSystemCopy(SURFOBJ *surface) {
  // The handle is read before the unlock, after which the surface pointer may no longer be used.
  HSURF handle = surface->hsurf;
  EngUnlockSurface(surface);
  EngDeleteSurface(handle);
}

// The fallback when the hardware path refuses. Both surfaces are copied from their origin, so an
// area surface must first be pointed at the right pixels. The access bracket is closed whether or
// not the copy succeeds.
bool copyWithEngine(DrvPdev *device, SURFOBJ *dst, SURFOBJ *src, uint32_t width, uint32_t height, uint32_t dstCode,
                    uint32_t srcCode) {
  RECTL rect = {0, 0, LONG(width), LONG(height)};
  POINTL origin = {0, 0};
  device->hwBlock.beginAccess(dstCode, srcCode);
  BOOL copied = EngCopyBits(dst, src, nullptr, nullptr, &rect, &origin);
  device->hwBlock.endAccess();
  return copied != FALSE;
}
} // namespace

// Slides one of the area's shared surfaces over a single block. lDelta is left as it is, so the
// pixels must belong to the same area, and the surface must be pointed anew before each use.
void vtDrv_pointAreaSurface(SURFOBJ *surface, uint8_t *pixels, uint32_t width, uint32_t height) {
  surface->pvScan0 = pixels;
  surface->pvBits = pixels;
  surface->sizlBitmap = SIZEL{LONG(width), LONG(height)};
}

// Returns 1 when the heap is ready, also if it existed before, and 0 when it cannot be had at
// present. The area states are built first, then the root blocks, and last the bitmaps waiting in
// system memory are moved in. A failure on the way releases everything built so far.
uint32_t vtDrv_buildOffscreenHeap(DrvPdev *device) {
  DrvBoardRecord *record = device->boardRecord;
  DrvBoardBlock *block = device->hwBlock.board;
  if (block->areaList.count == 0 || (record->directDrawActive & 1) || record->heapHoldCount > 0)
    return 0;
  if (device->areaStates)
    return 1;
  uint32_t count = block->areaList.count;
  device->areaStates = static_cast<DrvOffscreenAreaState *>(
      EngAllocMem(FL_ZERO_MEMORY, count * static_cast<ULONG>(sizeof(DrvOffscreenAreaState)), DRV_POOL_TAG));
  if (!device->areaStates)
    return 0;
  device->areaCount = count;
  uint32_t usable = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const DrvOffscreenAreaDesc *desc = &block->areaList.items[i];
    // A skipped area keeps its zeroed state, and the null desc is what makes
    // vtDrv_createRootBlocks pass over it.
    if (!(desc->flags & 0x20))
      continue;
    DrvOffscreenAreaState &state = device->areaStates[i];
    state.desc = desc;
    state.areaPixels = block->frameAperture + desc->offset;
    // Rounds up to whole bytes: 15 bits per pixel gives 22 / 8 = 2.
    state.bytesPerPixel = (device->bitsPerPixel + 7u) / 8u;
    state.dstSurface = lockedAreaBitmap(device, state, &state.dstBitmap);
    // The source surface is tried only after the destination one, so the single test below catches
    // a failure of either.
    state.srcSurface = state.dstSurface ? lockedAreaBitmap(device, state, &state.srcBitmap) : nullptr;
    if (!state.srcSurface) {
      releaseHeap(device);
      return 0;
    }
    ++usable;
  }
  if (usable == 0 || !vtDrv_createRootBlocks(device)) {
    releaseHeap(device);
    return 0;
  }
  vtDrv_moveBackToOffscreen(device);
  return 1;
}

// Gives up the heap only once every bitmap has left it. If one cannot be moved, the heap stays
// usable and false is returned, but those already moved remain in system memory.
bool vtDrv_freeOffscreenHeap(DrvPdev *device) {
  if (!device->areaStates)
    return true;
  if (!vtDrv_moveAllToSystem(device))
    return false;
  releaseHeap(device);
  return true;
}

// Copies the pixels into a new engine bitmap, then releases the block and switches the record
// over. Until the copy has succeeded the record is unchanged, so a failure leaves the bitmap where
// it was. Null and bitmaps already in system memory count as success.
uint32_t vtDrv_moveToSystem(DrvPdev *device, DrvDeviceBitmap *bitmap) {
  if (!bitmap || bitmap->location == DRV_LOC_SYSTEM)
    return 1;
  if (bitmap->location != DRV_LOC_OFFSCREEN)
    return 0;
  DrvOffscreenBlock *block = bitmap->block;
  DrvOffscreenAreaState *state = bitmap->areaState;
  // Rows are padded to four bytes: 101 one-byte pixels take 104 bytes.
  LONG lineBytes = LONG((state->bytesPerPixel * bitmap->width + 3) & ~3u);
  HBITMAP copy = EngCreateBitmap(SIZEL{LONG(bitmap->width), LONG(bitmap->height)}, lineBytes, bitmap->format,
                                 BMF_TOPDOWN, nullptr);
  if (!copy)
    return 0;
  SURFOBJ *surface = EngAssociateSurface(copy, device->engineDevice, 0) ? EngLockSurface(copy) : nullptr;
  if (!surface) {
    EngDeleteSurface(copy);
    return 0;
  }
  DrvBltParams params = {};
  params.srcX = LONG(block->x);
  params.srcY = LONG(block->y);
  params.width = LONG(bitmap->width);
  params.height = LONG(bitmap->height);
  params.rop = 0xCC;
  params.flags = 0x10;
  params.srcCode = block->areaId;
  params.srcStride = LONG(block->pitch); // the pixel port advances a frame row per source row
  params.dstCode = DRV_LOC_SYSTEM;
  params.dstBits = static_cast<uint8_t *>(surface->pvScan0);
  params.dstStride = surface->lDelta;
  // A negative result means the hardware path did not do the copy; the engine then reads the block
  // through the area's source surface.
  bool copied = device->hwBlock.screenToHost(&params) >= 0;
  if (!copied) {
    vtDrv_pointAreaSurface(state->srcSurface, bitmap->pixels, bitmap->width, bitmap->height);
    copied = copyWithEngine(device, surface, state->srcSurface, bitmap->width, bitmap->height, DRV_LOC_SYSTEM,
                            block->areaId);
  }
  if (!copied) {
    deleteSystemCopy(surface);
    return 0;
  }
  // The block is released only now, because until the copy is complete it holds the sole set of
  // pixels.
  vtDrv_freeOffscreen(device, block);
  bitmap->pixels = static_cast<uint8_t *>(surface->pvScan0);
  bitmap->pitch = static_cast<uint32_t>(surface->lDelta);
  // The surface stays locked for as long as the bitmap lives in system memory, which keeps the
  // stored pixel pointer valid; deleteSystemCopy ends that.
  bitmap->systemSurface = surface;
  bitmap->block = nullptr;
  bitmap->areaState = nullptr;
  bitmap->location = DRV_LOC_SYSTEM;
  return 1;
}

// Carries on after a failure, so as many bitmaps as possible leave the heap, and reports 0 if any
// stayed behind.
uint32_t vtDrv_moveAllToSystem(DrvPdev *device) {
  if (!device->areaStates)
    return 1;
  uint32_t all = 1;
  for (DrvDeviceBitmap *bitmap = device->bitmapList; bitmap; bitmap = bitmap->next)
    if (bitmap->location == DRV_LOC_OFFSCREEN && !vtDrv_moveToSystem(device, bitmap))
      all = 0;
  return all;
}

void vtDrv_moveBackToOffscreen(DrvPdev *device) {
  // New bitmaps are put at the head of the list, so the tail is the oldest. Walking back along
  // prev gives older bitmaps the first choice of space.
  DrvDeviceBitmap *oldest = device->bitmapList;
  while (oldest && oldest->next)
    oldest = oldest->next;
  for (DrvDeviceBitmap *bitmap = oldest; bitmap; bitmap = bitmap->prev) {
    if (bitmap->location != DRV_LOC_SYSTEM || !bitmap->systemSurface)
      continue;
    DrvOffscreenBlock *block = vtDrv_allocOffscreen(device, bitmap->width, bitmap->height);
    // A bitmap that finds no room keeps its system copy and still works from there; a smaller one
    // later in the list may yet fit.
    if (!block)
      continue;
    DrvBltParams params = {};
    params.dstX = LONG(block->x);
    params.dstY = LONG(block->y);
    params.width = LONG(bitmap->width);
    params.height = LONG(bitmap->height);
    params.rop = 0xCC;
    params.flags = 0x10;
    params.srcCode = DRV_LOC_SYSTEM;
    params.dstCode = block->areaId;
    params.srcBits = bitmap->pixels;
    params.srcStride = LONG(bitmap->pitch);
    params.dstBits = block->pixels;
    params.dstStride = LONG(block->pitch);
    bool copied = device->hwBlock.hostToScreen(&params) >= 0;
    if (!copied) {
      vtDrv_pointAreaSurface(block->areaState->dstSurface, block->pixels, bitmap->width, bitmap->height);
      copied = copyWithEngine(device, block->areaState->dstSurface, bitmap->systemSurface, bitmap->width,
                              bitmap->height, block->areaId, DRV_LOC_SYSTEM);
    }
    // The new block goes back to the allocator and the system copy, still intact, remains the
    // bitmap's storage.
    if (!copied) {
      vtDrv_freeOffscreen(device, block);
      continue;
    }
    deleteSystemCopy(bitmap->systemSurface);
    bitmap->systemSurface = nullptr;
    bitmap->pixels = block->pixels;
    bitmap->pitch = block->pitch;
    bitmap->block = block;
    bitmap->areaState = block->areaState;
    bitmap->location = DRV_LOC_OFFSCREEN;
  }
}

// Places a new bitmap off screen or returns null, which leaves the bitmap to the engine. Nothing
// is linked into the device's list until every step has succeeded.
HBITMAP DrvCreateDeviceBitmap(DHPDEV dhpdev, SIZEL sizl, ULONG iFormat) {
  DrvPdev *device = vtDrv_pdev(dhpdev);
  // Both sides must be at least 16 and one of them above 32, so 32x32 is refused and 33x16 passes.
  // On a screen 768 rows high, the tallest bitmap accepted has 760.
  if (!device->areaStates || iFormat != device->bitmapFormat || (sizl.cx <= 32 && sizl.cy <= 32) || sizl.cx < 16 ||
      sizl.cy < 16 || sizl.cy > LONG(device->height) - 8)
    return nullptr;
  DrvOffscreenBlock *block = vtDrv_allocOffscreen(device, uint32_t(sizl.cx), uint32_t(sizl.cy));
  if (!block)
    return nullptr;
  auto *bitmap =
      static_cast<DrvDeviceBitmap *>(EngAllocMem(FL_ZERO_MEMORY, sizeof(DrvDeviceBitmap), DRV_POOL_TAG));
  HBITMAP handle = bitmap ? EngCreateDeviceBitmap(reinterpret_cast<DHSURF>(bitmap), sizl, iFormat) : nullptr;
  // An unassociated handle is dropped here, so that the branch below handles this failure together
  // with the earlier ones.
  if (handle && !EngAssociateSurface(handle, device->engineDevice, device->hookFlags | kDeviceBitmapHooks)) {
    EngDeleteSurface(handle);
    handle = nullptr;
  }
  if (!handle) {
    EngFreeMem(bitmap);
    vtDrv_freeOffscreen(device, block);
    return nullptr;
  }
  bitmap->format = static_cast<uint8_t>(iFormat);
  bitmap->location = DRV_LOC_OFFSCREEN;
  bitmap->one = 1;
  bitmap->surface = handle;
  bitmap->pixels = block->pixels;
  bitmap->pitch = block->pitch;
  bitmap->width = uint32_t(sizl.cx);
  bitmap->height = uint32_t(sizl.cy);
  bitmap->block = block;
  bitmap->areaState = block->areaState;
  bitmap->owner = device;
  // The record comes zeroed, so prev is already null, as the head of the list requires.
  bitmap->next = device->bitmapList;
  if (device->bitmapList)
    device->bitmapList->prev = bitmap;
  device->bitmapList = bitmap;
  return handle;
}

// Releases the storage that the current location calls for, unlinks the record from the device's
// list and frees it last, since the earlier steps still read its fields.
void DrvDeleteDeviceBitmap(DHSURF dhsurf) {
  auto *bitmap = reinterpret_cast<DrvDeviceBitmap *>(dhsurf);
  if (!bitmap)
    return;
  DrvPdev *device = bitmap->owner;
  if (bitmap->location == DRV_LOC_OFFSCREEN && device)
    vtDrv_freeOffscreen(device, bitmap->block);
  else if (bitmap->location == DRV_LOC_SYSTEM && bitmap->systemSurface)
    deleteSystemCopy(bitmap->systemSurface);
  // Without a predecessor the record is normally the head; the comparison keeps the list intact if
  // it is not.
  if (bitmap->prev)
    bitmap->prev->next = bitmap->next;
  else if (device && device->bitmapList == bitmap)
    device->bitmapList = bitmap->next;
  if (bitmap->next)
    bitmap->next->prev = bitmap->prev;
  // The engine's handle was made here, so it is deleted here.
  if (bitmap->surface)
    EngDeleteSurface(bitmap->surface);
  EngFreeMem(bitmap);
}
