// The driver's entry: the table of its 27 driver functions and the start of
// the hardware module.
#include "drv_internal.h"
#include "hw_module.h"

namespace {
// The cast drops each function's signature, so the compiler cannot notice a function paired with
// the wrong index; the pairs in the table must be right by hand.
template <typename F> constexpr DRVFN entry(ULONG index, F function) {
  return DRVFN{index, reinterpret_cast<void (*)(void)>(function)};
}
} // namespace

const DRVFN kDrvFunctions[] = {
    entry(INDEX_DrvEnablePDEV, DrvEnablePDEV),
    entry(INDEX_DrvCompletePDEV, DrvCompletePDEV),
    entry(INDEX_DrvDisablePDEV, DrvDisablePDEV),
    entry(INDEX_DrvEnableSurface, DrvEnableSurface),
    entry(INDEX_DrvDisableSurface, DrvDisableSurface),
    entry(INDEX_DrvAssertMode, DrvAssertMode),
    entry(INDEX_DrvCreateDeviceBitmap, DrvCreateDeviceBitmap),
    entry(INDEX_DrvDeleteDeviceBitmap, DrvDeleteDeviceBitmap),
    entry(INDEX_DrvRealizeBrush, DrvRealizeBrush),
    entry(INDEX_DrvDitherColor, DrvDitherColor),
    entry(INDEX_DrvStrokePath, DrvStrokePath),
    entry(INDEX_DrvPaint, DrvPaint),
    entry(INDEX_DrvBitBlt, DrvBitBlt),
    entry(INDEX_DrvCopyBits, DrvCopyBits),
    entry(INDEX_DrvSetPalette, DrvSetPalette),
    entry(INDEX_DrvTextOut, DrvTextOut),
    entry(INDEX_DrvEscape, DrvEscape),
    entry(INDEX_DrvSetPointerShape, DrvSetPointerShape),
    entry(INDEX_DrvMovePointer, DrvMovePointer),
    entry(INDEX_DrvLineTo, DrvLineTo),
    entry(INDEX_DrvGetModes, DrvGetModes),
    entry(INDEX_DrvSetPixelFormat, DrvSetPixelFormat),
    entry(INDEX_DrvDescribePixelFormat, DrvDescribePixelFormat),
    entry(INDEX_DrvSwapBuffers, DrvSwapBuffers),
    entry(INDEX_DrvGetDirectDrawInfo, DrvGetDirectDrawInfo),
    entry(INDEX_DrvEnableDirectDraw, DrvEnableDirectDraw),
    entry(INDEX_DrvDisableDirectDraw, DrvDisableDirectDraw),
};
const uint32_t kDrvFunctionCount = sizeof(kDrvFunctions) / sizeof(kDrvFunctions[0]);
// Adding or removing an entry stops the build until this number is changed with it.
static_assert(sizeof(kDrvFunctions) / sizeof(kDrvFunctions[0]) == 27);

BOOL DrvEnableDriver(ULONG, ULONG cj, DRVENABLEDATA *pded) {
  // The size is checked before any field is written, so a structure that is too short is never
  // touched.
  if (cj < sizeof(DRVENABLEDATA) || !pded)
    return FALSE;
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  pded->c = kDrvFunctionCount;
  // The engine's field is not const, but the table is: nothing may write through this pointer.
  pded->pdrvfn = const_cast<DRVFN *>(kDrvFunctions);
  // The module gets its aperture mapping through these two functions, which pass the requests on
  // to the miniport.
  const DrvRangeMapper mapper = {vtDrv_mapRanges, vtDrv_unmapRanges};
  if (vtDrv_hwModuleInit(&mapper, &g_drv.hwDesc) != 0)
    return FALSE;
  // The module's private area is the tail of the board record, so the size is the offset of that
  // tail plus what the module asks for. It can be computed only after vtDrv_hwModuleInit has
  // filled in hwDesc.
  g_drv.boardRecordSize = static_cast<uint32_t>(offsetof(DrvBoardRecord, modulePrivateStorage)) +
                          g_drv.hwDesc.boardPrivateSize;
  g_drv.pdevSize = static_cast<uint32_t>(sizeof(DrvPdev)) + g_drv.hwDesc.devicePrivateSize;
  for (DrvBoardRecord *&board : g_drv.boards)
    board = nullptr;
  g_drv.drawSwitches = 0;
  return TRUE;
}
