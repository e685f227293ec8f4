// The sub-drivers: the OpenGL kernel module (loaded per board at its first
// pixel-format description or escape, reached through the one DrvOglTable),
// the escape and pixel-format forwarding, the DirectDraw image and the
// kernel module's hold on the off-screen heap.
#include <cstring>

#include "drv_internal.h"

namespace {
// A loaded OpenGL image is in use while the kernel module has contexts or
// windows on the board.
bool openGLInUse(const DrvBoardRecord *record) {
  const DrvModulePrivate *mp = record->block.modulePrivate;
  return mp->windowCount != 0 || mp->kernelContextCount != 0;
}

void unloadDirectDraw(void) {
  if (g_drv.ddrawImage)
    EngUnloadImage(g_drv.ddrawImage);
  g_drv.ddrawImage = nullptr;
  g_drv.ddrawTable = {};
}
} // namespace

void vtDrv_loadOpenGLSubDriver(DrvBoardRecord *record) {
  if (record->openGLImage)
    return;
  const DrvSubDriverConfig &config = record->subDriverConfig[DRV_SUB_OPENGL];
  record->openGLImage = vtDrv_loadImageByName(config.DriverName);
  if (!record->openGLImage)
    return;
  auto entry = reinterpret_cast<DrvOglEntryFn>(EngFindImageProcAddress(record->openGLImage, config.EntryPoint));
  if (!entry) {
    EngUnloadImage(record->openGLImage);
    record->openGLImage = nullptr;
    return;
  }
  g_drv.oglInitArgs = {record, vtDrv_readRegistryValue, vtDrv_writeRegistryValue};
  DrvOglTable before = g_drv.oglTable;
  entry(&g_drv.oglInitArgs, &g_drv.oglTable);
  // The entry's answer is not acted on; the table tells whether it started.
  if (std::memcmp(&before, &g_drv.oglTable, sizeof(before)) != 0)
    g_drv.oglTableImage = record->openGLImage;
}

void vtDrv_unloadOpenGLSubDriver(DrvBoardRecord *record) {
  if (!record->openGLImage)
    return;
  // Nothing may call into an unloaded image: the table goes with the image
  // that filled it.
  if (g_drv.oglTableImage == record->openGLImage) {
    g_drv.oglTable = {};
    g_drv.oglTableImage = nullptr;
  }
  EngUnloadImage(record->openGLImage);
  record->openGLImage = nullptr;
}

ULONG DrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  if (!pso || !pso->dhpdev)
    return 0;
  DrvPdev *device = vtDrv_pdev(pso->dhpdev);
  DrvBoardRecord *record = device->boardRecord;
  if (!record->openGLImage)
    vtDrv_loadOpenGLSubDriver(record);
  if (iEsc == ENG_QUERYESCSUPPORT && cjIn >= sizeof(ULONG) && pvIn) {
    ULONG queried = 0;
    std::memcpy(&queried, pvIn, sizeof(queried));
    if (queried == ESC_RELOAD_OPENGL)
      return 1;
  }
  if (iEsc == ESC_RELOAD_OPENGL) {
    // Refused while the module serves contexts or windows of this board.
    if (record->openGLImage && openGLInUse(record))
      return 0;
    vtDrv_unloadOpenGLSubDriver(record);
    vtDrv_loadOpenGLSubDriver(record);
    return 1;
  }
  return g_drv.oglTable.escape ? g_drv.oglTable.escape(pso, iEsc, cjIn, pvIn, cjOut, pvOut) : 0;
}

LONG DrvDescribePixelFormat(DHPDEV dhpdev, LONG iPixelFormat, ULONG cjpfd, PIXELFORMATDESCRIPTOR *ppfd) {
  DrvPdev *device = vtDrv_pdev(dhpdev);
  if (!device)
    return 0;
  vtDrv_loadOpenGLSubDriver(device->boardRecord);
  return g_drv.oglTable.describePixelFormat ? g_drv.oglTable.describePixelFormat(dhpdev, iPixelFormat, cjpfd, ppfd)
                                            : 0;
}

