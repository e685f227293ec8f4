// The device's primitive slots. Mode lookup and set, palette load, access
// brackets and the direct host-to-screen copy are done here; the drawing
// primitives the GDI front end will call (fills, copies through the drawing
// engine, text, lines, cursor) answer -2 for now, which leaves every such
// operation to the graphics engine's own drawing on the same memory.
#include <cstring>

#include "board/io.h"
#include "drv_internal.h"
#include "hw_module.h"

namespace {
constexpr int32_t kLeftToEngine = -2;

int32_t declineCursor(DrvCursorState *) { return kLeftToEngine; }
int32_t declineBlt(DrvBltParams *) { return kLeftToEngine; }
int32_t declineTextRect(const DrvRect *, uint32_t, uint32_t) { return kLeftToEngine; }
int32_t declineGlyph(int32_t, int32_t, uint32_t, uint32_t, const uint8_t *) { return kLeftToEngine; }
int32_t declineEndText(void) { return kLeftToEngine; }
} // namespace

void vtDrv_installPrimitives(DrvPrimitiveTable *table) {
  table->findMode = vtDrv_findModeSlot;
  table->setMode = vtDrv_setMode;
  table->setCursorShape = declineCursor;
  table->moveCursor = declineCursor;
  table->loadPalette = vtDrv_loadPalette;
  table->beginAccess = vtDrv_beginAccess;
  table->endAccess = vtDrv_endAccess;
  table->solidFill = declineBlt;
  table->monoPatternFill = declineBlt;
  table->colorPatternFill = declineBlt;
  table->screenToScreen = declineBlt;
  table->screenToHost = declineBlt;
  table->hostToScreen = vtDrv_hostToScreen;
  table->indexed8ToScreen = declineBlt;
  table->fourBppToScreen = nullptr; // no 4 bpp source primitive
  table->monoToScreen = declineBlt;
  table->textOpaqueRect = declineTextRect;
  table->glyphExpand = declineGlyph;
  table->glyphRun = declineTextRect;
  table->endText = declineEndText;
  table->polyline = vtDrv_polyline;
}

void vtDrv_installDrawAllVariants(DrvPrimitiveTable *table, bool all) {
  table->hostToScreen = all ? vtDrv_hostToScreenAll : vtDrv_hostToScreen;
  table->polyline = all ? vtDrv_polylineAll : vtDrv_polyline;
}

int32_t vtDrv_loadPalette(uint32_t start, uint32_t count, const uint32_t *colors) {
  // The colour map has 256 entries: nothing is written past its end.
  if (start >= 256)
    return -1;
  if (count > 256 - start)
    count = 256 - start;
  if (!vtDrv_ownerCheck() || !vtDrv_fifoReserve(1))
    return -1;
  vtDrv_writeReg(0x800020, start | 0x40000000u);
  for (uint32_t i = 0; i < count; ++i) {
    if (!vtDrv_fifoReserve(1))
      return -1;
    uint32_t c = colors[i];
    vtDrv_writeReg(0x800024, (c & 0xFF) << 16 | ((c >> 8) & 0xFF) << 8 | ((c >> 16) & 0xFF));
  }
  return 0;
}

int32_t vtDrv_beginAccess(uint32_t, uint32_t) { return 0; }

int32_t vtDrv_endAccess(void) {
  vtDrv_busDelay();
  return 0;
}

// Writes rows of pixels straight into the direct frame-buffer aperture.
int32_t vtDrv_hostToScreen(DrvBltParams *p) {
  if (p->rop != 0xCC)
    return kLeftToEngine;
  if (p->width <= 0 || p->height <= 0)
    return 0;
  if (!vtDrv_ownerCheck())
    return -1;
  uint32_t b = g_hw.block->mode.bitsPerPixel == 32 ? 4 : 1;
  uint8_t *dst = g_hw.frameAperture + ((p->dstCode & 0x80) ? g_hw.mp->backBufferOffset : 0) +
                 static_cast<ptrdiff_t>(p->dstY) * p->dstStride + static_cast<ptrdiff_t>(p->dstX) * b;
  const uint8_t *src = p->srcBits + static_cast<ptrdiff_t>(p->srcY) * p->srcStride + static_cast<ptrdiff_t>(p->srcX) * b;
  for (int32_t row = 0; row < p->height; ++row) {
    WRITE_REGISTER_BUFFER_UCHAR(dst, src, static_cast<ULONG>(p->width) * b);
    dst += p->dstStride;
    src += p->srcStride;
  }
  vtDrv_busDelay();
  return vtDrv_fifoWait() ? 0 : -1;
}

// The both-buffers variants go through the drawing engine's pixel port; until
// the GDI front end programs it they leave the work to the engine.
int32_t vtDrv_hostToScreenAll(DrvBltParams *) { return kLeftToEngine; }
int32_t vtDrv_polyline(DrvLineParams *) { return kLeftToEngine; }
int32_t vtDrv_polylineAll(DrvLineParams *) { return kLeftToEngine; }
