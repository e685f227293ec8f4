// DrvPaint: the clip region filled with a mix of the brush, one fill per
// clip rectangle.
#include "gdi_internal.h"

// Picks one fill primitive for the whole call, then runs it through the paint lambda for each
// rectangle of the clip. The engine lambda hands the same arguments to EngPaint when the board
// cannot take the work.
BOOL DrvPaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix) {
  DrvDrawSurface dst = vtDrv_drawSurface(pso, false, true, false);
  auto engine = [&] {
    return vtDrv_fallBack(dst, DrvDrawSurface{}, false,
                          [&](SURFOBJ *d, SURFOBJ *) { return EngPaint(d, pco, pbo, pptlBrushOrg, mix); });
  };
  DrvPrimitiveTable *t = vtDrv_primitives();
  if (!t || !vtDrv_onBoard(dst.code))
    return engine();
  if (!pco)
    return TRUE;
  // The low byte of mix applies to the foreground and the next byte to the background. One raster
  // operation can stand for both only when they agree: 0x0D0D goes on, 0x0D0B goes to the engine.
  if (pco->iMode != TC_RECTANGLES || (mix & 0xFF) != ((mix >> 8) & 0xFF))
    return engine();

  DrvBltParams p = {};
  p.rop = kDrvMixTable[mix & 15];
  p.flags = kDrvOperandTable[p.rop];
  p.dstCode = static_cast<uint8_t>(dst.code);
  p.srcCode = DRV_CODE_NONE;
  DrvBltFn fill = t->solidFill;
  if (p.flags & DRV_OPERAND_PATTERN) {
    // A kind that is neither mono nor colour keeps solidFill; 0, also used for a null brush, sends
    // the call to the engine.
    uint32_t kind = pbo ? vtDrv_setBrush(&p, pbo, pptlBrushOrg, dst.offsetX, dst.offsetY) : 0;
    if (kind == 0)
      return engine();
    if (kind == DRV_BRUSH_MONO)
      fill = t->monoPatternFill;
    else if (kind == DRV_BRUSH_COLOR)
      fill = t->colorPatternFill;
  }

  uint32_t calls = 0;
  auto paint = [&](const RECTL &r) {
    // An empty rectangle counts as done and does not advance calls.
    if (r.left >= r.right || r.top >= r.bottom)
      return DRV_PRIM_DONE;
    p.dstX = r.left + dst.offsetX;
    p.dstY = r.top + dst.offsetY;
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    return vtDrv_callResult(fill(&p), calls++);
  };
  int32_t result = DRV_PRIM_DONE;
  if (pco->iDComplexity == DC_TRIVIAL) {
    // A trivial clip leaves the whole surface to paint, as the engine does.
    result = paint(RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy});
  } else if (pco->iDComplexity != DC_COMPLEX) {
    result = paint(pco->rclBounds);
  } else {
    struct {
      ULONG c;
      RECTL arcl[4];
    } batch;
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
    bool more;
    do {
      // Zeroed first, so an enumeration that fills nothing in leaves no stale count.
      batch.c = 0;
      // The last batch can arrive together with FALSE, so it is painted before more is tested.
      more = CLIPOBJ_bEnum(pco, sizeof(batch), reinterpret_cast<ULONG *>(&batch)) != FALSE;
      for (ULONG i = 0; i < batch.c && i < 4 && result == DRV_PRIM_DONE; ++i)
        result = paint(batch.arcl[i]);
    } while (more && result == DRV_PRIM_DONE);
  }
  if (result == DRV_PRIM_DECLINED)
    return engine();
  return result == DRV_PRIM_DONE ? TRUE : FALSE;
}
