// Surfaces: engine bitmaps (memory the engine or the driver provides),
// device surfaces and device bitmaps, behind 32-bit handles.
#include <cstdlib>
#include <cstring>

#include "engine_internal.h"
#include "pixels.h"

namespace {

// The SURFOBJ is embedded, so the pointer a lock hands out points into this record and lives
// exactly as long as it does.
struct Surface {
  SURFOBJ so;
  // Stays null for caller's memory and for driver surfaces, which is how EngDeleteSurface knows
  // there is nothing to free.
  void *ownBits = nullptr; // bits the engine allocated
  FLONG hooks = 0;
  int locks = 0;
};

eng::HandleTable<Surface> &surfaces() {
  static eng::HandleTable<Surface> table;
  return table;
}

// One mutex serves the lock counts of all surfaces; every increment and decrement of locks happens
// under it.
std::mutex &lockMutex() {
  static std::mutex m;
  return m;
}

// Bitmaps larger than this are refused rather than allocated.
constexpr uint64_t kMaxBitmapBytes = 256ull << 20;

// The handle exists only once the table has taken the record, so it is written back into the
// SURFOBJ afterwards. surfaceOfObject needs it there to find the record again.
HSURF addSurface(Surface *s) {
  uint32_t handle = surfaces().add(s);
  s->so.hsurf = eng::makeHandle<HSURF>(handle);
  return s->so.hsurf;
}

// Looks up the handle stored in the object, then checks that the record found really contains this
// object. A copied SURFOBJ carries a valid handle but has another address, so it yields null.
Surface *surfaceOfObject(SURFOBJ *pso) {
  if (!pso)
    return nullptr;
  Surface *s = surfaces().find(eng::handleValue(pso->hsurf));
  return (s && &s->so == pso) ? s : nullptr;
}

} // namespace

namespace eng {

ULONG surfaceCount(bool lockedOnly) {
  if (!lockedOnly)
    return static_cast<ULONG>(surfaces().size());
  std::lock_guard<std::mutex> guard(lockMutex());
  ULONG n = 0;
  for (auto &[handle, s] : surfaces().snapshot())
    n += s->locks > 0 ? 1 : 0;
  return n;
}

} // namespace eng

ENG_API HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  if (eng::failHere(ENG_FAIL_CREATE_BITMAP))
    return nullptr;
  unsigned bpp = eng::formatBits(iFormat);
  if (!bpp || sizl.cx <= 0 || sizl.cy <= 0 || lWidth < 0)
    return nullptr;
  // Minimum is the whole bytes one line needs, aligned the same rounded up to 32-bit words. Ten
  // pixels at 24 bits are 240 bits: minimum is 30 bytes, aligned is 32.
  uint64_t minimum = (static_cast<uint64_t>(sizl.cx) * bpp + 7) / 8;
  uint64_t aligned = (static_cast<uint64_t>(sizl.cx) * bpp + 31) / 32 * 4;
  // Caller's memory: its line bytes as given. The engine's: the line bytes
  // asked for when they hold a line, else whole 32-bit words per line.
  uint64_t lineBytes = static_cast<uint64_t>(lWidth);
  if (!pvBits && lineBytes < minimum)
    lineBytes = aligned;
  // Caller's memory with too short a line is refused here, since only engine memory had its line
  // bytes corrected. The size limit also keeps the narrowing casts to ULONG and LONG below in
  // range.
  if (lineBytes < minimum || lineBytes * static_cast<uint64_t>(sizl.cy) > kMaxBitmapBytes)
    return nullptr;
  auto *s = new Surface;
  std::memset(&s->so, 0, sizeof s->so);
  size_t bytes = static_cast<size_t>(lineBytes * static_cast<uint64_t>(sizl.cy));
  if (!pvBits) {
    s->ownBits = (fl & BMF_NOZEROINIT) ? std::malloc(bytes) : std::calloc(1, bytes);
    if (!s->ownBits) {
      delete s;
      return nullptr;
    }
    // Engine bitmaps are kernel memory: no client range may reach them.
    EngRegisterKernelMemory(s->ownBits, bytes);
    pvBits = s->ownBits;
  }
  bool topDown = (fl & BMF_TOPDOWN) != 0;
  s->so.sizlBitmap = sizl;
  s->so.cjBits = static_cast<ULONG>(bytes);
  s->so.pvBits = pvBits;
  // A bottom-up bitmap starts at its last line in memory and steps backwards. With 4 lines of 32
  // bytes, pvScan0 is pvBits + 96 and lDelta is -32; top-down gives pvBits and 32.
  s->so.lDelta = topDown ? static_cast<LONG>(lineBytes) : -static_cast<LONG>(lineBytes);
  s->so.pvScan0 = topDown ? pvBits : static_cast<uint8_t *>(pvBits) + (bytes - lineBytes);
  s->so.iBitmapFormat = iFormat;
  s->so.iType = STYPE_BITMAP;
  s->so.fjBitmap = static_cast<USHORT>(topDown ? BMF_TOPDOWN : 0);
  return addSurface(s);
}

