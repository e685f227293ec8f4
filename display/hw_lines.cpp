// Polylines: one-pixel lines from the pen through each point, optionally
// clipped to a rectangle. The module keeps the packed start of the current
// subpath (for closing figures across batches) and where the previous
// polyline left the pen (for redrawing a continued one into the second
// colour buffer).
#include "drv_internal.h"
#include "drv_tables.h"
#include "hw_module.h"

namespace {
uint32_t g_subpathStart;
uint32_t g_lastPoint;

uint32_t packPoint(const DrvLinePoint &point) { return vtDrv_pack(point.x, point.y); }

int32_t drawPolyline(const DrvLineParams *p) {
  if (!vtDrv_primitiveBegin(6))
    return DRV_PRIM_DECLINED;
  DrvModulePrivate *mp = g_hw.mp;
  if (p->clip) {
    vtDrv_writeReg(BOARD_REG_SCREEN_MIN, vtDrv_pack(p->clip->left, p->clip->top));
    vtDrv_writeReg(BOARD_REG_SCREEN_MAX, vtDrv_pack(p->clip->right, p->clip->bottom));
  }
  vtDrv_writeReg(BOARD_REG_DRAW_MODE, vtDrv_bufferMode(mp->modeLine, p->dstCode));
  vtDrv_writeReg(BOARD_REG_LOGIC_OP, kDrvLogicOpTable[p->rop]);
  vtDrv_writeReg(BOARD_REG_LINE_COLOR, __builtin_bswap32(p->color));
  uint32_t next = 0, pen = g_lastPoint;
  if (((p->flags & 1) || !(p->flags & 4)) && p->count > 0) {
    pen = g_subpathStart = packPoint(p->points[0]);
    vtDrv_writeReg(BOARD_REG_ORIGIN, pen);
    next = 1;
  }
  for (; next < p->count; ++next) {
    if (!vtDrv_fifoReserve(1))
      return DRV_PRIM_LOST;
    pen = packPoint(p->points[next]);
    vtDrv_writeReg(BOARD_REG_LINE_VERTEX, pen);
  }
  if (!vtDrv_fifoReserve(3))
    return DRV_PRIM_LOST;
  if (p->flags & 8) {
    pen = g_subpathStart;
    vtDrv_writeReg(BOARD_REG_LINE_VERTEX, pen);
  }
  if (p->clip) {
    vtDrv_writeReg(BOARD_REG_SCREEN_MIN, 0);
    vtDrv_writeReg(BOARD_REG_SCREEN_MAX, mp->gdiClipMax);
  }
  g_lastPoint = pen;
  return DRV_PRIM_DONE;
}
} // namespace

int32_t vtDrv_polyline(DrvLineParams *p) { return drawPolyline(p); }

int32_t vtDrv_polylineAll(DrvLineParams *p) {
  DrvModulePrivate *mp = g_hw.mp;
  if (!(kDrvOperandTable[p->rop] & DRV_OPERAND_DEST) || (mp->modeImage & 0xC000u) != 0xC000u)
    return drawPolyline(p);
  // The rop reads the destination: buffer 0, then buffer 1 from the same pen.
  const uint32_t start = g_subpathStart, previous = g_lastPoint;
  mp->modeLine &= ~0x8000u;
  int32_t result = drawPolyline(p);
  mp->modeLine |= 0x8000u;
  if (result != DRV_PRIM_DONE)
    return result;
  g_subpathStart = start;
  if (!vtDrv_fifoReserve(1))
    return DRV_PRIM_LOST;
  vtDrv_writeReg(BOARD_REG_ORIGIN, previous);
  mp->modeLine &= ~0x4000u;
  result = drawPolyline(p);
  mp->modeLine |= 0x4000u;
  return result == DRV_PRIM_DONE ? DRV_PRIM_DONE : DRV_PRIM_LOST;
}
