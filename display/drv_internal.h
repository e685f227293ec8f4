// The display driver's internal interfaces: driver-wide state, the board and
// device spine, surfaces and palettes, off-screen memory, and the registry and
// miniport helpers. The hardware module has its own header (hw_module.h).
#pragma once

#include "drv_board.h"
#include "engine/eng.h"
#include "lark_export.h"

// ---------------------------------------------------------------------------
// Driver-wide state (one copy; the engine serialises the driver functions).

struct DrvGlobals {
  DrvBoardRecord *boards[DRV_MAX_BOARDS];
  HANDLE utilsImages[DRV_MAX_BOARDS]; // the board service of each board, unloaded after its shutdown
  uint32_t currentBoardNumber;
  DrvPdev *currentDevice;
  DrvBoardRecord *currentRecord;
  DrvPrimitiveTable *currentPrimitives;
  DrvOglInitArgs oglInitArgs;
  DrvOglTable oglTable;
  HANDLE oglTableImage; // the image whose functions the table holds
  HANDLE ddrawImage;
  DrvDirectDrawInitArgs ddrawArgs;
  DrvDirectDrawTable ddrawTable;
  uint32_t drawSwitches; // drawing fall-back switches
  uint32_t boardRecordSize;
  uint32_t pdevSize;
  DrvHwModuleDesc hwDesc;
  DrvSubDriverConfig subDriverConfig[DRV_SUB_COUNT]; // shared by every board record
};
extern DrvGlobals g_drv;

// ---------------------------------------------------------------------------
// Registry and miniport (drv_registry.cpp).

uint32_t vtDrv_readRegistryValue(HANDLE miniport, const char *valueName, void *buffer, uint32_t size);
uint32_t vtDrv_writeRegistryValue(HANDLE miniport, const char *valueName, const void *data, uint32_t length);
int32_t vtDrv_mapRanges(HANDLE miniport, uint32_t count, DrvApertureRange *ranges);
int32_t vtDrv_unmapRanges(HANDLE miniport, uint32_t count, DrvApertureRange *ranges);
// One control call; TRUE when the miniport answered success. bytesReturned
// may be null.
bool vtDrv_ioControl(HANDLE miniport, uint32_t code, void *input, uint32_t inputSize, void *output,
                     uint32_t outputSize, uint32_t *bytesReturned);

// ---------------------------------------------------------------------------
// Boards and devices (drv_board.cpp).

DrvBoardRecord *vtDrv_openBoard(HANDLE miniport);
void vtDrv_closeBoard(DrvBoardRecord *record);
// Releases every board record no device uses (the driver's unload).
void vtDrv_releaseBoards(void);
void vtDrv_readSubDriverConfig(DrvBoardRecord *record, HANDLE miniport);
DrvPdev *vtDrv_createPdev(DrvBoardBlock *block);
void vtDrv_deletePdev(DrvPdev *device);
// Makes device the current one, selecting it in the hardware module first
// when it is not current already.
void vtDrv_makeCurrent(DrvPdev *device);
// Loads a sub-driver image by the 16-byte name of a configuration slot; null
// when the slot has no name or the image cannot be loaded.
HANDLE vtDrv_loadImageByName(const char name[16]);

// ---------------------------------------------------------------------------
// Sub-drivers (drv_subdrivers.cpp).

void vtDrv_loadOpenGLSubDriver(DrvBoardRecord *record);
void vtDrv_unloadOpenGLSubDriver(DrvBoardRecord *record);
void vtDrv_holdOffscreenHeap(DrvPdev *device, int32_t delta);

// ---------------------------------------------------------------------------
// Device description and palettes (drv_devinfo.cpp, drv_palette.cpp).

BOOL vtDrv_createDefaultPalette(DrvPdev *device);
void vtDrv_deleteDefaultPalette(DrvPdev *device);
void vtDrv_fillDevInfo(DrvPdev *device, DEVINFO *info);
void vtDrv_fillGdiInfo(DrvPdev *device, GDIINFO *info, const DEVMODEW *devmode);
// The 20 fixed colours of an indexed palette (entries 0-9 and 246-255).
extern const uint32_t kDrvFixedColors[20];
// The built-in mode row of a mode word (row 0 for an index outside the table).
const DrvModeEntry &vtDrv_modeRow(uint32_t modeWord);

// ---------------------------------------------------------------------------
// Off-screen memory (offscreen_alloc.cpp, offscreen_heap.cpp).

