// The software fall-backs for blits, copies and paints on engine bitmaps:
// every pixel goes through the ROP3 arithmetic (two ROP3s chosen by a 1 bpp
// mask for a real ROP4).
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine_internal.h"
#include "pixels.h"
#include "region.h"

namespace {

// Supplies the pattern operand of the raster operation. While solid is true every pixel gets
// color; the other fields matter only after makePattern has filled them and cleared solid.
struct Pattern {
  bool solid = true;
  uint32_t color = 0;
  eng::PixelSurface surface{};
  XLATEOBJ *xlate = nullptr;
  POINTL origin{0, 0};

  uint32_t at(LONG x, LONG y) const {
    if (solid)
      return color;
    // The remainder takes the sign of the dividend, so pixels left of or above the origin come out
    // negative and are wrapped back. With origin.x 3 and width 8, x 0 gives -3, then column 5.
    LONG px = (x - origin.x) % surface.width;
    LONG py = (y - origin.y) % surface.height;
    if (px < 0)
      px += surface.width;
    if (py < 0)
      py += surface.height;
    return XLATEOBJ_iXlate(xlate, eng::getPixel(surface, px, py));
  }
};

bool makePattern(BRUSHOBJ *pbo, POINTL *pptlBrush, Pattern &out) {
  if (!pbo)
    return false;
  // The value 0xFFFFFFFF marks a brush without a solid colour, which needs its pattern surface;
  // any other value is used as the pixel value with no translation.
  if (pbo->iSolidColor != 0xFFFFFFFFu) {
    out.color = pbo->iSolidColor;
    return true;
  }
  XLATEOBJ *xlate = nullptr;
  SURFOBJ *pattern = eng::brushPattern(pbo, &xlate);
  if (!pattern || !eng::pixelSurface(pattern, out.surface))
    return false;
  out.solid = false;
  out.xlate = xlate;
  if (pptlBrush)
    out.origin = *pptlBrush;
  return true;
}

// Reversed edges are swapped, because EngBitBlt measures the source and mask offsets from the left
// and top edges.
RECTL normalized(const RECTL &r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

// Cuts r so that r moved by (dx, dy) stays inside a width by height surface.
RECTL keepInside(RECTL r, LONG dx, LONG dy, LONG width, LONG height) {
  // Keeps x where 0 <= x + dx < width: dx 5 and width 100 keep -5 to 94, and 94 reads column 99.
  return eng::rectIntersect(r, RECTL{-dx, -dy, width - dx, height - dy});
}

} // namespace

ENG_API BOOL EngBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                       RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush,
                       ROP4 rop4) {
  eng::PixelSurface trg, src{}, mask{};
  if (!prclTrg || !eng::pixelSurface(psoTrg, trg))
    return FALSE;
  // The low byte is the ROP3 where the mask bit is 1, the next byte the one where it is 0. Equal
  // bytes, as in 0xCCCC, make the mask irrelevant, so psoMask is then not looked at.
  uint8_t fore = static_cast<uint8_t>(rop4 & 0xFF);
  uint8_t back = static_cast<uint8_t>((rop4 >> 8) & 0xFF);
  bool masked = fore != back;
  bool needSource = eng::ropUsesSource(fore) || (masked && eng::ropUsesSource(back));
  bool needPattern = eng::ropUsesPattern(fore) || (masked && eng::ropUsesPattern(back));
  if (needSource && (!pptlSrc || !eng::pixelSurface(psoSrc, src)))
    return FALSE;
  if (masked && (!eng::pixelSurface(psoMask, mask) || mask.bits != 1))
    return FALSE;
  Pattern pattern;
  if (needPattern && !makePattern(pbo, pptlBrush, pattern))
    return FALSE;

  // The target rectangle inside the target, and where source and mask lie
  // relative to it.
  RECTL whole = normalized(*prclTrg);
  // Added to a target coordinate, these give the source coordinate: source x 4 for left edge 10
  // makes -6. They come from the uncut rectangle, so cutting area later does not shift the image.
  LONG sdx = needSource ? pptlSrc->x - whole.left : 0;
  LONG sdy = needSource ? pptlSrc->y - whole.top : 0;
  POINTL maskOrigin = pptlMask ? *pptlMask : POINTL{0, 0};
  LONG mdx = maskOrigin.x - whole.left, mdy = maskOrigin.y - whole.top;
  RECTL area = eng::rectIntersect(whole, RECTL{0, 0, trg.width, trg.height});
  if (needSource)
    area = keepInside(area, sdx, sdy, src.width, src.height);
  if (masked)
    area = keepInside(area, mdx, mdy, mask.width, mask.height);
  // Nothing left to draw counts as success.
  if (eng::rectEmpty(area))
    return TRUE;

  // The source is read whole before anything is written, so a copy within
  // one surface reads the pixels as they were.
  LONG width = area.right - area.left, height = area.bottom - area.top;
  std::vector<uint32_t> source;
  if (needSource) {
    source.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (LONG y = 0; y < height; ++y)
      for (LONG x = 0; x < width; ++x)
        source[static_cast<size_t>(y) * width + x] =
            XLATEOBJ_iXlate(pxlo, eng::getPixel(src, area.left + x + sdx, area.top + y + sdy));
  }
  // Operands are 32 bits wide, so an inverting operation can set bits above the target's depth;
  // the mask drops them before the store.
  uint32_t keep = eng::pixelMask(trg.bits);
  for (const RECTL &r : eng::clipRectangles(pco, area)) {
    for (LONG y = r.top; y < r.bottom; ++y) {
      for (LONG x = r.left; x < r.right; ++x) {
        uint8_t rop = fore;
        if (masked && !eng::getPixel(mask, x + mdx, y + mdy))
          rop = back;
        // The buffer is indexed from area's corner, not r's, since it was filled once for all clip
        // rectangles.
        uint32_t s = needSource ? source[static_cast<size_t>(y - area.top) * width + (x - area.left)] : 0;
        uint32_t p = needPattern ? pattern.at(x, y) : 0;
        uint32_t d = eng::getPixel(trg, x, y);
        eng::setPixel(trg, x, y, eng::rop3(rop, p, s, d) & keep);
      }
    }
  }
  return TRUE;
}

ENG_API BOOL EngCopyBits(SURFOBJ *psoDst, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDst,
                         POINTL *pptlSrc) {
  // Both bytes are 0xCC, the plain source copy, so neither mask nor brush is needed.
  return EngBitBlt(psoDst, psoSrc, nullptr, pco, pxlo, prclDst, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

ENG_API BOOL EngPaint(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg, MIX mix) {
  eng::PixelSurface trg;
  if (!eng::pixelSurface(pso, trg))
    return FALSE;
  RECTL area{0, 0, trg.width, trg.height};
  if (pco && pco->iDComplexity != DC_TRIVIAL)
    area = eng::rectIntersect(area, pco->rclBounds);
  // Only the foreground mix counts. Placing its ROP3 in both bytes lets EngBitBlt run without a
  // mask.
  uint8_t rop = eng::mixToRop3(mix & 0xFF);
  return EngBitBlt(pso, nullptr, nullptr, pco, nullptr, &area, nullptr, nullptr, pbo, pptlBrushOrg,
                   static_cast<ROP4>(rop) | (static_cast<ROP4>(rop) << 8));
}
