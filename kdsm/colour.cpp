// Colour set-up: the window-ID table's shared entries, the colour-map modes
// and ramps (true colour with gamma, 3-3-2, the white overlay map), the
// gamma table, and the stereo sync bit.
#include <cmath>

#include "kdsm.h"

namespace {

// The one bit of BOARD_REG_STEREO that vtKdsm_applyStereoSettings changes; the rest of the
// register is read and written back as it was.
constexpr uint32_t kStereoSyncBit = 0x20000000;

struct RegisterValue {
  uint32_t address, value;
};

// The shared window-ID entries 1 to 5 per mode: display modes, then buffer
// selects.
constexpr uint32_t widMode(uint32_t id) { return BOARD_REG_WID_MODE + 4 * id; }
constexpr uint32_t widBuffer(uint32_t id) { return BOARD_REG_WID_BUFFER + 4 * id; }
constexpr RegisterValue kShared8bpp[] = {
    {widMode(1), 0}, {widMode(2), 0x100}, {widMode(3), 0x100}, {widMode(4), 0x108}, {widMode(5), 0x108},
    {widBuffer(1), 2}, {widBuffer(2), 3}, {widBuffer(3), 2}, {widBuffer(4), 3}, {widBuffer(5), 2},
};
// At this width only entries 1 to 3 are written, so entries 4 and 5 keep what the registers held.
constexpr RegisterValue kShared32bpp1600[] = {
    {widMode(1), 0x170}, {widMode(2), 0x250}, {widMode(3), 0x250},
    {widBuffer(1), 3}, {widBuffer(2), 3}, {widBuffer(3), 2},
};
constexpr RegisterValue kShared32bpp[] = {
    {widMode(1), 0x170}, {widMode(2), 0x170}, {widMode(3), 0x254}, {widMode(4), 0x254}, {widMode(5), 0x174},
    {widBuffer(1), 3}, {widBuffer(2), 2}, {widBuffer(3), 3}, {widBuffer(4), 2}, {widBuffer(5), 3},
};

// N is deduced from the array, so tables of different lengths share this loop. It does not acquire
// the hardware; the caller must have done so.
template <size_t N> void writeAll(const RegisterValue (&values)[N]) {
  for (const RegisterValue &v : values)
    vtKdsm_writeReg(v.address, v.value);
}

// Expects c from 0 to 255 and a factor above zero. The result is truncated, not rounded: c = 64
// with factor 2.0 gives 255 * sqrt(0.251) = 127.7, stored as 127.
uint32_t gammaChannel(uint32_t c, double factor) {
  return uint32_t(255.0 * std::pow(c / 255.0, 1.0 / factor));
}

// The colour-map modes and ramps of the depth, by the ColorRecovery setting.
void loadColorMaps(uint32_t colorRecovery) {
  const uint32_t bpp = kdsmMode().bitsPerPixel;
  // A depth other than 8 or 32 leaves the modes and maps untouched.
  if (bpp == 8) {
    vtKdsm_writeReg(BOARD_REG_CMAP_MODE1, colorRecovery ? 0x81 : 1);
    if (colorRecovery)
      vtKdsm_loadTrueColorMap(1);
    else
      vtKdsm_load332ColorMap(1);
  } else if (bpp == 32) {
    // The ColorRecovery setting plays no part at this depth; maps 1 and 2 get the same ramp.
    vtKdsm_writeReg(BOARD_REG_CMAP_MODE1, 0x71);
    vtKdsm_writeReg(BOARD_REG_CMAP_MODE2, 0x52);
    vtKdsm_loadTrueColorMap(1);
    vtKdsm_loadTrueColorMap(2);
  }
}

} // namespace

// The map number goes in from bit 12 up, so map 1 gives 0x40001000. The index is written once and
// all 256 entries go to the same data register, so no other index write may come between them. The
// caller must hold the hardware.
void vtKdsm_loadColorMap(uint32_t map, const uint32_t entries[256]) {
  vtKdsm_writeReg(BOARD_REG_CMAP_INDEX, (map | 0x40000) << 12);
  for (int i = 0; i < 256; ++i)
    vtKdsm_writeReg(BOARD_REG_CMAP_DATA, entries[i]);
}

// A gamma table holds three runs of 256 bytes, for the high, middle and low colour byte in turn.
// When it is given, the factors are ignored.
void vtKdsm_trueColorRamp(const uint8_t *gammaTable, const double factors[3], uint32_t out[256]) {
  for (uint32_t i = 0; i < 256; ++i) {
    if (gammaTable)
      out[i] = uint32_t(gammaTable[i]) << 16 | uint32_t(gammaTable[256 + i]) << 8 | gammaTable[512 + i];
    else
      out[i] = gammaChannel(i, factors[0]) << 16 | gammaChannel(i, factors[1]) << 8 | gammaChannel(i, factors[2]);
  }
}

