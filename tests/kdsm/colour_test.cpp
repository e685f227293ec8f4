// Binding and start-up: kq14_init's refusal without DMA buffers, the
// start-up and colour set-up traces per mode, the ramps with gamma and the
// gamma table, the mode-change hook, the gamma-ramp escapes and stereo.
#include <cmath>
#include <set>

#include "kdsm_fixture.h"

namespace {

// The registers of the start-up and colour set-up (the plane fills' own
// state registers left out).
bool colourSetupRegister(uint32_t a) {
  // Both ranges run past the last entry that the expected lists name, so a write to 0x921200 or
  // 0x921218 that they do not list fails the comparison too.
  return a == 0x643C00 || a == 0xEE233C || a == 0xCB0038 || a == 0xEE231C || (a >= 0x921200 && a < 0x921240) ||
         (a >= 0x921300 && a < 0x921340) || a == 0x800104 || a == 0x800108 || a == 0x800020 || a == 0x921148 ||
         a == 0x800140 || a == 0x800048;
}

const std::vector<RegWrite> kShared8 = {{0x921204, 0}, {0x921208, 0x100}, {0x92120C, 0x100}, {0x921210, 0x108},
                                        {0x921214, 0x108}, {0x921304, 2}, {0x921308, 3}, {0x92130C, 2},
                                        {0x921310, 3}, {0x921314, 2}};
const std::vector<RegWrite> kShared32Wide = {{0x921204, 0x170}, {0x921208, 0x250}, {0x92120C, 0x250},
                                             {0x921304, 3},     {0x921308, 3},     {0x92130C, 2}};
const std::vector<RegWrite> kShared32 = {{0x921204, 0x170}, {0x921208, 0x170}, {0x92120C, 0x254}, {0x921210, 0x254},
                                         {0x921214, 0x174}, {0x921304, 3}, {0x921308, 2}, {0x92130C, 3},
                                         {0x921310, 2}, {0x921314, 3}};

// Keeps the order of the parts and of the writes within them, as the traces are compared in order;
// an empty part, like the 24-bit mode's, adds nothing.
std::vector<RegWrite> concat(std::initializer_list<std::vector<RegWrite>> parts) {
  std::vector<RegWrite> out;
  for (const auto &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The cast truncates instead of rounding: for c = 128 and factor 2, 255 * sqrt(128 / 255) is about
// 180.67 and the result is 180. 0 and 255 map to themselves.
uint32_t gammaValue(uint32_t c, double factor) { return uint32_t(255.0 * std::pow(c / 255.0, 1.0 / factor)); }

class KdsmColour : public KdsmFixture {
protected:
  void expectIdentityTrueColour(unsigned map) {
    for (unsigned i = 0; i < 256; ++i)
      ASSERT_EQ(board_colorMap(board_, map, i), i * 0x010101u) << "map " << map << " entry " << i;
  }
};

TEST_F(KdsmColour, InitRefusesWithoutItsDmaBuffers) {
  for (int missing : {DRV_DMA_IMAGE0, DRV_DMA_COMMAND0, DRV_DMA_COMMAND1}) {
    SCOPED_TRACE(missing);
    attachBoard(1280, 1024, 8);
    DrvDmaBuffer *saved = module().service.dmaBuffers[missing];
    module().service.dmaBuffers[missing] = nullptr;
    DrvOglTable before;
    // A pattern instead of zeros, so that even a null stored into the table by the refused call
    // shows in the memcmp.
    std::memset(&before, 0xA5, sizeof before);
    table_ = before;
    clearLog();
    EXPECT_EQ(callInit(), 0u);
    EXPECT_EQ(std::memcmp(&table_, &before, sizeof before), 0);
    EXPECT_FALSE(boardWritten());
    module().service.dmaBuffers[missing] = saved;
    restart();
  }
  // The loop leaves the 0xA5 pattern in the table; without this, unused4 could not compare equal
  // to null below if init left it alone.
  table_ = {};
  attachBoard(1280, 1024, 8);
  module().service.dmaBuffers[DRV_DMA_IMAGE1] = nullptr; // the second image buffer is not needed
  EXPECT_NE(callInit(), 0u);
  EXPECT_EQ(table_.escape, vtKdsm_escape);
  EXPECT_EQ(table_.modeChanged, vtKdsm_modeChanged);
  EXPECT_EQ(table_.unused4, nullptr);
}

TEST_F(KdsmColour, StartUpTracePerMode) {
  struct Case {
    TestMode mode;
    uint32_t windowIds;
    std::vector<RegWrite> colour; // between the chip count and the final registers
  };
  const std::vector<RegWrite> trueColour1 = {{0x800104, 0x81}, {0x800020, 0x40001000}};
  const std::vector<RegWrite> trueColour12 = {
      {0x800104, 0x71}, {0x800108, 0x52}, {0x800020, 0x40001000}, {0x800020, 0x40002000}};
  // The 24-bit mode expects no shared or true-colour writes between the two fixed groups, yet the
  // same ten window IDs as 32 bits at that size.
  const Case cases[] = {
      {{1280, 1024, 8}, 9, concat({kShared8, trueColour1})},
      {{1600, 1200, 8}, 11, concat({kShared8, trueColour1})},
      {{1600, 1200, 32}, 12, concat({kShared32Wide, trueColour12})},
      {{1024, 768, 32}, 10, concat({kShared32, trueColour12})},
      {{1024, 768, 24}, 10, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode.width << "x" << c.mode.bitsPerPixel);
    attachBoard(c.mode.width, c.mode.height, c.mode.bitsPerPixel);
    // Whatever attachBoard() logged goes, so that the traces below hold callInit()'s writes alone.
    clearLog();
    ASSERT_NE(callInit(), 0u);
    EXPECT_EQ(module().windowIdCount, c.windowIds);
    const std::vector<RegWrite> expected =
        concat({{{0x643C00, 0}, {0xEE233C, 4}, {0xCB0038, 3}, {0xEE231C, 4}},
                c.colour,
                {{0x921148, 0x10000}, {0x800140, 0x43}, {0x800020, 0x40003000}, {0x800048, 0}}});
    EXPECT_EQ(writesWhere(colourSetupRegister), expected);
    // The overlay and window-ID planes are cleared over the whole screen.
    const uint32_t size = uint32_t(c.mode.width) << 16 | c.mode.height;
    const auto fills = writesWhere([](uint32_t a) { return a == 0xA00804 || a == 0xB24800; });
    EXPECT_EQ(fills, (std::vector<RegWrite>{{0xA00804, 0x5000880}, {0xB24800, size}, {0xA00804, 0x5111880},
                                            {0xB24800, size}}));
    for (unsigned i = 0; i < 256; ++i)
      ASSERT_EQ(board_colorMap(board_, 3, i), 0xFFFFFFu);
    if (c.mode.bitsPerPixel != 24)
      expectIdentityTrueColour(1);
    if (c.mode.bitsPerPixel == 32)
      expectIdentityTrueColour(2);
    restart();
  }
}

TEST_F(KdsmColour, InitReadsTimeoutAndTextureDmaAndTheChipCount) {
  // The settings must be in place before bindModule(), since the values checked below are those it
  // leaves.
  setText("NUM_TOVRICK", "2");
  setText("TM_DMA", "FALSE");
  setText("DO_TIMEOUT", "TRUE");
  bindModule(1280, 1024, 8);
  EXPECT_EQ(g_textureDmaOff, 1u);
  EXPECT_EQ(module().doTimeout, 1u);
  EXPECT_EQ(module().overlayFrontIndex, 1u);
  EXPECT_EQ(module().overlayDrawMask, 15u);
  EXPECT_EQ(module().registerBase, board_space(board_));
  EXPECT_EQ(module().auxWindowBase, board_space(board_) + 0x380000);
  EXPECT_EQ(board_peek(board_, 0xEE233C), 4u);
  EXPECT_EQ(board_peek(board_, 0xCB0038), 3u);
}

TEST_F(KdsmColour, RampsWithoutColourRecoveryAndWithGamma) {
  setText("ColorRecovery", "FALSE");
  setNumber("GammaRed", 200);
  bindModule(1280, 1024, 8);
  EXPECT_EQ(board_peek(board_, 0x800104), 1u);
  // The index bits are 3-3-2. With r = 7, g = 7 and b = 3, entry 255 is expected to hold 253 for
  // red (252 through gamma 2), 252 for green and 255 for blue.
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t g = 0; g < 8; ++g)
      for (uint32_t b = 0; b < 4; ++b)
        ASSERT_EQ(board_colorMap(board_, 1, r << 5 | g << 2 | b),
                  gammaValue(36 * r, 2.0) << 16 | (36 * g) << 8 | 85 * b);
  // Pins the helper to a fixed number (255 * sqrt(36 / 255) is about 95.8), so that the loop above
  // does not rest on the helper alone.
  EXPECT_EQ(gammaValue(36, 2.0), 95u);

  // Colour recovery back on: the true-colour ramp, red through gamma 2.
  setText("ColorRecovery", "TRUE");
  // The changed setting reaches the board through this escape; the module is not bound again.
  const OglCmdHeader apply{OGLCMD_APPLY_COLOR_SETTINGS, 0, 0, 0, 0};
  EXPECT_EQ(escape(OPENGL_CMD, &apply, sizeof apply), 1u);
  EXPECT_EQ(board_peek(board_, 0x800104), 0x81u);
  EXPECT_EQ(board_colorMap(board_, 1, 128), 180u << 16 | 128u << 8 | 128u);
}

TEST_F(KdsmColour, ModeChangeRecomputesIdsAndReloadsTheMaps) {
  bindModule(1280, 1024, 8);
  EXPECT_EQ(module().windowIdCount, 9u);
  changeMode(1280, 1024, 32);
  EXPECT_EQ(module().windowIdCount, 10u);
  const auto maps = writesWhere([](uint32_t a) { return a == 0x800020 || a == 0x800104 || a == 0x800108; });
  // The same five writes, in the same order, as a 32-bit start-up makes to these registers; those
  // of the 8-bit start-up must not be among them.
  EXPECT_EQ(maps, (std::vector<RegWrite>{{0x800104, 0x71}, {0x800108, 0x52}, {0x800020, 0x40001000},
                                          {0x800020, 0x40002000}, {0x800020, 0x40003000}}));
  // The chip count and stereo are not touched.
  for (const RegWrite &w : writes())
    EXPECT_TRUE(w.first != 0xEE233C && w.first != 0x800048) << std::hex << w.first;
}

EscGammaRamp testRamp() {
  EscGammaRamp ramp{};
  // The board is expected to get only bits 8 to 15 of an entry: i = 1 gives 0xFEFF, 0x0100 and
  // 0x7F00, which become 0xFE017F. The low 0xFF in red would show if it were rounded up into the
  // value.
  for (uint32_t i = 0; i < 256; ++i) {
    ramp.red[i] = (255 - i) << 8 | 0xFF;
    ramp.green[i] = i << 8;
    ramp.blue[i] = 0x7F00;
  }
  return ramp;
}

TEST_F(KdsmColour, GammaRampEscapesAtTrueColourOnly) {
  bindModule(1280, 1024, 8);
  const EscGammaRamp ramp = testRamp();
  // At 8 bits both escapes answer 0, and the refusal must leave neither a board write nor a table
  // behind.
  EXPECT_EQ(escape(ESC_LOAD_GAMMA_RAMP, &ramp, sizeof ramp), 0u);
  EXPECT_EQ(escape(ESC_RESET_GAMMA_RAMP, nullptr, 0), 0u);
  EXPECT_FALSE(boardWritten());
  EXPECT_EQ(module().gammaTable, nullptr);
}

TEST_F(KdsmColour, GammaTableFeedsTheTrueColourMapsNotThe332Map) {
  bindModule(1280, 1024, 32);
  const ULONG poolBefore = eng_liveObjects(ENG_OBJ_POOL);
  const EscGammaRamp ramp = testRamp();
  // One byte short of the record is refused before anything reaches the board.
  EXPECT_EQ(escape(ESC_LOAD_GAMMA_RAMP, &ramp, sizeof ramp - 1), 0u);
  EXPECT_FALSE(boardWritten());
  ASSERT_EQ(escape(ESC_LOAD_GAMMA_RAMP, &ramp, sizeof ramp), 1u);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_POOL), poolBefore + 1);
  const auto loaded = writes();
  ASSERT_GE(loaded.size(), 257u);
  EXPECT_EQ(loaded[0], RegWrite(0x800020, 0));
  for (uint32_t i = 0; i < 256; ++i)
    ASSERT_EQ(loaded[1 + i], RegWrite(0x800024, (255 - i) << 16 | i << 8 | 0x7F));
  for (unsigned map : {1u, 2u})
    for (uint32_t i = 0; i < 256; ++i)
      ASSERT_EQ(board_colorMap(board_, map, i), (255 - i) << 16 | i << 8 | 0x7F);

