// Brushes: the realization of a pattern (or of a dithered colour) in the
// board's pattern layout, kept by the engine with the brush, and the brush
// part of a fill's parameters.
#include <cstring>

#include "gdi_internal.h"

namespace {
// The side is also built into the & 7 origin wrap, the eight mono row bytes and the sizes in
// patternBytes, so it cannot change alone.
constexpr uint32_t kPatternSide = 8;

// Pattern bytes of an 8 by 8 brush in a target format.
uint32_t patternBytes(ULONG format) {
  switch (format) {
  case BMF_1BPP: return 8;
  case BMF_8BPP: return 64;
  case BMF_16BPP: return 128;
  case BMF_24BPP: return 192;
  // Four bytes for each of 64 pixels; a format not listed above gets this largest size too.
  default: return 256;
  }
}

// The engine copies (and translates) the pattern into the device's 8 by 8
// brush bitmap pointed at the realization for the moment.
bool copyThroughBrushBitmap(DrvPdev *device, SURFOBJ *pattern, XLATEOBJ *pxlo, uint8_t *data) {
  SURFOBJ *brush = device ? device->brushSurface : nullptr;
  if (!brush)
    return false;
  // The brush bitmap belongs to the device and is reused, so its own pointers are put back whether
  // or not the copy succeeds. Otherwise it would keep pointing into one brush's realization.
  PVOID scan0 = brush->pvScan0, bits = brush->pvBits;
  brush->pvScan0 = brush->pvBits = data;
  RECTL rect = {0, 0, LONG(kPatternSide), LONG(kPatternSide)};
  POINTL origin = {0, 0};
  BOOL copied = EngCopyBits(brush, pattern, nullptr, pxlo, &rect, &origin);
  brush->pvScan0 = scan0;
  brush->pvBits = bits;
  return copied != FALSE;
}
} // namespace

uint32_t vtDrv_brushBytes(ULONG targetFormat) { return patternBytes(targetFormat); }

BOOL vtDrv_realizeBrush(DrvPdev *device, ULONG format, SURFOBJ *psoPattern, XLATEOBJ *pxlo, ULONG iHatch,
                        DrvRealizedBrush *brush) {
  const uint32_t size = patternBytes(format);
  uint8_t *pattern = vtDrv_brushPattern(brush);
  // Bit 31 marks the request, so 0x80FF0000 is negative and dithers colour 0xFF0000. This comes
  // before any use of psoPattern, which may be null here.
  if (static_cast<LONG>(iHatch) < 0) {
    // A dither request: the colour in the low 24 bits.
    DrvDitherColor(vtDrv_dhpdev(device), 1, iHatch & 0x00FFFFFFu, reinterpret_cast<ULONG *>(pattern));
    brush->brushKind = DRV_BRUSH_COLOR;
    return TRUE;
  }
  const auto *rows = static_cast<const uint8_t *>(psoPattern->pvScan0);
  const LONG delta = psoPattern->lDelta;
  if (psoPattern->iBitmapFormat == BMF_1BPP) {
    // Eight 1-bit pixels fill one byte, so only the first byte of each source row is kept.
    for (uint32_t r = 0; r < kPatternSide; ++r)
      pattern[r] = rows[r * delta];
    brush->brushKind = DRV_BRUSH_MONO;
    // Both colours are translated now, so vtDrv_setBrush can hand them on without a translation
    // object.
    brush->brushBackground = XLATEOBJ_iXlate(pxlo, 0);
    brush->brushForeground = XLATEOBJ_iXlate(pxlo, 1);
    return TRUE;
  }
  brush->brushKind = DRV_BRUSH_COLOR;
  const bool translate = pxlo && !(pxlo->flXlate & XO_TRIVIAL);
  const uint32_t rowBytes = size / kPatternSide;
  // Rows are packed without padding: at 16 bpp, 128 / 8 = 16 bytes each. A source with another
  // stride is copied row by row.
  if (psoPattern->iBitmapFormat == format && !translate) {
    if (delta == LONG(rowBytes))
      std::memcpy(pattern, rows, size);
    else
      for (uint32_t r = 0; r < kPatternSide; ++r)
        std::memcpy(pattern + r * rowBytes, rows + r * delta, rowBytes);
    return TRUE;
  }
  if (psoPattern->iBitmapFormat == format && format == BMF_8BPP) {
    for (uint32_t r = 0; r < kPatternSide; ++r)
      for (uint32_t x = 0; x < kPatternSide; ++x)
        pattern[r * kPatternSide + x] = static_cast<uint8_t>(XLATEOBJ_iXlate(pxlo, rows[r * delta + x]));
    return TRUE;
  }
  // What remains is a change of format, or a translation at a depth other than 8 bpp.
  return copyThroughBrushBitmap(device, psoPattern, pxlo, pattern) ? TRUE : FALSE;
}

