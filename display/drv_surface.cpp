// The device surface and the engine bitmaps behind it, the switch to and
// from full-screen text mode, and the mode list.
#include <cstring>

#include "drv_internal.h"
#include "hw_module.h"

namespace {
constexpr FLONG kSurfaceHooks = HOOK_BITBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH | HOOK_LINETO | HOOK_COPYBITS;
// The hook bits are 0x1, 0x8, 0x10, 0x20, 0x100 and 0x400, which add up to 0x539.
static_assert(kSurfaceHooks == 0x539);
constexpr uint32_t kMaxMiniportModes = 256;

// Rounds up to whole bytes, so 15 bits give 22 / 8 = 2 bytes, the same as 16 bits.
uint32_t bytesPerPixel(const DrvPdev *device) { return (device->bitsPerPixel + 7u) / 8u; }

// An engine bitmap, associated with the device without hooks and locked.
SURFOBJ *createLockedBitmap(DrvPdev *device, LONG width, LONG height, LONG lineBytes, PVOID bits, HBITMAP *handle) {
  // With null bits the engine allocates the pixels itself, as for the brush bitmap; the screen
  // bitmap passes the frame aperture instead.
  HBITMAP bitmap = EngCreateBitmap(SIZEL{width, height}, lineBytes, device->bitmapFormat, BMF_TOPDOWN, bits);
  if (!bitmap)
    return nullptr;
  SURFOBJ *surface = nullptr;
  // No hooks are given, so the engine's own drawing into this bitmap does not come back into the
  // driver functions.
  if (EngAssociateSurface(bitmap, device->engineDevice, 0))
    surface = EngLockSurface(bitmap);
  // Reached when either the association or the lock failed. The caller's handle has not been
  // written, so it never names the deleted bitmap.
  if (!surface) {
    EngDeleteSurface(bitmap);
    return nullptr;
  }
  *handle = bitmap;
  return surface;
}

// The surface is unlocked before its bitmap is deleted. Both references end up null, so a second
// call, or one for a bitmap never created, does nothing.
void deleteLockedBitmap(SURFOBJ *&surface, HBITMAP &handle) {
  if (surface)
    EngUnlockSurface(surface);
  if (handle)
    EngDeleteSurface(handle);
  surface = nullptr;
  handle = nullptr;
}
} // namespace

HSURF DrvEnableSurface(DHPDEV dhpdev) {
  DrvPdev *device = vtDrv_pdev(dhpdev);
  DrvBoardBlock *block = device->hwBlock.board;
  const DrvModeEntry &row = vtDrv_modeRow(device->modeWord);
  // The device must be selected in the hardware module before its mode is set.
  vtDrv_makeCurrent(device);
  device->hwBlock.setMode(device->modeWord);
  if (vtDrv_boardDead())
    goto fail;
  // Only indexed modes have a colour table. Recording it as the loaded one lets DrvSetPalette send
  // just the changed entries later.
  if (device->paletteColors) {
    if (device->hwBlock.loadPalette(0, 256, device->paletteColors) != 0)
      goto fail;
    block->loadedPalette = device->paletteColors;
  }

  // Eight pixels a line: at 16 bits per pixel that is 8 * 2 = 16 bytes.
  device->brushSurface = createLockedBitmap(device, 8, 8, static_cast<LONG>(8 * bytesPerPixel(device)), nullptr,
                                            &device->brushBitmap);
  if (!device->brushSurface)
    goto fail;
  device->screenSurface = createLockedBitmap(device, row.screenWidth, row.screenHeight, row.pitchBytes,
                                             block->frameAperture, &device->screenBitmap);
  if (!device->screenSurface)
    goto fail;

  {
    // The screen is described by the same kind of record as a device bitmap. The record is part of
    // the device, so it is never freed on its own.
    DrvDeviceBitmap &screen = device->screenNode;
    screen = {};
    screen.format = static_cast<uint8_t>(device->bitmapFormat);
    screen.location = DRV_LOC_SCREEN;
    screen.one = 1;
    screen.surface = device->screenBitmap;
    screen.pixels = block->frameAperture;
    screen.pitch = row.pitchBytes;
    screen.width = row.screenWidth;
    screen.height = row.screenHeight;
    screen.systemSurface = device->screenSurface;
    screen.owner = device;
  }

  // The screen record is the surface's DHSURF, which is how a drawing call finds it again.
  device->deviceSurface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(&device->screenNode),
                                                 SIZEL{LONG(row.screenWidth), LONG(row.screenHeight)},
                                                 device->bitmapFormat);
  if (!device->deviceSurface)
    goto fail;
  device->hookFlags = kSurfaceHooks;
  // A drawing function the module does not supply sets its fall-back switches. These are
  // driver-wide and are only added to here; DrvEnableDriver clears them.
  if (!device->hwBlock.textOpaqueRect)
    g_drv.drawSwitches |= 0x80;
  if (!device->hwBlock.polyline)
    g_drv.drawSwitches |= 0x40 | 0x08;
  if (!EngAssociateSurface(device->deviceSurface, device->engineDevice, device->hookFlags))
    goto fail;
  // The heap's result is not checked, so the surface is enabled even when no off-screen heap could
  // be built.
  vtDrv_buildOffscreenHeap(device);
  return device->deviceSurface;

