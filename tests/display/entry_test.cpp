// Driver entry, device enable (mode choice, DEVINFO, GDIINFO, default
// palettes) and the mode list.
#include <cstring>

#include "display_fixture.h"

namespace {

TEST_F(DisplayCoreTest, EnableDriverChecksTheRecordSizeAndFillsTheTableInOrder) {
  DRVENABLEDATA data = {};
  // One byte short is refused with the table pointer untouched. SetUp has already enabled the
  // driver, so the successful call below also shows that enabling it again works.
  EXPECT_FALSE(DrvEnableDriver(ENG_ENGINE_VERSION, sizeof(data) - 1, &data));
  EXPECT_EQ(data.pdrvfn, nullptr);
  ASSERT_TRUE(DrvEnableDriver(ENG_ENGINE_VERSION, sizeof(data), &data));
  EXPECT_EQ(data.iDriverVersion, 0x20000u);
  ASSERT_EQ(data.c, 27u);
  const ULONG order[] = {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 17, 18, 19, 22, 23, 24, 29, 30, 31, 41, 54, 55, 56, 59, 60, 61};
  for (ULONG i = 0; i < data.c; ++i) {
    EXPECT_EQ(data.pdrvfn[i].iFunc, order[i]) << "entry " << i;
    EXPECT_NE(data.pdrvfn[i].pfn, nullptr);
  }
  // Entry 16 of the order above is function 24, and this ties that slot to its function; the loop
  // checks only that the other pointers are not null.
  EXPECT_EQ(data.pdrvfn[16].pfn, reinterpret_cast<void (*)(void)>(DrvEscape));
}

// Each case is one byte short in a single record. open() sends nothing through the handle, so an
// empty codes list proves that the sizes are checked before any request goes out.
TEST_F(DisplayCoreTest, EnablePdevRefusesShortRecordsBeforeAskingTheMiniport) {
  board_.open(0);
  GDIINFO gdi;
  DEVINFO info;
  const struct {
    ULONG caps, devInfo;
  } cases[] = {{sizeof(GDIINFO) - 1, sizeof(DEVINFO)}, {sizeof(GDIINFO), sizeof(DEVINFO) - 1}};
  for (const auto &c : cases) {
    EXPECT_EQ(DrvEnablePDEV(nullptr, nullptr, 0, nullptr, c.caps, reinterpret_cast<ULONG *>(&gdi), c.devInfo, &info,
                            nullptr, nullptr, board_.handle),
              nullptr);
  }
  EXPECT_TRUE(board_.codes.empty());
}

// The low byte of the mode word is the mode and the high byte the index of its rate, so 0x0102 is
// mode 2 at rate index 1. The rate chosen is the first that is not below the request: 800 by 600
// has 60 and 85 Hz, so a request for 75 gives 85. If nothing fits, the device is still enabled,
// with mode 0 at 60 Hz.
TEST_F(DisplayCoreTest, DevmodeChoosesTheModeWord) {
  board_.open(0);
  const struct {
    ULONG width, height, bits, refresh;
    uint16_t modeWord;
    uint8_t rate;
  } cases[] = {
      {1024, 768, 8, 85, 0x0102, 85},   // mode 2 at its second rate
      {1600, 1200, 8, 85, 0x0000, 60},  // no rate that high: mode 0 at 60 Hz
      {1152, 864, 8, 60, 0x0000, 60},   // unknown size
      {800, 600, 8, 0, 0x0101, 85},     // 0 asks for 75 Hz
      {800, 600, 8, 256, 0x0101, 85},   // so does 256 and more
      {1280, 1024, 32, 75, 0x0108, 75},
      {640, 480, 32, 121, 0x0000, 60},
  };
  for (const auto &c : cases) {
    DEVMODEW dm = makeDevmode(c.width, c.height, c.bits, c.refresh);
    DrvPdev *device = enablePdev(board_, &dm);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->modeWord, c.modeWord) << c.width << "x" << c.height << "x" << c.bits << "@" << c.refresh;
    EXPECT_EQ(device->refreshRate, c.rate);
    disablePdev(device);
  }
  // Without a DEVMODEW the board's mode: mode 0 at its second rate after a board open.
  DrvPdev *device = enablePdev(board_, nullptr);
  ASSERT_NE(device, nullptr);
  // Low byte 0 and high byte 1: mode 0 at rate index 1. The record has outlived the devices of the
  // loop, yet the last mode chosen there does not carry over.
  EXPECT_EQ(device->modeWord, 0x0100);
  EXPECT_EQ(device->refreshRate, 85);
}