// The index packs three bits, three bits and two bits: r = 7, g = 0, b = 3 lands at 224 + 3 = 227.
// The steps of 36 and 85 spread the levels, reaching 252 for r and g and 255 for b before gamma.
void vtKdsm_ramp332(const double factors[3], uint32_t out[256]) {
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t g = 0; g < 8; ++g)
      for (uint32_t b = 0; b < 4; ++b)
        out[r << 5 | g << 2 | b] = gammaChannel(r * 36, factors[0]) << 16 | gammaChannel(g * 36, factors[1]) << 8 |
                                   gammaChannel(b * 85, factors[2]);
}

void vtKdsm_loadTrueColorMap(uint32_t map) {
  if (!vtKdsm_acquireHardware())
    return;
  double factors[3];
  vtKdsm_readGamma(factors);
  uint32_t entries[256];
  // The module's gamma table, if set, wins over the factors just read; the 3-3-2 map uses the
  // factors alone.
  vtKdsm_trueColorRamp(kdsmModule()->gammaTable, factors, entries);
  vtKdsm_loadColorMap(map, entries);
  vtKdsm_fifoDone();
}

void vtKdsm_load332ColorMap(uint32_t map) {
  if (!vtKdsm_acquireHardware())
    return;
  double factors[3];
  vtKdsm_readGamma(factors);
  uint32_t entries[256];
  vtKdsm_ramp332(factors, entries);
  vtKdsm_loadColorMap(map, entries);
  vtKdsm_fifoDone();
}

void vtKdsm_clearOverlayColorMap() {
  if (!vtKdsm_acquireHardware())
    return;
  uint32_t entries[256];
  // Every entry is the same white, with no gamma applied.
  for (uint32_t &e : entries)
    e = 0xFFFFFF;
  vtKdsm_loadColorMap(3, entries);
  vtKdsm_fifoDone();
}

void vtKdsm_setupColor() {
  const uint32_t colorRecovery = vtKdsm_readSwitch(KDSM_SWITCH_ColorRecovery);
  if (!vtKdsm_acquireHardware())
    return;
  const DrvModeEntry &mode = kdsmMode();
  if (mode.bitsPerPixel == 8)
    writeAll(kShared8bpp);
  else if (mode.bitsPerPixel == 32 && mode.screenWidth == 1600)
    writeAll(kShared32bpp1600);
  else if (mode.bitsPerPixel == 32)
    writeAll(kShared32bpp);
  loadColorMaps(colorRecovery);

  vtKdsm_fillOverlay(0, 0, mode.screenWidth, mode.screenHeight, 0, 0xFFFFFF);
  vtKdsm_clearWindowIdPlane(0, 0, mode.screenWidth, mode.screenHeight, 0);
  // The colour-map loads above end in vtKdsm_fifoDone, so the hardware is acquired again before
  // the direct writes that follow.
  if (!vtKdsm_acquireHardware())
    return;
  vtKdsm_writeReg(BOARD_REG_PLANE_CONTROL, 0x10000);
  vtKdsm_writeReg(BOARD_REG_CMAP_MODE_OVERLAY, 0x43);
  vtKdsm_clearOverlayColorMap();
  vtKdsm_fifoDone();
}

// Reloads just the modes and ramps; the window-ID entries and the overlay stay as
// vtKdsm_setupColor left them.
void vtKdsm_applyColorSettings() {
  if (!vtKdsm_acquireHardware())
    return;
  loadColorMaps(vtKdsm_readSwitch(KDSM_SWITCH_ColorRecovery));
  vtKdsm_fifoDone();
}

// Returns 1 if stereo is wanted but the mode is wider than 1280, even when the hardware cannot be
// acquired. At 1600 with the switch on, the bit is cleared and the result is 1.
uint32_t vtKdsm_applyStereoSettings() {
  const uint32_t wanted = vtKdsm_readSwitch(KDSM_SWITCH_StereoSyncEnabled);
  const bool fits = kdsmMode().screenWidth <= 1280;
  if (!vtKdsm_acquireHardware())
    return wanted && !fits;
  uint32_t value = vtKdsm_readReg(BOARD_REG_STEREO);
  if (wanted && fits)
    value |= kStereoSyncBit;
  else
    value &= ~kStereoSyncBit;
  vtKdsm_writeReg(BOARD_REG_STEREO, value);
  // Follows the value written, not the setting, so a refused request reads as 0.
  kdsmModule()->stereoEnabled = (value & kStereoSyncBit) ? 1 : 0;
  vtKdsm_fifoDone();
  return wanted && !fits;
}
