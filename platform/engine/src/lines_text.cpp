// The simpler fall-backs: one-pixel solid lines and 1 bpp glyphs.
#include <cstdlib>
#include <vector>

#include "engine_internal.h"
#include "pixels.h"
#include "region.h"

namespace {

// What a drawing call needs per pixel, prepared once by makeTarget; lines and glyph bits both end
// in plot.
struct LineTarget {
  eng::PixelSurface surface;
  std::vector<RECTL> clip;
  uint32_t color;
  uint8_t rop;

  // The first rectangle that holds the pixel ends the search, so a pixel covered by two
  // overlapping rectangles is still combined once; an XOR applied twice would undo itself. The
  // colour goes in as the pattern operand, with 0 as source.
  void plot(LONG x, LONG y) const {
    for (const RECTL &r : clip) {
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
        uint32_t d = eng::getPixel(surface, x, y);
        eng::setPixel(surface, x, y, eng::rop3(rop, color, 0, d) & eng::pixelMask(surface.bits));
        return;
      }
    }
  }

  // Bresenham from (x1, y1) towards (x2, y2), the last pixel left out.
  void line(LONG x1, LONG y1, LONG x2, LONG y2) const {
    // dy is kept negative so that one error term serves all directions. From (0,0) to (3,1): dx =
    // 3, dy = -1, err = 2, and the loop plots (0,0), (1,0) and (2,1), then stops on (3,1) without
    // drawing it.
    LONG dx = std::labs(x2 - x1), dy = -std::labs(y2 - y1);
    LONG sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    LONG err = dx + dy;
    // A line cannot have more pixels than its longer side.
    for (LONG steps = 0; (x1 != x2 || y1 != y2) && steps <= dx - dy; ++steps) {
      plot(x1, y1);
      LONG e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x1 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y1 += sy;
      }
    }
  }
};

// Fails only when the surface cannot be drawn on. A null brush draws with colour 0, and only the
// low byte of the mix, the foreground half, is used.
bool makeTarget(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, MIX mix, LineTarget &t) {
  if (!eng::pixelSurface(pso, t.surface))
    return false;
  t.clip = eng::clipRectangles(pco, RECTL{0, 0, t.surface.width, t.surface.height});
  t.color = pbo ? pbo->iSolidColor : 0;
  t.rop = eng::mixToRop3(mix & 0xFF);
  return true;
}

// Rounds a 28.4 fixed-point coordinate to the nearest pixel, halves upwards: 24 (1.5) gives 2, 23
// gives 1 and -8 (-0.5) gives 0.
LONG fixToPixel(FIX v) { return (v + 8) >> 4; }

} // namespace

ENG_API BOOL EngLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                       RECTL *prclBounds, MIX mix) {
  LineTarget t;
  if (!makeTarget(pso, pco, pbo, mix, t))
    return FALSE;
  t.line(x1, y1, x2, y2);
  return TRUE;
}

ENG_API BOOL EngStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo,
                           POINTL *pptlBrushOrg, LINEATTRS *plineattrs, MIX mix) {
  LineTarget t;
  if (!ppo || !makeTarget(pso, pco, pbo, mix, t))
    return FALSE;
  // The path keeps its own cursor, so it has to be rewound or a second stroke would find nothing
  // left.
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  bool more;
  POINTL first{0, 0}, last{0, 0};
  do {
    more = PATHOBJ_bEnum(ppo, &pd) != FALSE;
    for (ULONG i = 0; i < pd.count; ++i) {
      POINTL p{fixToPixel(pd.pptfx[i].x), fixToPixel(pd.pptfx[i].y)};
      // The first point of a subpath only sets the start. A batch without PD_BEGINSUBPATH carries
      // on from the last point of the batch before, which is why first and last live outside the
      // loop.
      if (i == 0 && (pd.flags & PD_BEGINSUBPATH))
        first = p;
      else
        t.line(last.x, last.y, p.x, p.y);
      last = p;
    }
    // Each line leaves out its end pixel, so the closing line supplies the last corner and no
    // corner is drawn twice, which matters for mixes that read the destination.
    if (pd.count && (pd.flags & PD_CLOSEFIGURE))
      t.line(last.x, last.y, first.x, first.y);
  } while (more);
  return TRUE;
}

ENG_API BOOL EngTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra,
                        RECTL *prclOpaque, BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, MIX mix) {
  eng::PixelSurface surface;
  if (!pstro || !eng::pixelSurface(pso, surface))
    return FALSE;
  // The background goes down before the glyphs, which would otherwise be painted over. 0xF0F0 is a
  // plain pattern copy in both halves of the rop.
  if (prclOpaque && pboOpaque && !EngBitBlt(pso, nullptr, nullptr, pco, nullptr, prclOpaque, nullptr, nullptr,
                                            pboOpaque, pptlOrg, 0xF0F0))
    return FALSE;
  LineTarget t;
  // The result needs no check, as the same surface already passed pixelSurface above.
  makeTarget(pso, pco, pboFore, mix, t);
  // Glyph positions: all at once when the string has them, else enumerated.
  std::vector<GLYPHPOS> glyphs;
  if (pstro->pgp) {
    glyphs.assign(pstro->pgp, pstro->pgp + pstro->cGlyphs);
  } else {
    STROBJ_vEnumStart(pstro);
    ULONG count;
    GLYPHPOS *batch;
    bool more;
    do {
      // The enumeration answers FALSE along with its last batch, so the batch is taken before the
      // result is tested.
      more = STROBJ_bEnum(pstro, &count, &batch) != FALSE;
      if (batch)
        glyphs.insert(glyphs.end(), batch, batch + count);
    } while (more && count);
  }
  for (size_t i = 0; i < glyphs.size(); ++i) {
    POINTL at = glyphs[i].ptl;
    // With a fixed increment only the first glyph's position counts and the others are reckoned
    // from it: an increment of 8 puts the third glyph (i = 2) 16 pixels on, or 16 back when
    // reversed.
    if (pstro->ulCharInc && i > 0) {
      LONG step = static_cast<LONG>(pstro->ulCharInc) * static_cast<LONG>(i);
      if (pstro->flAccel & SO_REVERSED)
        step = -step;
      at = glyphs[0].ptl;
      if (pstro->flAccel & SO_VERTICAL)
        at.y += step;
      else
        at.x += step;
    }
    const GLYPHBITS *bits = glyphs[i].pgdf ? glyphs[i].pgdf->pgb : nullptr;
    if (!bits)
      continue;
    // Glyph rows are padded to whole bytes, not to words: 9 pixels take 2 bytes. The leftmost
    // pixel is the top bit.
    LONG rowBytes = (bits->sizlBitmap.cx + 7) / 8;
    const BYTE *rows = reinterpret_cast<const BYTE *>(bits) + offsetof(GLYPHBITS, aj);
    for (LONG y = 0; y < bits->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < bits->sizlBitmap.cx; ++x)
        if (rows[y * rowBytes + x / 8] & (0x80 >> (x % 8)))
          t.plot(at.x + bits->ptlOrigin.x + x, at.y + bits->ptlOrigin.y + y);
  }
  // Extra rectangles (underlines, strike-outs): a list ended by an empty one.
  for (int i = 0; prclExtra && pboFore && i < 64 && !eng::rectEmpty(prclExtra[i]); ++i)
    EngBitBlt(pso, nullptr, nullptr, pco, nullptr, &prclExtra[i], nullptr, nullptr, pboFore, pptlOrg, 0xF0F0);
  return TRUE;
}
