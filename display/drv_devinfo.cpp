// What the engine learns about a device: DEVINFO and GDIINFO from their
// templates and the device's mode.
#include <cstring>

#include "drv_internal.h"
#include "hw_module.h"

namespace {
// Describes a device to the engine by clearing each structure, writing fixed values and then
// adding what depends on the device. Both fill functions read the mode fields and bitmap format
// from the DrvPdev, so these must be set before either is called. A separate lookup turns a mode
// word into a row of the mode table.
constexpr ULONG kLogPixelsWithoutDevmode = 96;

LOGFONTW font(LONG height, LONG width, LONG weight, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
              const char16_t *face) {
  LOGFONTW f = {};
  f.lfHeight = height;
  f.lfWidth = width;
  f.lfWeight = weight;
  f.lfClipPrecision = clipPrecision;
  f.lfQuality = quality;
  f.lfPitchAndFamily = pitchAndFamily;
  // At most LF_FACESIZE - 1 characters are copied into the cleared structure, so the name stays
  // terminated.
  for (size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i)
    f.lfFaceName[i] = static_cast<WCHAR>(face[i]);
  return f;
}

bool indexed(const DrvPdev *device) { return device->bitsPerPixel <= 8; }
} // namespace

// Only the low byte selects the row, so 0x0102 means index 2; an index past the table falls back
// to row 0 and the reference is valid for any input.
const DrvModeEntry &vtDrv_modeRow(uint32_t modeWord) {
  uint32_t index = modeWord & 0xFF;
  return kDrvModeTable[index < DRV_MODE_COUNT ? index : 0];
}

void vtDrv_fillDevInfo(DrvPdev *device, DEVINFO *info) {
  std::memset(info, 0, sizeof(*info));
  info->flGraphicsCaps = GCAPS_DIRECTDRAW | GCAPS_ASYNCMOVE | GCAPS_MONO_DITHER | GCAPS_OPAQUERECT | GCAPS_ALTERNATEFILL;
  if (indexed(device))
    info->flGraphicsCaps |= GCAPS_DITHERONREALIZE | GCAPS_PALMANAGED | GCAPS_COLOR_DITHER;
  info->lfDefaultFont = font(16, 7, 700, 0, 0, 2, u"System");
  info->lfAnsiVarFont = font(12, 9, 400, 2, 2, 2, u"MS Sans Serif");
  info->lfAnsiFixFont = font(12, 9, 400, 2, 2, 1, u"Courier");
  info->cFonts = 0;
  info->iDitherFormat = device->bitmapFormat;
  info->cxDither = 8;
  info->cyDither = 8;
  info->hpalDefault = device->defaultPalette;
}

void vtDrv_fillGdiInfo(DrvPdev *device, GDIINFO *info, const DEVMODEW *devmode) {
  std::memset(info, 0, sizeof(*info));
  info->ulVersion = 0x4000;
  info->ulTechnology = DT_RASDISPLAY;
  info->ulHorzSize = 320;
  info->ulVertSize = 240;
  info->cPlanes = 1;
  info->flTextCaps = TC_RA_ABLE;
  info->ulDACRed = info->ulDACGreen = info->ulDACBlue = 8;
  info->ulAspectX = 36;
  info->ulAspectY = 36;
  // The diagonal of the two aspects: the square root of 36 * 36 + 36 * 36 is about 50.9.
  info->ulAspectXY = 51;
  info->xStyleStep = 1;
  info->yStyleStep = 1;
  info->denStyleStep = 3;
  COLORINFO &c = info->ciDevice;
  // Chromaticities and gammas are in ten-thousandths: 6700 is 0.67, and a gamma of 20000 is 2.0.
  c.Red = {6700, 3300, 0};
  c.Green = {2100, 7100, 0};
  c.Blue = {1400, 800, 0};
  c.Cyan = {1750, 3950, 0};
  c.Magenta = {4050, 2050, 0};
  c.Yellow = {4400, 5200, 0};
  c.AlignmentWhite = {3127, 3290, 0};
  c.RedGamma = c.GreenGamma = c.BlueGamma = 20000;
  info->ulPrimaryOrder = PRIMARY_ORDER_CBA;
  info->ulHTPatternSize = HT_PATSIZE_4x4_M;
  info->flHTFlags = HT_FLAG_ADDITIVE_PRIMS;

  // Panning size equals the visible size, so the desktop is no larger than the mode.
  info->ulHorzRes = info->ulPanningHorzRes = device->width;
  info->ulVertRes = info->ulPanningVertRes = device->height;
  info->cBitsPixel = device->bitsPerPixel;
  info->ulVRefresh = device->refreshRate;
  ULONG logPixels = devmode ? devmode->dmLogPixels : kLogPixelsWithoutDevmode;
  info->ulLogPixelsX = info->ulLogPixelsY = logPixels;
  // This goes by bitmapFormat while the palette capabilities go by bitsPerPixel, so the two fields
  // must agree.
  switch (device->bitmapFormat) {
  case BMF_8BPP:
    info->ulNumColors = 20;
    info->ulNumPalReg = 256;
    info->ulHTOutputFormat = HT_FORMAT_8BPP;
    break;
  default:
    info->ulNumColors = 0xFFFFFFFFu;
    info->ulNumPalReg = 0;
    // Any format other than 8, 16 or 24 bits is reported as 32.
    info->ulHTOutputFormat = device->bitmapFormat == BMF_16BPP   ? HT_FORMAT_16BPP
                             : device->bitmapFormat == BMF_24BPP ? HT_FORMAT_24BPP
                                                                 : HT_FORMAT_32BPP;
    break;
  }
}
