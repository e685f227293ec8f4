// The module's settings: each switch against its rule for a missing value,
// "TRUE", "FALSE" and other text; the boolean rule with either default; the
// chip count; the gamma factors.
#include "kdsm_fixture.h"

namespace {

// A switch's value for other text need not equal its value when missing: MS_Conformant_Overlays
// expects 0 when absent but 1 for "maybe", so the two are separate columns.
struct SwitchCase {
  KdsmSwitch which;
  const char *name;
  uint32_t missing, whenTrue, whenFalse, whenOther;
};

// Expected values per setting: missing, "TRUE", "FALSE", "maybe".
const SwitchCase kSwitchCases[] = {
    {KDSM_SWITCH_PixelFormatAlpha, "PixelFormatAlpha", 0, 1, 0, 0},
    {KDSM_SWITCH_PixelFormatDepth32, "PixelFormatDepth32", 0, 1, 0, 0},
    {KDSM_SWITCH_FastBufferSwaps, "FastBufferSwaps", 0, 1, 0, 0},
    {KDSM_SWITCH_ColorIndexAcceleration, "ColorIndexAcceleration", 0, 1, 0, 0},
    {KDSM_SWITCH_ColorRecovery, "ColorRecovery", 1, 1, 0, 1},
    {KDSM_SWITCH_SoftImageOverlay, "SoftImageOverlay", 0, 1, 0, 0},
    {KDSM_SWITCH_MS_Conformant_Overlays, "MS_Conformant_Overlays", 0, 1, 0, 1},
    {KDSM_SWITCH_DrawAllGdiBuffers, "DrawAllGdiBuffers", 0, 1, 0, 0},
    {KDSM_SWITCH_NoTearing, "NoTearing", 0, 1, 0, 0},
    {KDSM_SWITCH_StereoSyncEnabled, "StereoSyncEnabled", 0, 1, 0, 0},
    {KDSM_SWITCH_TM_DMA, "TM_DMA", 1, 1, 0, 1},
    {KDSM_SWITCH_DO_TIMEOUT, "DO_TIMEOUT", 0, 1, 0, 0},
};

class KdsmSettings : public KdsmFixture {
protected:
  void SetUp() override {
    KdsmFixture::SetUp();
    bindModule(1280, 1024, 8);
  }
};

TEST_F(KdsmSettings, EachSwitchFollowsItsRule) {
  for (const SwitchCase &c : kSwitchCases) {
    SCOPED_TRACE(c.name);
    // The enum value is used as an index into kKdsmSwitches, so this catches a table whose order
    // has drifted from the enum before a setting is written under one name and read under another.
    ASSERT_STREQ(kKdsmSwitches[c.which].name, c.name);
    removeSetting(c.name);
    EXPECT_EQ(vtKdsm_readSwitch(c.which), c.missing);
    setText(c.name, "TRUE");
    EXPECT_EQ(vtKdsm_readSwitch(c.which), c.whenTrue);
    setText(c.name, "FALSE");
    EXPECT_EQ(vtKdsm_readSwitch(c.which), c.whenFalse);
    setText(c.name, "maybe");
    EXPECT_EQ(vtKdsm_readSwitch(c.which), c.whenOther);
  }
}

TEST_F(KdsmSettings, BooleanRuleTakesTheDefaultOnlyWhenMissing) {
  struct Case {
    const char *text; // null: missing
    uint32_t defaultOff, defaultOn;
  };
  // The accepted spellings are "TRUE", "T", "FALSE" and "F", in capitals. Text outside them falls
  // back to the default as a missing value does: "yes", "true" and the empty text give 0 with
  // default 0 and 1 with default 1.
  const Case cases[] = {{nullptr, 0, 1}, {"TRUE", 1, 1}, {"T", 1, 1}, {"FALSE", 0, 0},
                        {"F", 0, 0},     {"", 0, 1},     {"yes", 0, 1}, {"true", 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    if (c.text)
      setText("SomeSwitch", c.text);
    else
      removeSetting("SomeSwitch");
    EXPECT_EQ(vtKdsm_readBoolSetting("SomeSwitch", 0), c.defaultOff);
    EXPECT_EQ(vtKdsm_readBoolSetting("SomeSwitch", 1), c.defaultOn);
  }
}

TEST_F(KdsmSettings, ReadSettingDeliversTextAsWideCharacters) {
  setText("CdBufferSize", "32768");
  char16_t buffer[16] = {};
  // The size is passed in bytes, 32 for these sixteen characters, not as a character count.
  ASSERT_EQ(vtKdsm_readSetting("CdBufferSize", buffer, sizeof buffer), 1u);
  EXPECT_EQ(std::u16string(buffer), u"32768");
  EXPECT_EQ(vtKdsm_readSetting("NoSuchValue", buffer, sizeof buffer), 0u);
}

TEST_F(KdsmSettings, ChipCountFromTextOrTheIdentificationWord) {
  const struct {
    // Text that is no number counts as 0 and gives two chips, a leading blank is skipped, and the
    // numbers here outside 0 to 2, -1 included, give six.
    const char *text;
    uint32_t chips;
  } cases[] = {{"0", 2}, {"1", 2}, {"2", 4}, {"3", 6}, {"5", 6}, {"-1", 6}, {"-0", 2}, {"x", 2}, {" 2", 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    setText("NUM_TOVRICK", c.text);
    EXPECT_EQ(vtKdsm_chipCount(), c.chips);
  }
  removeSetting("NUM_TOVRICK");
  EXPECT_EQ(vtKdsm_chipCount(), 4u); // the default board carries the four-chip word
  board_setHooks(
      board_,
      [](void *, Board *, uint32_t address, uint32_t *value) {
        // Returning false leaves reads of other addresses to the board; just the identification
        // word at address 0 is replaced.
        if (address != 0)
          return false;
        *value = BOARD_ID_WORD_SIX_CHIP;
        return true;
      },
      nullptr, nullptr);
  EXPECT_EQ(vtKdsm_chipCount(), 6u);
  // The lambda is taken off again so that the fixture's teardown runs on a board without hooks.
  board_setHooks(board_, nullptr, nullptr, nullptr);
}

TEST_F(KdsmSettings, GammaFactorsArePercentWithDefault100) {
  setNumber("GammaRed", 200);
  setNumber("GammaBlue", 50);
  double factors[3];
  vtKdsm_readGamma(factors);
  EXPECT_DOUBLE_EQ(factors[0], 2.0);
  // The middle factor has no setting here, so it shows the default: 100 percent is 1.0, as 200 is
  // 2.0 and 50 is 0.5.
  EXPECT_DOUBLE_EQ(factors[1], 1.0);
  EXPECT_DOUBLE_EQ(factors[2], 0.5);
}

} // namespace
