// The hooked drawing functions. Until the board's drawing path is in place
// every operation goes to the graphics engine's own function, on the engine
// bitmap that lies over the same memory (the screen bitmap, the area bitmap of
// an off-screen bitmap pointed at its pixels, or the system-memory copy of a
// moved one), bracketed by the begin- and end-access primitives whenever the
// screen or off-screen memory is touched. Brushes are realized by the engine,
// pointers are drawn by the engine.
#include "drv_internal.h"

namespace {
// What the engine draws on in place of one of the driver's surfaces.
struct EngineTarget {
  SURFOBJ *surface;
  uint32_t code; // 0 none, 1 screen, 2 system memory, else the area id
  DrvPdev *device;
};

EngineTarget engineTarget(SURFOBJ *pso, bool source) {
  if (!pso)
    return {nullptr, 0, nullptr};
  auto *bitmap = reinterpret_cast<DrvDeviceBitmap *>(pso->dhsurf);
  if (!bitmap)
    return {pso, DRV_LOC_SYSTEM, nullptr};
  switch (bitmap->location) {
  case DRV_LOC_SCREEN:
    return {bitmap->systemSurface, DRV_LOC_SCREEN, bitmap->owner};
  case DRV_LOC_OFFSCREEN: {
    SURFOBJ *area = source ? bitmap->areaState->srcSurface : bitmap->areaState->dstSurface;
    area->pvScan0 = bitmap->pixels;
    area->pvBits = bitmap->pixels;
    return {area, bitmap->block->areaId, bitmap->owner};
  }
  default:
    return {bitmap->systemSurface, DRV_LOC_SYSTEM, bitmap->owner};
  }
}

bool onBoard(uint32_t code) { return code != 0 && code != DRV_LOC_SYSTEM; }

// Runs the engine's drawing with the access brackets when it touches board
// memory; a surface the engine cannot reach is not drawn.
template <typename Draw> BOOL fallBack(const EngineTarget &dst, const EngineTarget &src, Draw draw) {
  if (!dst.surface || (src.code != 0 && !src.surface))
    return FALSE;
  DrvPdev *device = dst.device ? dst.device : src.device;
  bool bracket = device && (onBoard(dst.code) || onBoard(src.code));
  if (bracket)
    device->hwBlock.beginAccess(dst.code, src.code);
  BOOL result = draw(dst.surface, src.surface);
  if (bracket)
    device->hwBlock.endAccess();
  return result;
}
} // namespace

BOOL DrvBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
               POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4) {
  EngineTarget dst = engineTarget(psoTrg, false), src = engineTarget(psoSrc, true);
  return fallBack(dst, src, [&](SURFOBJ *d, SURFOBJ *s) {
    return EngBitBlt(d, s, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  });
}

BOOL DrvCopyBits(SURFOBJ *psoDst, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDst, POINTL *pptlSrc) {
  EngineTarget dst = engineTarget(psoDst, false), src = engineTarget(psoSrc, true);
  return fallBack(dst, src,
                  [&](SURFOBJ *d, SURFOBJ *s) { return EngCopyBits(d, s, pco, pxlo, prclDst, pptlSrc); });
}

BOOL DrvPaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix) {
  return fallBack(engineTarget(pso, false), {},
                  [&](SURFOBJ *d, SURFOBJ *) { return EngPaint(d, pco, pbo, pptlBrushOrg, mix); });
}

BOOL DrvStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                   LINEATTRS *plineattrs, MIX mix) {
  return fallBack(engineTarget(pso, false), {}, [&](SURFOBJ *d, SURFOBJ *) {
    return EngStrokePath(d, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  });
}

BOOL DrvLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL *prclBounds,
               MIX mix) {
  return fallBack(engineTarget(pso, false), {},
                  [&](SURFOBJ *d, SURFOBJ *) { return EngLineTo(d, pco, pbo, x1, y1, x2, y2, prclBounds, mix); });
}

BOOL DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix) {
  return fallBack(engineTarget(pso, false), {}, [&](SURFOBJ *d, SURFOBJ *) {
    return EngTextOut(d, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
  });
}

// No realization of the driver's own: the engine's drawing uses the brush as
// it is.
BOOL DrvRealizeBrush(BRUSHOBJ *, SURFOBJ *, SURFOBJ *, SURFOBJ *, XLATEOBJ *, ULONG) { return FALSE; }

// 0: no dither of the driver's own; the engine takes the nearest colour.
ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG *) { return 0; }

ULONG DrvSetPointerShape(SURFOBJ *, SURFOBJ *, SURFOBJ *, XLATEOBJ *, LONG, LONG, LONG, LONG, RECTL *, FLONG) {
  return SPS_DECLINE;
}

void DrvMovePointer(SURFOBJ *, LONG, LONG, RECTL *) {}
