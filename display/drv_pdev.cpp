// Device enable, complete and disable.
#include "drv_internal.h"
#include "hw_module.h"

namespace {
// Depths below 15 take the 8-bit format; 15 and 16 share the 16-bit one.
ULONG bitmapFormatOf(uint32_t bitsPerPixel) {
  if (bitsPerPixel == 32)
    return BMF_32BPP;
  if (bitsPerPixel == 24)
    return BMF_24BPP;
  return bitsPerPixel < 15 ? BMF_8BPP : BMF_16BPP;
}
} // namespace

DHPDEV DrvEnablePDEV(DEVMODEW *pdm, LPWSTR, ULONG, HSURF *, ULONG cjCaps, ULONG *pdevcaps, ULONG cjDevInfo,
                     DEVINFO *pdi, HDEV, LPWSTR, HANDLE hDriver) {
  // Both buffers are checked before anything is opened, so this return has nothing to release.
  if (cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO) || !pdevcaps || !pdi)
    return nullptr;
  DrvBoardRecord *record = vtDrv_openBoard(hDriver);
  if (!record)
    return nullptr;
  DrvPdev *device = vtDrv_createPdev(&record->block);
  if (!device) {
    vtDrv_closeBoard(record);
    return nullptr;
  }

  // Without a requested mode the device takes the one the board is already in.
  uint32_t modeWord = record->block.currentMode;
  if (pdm) {
    // A frequency of 256 or more is passed on as 0, while 75 stays 75.
    uint32_t refresh = pdm->dmDisplayFrequency >= 256 ? 0 : pdm->dmDisplayFrequency;
    int32_t found = device->hwBlock.findMode(pdm->dmPelsWidth, pdm->dmPelsHeight, pdm->dmBitsPerPel, refresh);
    modeWord = found < 0 ? 0 : static_cast<uint32_t>(found);
  }
  const DrvModeEntry &row = vtDrv_modeRow(modeWord);
  // The low byte of a mode word is the mode's row and the next byte the index of its refresh rate:
  // 0x0203 is row 3 with rate index 2.
  uint32_t refreshIndex = (modeWord >> 8) & 0xFF;
  if ((modeWord & 0xFF) >= DRV_MODE_COUNT || refreshIndex >= 6 || row.refreshRates[refreshIndex] == 0)
    modeWord = refreshIndex = 0;
  device->modeWord = static_cast<uint16_t>(modeWord);
  device->bitmapFormat = bitmapFormatOf(row.bitsPerPixel);
  device->width = row.screenWidth;
  device->height = row.screenHeight;
  device->bitsPerPixel = row.bitsPerPixel;
  device->refreshRate = row.refreshRates[refreshIndex];

  // The palette is chosen by device->modeWord, so the mode must be stored before this call. On
  // failure the device goes first, then the board it was created on.
  if (!vtDrv_createDefaultPalette(device)) {
    vtDrv_deletePdev(device);
    vtDrv_closeBoard(record);
    return nullptr;
  }
  vtDrv_fillDevInfo(device, pdi);
  vtDrv_fillGdiInfo(device, reinterpret_cast<GDIINFO *>(pdevcaps), pdm);
  return vtDrv_dhpdev(device);
}

// DrvEnableSurface associates its surfaces with this handle, so it has to be stored before a
// surface is enabled.
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) { vtDrv_pdev(dhpdev)->engineDevice = hdev; }

void DrvDisablePDEV(DHPDEV dhpdev) {
  DrvPdev *device = vtDrv_pdev(dhpdev);
  vtDrv_deleteDefaultPalette(device);
  // A heap that could not be given up at surface disable goes now; bitmaps
  // still in it keep their records but no longer point into the heap.
  if (device->areaStates && !vtDrv_freeOffscreenHeap(device)) {
    for (DrvDeviceBitmap *bitmap = device->bitmapList; bitmap; bitmap = bitmap->next)
      if (bitmap->location == DRV_LOC_OFFSCREEN) {
        bitmap->location = DRV_LOC_SYSTEM;
        bitmap->block = nullptr;
        bitmap->areaState = nullptr;
        bitmap->pixels = nullptr;
        bitmap->systemSurface = nullptr;
      }
    // No bitmap is marked as off-screen any more, so none is left whose move could hold the heap
    // back.
    vtDrv_freeOffscreenHeap(device);
  }
  // The bitmap records outlive the device; clearing the owner keeps them from pointing at freed
  // memory.
  for (DrvDeviceBitmap *bitmap = device->bitmapList; bitmap; bitmap = bitmap->next)
    bitmap->owner = nullptr;
  vtDrv_deletePdev(device);
}