BOOL DrvSetPixelFormat(SURFOBJ *pso, LONG iPixelFormat, HWND hwnd) {
  return g_drv.oglTable.setPixelFormat ? g_drv.oglTable.setPixelFormat(pso, iPixelFormat, hwnd) : 0;
}

BOOL DrvSwapBuffers(SURFOBJ *pso, WNDOBJ *pwo) {
  return g_drv.oglTable.swapBuffers ? g_drv.oglTable.swapBuffers(pso, pwo) : 0;
}

BOOL DrvGetDirectDrawInfo(DHPDEV dhpdev, DD_HALINFO *pHalInfo, DWORD *pdwNumHeaps, VIDEOMEMORY *pvmList,
                          DWORD *pdwNumFourCCCodes, DWORD *pdwFourCC) {
  DrvPdev *device = vtDrv_pdev(dhpdev);
  if (!g_drv.ddrawImage) {
    const DrvSubDriverConfig &config = device->boardRecord->subDriverConfig[DRV_SUB_DIRECTDRAW];
    if (!config.DriverName[0] || !config.EntryPoint[0])
      return FALSE;
    g_drv.ddrawImage = vtDrv_loadImageByName(config.DriverName);
    if (!g_drv.ddrawImage)
      return FALSE;
    auto entry = reinterpret_cast<DrvDirectDrawEntryFn>(EngFindImageProcAddress(g_drv.ddrawImage, config.EntryPoint));
    if (!entry) {
      unloadDirectDraw();
      return FALSE;
    }
    g_drv.ddrawArgs = {device->boardRecord, g_drv.boardRecordSize};
    if (entry(&g_drv.ddrawArgs, &g_drv.ddrawTable) != 0) {
      unloadDirectDraw();
      return FALSE;
    }
  }
  return g_drv.ddrawTable.getDirectDrawInfo
             ? g_drv.ddrawTable.getDirectDrawInfo(dhpdev, pHalInfo, pdwNumHeaps, pvmList, pdwNumFourCCCodes, pdwFourCC)
             : FALSE;
}

BOOL DrvEnableDirectDraw(DHPDEV dhpdev, DD_CALLBACKS *pCallBacks, DD_SURFACECALLBACKS *pSurfaceCallBacks,
                         DD_PALETTECALLBACKS *pPaletteCallBacks) {
  DrvPdev *device = vtDrv_pdev(dhpdev);
  if (!g_drv.ddrawTable.enableDirectDraw)
    return FALSE;
  BOOL result = g_drv.ddrawTable.enableDirectDraw(dhpdev, pCallBacks, pSurfaceCallBacks, pPaletteCallBacks);
  if (result) {
    if (!vtDrv_freeOffscreenHeap(device))
      return FALSE;
    device->boardRecord->directDrawActive |= 1;
  }
  return result;
}

void DrvDisableDirectDraw(DHPDEV dhpdev) {
  DrvPdev *device = vtDrv_pdev(dhpdev);
  if (g_drv.ddrawTable.disableDirectDraw)
    g_drv.ddrawTable.disableDirectDraw(dhpdev);
  unloadDirectDraw();
  device->boardRecord->directDrawActive &= ~1u;
  vtDrv_buildOffscreenHeap(device);
}

void vtDrv_holdOffscreenHeap(DrvPdev *device, int32_t delta) {
  if (!device)
    return;
  DrvBoardRecord *record = device->boardRecord;
  uint32_t before = record->heapHoldCount;
  // A return without a hold is ignored: the count never wraps.
  if (delta < 0 && uint32_t(-int64_t(delta)) > before)
    return;
  record->heapHoldCount = static_cast<uint32_t>(int64_t(before) + delta);
  if (before == 0 && record->heapHoldCount >= 1)
    vtDrv_freeOffscreenHeap(device);
  else if (before >= 1 && record->heapHoldCount == 0)
    vtDrv_buildOffscreenHeap(device);
}