// An 8-bit mode reports extra capability bits, the 20 fixed colours and 256 palette registers; a
// 32-bit mode reports none of these and gives 0xFFFFFFFF as its number of colours.
TEST_F(DisplayCoreTest, DevInfoAndGdiInfoFollowTheMode) {
  board_.open(0);
  const struct {
    ULONG width, height, bits, refresh;
    ULONG caps, ditherFormat, numColors, palRegs, htFormat;
  } cases[] = {
      {640, 480, 8, 60, 0x5504 | 0x280020, BMF_8BPP, 20, 256, HT_FORMAT_8BPP},
      {1600, 1200, 8, 75, 0x5504 | 0x280020, BMF_8BPP, 20, 256, HT_FORMAT_8BPP},
      {1024, 768, 32, 120, 0x5504, BMF_32BPP, 0xFFFFFFFF, 0, HT_FORMAT_32BPP},
  };
  for (const auto &c : cases) {
    DEVMODEW dm = makeDevmode(c.width, c.height, c.bits, c.refresh);
    // A value set by the caller, to show that the resolution in GDIINFO is taken from the
    // DEVMODEW.
    dm.dmLogPixels = 120;
    GDIINFO gdi;
    DEVINFO info;
    DrvPdev *device = enablePdev(board_, &dm, &gdi, &info);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(info.flGraphicsCaps, c.caps);
    EXPECT_EQ(info.iDitherFormat, c.ditherFormat);
    EXPECT_EQ(info.cxDither, 8);
    EXPECT_EQ(info.hpalDefault, device->defaultPalette);
    EXPECT_EQ(info.lfDefaultFont.lfWeight, 700);
    EXPECT_EQ(info.lfDefaultFont.lfFaceName[0], u'S');
    EXPECT_EQ(info.lfAnsiFixFont.lfPitchAndFamily, 1);
    EXPECT_EQ(info.lfAnsiVarFont.lfClipPrecision, 2);
    EXPECT_EQ(gdi.ulVersion, 0x4000u);
    EXPECT_EQ(gdi.ulHorzRes, c.width);
    EXPECT_EQ(gdi.ulPanningVertRes, c.height);
    EXPECT_EQ(gdi.cBitsPixel, c.bits);
    EXPECT_EQ(gdi.ulVRefresh, c.refresh);
    EXPECT_EQ(gdi.ulLogPixelsX, 120u);
    EXPECT_EQ(gdi.ulNumColors, c.numColors);
    EXPECT_EQ(gdi.ulNumPalReg, c.palRegs);
    EXPECT_EQ(gdi.ulHTOutputFormat, c.htFormat);
    EXPECT_EQ(gdi.ciDevice.AlignmentWhite.x, 3127);
    EXPECT_EQ(gdi.ulAspectXY, 51u);
    disablePdev(device);
  }
}