  setText("ColorRecovery", "FALSE");
  changeMode(1280, 1024, 8);
  // Entry 255 is 7 * 36 = 252 (0xFC) for red and green and 3 * 85 = 255 for blue, as without a
  // table.
  EXPECT_EQ(board_colorMap(board_, 1, 255), 0xFCFCFFu); // plain 3-3-2: the table is not used
  EXPECT_EQ(board_colorMap(board_, 1, 1 << 5), 36u << 16);

  changeMode(1280, 1024, 32);
  clearLog();
  ASSERT_EQ(escape(ESC_RESET_GAMMA_RAMP, nullptr, 0), 1u);
  // Null and the old pool count together show that the table was freed, not just forgotten.
  EXPECT_EQ(module().gammaTable, nullptr);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_POOL), poolBefore);
  const auto reset = writes();
  ASSERT_GE(reset.size(), 257u);
  EXPECT_EQ(reset[0], RegWrite(0x800020, 0));
  // The reset data repeat i in the top byte as well, 0x80808080 for 128, where a loaded ramp
  // leaves that byte 0; the maps still read back as 0x808080.
  for (uint32_t i = 0; i < 256; ++i)
    ASSERT_EQ(reset[1 + i], RegWrite(0x800024, i * 0x01010101u));
  expectIdentityTrueColour(1);
  expectIdentityTrueColour(2);
}

