// DrvBitBlt and DrvCopyBits: the primitive a blit needs by where its target
// and source lie, its translation and formats, and its brush; the walk over
// the clip rectangles; and the engine for everything the board cannot do.
#include <algorithm>
#include <cstring>

#include "gdi_internal.h"

namespace {

struct BltCall {
  SURFOBJ *target, *source, *mask;
  CLIPOBJ *clip;
  XLATEOBJ *xlate;
  RECTL *targetRect;
  POINTL *sourcePoint, *maskPoint;
  BRUSHOBJ *brush;
  POINTL *brushOrigin;
  ROP4 rop4;
  bool copyBits;
};

// The translation of an 8-bit source as 256 entries; entries past a short
// vector translate to 0, as the engine's own translation does.
uint32_t g_xlateVector[256];

const uint32_t *translationVector(XLATEOBJ *pxlo) {
  const ULONG *vector = XLATEOBJ_piVector(pxlo);
  if (!vector)
    return nullptr;
  uint32_t count = std::min<uint32_t>(pxlo->cEntries, 256);
  std::copy_n(vector, count, g_xlateVector);
  std::fill(g_xlateVector + count, g_xlateVector + 256, 0u);
  return g_xlateVector;
}

bool sourceOverlapsTarget(const RECTL &target, const POINTL &source) {
  LONG width = target.right - target.left, height = target.bottom - target.top;
  return source.x < target.right && target.left < source.x + width && source.y < target.bottom &&
         target.top < source.y + height;
}

BOOL engineBlt(const BltCall &c, const DrvDrawSurface &dst, const DrvDrawSurface &src) {
  return vtDrv_fallBack(dst, src, !c.copyBits, [&](SURFOBJ *d, SURFOBJ *s) {
    if (c.copyBits)
      return EngCopyBits(d, s, c.clip, c.xlate, c.targetRect, c.sourcePoint);
    return EngBitBlt(d, s, c.mask, c.clip, c.xlate, c.targetRect, c.sourcePoint, c.maskPoint, c.brush, c.brushOrigin,
                     c.rop4);
  });
}

// The copy primitive for a board target and a source in system memory, or
// null when the engine must draw.
DrvBltFn hostSourcePrimitive(DrvPrimitiveTable *t, const BltCall &c, ULONG sourceFormat, ULONG targetFormat,
                             bool translate, DrvBltParams *p) {
  if (sourceFormat == targetFormat) {
    if (!translate)
      return t->hostToScreen;
    if (targetFormat != BMF_8BPP)
      return nullptr;
  } else if (sourceFormat == BMF_1BPP) {
    p->background = XLATEOBJ_iXlate(c.xlate, 0);
    p->foreground = XLATEOBJ_iXlate(c.xlate, 1);
    return t->monoToScreen;
  } else if (sourceFormat == BMF_4BPP) {
    return translate ? t->fourBppToScreen : nullptr;
  } else if (sourceFormat != BMF_8BPP || !translate) {
    return nullptr;
  }
  p->xlate = translationVector(c.xlate);
  return p->xlate ? t->indexed8ToScreen : nullptr;
}

BOOL drawBlt(const BltCall &c) {
  const uint8_t rop = static_cast<uint8_t>(c.rop4 & 0xFF);
  const uint8_t operands = kDrvOperandTable[rop];
  // The background rop of a mask operation counts for what the engine reads.
  const bool usesSource = c.copyBits || ((operands | kDrvOperandTable[(c.rop4 >> 8) & 0xFF]) & DRV_OPERAND_SOURCE);
  const bool translate = c.xlate && !(c.xlate->flXlate & XO_TRIVIAL);
  const bool sameSurface = usesSource && c.source && c.target &&
                           (c.source == c.target || (c.source->hsurf && c.source->hsurf == c.target->hsurf));
  DrvDrawSurface dst = vtDrv_drawSurface(c.target, false, true, false);
  DrvDrawSurface src = vtDrv_drawSurface(c.source, true, usesSource, sameSurface);
  DrvPrimitiveTable *t = vtDrv_primitives();
  if (!t || !c.targetRect || !dst.engine || (usesSource && (!c.sourcePoint || !src.engine)))
    return engineBlt(c, dst, src);

  // An off-screen source that needs translation is read from system memory.
  if (usesSource && vtDrv_onBoard(src.code) && src.code != DRV_CODE_SCREEN && translate) {
    if (!vtDrv_moveToSystem(src.bitmap->owner, src.bitmap))
      return engineBlt(c, dst, src);
    dst = vtDrv_drawSurface(c.target, false, true, false);
    src = vtDrv_drawSurface(c.source, true, true, sameSurface);
  }
  if (((c.rop4 >> 8) & 0xFF) != rop) // a real mask operation
    return engineBlt(c, dst, src);

  DrvBltParams p = {};
  DrvBltFn primitive = nullptr;
  const bool boardTarget = vtDrv_onBoard(dst.code), boardSource = vtDrv_onBoard(src.code);
  if (boardTarget && src.code == DRV_CODE_SYSTEM) {
    primitive = hostSourcePrimitive(t, c, src.engine->iBitmapFormat, dst.engine->iBitmapFormat, translate, &p);
    if (!primitive)
      return engineBlt(c, dst, src);
  } else if (!boardTarget && boardSource) {
    if (translate || src.engine->iBitmapFormat != dst.engine->iBitmapFormat)
      return engineBlt(c, dst, src);
    primitive = t->screenToHost;
  } else if (boardTarget && boardSource) {
    // The board's copy does not translate; a later rop pass would read
    // source pixels an earlier pass of an overlapping copy changed.
    if (translate || (sameSurface && (operands & DRV_OPERAND_PATTERN) &&
                      sourceOverlapsTarget(*c.targetRect, *c.sourcePoint)))
      return engineBlt(c, dst, src);
    primitive = t->screenToScreen;
  } else if (!boardTarget || src.code != DRV_CODE_NONE) {
    return engineBlt(c, dst, src);
  }

  if (!c.copyBits && (operands & DRV_OPERAND_PATTERN)) {
    uint32_t kind = c.brush ? vtDrv_setBrush(&p, c.brush, c.brushOrigin, dst.offsetX, dst.offsetY) : 0;
    DrvBltFn fill = kind == DRV_BRUSH_SOLID ? t->solidFill : kind == DRV_BRUSH_COLOR ? t->colorPatternFill : t->monoPatternFill;
    // No brush to draw with, or a mono brush beside a mono source (both use
    // the foreground and background).
    if (kind == 0 || (kind == DRV_BRUSH_MONO && primitive == t->monoToScreen))
      return engineBlt(c, dst, src);
    if (!primitive)
      primitive = fill;
  }
  if (!primitive)
    primitive = t->solidFill;
  if (!primitive)
    return engineBlt(c, dst, src);

  p.dstBits = static_cast<uint8_t *>(dst.engine->pvScan0);
  p.dstStride = dst.engine->lDelta;
  if (usesSource) {
    p.srcBits = static_cast<uint8_t *>(src.engine->pvScan0);
    p.srcStride = src.engine->lDelta;
  }
  p.rop = rop;
  p.flags = static_cast<uint8_t>(p.flags | operands);
  p.srcCode = static_cast<uint8_t>(src.code);
  p.dstCode = static_cast<uint8_t>(dst.code);

  const RECTL &target = *c.targetRect;
  const POINTL source = usesSource ? *c.sourcePoint : POINTL{0, 0};
  int32_t result = DRV_PRIM_DONE;
  if (c.clip && c.clip->iDComplexity != DC_TRIVIAL) {
    result = vtDrv_enumClipRects(target, source, c.clip, primitive, &p, dst.offsetX, dst.offsetY, src.offsetX,
                                 src.offsetY, sameSurface);
  } else if (target.right > target.left && target.bottom > target.top) {
    p.dstX = target.left + dst.offsetX;
    p.dstY = target.top + dst.offsetY;
    p.srcX = source.x + src.offsetX;
    p.srcY = source.y + src.offsetY;
    p.width = target.right - target.left;
    p.height = target.bottom - target.top;
    result = primitive(&p);
  }
  if (result == DRV_PRIM_DECLINED)
    return engineBlt(c, dst, src);
  return result == DRV_PRIM_DONE ? TRUE : FALSE;
}

} // namespace

