// The device's primitive slots and what the drawing primitives share: the
// start of a primitive (owner check and FIFO room before the first write),
// buffer-adjusted mode words, the palette load, the access brackets of the
// engine's fall-backs and the multi-pass split of three-operand rops.
#include "board/io.h"
#include "drv_internal.h"
#include "drv_tables.h"
#include "hw_module.h"

void vtDrv_installPrimitives(DrvPrimitiveTable *table) {
  table->findMode = vtDrv_findModeSlot;
  table->setMode = vtDrv_setMode;
  table->setCursorShape = vtDrv_setCursorShape;
  table->moveCursor = vtDrv_moveCursor;
  table->loadPalette = vtDrv_loadPalette;
  table->beginAccess = vtDrv_beginAccess;
  table->endAccess = vtDrv_endAccess;
  table->solidFill = vtDrv_solidFill;
  table->monoPatternFill = vtDrv_monoPatternFill;
  table->colorPatternFill = vtDrv_colorPatternFill;
  table->screenToScreen = vtDrv_screenToScreen;
  table->screenToHost = vtDrv_screenToHost;
  table->hostToScreen = vtDrv_hostToScreen;
  table->indexed8ToScreen = vtDrv_indexed8ToScreen;
  table->fourBppToScreen = nullptr; // no 4 bpp source primitive
  table->monoToScreen = vtDrv_monoToScreen;
  table->textOpaqueRect = vtDrv_textOpaqueRect;
  table->glyphExpand = vtDrv_glyphExpand;
  table->glyphRun = vtDrv_glyphRun;
  table->endText = vtDrv_endText;
  table->polyline = vtDrv_polyline;
}

void vtDrv_installDrawAllVariants(DrvPrimitiveTable *table, bool all) {
  table->hostToScreen = all ? vtDrv_hostToScreenAll : vtDrv_hostToScreen;
  table->polyline = all ? vtDrv_polylineAll : vtDrv_polyline;
}

bool vtDrv_primitiveBegin(uint32_t n) { return vtDrv_ownerCheck() && vtDrv_fifoReserve(n); }

uint32_t vtDrv_bufferMode(uint32_t mode, uint32_t code) { return (code & 0x80) ? (mode & ~0xC000u) | 0x8000u : mode; }

uint32_t vtDrv_bytesPerPixel(void) { return g_hw.block && g_hw.block->mode.bitsPerPixel == 32 ? 4 : 1; }

int32_t vtDrv_loadPalette(uint32_t start, uint32_t count, const uint32_t *colors) {
  // The colour map has 256 entries: nothing is written past its end.
  if (start >= 256)
    return -1;
  if (count > 256 - start)
    count = 256 - start;
  if (!vtDrv_primitiveBegin(1))
    return -1;
  vtDrv_writeReg(BOARD_REG_CMAP_INDEX, start | 0x40000000u);
  for (uint32_t i = 0; i < count; ++i) {
    if (!vtDrv_fifoReserve(1))
      return -1;
    uint32_t c = colors[i];
    vtDrv_writeReg(BOARD_REG_CMAP_DATA, (c & 0xFF) << 16 | ((c >> 8) & 0xFF) << 8 | ((c >> 16) & 0xFF));
  }
  return 0;
}

int32_t vtDrv_beginAccess(uint32_t, uint32_t) { return 0; }

int32_t vtDrv_endAccess(void) {
  vtDrv_busDelay();
  return 0;
}

namespace {
enum PassOperation : uint8_t { PASS_SOURCE, PASS_PATTERN };
struct Pass {
  uint8_t rop;
  PassOperation operation;
  uint8_t extraFlags;
};
struct PassRow {
  uint8_t rop;
  uint8_t count;
  Pass passes[3];
};
// Each rop as passes that read at most one of source and pattern.
const PassRow kPassTable[] = {
    {0x69, 2, {{0x66, PASS_SOURCE, 0}, {0xA5, PASS_PATTERN, 0}}},
    {0xB8, 3, {{0x5A, PASS_PATTERN, 0}, {0x88, PASS_SOURCE, 0}, {0x5A, PASS_PATTERN, 0}}},
    {0xC0, 2, {{0xCC, PASS_SOURCE, 0}, {0xA0, PASS_PATTERN, DRV_OPERAND_DEST}}},
    {0xE2, 3, {{0x5A, PASS_PATTERN, 0}, {0x22, PASS_SOURCE, 0}, {0x5A, PASS_PATTERN, 0}}},
    {0xFC, 2, {{0xCC, PASS_SOURCE, 0}, {0xFA, PASS_PATTERN, DRV_OPERAND_DEST}}},
};
} // namespace

int32_t vtDrv_ropPasses(DrvBltParams *p, DrvBltFn sourceOperation) {
  DrvBltFn pattern = (p->flags & 1) ? vtDrv_monoPatternFill : (p->flags & 4) ? vtDrv_solidFill : vtDrv_colorPatternFill;
  if (pattern == vtDrv_colorPatternFill && g_hw.block->mode.bitsPerPixel != 8)
    return DRV_PRIM_DECLINED;
  const PassRow *row = nullptr;
  for (const PassRow &r : kPassTable)
    if (r.rop == p->rop)
      row = &r;
  if (!row)
    return DRV_PRIM_DECLINED;
  const uint8_t rop = p->rop, flags = p->flags;
  int32_t result = DRV_PRIM_DONE;
  for (uint8_t i = 0; i < row->count && result == DRV_PRIM_DONE; ++i) {
    const Pass &pass = row->passes[i];
    p->rop = pass.rop;
    p->flags = static_cast<uint8_t>((flags & ~DRV_OPERAND_PATTERN) | pass.extraFlags);
    result = (pass.operation == PASS_SOURCE ? sourceOperation : pattern)(p);
    // A pass that fails after an earlier one drew cannot be left to the
    // engine: it would draw the earlier passes' pixels again.
    if (result != DRV_PRIM_DONE && i > 0)
      result = DRV_PRIM_LOST;
  }
  p->rop = rop;
  p->flags = flags;
  return result;
}
