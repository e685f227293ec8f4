// DrvTextOut: the opaque rectangle, then the glyphs of the string expanded in
// the foreground colour inside the run's bounds, then the extra rectangles
// (underlines and strike-outs) in the foreground colour.
#include <algorithm>

#include "gdi_internal.h"

namespace {
constexpr uint32_t kSwitchNoText = 0x80;
constexpr int kMaxExtraRects = 64; // the list ends at an empty rectangle

// Rectangles that do not meet give an inverted result, which isEmpty reports as empty: spans 0 to
// 10 and 20 to 30 give left 20 and right 10.
RECTL intersect(const RECTL &a, const RECTL &b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
bool isEmpty(const RECTL &r) { return r.left >= r.right || r.top >= r.bottom; }

// Places each glyph of the string and expands it: with a fixed advance from
// the first glyph's position and origin by stepping, otherwise each at its
// own position plus its origin.
class GlyphWalk {
public:
  // dst and calls are kept by reference and must outlive the walk. Sharing calls lets the glyph
  // calls continue the count that DrvTextOut began with its rectangles.
  GlyphWalk(STROBJ *pstro, const RECTL &bounds, const DrvDrawSurface &dst, DrvPrimitiveTable *t, uint32_t &calls)
      : str_(pstro), bounds_(bounds), dst_(dst), t_(t), calls_(calls) {
    // A nonzero ulCharInc is the fixed advance. It becomes a step along one axis, negative for
    // reversed text, while the other step stays 0.
    LONG inc = static_cast<LONG>(pstro->ulCharInc);
    if (pstro->flAccel & SO_REVERSED)
      inc = -inc;
    (pstro->flAccel & SO_VERTICAL ? stepY_ : stepX_) = inc;
  }

  // A set pgp already holds the whole string as one array; otherwise the string is enumerated in
  // batches. The first result other than done ends the walk.
  int32_t run() {
    if (str_->pgp)
      return batch(str_->pgp, str_->cGlyphs);
    STROBJ_vEnumStart(str_);
    bool more;
    do {
      ULONG count = 0;
      GLYPHPOS *glyphs = nullptr;
      more = STROBJ_bEnum(str_, &count, &glyphs) != FALSE;
      int32_t result = glyphs ? batch(glyphs, count) : DRV_PRIM_DONE;
      if (result != DRV_PRIM_DONE)
        return result;
    } while (more);
    return DRV_PRIM_DONE;
  }

private:
  int32_t batch(const GLYPHPOS *glyphs, ULONG count) {
    for (ULONG i = 0; i < count; ++i) {
      const GLYPHBITS *bits = glyphs[i].pgdf ? glyphs[i].pgdf->pgb : nullptr;
      LONG x, y;
      if (str_->ulCharInc) {
        // first_ lasts across batches, so a later batch goes on stepping from where the previous
        // one stopped instead of starting again from its own position.
        if (first_) {
          x_ = glyphs[i].ptl.x + (bits ? bits->ptlOrigin.x : 0);
          y_ = glyphs[i].ptl.y + (bits ? bits->ptlOrigin.y : 0);
          first_ = false;
        } else {
          x_ += stepX_;
          y_ += stepY_;
        }
        x = x_;
        y = y_;
      } else if (bits) {
        x = glyphs[i].ptl.x + bits->ptlOrigin.x;
        y = glyphs[i].ptl.y + bits->ptlOrigin.y;
      } else {
        continue;
      }
      // Tested after the step above, so a glyph without pixels, such as a space, still takes up
      // its advance.
      if (!bits || bits->sizlBitmap.cx <= 0)
        continue;
      // Rows below the bounds are cut off by shortening the glyph: at y 90 with a bottom of 100, a
      // 16-row glyph is sent with 10 rows. Its width is sent unchanged, and a glyph that starts at
      // or beyond the right edge is skipped.
      LONG height = std::min(bits->sizlBitmap.cy, bounds_.bottom - y);
      if (height <= 0 || x >= bounds_.right)
        continue;
      int32_t result = vtDrv_callResult(
          t_->glyphExpand(x + dst_.offsetX, y + dst_.offsetY, static_cast<uint32_t>(bits->sizlBitmap.cx),
                          static_cast<uint32_t>(height), bits->aj),
          calls_++);
      if (result != DRV_PRIM_DONE)
        return result;
    }
    return DRV_PRIM_DONE;
  }

  STROBJ *str_;
  RECTL bounds_;
  const DrvDrawSurface &dst_;
  DrvPrimitiveTable *t_;
  uint32_t &calls_;
  bool first_ = true;
  LONG x_ = 0, y_ = 0, stepX_ = 0, stepY_ = 0;
};
} // namespace

BOOL DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix) {
  DrvDrawSurface dst = vtDrv_drawSurface(pso, false, true, false);
  auto engine = [&] {
    return vtDrv_fallBack(dst, DrvDrawSurface{}, false, [&](SURFOBJ *d, SURFOBJ *) {
      return EngTextOut(d, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
    });
  };
  DrvPrimitiveTable *t = vtDrv_primitives();
  if (!t || !pstro || !vtDrv_onBoard(dst.code) || (g_drv.drawSwitches & kSwitchNoText) ||
      (pco && pco->iDComplexity == DC_COMPLEX))
    return engine();
  // Complex clips have already gone to the engine, so from here on a clip is either one rectangle
  // or has no effect.
  const bool rectClip = pco && pco->iDComplexity == DC_RECT;
  const uint32_t foreground = pboFore ? pboFore->iSolidColor : 0;
  uint32_t calls = 0;
  // A rectangle in the frame buffer, cut to a rectangular clip, filled in a
  // solid colour; nothing for an empty one.
  auto fillRect = [&](RECTL r, uint32_t colour) {
    if (rectClip)
      r = intersect(r, pco->rclBounds);
    if (isEmpty(r))
      return DRV_PRIM_DONE;
    DrvRect frame = {r.left + dst.offsetX, r.top + dst.offsetY, r.right + dst.offsetX, r.bottom + dst.offsetY};
    return vtDrv_callResult(t->textOpaqueRect(&frame, colour, dst.code), calls++);
  };
  // The opaque rectangle comes first because it would otherwise cover the glyphs. Returning done
  // early still lets the extra rectangles be drawn.
  auto drawText = [&] {
    int32_t result = prclOpaque ? fillRect(*prclOpaque, pboOpaque ? pboOpaque->iSolidColor : 0) : DRV_PRIM_DONE;
    if (result != DRV_PRIM_DONE)
      return result;
    RECTL bounds = pstro->rclBkGround;
    if (rectClip) {
      // Text that starts at or right of the clip's right edge has nothing to show, so no run is
      // opened.
      if (bounds.left >= pco->rclBounds.right)
        return DRV_PRIM_DONE;
      // The whole clip rectangle takes the place of the text's own bounds, and GlyphWalk then cuts
      // rows at the clip's bottom.
      bounds = pco->rclBounds;
    }
    DrvRect run = {bounds.left + dst.offsetX, bounds.top + dst.offsetY, bounds.right + dst.offsetX,
                   bounds.bottom + dst.offsetY};
    result = vtDrv_callResult(t->glyphRun(&run, foreground, dst.code), calls++);
    if (result != DRV_PRIM_DONE)
      return result;
    result = GlyphWalk(pstro, bounds, dst, t, calls).run();
    // Once glyphRun has succeeded, endText is called even if a glyph failed, so the run is closed
    // on both paths. The glyph's failure takes precedence over the result of endText.
    int32_t ended = vtDrv_callResult(t->endText(), calls++);
    return result != DRV_PRIM_DONE ? result : ended;
  };
  int32_t result = drawText();
  // The list ends at a rectangle that is empty before clipping; one that only the clip makes empty
  // is skipped by fillRect and the loop goes on.
  for (int i = 0; prclExtra && result == DRV_PRIM_DONE && i < kMaxExtraRects && !isEmpty(prclExtra[i]); ++i)
    result = fillRect(prclExtra[i], foreground);
  if (result == DRV_PRIM_DECLINED)
    return engine();
  return result == DRV_PRIM_DONE ? TRUE : FALSE;
}
