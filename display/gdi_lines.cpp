// DrvStrokePath and DrvLineTo: cosmetic solid lines through the polyline
// primitive, one call per path batch of at most 64 points.
#include "gdi_internal.h"

namespace {
constexpr ULONG kMaxBatchPoints = 64;
constexpr uint32_t kSwitchNoPaths = 0x40;
constexpr uint32_t kSwitchNoLines = 0x08;

bool fitsSigned16(LONG v) { return v >= -32768 && v <= 32767; }
LONG roundFix(FIX v) { return (v + 8) >> 4; }

// What both line functions check first: a board target, the polyline
// primitive, and a clip of at most one rectangle (kept with the offset).
struct LineTarget {
  DrvDrawSurface dst;
  DrvRect clip;
  bool clipped;
};

bool lineTarget(SURFOBJ *pso, CLIPOBJ *pco, uint32_t switchBit, LineTarget &out) {
  out.dst = vtDrv_drawSurface(pso, false, true, false);
  out.clipped = false;
  if (!vtDrv_primitives() || !vtDrv_onBoard(out.dst.code) || (g_drv.drawSwitches & switchBit))
    return false;
  if (pco && pco->iDComplexity == DC_COMPLEX)
    return false;
  if (pco && pco->iDComplexity == DC_RECT) {
    const RECTL &b = pco->rclBounds;
    out.clip = {b.left + out.dst.offsetX, b.top + out.dst.offsetY, b.right + out.dst.offsetX, b.bottom + out.dst.offsetY};
    out.clipped = true;
  }
  return true;
}

// Fractional points are drawn only while GDI draws into both buffers (then
// rounded); otherwise the engine draws them.
bool roundsFractions(void) {
  const DrvPrimitiveTable *t = vtDrv_primitives();
  return t && t->board && (t->board->allBuffersFlag & 1);
}
} // namespace

// Enumerates the path once: the number of batches the board can draw, 0 when
// one of them is too long, has a fraction it may not round, or (with a clip
// rectangle) a point the clip registers cannot hold.
uint32_t vtDrv_checkPath(PATHOBJ *ppo, PATHDATA *pd, const DrvRect *clip, int32_t offsetX, int32_t offsetY) {
  const bool rounding = roundsFractions();
  uint32_t batches = 0;
  PATHOBJ_vEnumStart(ppo);
  bool more;
  do {
    more = PATHOBJ_bEnum(ppo, pd) != FALSE;
    if (pd->count > kMaxBatchPoints)
      return 0;
    for (ULONG i = 0; i < pd->count; ++i) {
      const POINTFIX &point = pd->pptfx[i];
      if (!rounding && ((point.x | point.y) & 15))
        return 0;
      if (clip && (!fitsSigned16(roundFix(point.x) + offsetX) || !fitsSigned16(roundFix(point.y) + offsetY)))
        return 0;
    }
    batches += pd->count ? 1 : 0;
  } while (more);
  return batches;
}

BOOL DrvStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                   LINEATTRS *plineattrs, MIX mix) {
  LineTarget target;
  bool board = lineTarget(pso, pco, kSwitchNoPaths, target) && ppo &&
               !(plineattrs && ((plineattrs->fl & LA_GEOMETRIC) || plineattrs->pstyle));
  auto engine = [&] {
    return vtDrv_fallBack(target.dst, DrvDrawSurface{}, false, [&](SURFOBJ *d, SURFOBJ *) {
      return EngStrokePath(d, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
    });
  };
  PATHDATA pd;
  const DrvRect *clip = target.clipped ? &target.clip : nullptr;
  if (!board || vtDrv_checkPath(ppo, &pd, clip, target.dst.offsetX, target.dst.offsetY) == 0)
    return engine();

  DrvLinePoint points[kMaxBatchPoints];
  DrvLineParams lp = {};
  lp.points = points;
  lp.color = pbo ? pbo->iSolidColor : 0;
  lp.clip = clip;
  lp.rop = kDrvMixTable[mix & 15];
  lp.dstCode = static_cast<uint8_t>(target.dst.code);
  uint32_t calls = 0;
  PATHOBJ_vEnumStart(ppo);
  bool more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd) != FALSE;
    if (pd.count == 0 || pd.count > kMaxBatchPoints)
      continue;
    lp.count = pd.count;
    lp.flags = static_cast<uint8_t>(((pd.flags & PD_BEGINSUBPATH) ? 1 : 4) | ((pd.flags & PD_CLOSEFIGURE) ? 8 : 0));
    for (ULONG i = 0; i < pd.count; ++i)
      points[i] = {roundFix(pd.pptfx[i].x) + target.dst.offsetX, roundFix(pd.pptfx[i].y) + target.dst.offsetY};
    int32_t result = vtDrv_callResult(vtDrv_primitives()->polyline(&lp), calls++);
    if (result == DRV_PRIM_DECLINED)
      return engine();
    if (result != DRV_PRIM_DONE)
      return FALSE;
  } while (more);
  return TRUE;
}

BOOL DrvLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL *prclBounds,
               MIX mix) {
  LineTarget target;
  bool board = lineTarget(pso, pco, kSwitchNoLines, target);
  auto engine = [&] {
    return vtDrv_fallBack(target.dst, DrvDrawSurface{}, false,
                          [&](SURFOBJ *d, SURFOBJ *) { return EngLineTo(d, pco, pbo, x1, y1, x2, y2, prclBounds, mix); });
  };
  if (!board)
    return engine();
  const int32_t ox = target.dst.offsetX, oy = target.dst.offsetY;
  DrvLinePoint points[2] = {{x1 + ox, y1 + oy}, {x2 + ox, y2 + oy}};
  if (target.clipped && !(fitsSigned16(points[0].x) && fitsSigned16(points[0].y) && fitsSigned16(points[1].x) &&
                          fitsSigned16(points[1].y)))
    return engine();
  DrvLineParams lp = {};
  lp.count = 2;
  lp.points = points;
  lp.color = pbo ? pbo->iSolidColor : 0;
  lp.clip = target.clipped ? &target.clip : nullptr;
  lp.rop = kDrvMixTable[mix & 15];
  lp.flags = 1;
  lp.dstCode = static_cast<uint8_t>(target.dst.code);
  int32_t result = vtDrv_primitives()->polyline(&lp);
  if (result == DRV_PRIM_DECLINED)
    return engine();
  return result == DRV_PRIM_DONE ? TRUE : FALSE;
}
