// What the engine's source files share: handle tables, failure injection,
// counters, and the hooks between the object kinds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/boot.h"

namespace eng {

// ---------------------------------------------------------------------------
// Handles are 32-bit cookies, never 0 and never reused, so a stale or forged
// handle finds nothing instead of freed memory.

template <class H> H makeHandle(uint32_t value) { return reinterpret_cast<H>(static_cast<uintptr_t>(value)); }
template <class H> uint32_t handleValue(H handle) {
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  return v > UINT32_MAX ? 0 : static_cast<uint32_t>(v);
}

template <class T> class HandleTable {
public:
  uint32_t add(T *object) {
    std::lock_guard<std::mutex> guard(mutex_);
    uint32_t handle = next_++;
    map_[handle] = object;
    return handle;
  }
  T *find(uint32_t handle) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = map_.find(handle);
    return it == map_.end() ? nullptr : it->second;
  }
  T *remove(uint32_t handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = map_.find(handle);
    if (it == map_.end())
      return nullptr;
    T *object = it->second;
    map_.erase(it);
    return object;
  }
  size_t size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return map_.size();
  }
  // A copy, in handle order, for walks that may call out of the engine.
  std::vector<std::pair<uint32_t, T *>> snapshot() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::pair<uint32_t, T *>> items(map_.begin(), map_.end());
    std::sort(items.begin(), items.end(), [](auto &a, auto &b) { return a.first < b.first; });
    return items;
  }

private:
  mutable std::mutex mutex_;
  std::unordered_map<uint32_t, T *> map_;
  uint32_t next_ = 1;
};

// ---------------------------------------------------------------------------
// Failure injection and counters (checks.cpp).

// Counts a call of the service; true when this call must fail.
bool failHere(EngFailPoint point);
void countViolation();
void countBadFree();

// Live objects of each kind, for eng_liveObjects.
ULONG poolBlockCount();
ULONG surfaceCount(bool lockedOnly);
ULONG paletteCount();
ULONG semaphoreCount();
ULONG driverObjectCount();
ULONG windowObjectCount();
ULONG imageCount();
ULONG securedRangeCount();

// ---------------------------------------------------------------------------
// Memory (pool.cpp, secure_mem.cpp, process_maps.cpp, client_pages.cpp).

// Marks the pages lent to pid as an ended process's: taken back, they
// stay its dead pages (a simulated process's threads may outlive its end).
void markClientPagesEnded(ULONG pid);
// Gives back the dead pages of every ended process (at shutdown, when no
// simulated process's thread runs any more).
void releaseEndedClientPages();

// Kernel memory of the engine's own (escape copies): registered as kernel
// memory, not counted as pool, never failed by injection.
void *kernelAlloc(size_t size);
void kernelFree(void *block);
// The loaded segments of the kernel-side images (image_memory.cpp): an image
// the engine loaded is entered at its load and leaves at its unload; the
// engine's own image is always in.
void addImageMemory(void *module);
void removeImageMemory(void *module);
bool inImageMemory(uintptr_t first, uintptr_t end);
// Every byte of [address, address + size) mapped with the access asked for.
bool rangeMapped(const void *address, size_t size, ULONG access);

// ---------------------------------------------------------------------------
// Client memory touched without trusting it (client_copy.cpp): each call
// answers false where the access faults, and makes no system call.

// size bytes of the client's memory into the kernel's, and back.
bool copyFromClient(void *kernel, const void *client, size_t size);
bool copyToClient(void *client, const void *kernel, size_t size);
// One byte a page read (ENG_SECURE_READ) or atomically or-ed with zero
// (ENG_SECURE_WRITE): false when a page of the range cannot take it.
bool probeClient(const void *client, size_t size, ULONG access);
// The bytes from begin a copy of size bytes (a range that does not wrap)
// reads, or writes, before it faults: those before the first page of the
// range without that access, all of them when there is none.
size_t clientBytesReached(uintptr_t begin, size_t size, bool write);

// Under the address sanitizer (sanitizer_memory.cpp): whether [begin, end)
// touches the sanitizer's shadow, which no client owns; and a report, as the
// sanitizer makes one, of a copy of size bytes from begin reaching heap bytes
// it holds poisoned before the copy faults. Without it, false and nothing.
bool inSanitizerMemory(uintptr_t begin, uintptr_t end);
void checkClientAccess(uintptr_t begin, size_t size, bool write);

// ---------------------------------------------------------------------------
// The device (device.cpp).

DHPDEV dhpdevOf(HDEV hdev);
bool validDevice(HDEV hdev);
void (*driverFunction(ULONG index))(void);
// The surface the route hands to DrvEscape and friends.
SURFOBJ *routeSurface();
// The route of the user side's escapes (route.cpp).
void installRoute();
void removeRoute();
// A lock of the engine's own on a surface (no failure injection).
SURFOBJ *lockSurfaceQuiet(HSURF hsurf);

// ---------------------------------------------------------------------------
// Clip regions (clipobj.cpp): the rectangles behind a CLIPOBJ.

struct ClipState {
  std::vector<RECTL> rects; // the region, in y-x bands (region.h)
  std::vector<RECTL> order; // the enumeration under way
  size_t cursor = 0;
};
void registerClip(CLIPOBJ *pco, ClipState *state);
void unregisterClip(CLIPOBJ *pco);
// Sets the region (bounds, complexity) of a registered clip object: the
// pixels of rects, held in y-x bands.
void setClipRegion(CLIPOBJ *pco, ClipState *state, const std::vector<RECTL> &rects);
// The rectangles a drawing call may touch, cut to limit: the whole of limit
// for a trivial clip (or none given).
std::vector<RECTL> clipRectangles(const CLIPOBJ *pco, const RECTL &limit);

// ---------------------------------------------------------------------------
// Window objects (wndobj.cpp) and driver objects (driver_obj.cpp).

WNDOBJ *windowObjectOf(HWND hwnd);
// Delivers the first notice of window objects made by the call that ended.
void deliverNewWindowNotices();
void deleteWindowObjects(bool allProcesses, ULONG pid);
void deleteDriverObjects(bool allProcesses, ULONG pid);
void runProcessExitProcs(ULONG pid);
void moveWindowObjectsTo(SURFOBJ *surface);
// After the desktop surface changed: every window object the driver took
// over is told its client region again, changed or not.
void retellWindowObjects();
void startWindowTracking();
void stopWindowTracking();
// The screen's non-client part, the desktop's visible region and every
// visible frame (desktop_erase.cpp): noted when tracking starts; after each
// change of the windows, the part newly there in now (read with the windows'
// regions) is painted with the desktop's background.
bool desktopVisible(std::vector<RECTL> &out);
void noteDesktopRegion();
void forgetDesktopRegion();
void eraseExposedDesktop(std::vector<RECTL> now);

// ---------------------------------------------------------------------------
// Objects made for drivers (objects.cpp): a registry of what the engine made,
// so that a pointer a driver hands back is recognised by kind.

enum class ObjectKind { Clip, Brush, Xlate, Palobj, Path, String };
void registerObject(void *object, ObjectKind kind, void (*deleter)(void *));
bool isObject(const void *object, ObjectKind kind);

// The engine's pattern of a pattern brush (null for solid brushes).
SURFOBJ *brushPattern(const BRUSHOBJ *pbo, XLATEOBJ **pxlo);

} // namespace eng