TEST_F(DisplayCoreTest, DefaultPalettesByColourFormat) {
  board_.open(0);
  DEVMODEW indexedMode = makeDevmode(800, 600, 8, 60);
  DrvPdev *indexed = enablePdev(board_, &indexedMode);
  ASSERT_NE(indexed, nullptr);
  ASSERT_NE(indexed->paletteColors, nullptr);
  EXPECT_EQ(EngPoolTag(indexed->paletteColors), DRV_POOL_TAG);
  for (int i = 0; i < 256; ++i) {
    // The 20 fixed colours sit at both ends of the palette: entries 0 to 9 take colours 0 to 9,
    // and entries 246 to 255 take colours 10 to 19, as 246 - 236 = 10. The 236 entries between
    // them are zero.
    uint32_t expected = i < 10 ? kDrvFixedColors[i] : i >= 246 ? kDrvFixedColors[i - 236] : 0;
    EXPECT_EQ(indexed->paletteColors[i], expected) << "entry " << i;
  }
  EXPECT_EQ(indexed->paletteColors[7], 0x00C0C0C0u);
  EXPECT_EQ(indexed->paletteColors[255], 0x00FFFFFFu);

  DEVMODEW directMode = makeDevmode(800, 600, 32, 60);
  // The indexed device stays enabled meanwhile; TearDown disables both. A direct colour device has
  // a default palette but no colour table, so setting palette entries on it is refused.
  DrvPdev *direct = enablePdev(board_, &directMode);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->paletteColors, nullptr);
  EXPECT_NE(direct->defaultPalette, nullptr);
  EXPECT_FALSE(DrvSetPalette(vtDrv_dhpdev(direct), nullptr, 0, 0, 16));
}

TEST_F(DisplayCoreTest, ModeListHonoursTheBufferSize) {
  board_.open(0);
  MiniportModeCount count{};
  ASSERT_EQ(miniport_ioControl(board_.device, IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, &count, sizeof(count),
                               nullptr),
            0u);
  // With no buffer the result is the number of bytes to allocate, worked out from the miniport's
  // own mode count.
  EXPECT_EQ(DrvGetModes(board_.handle, 0, nullptr), count.modeCount * sizeof(DEVMODEW));

  std::vector<DEVMODEW> modes(64);
  ULONG written = DrvGetModes(board_.handle, ULONG(modes.size() * sizeof(DEVMODEW)), modes.data());
  // The result is in bytes, not entries. The 28 entries fit in the 64 provided, and indexes 0 and
  // 27 below check both ends of the list.
  ASSERT_EQ(written, 28 * sizeof(DEVMODEW)); // one per usable mode and rate
  EXPECT_EQ(modes[0].dmPelsWidth, 640u);
  EXPECT_EQ(modes[0].dmDisplayFrequency, 60u);
  EXPECT_EQ(modes[0].dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(modes[0].dmFields, 0x1FC0000u);
  EXPECT_EQ(modes[0].dmDeviceName[0], u't');
  EXPECT_EQ(modes[27].dmPelsWidth, 1600u);
  EXPECT_EQ(modes[27].dmBitsPerPel, 32u);
  EXPECT_EQ(modes[27].dmDisplayFrequency, 75u);

  std::vector<DEVMODEW> shortList(8);
  // The fill pattern makes stray writes visible: an untouched dmSize reads 0xEEEE.
  std::memset(shortList.data(), 0xEE, shortList.size() * sizeof(DEVMODEW));
  // The 100 spare bytes are less than one entry, so they are ignored and exactly five whole
  // entries, 0 to 4, are written.
  written = DrvGetModes(board_.handle, 5 * sizeof(DEVMODEW) + 100, shortList.data());
  EXPECT_EQ(written, 5 * sizeof(DEVMODEW));
  EXPECT_EQ(shortList[4].dmDisplayFrequency, 85u); // 800 by 600 at its second rate
  EXPECT_EQ(shortList[5].dmSize, 0xEEEE);          // nothing written past the last that fits

  // When the miniport refuses the list, the result is 0 bytes even though the buffer is large
  // enough.
  miniport_failCode(board_.device, IOCTL_DRV_MODE_LIST, true);
  EXPECT_EQ(DrvGetModes(board_.handle, ULONG(modes.size() * sizeof(DEVMODEW)), modes.data()), 0u);
}

} // namespace