TEST_F(KdsmColour, StereoSyncOnlyUpToWidth1280) {
  struct Case {
    uint16_t width;
    const char *setting;
    ULONG answer;
    uint32_t stereo;
  };
  // At 1600 the setting is TRUE but stereo stays off and the escape answers 1; the other rows
  // answer 0 whether stereo goes on or not.
  const Case cases[] = {{1280, "TRUE", 0, 1}, {1600, "TRUE", 1, 0}, {1280, "FALSE", 0, 0}, {1024, nullptr, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    bindModule(c.width, c.width == 1600 ? 1200 : 1024, 32);
    // Set after bindModule(), so the escape itself has to pick the setting up.
    if (c.setting)
      setText("StereoSyncEnabled", c.setting);
    // The register starts with other bits set, so that a store replacing the whole word is caught:
    // 0x60000001 is expected with stereo, 0x40000001 without.
    board_write(board_, 0x800048, 0x40000001, BOARD_SOURCE_CPU);
    const OglCmdHeader header{OGLCMD_APPLY_STEREO_SETTINGS, 0, 0, 0, 0};
    EXPECT_EQ(escape(OPENGL_CMD, &header, sizeof header), c.answer);
    EXPECT_EQ(board_peek(board_, 0x800048), 0x40000001u | (c.stereo ? 0x20000000u : 0));
    EXPECT_EQ(module().stereoEnabled, c.stereo);
    restart();
  }
}

} // namespace
