// The pointer: monochrome shapes up to the cursor's size go to the hardware
// cursor; anything else is declined, and the engine draws it.
#include <cstdlib>

#include "gdi_internal.h"

namespace {
// Wider than the 32 pixels vtDrv_setCursorShape accepts; a mask in between passes the test here
// and is declined there.
constexpr LONG kMaxMaskWidth = 64;
constexpr LONG kMaxMaskHeight = 128; // AND and XOR halves

DrvPdev *pointerDevice(SURFOBJ *pso) { return pso && pso->dhpdev ? vtDrv_pdev(pso->dhpdev) : g_drv.currentDevice; }
} // namespace

ULONG DrvSetPointerShape(SURFOBJ *pso, SURFOBJ *psoMask, SURFOBJ *psoColor, XLATEOBJ *, LONG xHot, LONG yHot, LONG x,
                         LONG y, RECTL *, FLONG fl) {
  DrvPdev *device = pointerDevice(pso);
  if (!device)
    return SPS_DECLINE;
  DrvPrimitiveTable &t = device->hwBlock;
  DrvCursorState &cursor = t.cursor;
  const bool hardware = !psoColor && (fl & SPS_CHANGE) &&
                        (!psoMask || (psoMask->sizlBitmap.cx <= kMaxMaskWidth && psoMask->sizlBitmap.cy <= kMaxMaskHeight));
  // No mask means no visible pointer. With bit 0 clear, vtDrv_moveCursor writes 0 to the cursor
  // register.
  if (hardware && !psoMask) {
    cursor.cursorFlags &= static_cast<uint8_t>(~1u);
    t.moveCursor(&cursor);
    return SPS_ACCEPT_NOEXCLUDE;
  }
  if (hardware) {
    // Bit 0 shows the cursor; bit 2, set for a negative lDelta, makes readRow step upwards through
    // memory, since stride below loses the sign.
    cursor.cursorFlags = psoMask->lDelta > 0 ? 1 : 5;
    cursor.width = static_cast<uint8_t>(psoMask->sizlBitmap.cx);
    // The mask stacks the AND half on the XOR half, so a 32 by 64 mask gives a height of 32.
    cursor.height = static_cast<uint8_t>(psoMask->sizlBitmap.cy / 2);
    cursor.stride = static_cast<uint8_t>(std::abs(psoMask->lDelta));
    cursor.bits = static_cast<const uint8_t *>(psoMask->pvScan0);
    cursor.hotX = static_cast<int16_t>(xHot);
    cursor.hotY = static_cast<int16_t>(yHot);
    cursor.x = static_cast<int16_t>(x);
    cursor.y = static_cast<int16_t>(y);
    if (t.setCursorShape(&cursor) != 0) {
      // Bit 0 is clear here, which records that the hardware cursor is not showing.
      cursor.cursorFlags = 2;
      return SPS_DECLINE;
    }
    t.moveCursor(&cursor);
    return SPS_ACCEPT_NOEXCLUDE;
  }
  // The engine draws this pointer: the hardware cursor goes off.
  if (cursor.cursorFlags & 1) {
    cursor.cursorFlags = 2;
    t.setCursorShape(&cursor);
  }
  return SPS_DECLINE;
}

void DrvMovePointer(SURFOBJ *pso, LONG x, LONG y, RECTL *) {
  DrvPdev *device = pointerDevice(pso);
  if (!device)
    return;
  DrvCursorState &cursor = device->hwBlock.cursor;
  // GDI passes x as -1 to hide the pointer; the stored position then stays as it was.
  if (x == -1) {
    cursor.cursorFlags &= static_cast<uint8_t>(~1u);
  } else {
    cursor.cursorFlags |= 1;
    cursor.x = static_cast<int16_t>(x);
    cursor.y = static_cast<int16_t>(y);
  }
  device->hwBlock.moveCursor(&cursor);
}