fail:
  // The disable path accepts a half-built surface, as it tests each handle before releasing it, so
  // every failure can end here.
  DrvDisableSurface(dhpdev);
  return nullptr;
}

void DrvDisableSurface(DHPDEV dhpdev) {
  DrvPdev *device = vtDrv_pdev(dhpdev);
  if (device->deviceSurface)
    EngDeleteSurface(device->deviceSurface);
  device->deviceSurface = nullptr;
  deleteLockedBitmap(device->screenSurface, device->screenBitmap);
  deleteLockedBitmap(device->brushSurface, device->brushBitmap);
  device->screenNode.systemSurface = nullptr;
  device->screenNode.surface = nullptr;
  // If a bitmap cannot be moved out, the heap stays and DrvDisablePDEV deals with it.
  vtDrv_freeOffscreenHeap(device);
}

BOOL DrvAssertMode(DHPDEV dhpdev, BOOL bEnable) {
  DrvPdev *device = vtDrv_pdev(dhpdev);
  if (bEnable) {
    vtDrv_makeCurrent(device);
    device->hwBlock.setMode(device->modeWord);
    return vtDrv_boardDead() ? FALSE : TRUE;
  }
  // Bitmaps are copied out of off-screen memory before the reset, which may destroy their pixels.
  // If one cannot be moved, the switch is refused and the device is not reset.
  if (!vtDrv_moveAllToSystem(device))
    return FALSE;
  vtDrv_ioControl(device->miniportHandle, IOCTL_VIDEO_RESET_DEVICE, nullptr, 0, nullptr, 0, nullptr);
  return TRUE;
}

ULONG DrvGetModes(HANDLE hDriver, ULONG cjSize, DEVMODEW *pdm) {
  uint32_t answer[2] = {};
  if (!vtDrv_ioControl(hDriver, IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, answer, sizeof(answer), nullptr))
    return 0;
  uint32_t count = answer[0];
  // The limit also keeps the size products below from overflowing.
  if (count > kMaxMiniportModes)
    return 0;
  // A null list asks only for the size in bytes.
  if (!pdm)
    return count * static_cast<ULONG>(sizeof(DEVMODEW));
  if (count == 0)
    return 0;
  uint32_t listBytes = count * static_cast<uint32_t>(sizeof(DrvModeEntry));
  auto *list = static_cast<DrvModeEntry *>(EngAllocMem(0, listBytes, DRV_POOL_TAG));
  if (!list)
    return 0;
  uint32_t returned = 0;
  if (!vtDrv_ioControl(hDriver, IOCTL_DRV_MODE_LIST, nullptr, 0, list, listBytes, &returned)) {
    EngFreeMem(list);
    return 0;
  }
  static constexpr char16_t kName[] = u"tolvadrv";
  ULONG written = 0;
  // The byte count is already capped at listBytes, so rows never exceeds the allocated count.
  uint32_t rows = returned / static_cast<uint32_t>(sizeof(DrvModeEntry));
  for (uint32_t i = 0; i < rows; ++i) {
    const DrvModeEntry &entry = list[i];
    if (!(entry.modeFlags & 1))
      continue;
    // Each nonzero rate becomes a mode of its own: a row with 60, 75 and four zeros gives two.
    for (uint32_t rate = 0; rate < 6; ++rate) {
      if (entry.refreshRates[rate] == 0)
        continue;
      // A full buffer ends the list early with whole entries only: room for two and a half modes
      // returns the size of two.
      if (cjSize < written + sizeof(DEVMODEW)) {
        EngFreeMem(list);
        return written;
      }
      DEVMODEW *mode = reinterpret_cast<DEVMODEW *>(reinterpret_cast<uint8_t *>(pdm) + written);
      // The size includes the NUL: 9 characters, 18 bytes, well within the 32 characters of
      // dmDeviceName.
      std::memcpy(mode->dmDeviceName, kName, sizeof(kName));
      mode->dmSpecVersion = DM_SPECVERSION;
      mode->dmDriverVersion = DM_SPECVERSION;
      mode->dmSize = sizeof(DEVMODEW);
      mode->dmDriverExtra = 0;
      mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY |
                       DM_PANNINGWIDTH | DM_PANNINGHEIGHT;
      mode->dmBitsPerPel = entry.bitsPerPixel;
      mode->dmPelsWidth = entry.screenWidth;
      mode->dmPelsHeight = entry.screenHeight;
      mode->dmDisplayFlags = 0;
      mode->dmDisplayFrequency = entry.refreshRates[rate];
      mode->dmPanningWidth = entry.screenWidth;
      mode->dmPanningHeight = entry.screenHeight;
      written += sizeof(DEVMODEW);
    }
  }
  EngFreeMem(list);
  return written;
}