DrvOffscreenBlock *vtDrv_findBestBlock(DrvOffscreenBlock *list, uint32_t width, uint32_t height);
bool vtDrv_splitBlock(DrvOffscreenBlock *block, uint32_t width, uint32_t height, uint32_t pieces, bool lowerFullWidth);
DrvOffscreenBlock *vtDrv_allocOffscreen(DrvPdev *device, uint32_t width, uint32_t height);
void vtDrv_freeOffscreen(DrvPdev *device, DrvOffscreenBlock *block);
void vtDrv_freeListInsert(DrvPdev *device, DrvOffscreenBlock *block);
void vtDrv_freeListUnlink(DrvPdev *device, DrvOffscreenBlock *block);
bool vtDrv_createRootBlocks(DrvPdev *device);
void vtDrv_freeRootBlocks(DrvPdev *device);

// Points an area's engine bitmap at one bitmap in it: its pixels and its
// size, so that the engine's drawing stays inside that bitmap.
void vtDrv_pointAreaSurface(SURFOBJ *surface, uint8_t *pixels, uint32_t width, uint32_t height);
uint32_t vtDrv_buildOffscreenHeap(DrvPdev *device);
// Moves every bitmap out and frees the heap; false (the heap kept) when a
// bitmap could not be moved, so no bitmap ever points into a freed heap.
bool vtDrv_freeOffscreenHeap(DrvPdev *device);
uint32_t vtDrv_moveToSystem(DrvPdev *device, DrvDeviceBitmap *bitmap);
uint32_t vtDrv_moveAllToSystem(DrvPdev *device);
void vtDrv_moveBackToOffscreen(DrvPdev *device);

// ---------------------------------------------------------------------------
// Driver functions (the DRVFN table, drv_entry.cpp).

LARK_EXPORT_C BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded);
DHPDEV DrvEnablePDEV(DEVMODEW *pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF *phsurfPatterns, ULONG cjCaps,
                     ULONG *pdevcaps, ULONG cjDevInfo, DEVINFO *pdi, HDEV hdev, LPWSTR pwszDeviceName,
                     HANDLE hDriver);
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
void DrvDisablePDEV(DHPDEV dhpdev);
HSURF DrvEnableSurface(DHPDEV dhpdev);
void DrvDisableSurface(DHPDEV dhpdev);
BOOL DrvAssertMode(DHPDEV dhpdev, BOOL bEnable);
HBITMAP DrvCreateDeviceBitmap(DHPDEV dhpdev, SIZEL sizl, ULONG iFormat);
void DrvDeleteDeviceBitmap(DHSURF dhsurf);
BOOL DrvRealizeBrush(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern, SURFOBJ *psoMask, XLATEOBJ *pxlo,
                     ULONG iHatch);
ULONG DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG *pul);
BOOL DrvStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                   LINEATTRS *plineattrs, MIX mix);
BOOL DrvPaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix);
BOOL DrvBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
               POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4);
BOOL DrvCopyBits(SURFOBJ *psoDst, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDst, POINTL *pptlSrc);
BOOL DrvSetPalette(DHPDEV dhpdev, PALOBJ *ppalo, FLONG fl, ULONG iStart, ULONG cColors);
BOOL DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix);
ULONG DrvEscape(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
ULONG DrvSetPointerShape(SURFOBJ *pso, SURFOBJ *psoMask, SURFOBJ *psoColor, XLATEOBJ *pxlo, LONG xHot, LONG yHot,
                         LONG x, LONG y, RECTL *prcl, FLONG fl);
void DrvMovePointer(SURFOBJ *pso, LONG x, LONG y, RECTL *prcl);
BOOL DrvLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL *prclBounds,
               MIX mix);
ULONG DrvGetModes(HANDLE hDriver, ULONG cjSize, DEVMODEW *pdm);
BOOL DrvSetPixelFormat(SURFOBJ *pso, LONG iPixelFormat, HWND hwnd);
LONG DrvDescribePixelFormat(DHPDEV dhpdev, LONG iPixelFormat, ULONG cjpfd, PIXELFORMATDESCRIPTOR *ppfd);
BOOL DrvSwapBuffers(SURFOBJ *pso, WNDOBJ *pwo);
BOOL DrvGetDirectDrawInfo(DHPDEV dhpdev, DD_HALINFO *pHalInfo, DWORD *pdwNumHeaps, VIDEOMEMORY *pvmList,
                          DWORD *pdwNumFourCCCodes, DWORD *pdwFourCC);
BOOL DrvEnableDirectDraw(DHPDEV dhpdev, DD_CALLBACKS *pCallBacks, DD_SURFACECALLBACKS *pSurfaceCallBacks,
                         DD_PALETTECALLBACKS *pPaletteCallBacks);
void DrvDisableDirectDraw(DHPDEV dhpdev);

// The driver's function table, in DRVFN order (27 entries).
extern const DRVFN kDrvFunctions[];
extern const uint32_t kDrvFunctionCount;

inline DrvPdev *vtDrv_pdev(DHPDEV dhpdev) { return reinterpret_cast<DrvPdev *>(dhpdev); }
inline DHPDEV vtDrv_dhpdev(DrvPdev *device) { return reinterpret_cast<DHPDEV>(device); }