int32_t vtDrv_enumClipRects(const RECTL &target, POINTL source, CLIPOBJ *pco, DrvBltFn primitive,
                            DrvBltParams *p, int32_t dstOffsetX, int32_t dstOffsetY, int32_t srcOffsetX,
                            int32_t srcOffsetY, bool sameSurface) {
  uint32_t calls = 0;
  auto draw = [&](const RECTL &clip) {
    RECTL r = target;
    POINTL s = source;
    if (clip.left > r.left) {
      s.x += clip.left - r.left;
      r.left = clip.left;
    }
    if (clip.top > r.top) {
      s.y += clip.top - r.top;
      r.top = clip.top;
    }
    r.right = std::min(r.right, clip.right);
    r.bottom = std::min(r.bottom, clip.bottom);
    if (r.left >= r.right || r.top >= r.bottom)
      return DRV_PRIM_DONE;
    p->dstX = r.left + dstOffsetX;
    p->dstY = r.top + dstOffsetY;
    p->srcX = s.x + srcOffsetX;
    p->srcY = s.y + srcOffsetY;
    p->width = r.right - r.left;
    p->height = r.bottom - r.top;
    return vtDrv_callResult(primitive(p), calls++);
  };
  if (pco->iDComplexity != DC_COMPLEX)
    return draw(pco->rclBounds);

  // On one surface: a target above its source is drawn from the top down, one
  // at or right of its source from the right leftwards.
  ULONG direction = CD_ANY;
  if (sameSurface) {
    bool leftwards = target.left >= source.x;
    direction = target.top < source.y ? (leftwards ? CD_LEFTDOWN : CD_RIGHTDOWN) : (leftwards ? CD_LEFTUP : CD_RIGHTUP);
  }
  struct {
    ULONG c;
    RECTL arcl[8];
  } batch;
  static_assert(offsetof(decltype(batch), arcl) == offsetof(ENUMRECTS, arcl));
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, direction, 0);
  bool more;
  do {
    batch.c = 0;
    more = CLIPOBJ_bEnum(pco, sizeof(batch), reinterpret_cast<ULONG *>(&batch)) != FALSE;
    for (ULONG i = 0; i < batch.c && i < 8; ++i) {
      int32_t result = draw(batch.arcl[i]);
      if (result != DRV_PRIM_DONE)
        return result;
    }
  } while (more);
  return DRV_PRIM_DONE;
}

BOOL DrvBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclTrg,
               POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush, ROP4 rop4) {
  return drawBlt(BltCall{psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4, false});
}

BOOL DrvCopyBits(SURFOBJ *psoDst, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDst, POINTL *pptlSrc) {
  return drawBlt(BltCall{psoDst, psoSrc, nullptr, pco, pxlo, prclDst, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC, true});
}