// Shared by device surfaces and device bitmaps, which differ only in type. The engine holds no
// pixels for them, so pvBits, pvScan0 and lDelta stay zero from the memset.
static HSURF createDriverSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormat, USHORT type) {
  if (!eng::formatBits(iFormat) || sizl.cx <= 0 || sizl.cy <= 0)
    return nullptr;
  auto *s = new Surface;
  std::memset(&s->so, 0, sizeof s->so);
  s->so.dhsurf = dhsurf;
  s->so.sizlBitmap = sizl;
  s->so.iBitmapFormat = iFormat;
  s->so.iType = type;
  return addSurface(s);
}

ENG_API HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormat) {
  if (eng::failHere(ENG_FAIL_CREATE_DEVICE_SURFACE))
    return nullptr;
  return createDriverSurface(dhsurf, sizl, iFormat, STYPE_DEVICE);
}

ENG_API HBITMAP EngCreateDeviceBitmap(DHSURF dhsurf, SIZEL sizl, ULONG iFormat) {
  if (eng::failHere(ENG_FAIL_CREATE_DEVICE_BITMAP))
    return nullptr;
  return createDriverSurface(dhsurf, sizl, iFormat, STYPE_DEVBITMAP);
}

ENG_API BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  if (eng::failHere(ENG_FAIL_ASSOCIATE_SURFACE))
    return FALSE;
  Surface *s = surfaces().find(eng::handleValue(hsurf));
  if (!s || !eng::validDevice(hdev))
    return FALSE;
  s->so.hdev = hdev;
  s->so.dhpdev = eng::dhpdevOf(hdev);
  s->hooks = flHooks;
  return TRUE;
}

// Counts a lock just as EngLockSurface does, but without its failHere check, so a requested lock
// failure does not apply here. The lock still has to be given back through EngUnlockSurface.
SURFOBJ *eng::lockSurfaceQuiet(HSURF hsurf) {
  Surface *s = surfaces().find(eng::handleValue(hsurf));
  if (!s)
    return nullptr;
  std::lock_guard<std::mutex> guard(lockMutex());
  ++s->locks;
  return &s->so;
}

ENG_API SURFOBJ *EngLockSurface(HSURF hsurf) {
  if (eng::failHere(ENG_FAIL_LOCK_SURFACE))
    return nullptr;
  Surface *s = surfaces().find(eng::handleValue(hsurf));
  if (!s)
    return nullptr;
  std::lock_guard<std::mutex> guard(lockMutex());
  ++s->locks;
  return &s->so;
}

// An unknown object or a surface with no lock left counts a violation and changes nothing, so the
// count never drops below zero.
ENG_API void EngUnlockSurface(SURFOBJ *pso) {
  Surface *s = surfaceOfObject(pso);
  std::lock_guard<std::mutex> guard(lockMutex());
  if (!s || s->locks == 0) {
    eng::countViolation();
    return;
  }
  --s->locks;
}

// The record leaves the table first, so later lookups of the handle fail. A surface still locked
// is counted but deleted all the same: no SURFOBJ pointer obtained from it may be used after this
// call.
ENG_API BOOL EngDeleteSurface(HSURF hsurf) {
  Surface *s = surfaces().remove(eng::handleValue(hsurf));
  if (!s) {
    eng::countBadFree();
    return FALSE;
  }
  if (s->locks > 0)
    eng::countBadFree(); // deleted while a lock still hands out its SURFOBJ
  if (s->ownBits) {
    // Unregistered before the free: afterwards the allocator may hand out the same addresses
    // again, and they must not still be listed as kernel memory.
    EngUnregisterKernelMemory(s->ownBits);
    std::free(s->ownBits);
  }
  delete s;
  return TRUE;
}
