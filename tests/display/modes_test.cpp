// The hardware module: mode lookup, the PLL ramp and lock check, the mode
// set's timing rows, the off-screen layout and the both-buffers switch.
#include <algorithm>

#include "display_fixture.h"

namespace {

// A board opened and a device selected, so that the module's calls reach
// the board; the log starts empty.
class HardwareTest : public DisplayCoreTest {
protected:
  void SetUp() override {
    DisplayCoreTest::SetUp();
    board_.open(0);
    device_ = enablePdev(board_, nullptr);
    // A fatal failure in SetUp makes googletest skip the test body, so the tests dereference
    // device_ without checking it again.
    ASSERT_NE(device_, nullptr);
    board_.mark();
  }
  // Reaches the module's private state through the device's board block, so it needs a selected
  // device. Tests use it for values that no register write shows.
  DrvModulePrivate &module() { return *device_->hwBlock.board->modulePrivate; }
  DrvPdev *device_ = nullptr;
};

TEST(ModeLookup, FirstRowAndFirstRateThatFit) {
  const struct {
    uint32_t width, height, bits, refresh;
    // The high byte is the rate's index within the mode and the low byte the mode's index: 0x0108
    // is rate 1 of mode 8. 0xFFFF means that nothing fits.
    uint16_t word;
  } cases[] = {
      {640, 480, 8, 0, 0x0100},     // 0 stands for 75: 85 Hz is the first rate at least that
      {640, 480, 8, 121, 0xFFFF},   // no rate that high
      {1280, 1024, 32, 75, 0x0108},
      {1600, 1200, 8, 60, 0x0004},
      {1600, 1200, 32, 76, 0xFFFF}, // rates 60 and 75 only
      {1024, 768, 16, 60, 0xFFFF},  // no such depth
      {1024 + 65536, 768, 8, 60, 0x0002}, // sizes compare as 16 bits
      {1024, 768, 8, 61, 0x0102},
  };
  for (const auto &c : cases)
    EXPECT_EQ(vtDrv_findMode(c.width, c.height, c.bits, c.refresh), c.word)
        << c.width << "x" << c.height << "x" << c.bits << "@" << c.refresh;
  // The slot lookup reports the same miss as -1, where the word lookup gives 0xFFFF.
  EXPECT_EQ(vtDrv_findModeSlot(640, 480, 8, 121), -1);
}

TEST_F(HardwareTest, PllRampAndTimingRowsOfEveryTimingIndex) {
  // The PLL words of each timing row: the doubled start divider halved down
  // to the final word, then the final word with the lock bits.
  const std::vector<uint32_t> ramps[DRV_TIMING_COUNT] = {
      {0x422CA1, 0x421550, 0x420A27, 0x430411},
      {0x4257DB, 0x422B6D, 0x421536, 0x420A1A, 0x42040C, 0x430309},
      {0x4259A1, 0x422C50, 0x421527, 0x420A13, 0x430408},
      {0x4257C5, 0x422B62, 0x421530, 0x420A17, 0x42040B, 0x430308},
      {0x42598F, 0x422C47, 0x421523, 0x420A11, 0x430407},
      {0x427F8F, 0x423F47, 0x421F23, 0x420F11, 0x430708},
      {0x42B3FB, 0x42597D, 0x422C3E, 0x42151E, 0x430C11},
      {0x42FBEF, 0x427D77, 0x423E3B, 0x421E1D, 0x431413},
      {0x42CF8F, 0x426747, 0x423323, 0x421911, 0x430C08},
      {0x42BF9F, 0x425F4F, 0x422F27, 0x421713, 0x420B09, 0x430504},
      {0x42BF7F, 0x425F3F, 0x422F1F, 0x42170F, 0x420B07, 0x430503},
      {0x42C36F, 0x426137, 0x42301B, 0x42170D, 0x420B06, 0x430603},
      {0x42B363, 0x425931, 0x422C18, 0x42150B, 0x420A05, 0x430804},
      {0x42B34F, 0x425927, 0x422C13, 0x421509, 0x420A04, 0x430803},
  };
  // The three words go to 0x800060, 0x800064 and 0x800068. Rows 12 and 13 hold the same words, so
  // only their PLL ramps tell those two rates apart.
  const uint32_t timingWords[DRV_TIMING_COUNT][3] = {
      {0x000B1703, 0x090900AF, 0x00200109}, {0x00130D0D, 0x000000BF, 0x00180200}, {0x000B1703, 0x0A0A00E7, 0x00180109},
      {0x00151F09, 0x0A0A00E7, 0x00160300}, {0x00250F07, 0x030300F5, 0x001A0200}, {0x00151F09, 0x0A0A00E7, 0x00180109},
      {0x00272105, 0x0D0D012D, 0x001C0502}, {0x0033170B, 0x0505013F, 0x00230200}, {0x00272105, 0x0A0A00E7, 0x00180109},
      {0x003D1B0B, 0x07070189, 0x00250200}, {0x003D2303, 0x0F0F0181, 0x00250200}, {0x0037270F, 0x0B0B0187, 0x002B0200},
      {0x004B2F0F, 0x0F0F01EB, 0x002D0200}, {0x004B2F0F, 0x0F0F01EB, 0x002D0200},
  };
  // Timing row r is rate r % 3 of mode r / 3 (mode 4 has two rates).
  for (uint32_t row = 0; row < DRV_TIMING_COUNT; ++row) {
    // Row 7 gives mode 2 and rate 1, word 0x0102; row 13 gives mode 4 and rate 1, word 0x0104.
    uint32_t mode = row < 12 ? row / 3 : 4, rate = row < 12 ? row % 3 : row - 12;
    // The log is emptied for each row because whole vectors are compared below: a second pass
    // through the ramp, as after a missed lock, would add its words and fail the comparison.
    board_.mark();
    vtDrv_setMode(rate << 8 | mode);
    EXPECT_FALSE(vtDrv_boardDead());
    EXPECT_EQ(board_.valuesWritten(0x800050), ramps[row]) << "timing row " << row;
    const DrvModeEntry &entry = kDrvModeTable[mode];
    // Height less one in the upper half, width in units of four pixels less one in the lower: 640
    // by 480 gives 479 and 159, or 0x01DF009F.
    EXPECT_EQ(board_.valuesWritten(0x80005C),
              std::vector<uint32_t>{uint32_t(entry.screenHeight - 1) << 16 | (entry.screenWidth / 4u - 1)});
    for (uint32_t i = 0; i < 3; ++i)
      EXPECT_EQ(board_.valuesWritten(0x800060 + 4 * i), std::vector<uint32_t>{timingWords[row][i]}) << row;
    EXPECT_EQ(device_->hwBlock.board->currentMode, rate << 8 | mode);
  }
}

TEST_F(HardwareTest, PllGivesUpAfterTwentyOneAttemptsAndTheModeSetGoesOn) {
  board_setPllLocks(board_.board, false);
  vtDrv_setMode(0x0002); // 640 by 480 at 120 Hz: timing row 2, five words an attempt
  board_setPllLocks(board_.board, true);
  // Each attempt runs the whole ramp again, so the log holds 21 times 5, or 105 words, and the
  // loop ends although no lock comes.
  EXPECT_EQ(board_.valuesWritten(0x800050).size(), 21u * 5u);
  EXPECT_EQ(board_.valuesWritten(0x80005C).size(), 1u); // the timing still follows
  // A PLL without a lock does not count as a dead board, unlike a stalled one.
  EXPECT_FALSE(vtDrv_boardDead());
}

TEST_F(HardwareTest, PllLockCheckReadsTheCounter) {
  board_.mark();
  vtDrv_writeReg(0x800050, 0x430411);
  EXPECT_EQ(vtDrv_checkPllLock(), 1u);
  EXPECT_EQ(board_.valuesWritten(0x80009C), std::vector<uint32_t>{1000000});
  board_setPllLocks(board_.board, false);
  EXPECT_EQ(vtDrv_checkPllLock(), 0u);
  board_setPllLocks(board_.board, true);
}

TEST_F(HardwareTest, OffscreenLayoutPerMode) {
  struct Area {
    uint8_t id, flags;
    uint32_t offset, x, y, width, height;
  };
  // The strips are what a mode leaves of a 1280 by 1024 extent. Mode 2, 1024 by 768, leaves 256
  // columns at the right and 256 rows below; mode 5, 640 by 480, leaves 640 and 544. Mode 3 fills
  // the extent and keeps only the area at 0x1000000, and mode 9 has no area.
  const struct {
    uint32_t modeWord;
    // Two limits in one word: 0x05040400 is 1284 and 1024, which is the width plus 4 and the
    // height; 0x064404B0 is 1604 and 1200.
    uint32_t clipMax;
    std::vector<Area> areas;
  } cases[] = {
      {0x0002, 0x05040400, {{4, 0x30, 1024, 1024, 0, 256, 1024}, {5, 0x30, 768 * 2048, 0, 768, 1024, 256}, {0x86, 0x30, 0x1000000, 0, 0, 1280, 1024}}},
      {0x0003, 0x05040400, {{0x84, 0x30, 0x1000000, 0, 0, 1280, 1024}}},
      {0x0004, 0x064404B0, {{0x84, 0x30, 0x1000000, 0, 0, 1600, 1200}}},
      {0x0005, 0x05040400, {{4, 0x30, 4 * 640, 640, 0, 640, 1024}, {5, 0x30, 480 * 8192, 0, 480, 640, 544}, {0x86, 0x30, 0x1000000, 0, 0, 1280, 1024}}},
      {0x0009, 0x064404B0, {}},
  };
  for (const auto &c : cases) {
    vtDrv_setMode(c.modeWord);
    const DrvBoardBlock &block = *device_->hwBlock.board;
    EXPECT_EQ(module().gdiClipMax, c.clipMax) << c.modeWord;
    ASSERT_EQ(block.areaList.count, c.areas.size()) << c.modeWord;
    // The board block refers to the module's own array, not to a copy of it.
    EXPECT_EQ(block.areaList.items, module().areas);
    for (size_t i = 0; i < c.areas.size(); ++i) {
      const DrvOffscreenAreaDesc &a = block.areaList.items[i];
      const Area &e = c.areas[i];
      EXPECT_EQ(a.id, e.id);
      EXPECT_EQ(a.flags, e.flags);
      EXPECT_EQ(a.offset, e.offset);
      EXPECT_EQ(a.x, e.x);
      EXPECT_EQ(a.y, e.y);
      EXPECT_EQ(a.width, e.width);
      EXPECT_EQ(a.height, e.height);
      EXPECT_EQ(a.pitch, kDrvModeTable[c.modeWord & 0xFF].pitchBytes);
      // The alignment counts pixels, so both cases come to four bytes.
      EXPECT_EQ(a.xAlign, kDrvModeTable[c.modeWord & 0xFF].bitsPerPixel == 32 ? 1 : 4);
    }
  }
}

TEST_F(HardwareTest, BothBuffersSwitch) {
  vtDrv_setMode(0x0002);
  DrvPrimitiveTable &table = device_->hwBlock;
  // Taken while the switch is off, so the checks below can show that the image mode gains bit
  // 0x8000 and the frame mode keeps its value.
  uint32_t image = module().modeImage, frame = module().modeFrame;
  board_.mark();
  vtDrv_setDrawAllGdiBuffers(0); // already off: nothing, not even a register write
  EXPECT_TRUE(board_.writes().empty());

  vtDrv_setDrawAllGdiBuffers(1);
  EXPECT_EQ(module().drawAllGdiBuffers, 1u);
  EXPECT_EQ(module().modeImage, image | 0x8000);
  EXPECT_EQ(module().modeFrame, frame);
  EXPECT_EQ(device_->hwBlock.board->allBuffersFlag & 1, 1);
  // The primitive table changes along with the flag, so a caller going through the table gets the
  // both-buffers routines without testing the flag itself.
  EXPECT_EQ(table.hostToScreen, vtDrv_hostToScreenAll);
  EXPECT_EQ(table.polyline, vtDrv_polylineAll);
  auto writes = board_.writes();
  ASSERT_GE(writes.size(), 2u);
  // The switch ends with two writes in this order: the image mode with bit 0x8000, then the same
  // word without it to another register.
  EXPECT_EQ(writes[writes.size() - 2], RegWrite(0xA00804, image | 0x8000));
  EXPECT_EQ(writes.back(), RegWrite(0xA0080C, image & ~0x8000u));

  vtDrv_setDrawAllGdiBuffers(0);
  EXPECT_EQ(module().modeImage, image & ~0x8000u);
  EXPECT_EQ(table.hostToScreen, vtDrv_hostToScreen);
  EXPECT_EQ(table.polyline, vtDrv_polyline);
  EXPECT_EQ(device_->hwBlock.board->allBuffersFlag & 1, 0);
}

TEST_F(HardwareTest, RegistrySwitchDrawsIntoBothBuffersFromTheModeSet) {
  // The text is read during the mode set, so it has to be in place before the call.
  setDeviceText(0, "DrawAllGdiBuffers", "TRUE");
  vtDrv_setMode(0x0002);
  EXPECT_EQ(module().drawAllGdiBuffers, 1u);
  EXPECT_EQ(module().modeImage & 0xC000, 0xC000u);
  EXPECT_EQ(module().modeLine & 0xC000, 0xC000u);
  EXPECT_EQ(device_->hwBlock.hostToScreen, vtDrv_hostToScreenAll); // slots follow the setting
  EXPECT_EQ(module().areas[2].flags, 0); // colour buffer 1 is not lent out
  setDeviceText(0, "DrawAllGdiBuffers", "FALSE");
  vtDrv_setMode(0x0002);
  EXPECT_EQ(device_->hwBlock.hostToScreen, vtDrv_hostToScreen);
}

TEST_F(HardwareTest, BoolSettingRule) {
  // TRUE and T turn the switch on and FALSE turns it off whatever the default, while a missing
  // text, yes and a lower-case f leave the default. Each text is tried with both defaults, since
  // one alone could not tell a recognised text from a fallback.
  const struct {
    const char *text;
    uint32_t withDefaultOff, withDefaultOn;
  } cases[] = {{nullptr, 0, 1}, {"TRUE", 1, 1}, {"FALSE", 0, 0}, {"yes", 0, 1}, {"T", 1, 1}, {"f", 0, 1}};
  for (const auto &c : cases) {
    setDeviceText(0, "SomeSwitch", c.text);
    EXPECT_EQ(vtDrv_readBoolSetting("SomeSwitch", 0), c.withDefaultOff) << (c.text ? c.text : "missing");
    EXPECT_EQ(vtDrv_readBoolSetting("SomeSwitch", 1), c.withDefaultOn) << (c.text ? c.text : "missing");
  }
}

TEST_F(HardwareTest, StalledBoardFailsTheModeSetWithoutHanging) {
  vtDrv_setMode(0x0002);
  board_setStalled(board_.board, true);
  board_.mark();
  vtDrv_setMode(0x0102);
  EXPECT_TRUE(vtDrv_boardDead());
  auto written = board_.writes();
  // The mode set gives up before it reaches the PLL, so the clock is left alone.
  EXPECT_TRUE(std::none_of(written.begin(), written.end(), [](const RegWrite &w) { return w.first == 0x800050; }));
  board_.mark();
  EXPECT_EQ(vtDrv_loadPalette(0, 256, device_->paletteColors), -1);
  vtDrv_setMode(0x0002);
  EXPECT_TRUE(board_.writes().empty()); // a dead board is not written at all
  board_setStalled(board_.board, false);
  // A board open that finds the board answering serves it again.
  DrvPdev *again = enablePdev(board_, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(vtDrv_boardDead());
}

TEST_F(HardwareTest, PaletteLoadStopsAtTheEndOfTheColourMap) {
  uint32_t colors[32];
  // The largest product in a byte is 31 times 3, or 93, so no colour carries into the next byte.
  for (uint32_t i = 0; i < 32; ++i)
    colors[i] = 0x00010203u * i; // red i*3, green i*2, blue i
  // Only entries 250 to 255 exist, so six of the 32 colours are written, and the shortened load
  // still returns 0.
  EXPECT_EQ(vtDrv_loadPalette(250, 32, colors), 0);
  EXPECT_EQ(board_.valuesWritten(0x800020), std::vector<uint32_t>{250 | 0x40000000u});
  auto data = board_.valuesWritten(0x800024);
  ASSERT_EQ(data.size(), 6u);
  // The colour map takes red in the high byte, while the input has it in the low byte.
  EXPECT_EQ(data[1], (3u << 16) | (2u << 8) | 1u);
  // A start past the last entry leaves nothing to load and is an error, not an empty success.
  EXPECT_EQ(vtDrv_loadPalette(256, 1, colors), -1);
}

} // namespace