BOOL DrvRealizeBrush(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern, SURFOBJ *, XLATEOBJ *pxlo, ULONG iHatch) {
  DrvPdev *device = psoTarget && psoTarget->dhpdev ? vtDrv_pdev(psoTarget->dhpdev) : g_drv.currentDevice;
  const ULONG format = psoTarget ? psoTarget->iBitmapFormat : device ? device->bitmapFormat : BMF_8BPP;
  const bool dither = static_cast<LONG>(iHatch) < 0;
  // Only 8 by 8 patterns are realized.
  if (!dither && (!psoPattern || psoPattern->sizlBitmap.cx != LONG(kPatternSide) ||
                  psoPattern->sizlBitmap.cy != LONG(kPatternSide) || !psoPattern->pvScan0))
    return FALSE;
  // One block holds head and pattern, 16 + 64 = 80 bytes at 8 bpp. It stays the engine's memory,
  // so a failure below does not free it.
  auto *brush = static_cast<DrvRealizedBrush *>(BRUSHOBJ_pvAllocRbrush(pbo, ULONG(sizeof(DrvRealizedBrush)) + patternBytes(format)));
  return brush ? vtDrv_realizeBrush(device, format, psoPattern, pxlo, iHatch, brush) : FALSE;
}

uint32_t vtDrv_setBrush(DrvBltParams *p, BRUSHOBJ *pbo, const POINTL *origin, int32_t offsetX, int32_t offsetY) {
  // 0xFFFFFFFF means the brush has no solid colour and needs its pattern.
  if (pbo->iSolidColor != 0xFFFFFFFFu) {
    p->flags |= DRV_BRUSH_SOLID;
    p->color = pbo->iSolidColor;
    return DRV_BRUSH_SOLID;
  }
  // An existing realization is reused; otherwise the engine is asked for one, which leads it to
  // DrvRealizeBrush.
  auto *brush = static_cast<const DrvRealizedBrush *>(pbo->pvRbrush ? pbo->pvRbrush : BRUSHOBJ_pvGetRbrush(pbo));
  if (!brush)
    return 0;
  const POINTL at = origin ? *origin : POINTL{0, 0};
  // The offset moves the origin into frame buffer coordinates. The mask wraps negative sums as
  // well: -3 becomes 5.
  p->patternX = static_cast<uint8_t>((at.x + offsetX) & 7);
  p->patternY = static_cast<uint8_t>((at.y + offsetY) & 7);
  const uint8_t *pattern = vtDrv_brushPattern(brush);
  if (brush->brushKind == DRV_BRUSH_MONO) {
    uint32_t low, high;
    // Rows 0 to 3 travel in color and rows 4 to 7 in pattern1.
    std::memcpy(&low, pattern, 4);
    std::memcpy(&high, pattern + 4, 4);
    p->flags |= DRV_BRUSH_MONO;
    p->background = brush->brushBackground;
    p->foreground = brush->brushForeground;
    p->color = low;
    p->pattern1 = high;
    return DRV_BRUSH_MONO;
  }
  p->flags |= DRV_BRUSH_COLOR;
  // Here color carries the pattern's address, not a copy, so the realization must stay valid until
  // the primitive has read it.
  p->color = reinterpret_cast<uintptr_t>(pattern);
  return DRV_BRUSH_COLOR;
}
