// The Gamma Correction page: swatches, texts, Lock Sliders, the stored
// values and Apply.
#include "page_fixture.h"

// Drives the gamma page as a user would and checks its controls, its swatches, the registry and
// the escapes sent. A test usually stores values first and then calls openGamma, because the page
// reads the registry when its window opens. It then slides or clicks and looks at the outcome. A
// slider position is the gamma times 100, the text shows it with two decimals, and the swatch
// shows a level derived from it. Red, green and blue are sliders 1022, 1021 and 1023, with texts
// 1028, 1029 and 1030.
class GammaPage : public PageTest {
protected:
  void openGamma() { open(theApp.m_pGammaPage); }
  CGammaPage &page() { return *static_cast<CGammaPage *>(theApp.m_pGammaPage); }
  void putGamma(const char *name, DWORD value) { putDword(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, name, value); }
  int position(int slider) { return control(slider).position; }
  std::string shown(int edit) { return control(edit).text; }
  // The level the swatch was last filled with, in its own channel.
  int swatchLevel(CWnd &swatch, int shift) {
    // A colour is packed with red in the low byte, so shift is 0 for red, 8 for green and 16 for
    // blue. Without a window state the result is -1, which no real level equals, so the caller's
    // check fails instead of reading through null.
    const AfxWindowState *state = swatch.State();
    EXPECT_NE(state, nullptr);
    return state ? int((state->lastFillColour >> shift) & 0xFF) : -1;
  }
};

TEST(GammaSwatch, LevelsOfTheReferenceGammas) {
  // The levels agree with 255 * 0.5^(1/gamma), fraction dropped: gamma 1 gives 127.5 and so 127,
  // gamma 2 gives 180.3 and so 180, gamma 5 gives 221.99 and so 221. Rounding to nearest would
  // break the first and last rows.
  const struct {
    int position, level;
  } cases[] = {{100, 127}, {150, 160}, {200, 180}, {220, 186}, {300, 202}, {500, 221}};
  for (const auto &c : cases)
    EXPECT_EQ(GammaSwatchLevel(float(c.position) / 100.0f), c.level) << c.position;
}

TEST_F(GammaPage, WithNothingStoredAllChannelsShowOneAndTheBoxIsTicked) {
  openGamma();
  // The swatch state reports the last fill, and no slider has been moved yet, so a repaint comes
  // before the colours are read.
  AfxRepaint(window_);
  for (int slider : {1022, 1021, 1023}) {
    EXPECT_EQ(position(slider), 100);
    EXPECT_EQ(control(slider).rangeMin, 100);
    EXPECT_EQ(control(slider).rangeMax, 500);
  }
  for (int edit : {1028, 1029, 1030})
    EXPECT_EQ(shown(edit), "1.00");
  EXPECT_TRUE(checked(1007));
  EXPECT_EQ(page().m_redSwatch.State()->lastFillColour, RGB(127, 0, 0));
  EXPECT_EQ(page().m_greenSwatch.State()->lastFillColour, RGB(0, 127, 0));
  EXPECT_EQ(page().m_blueSwatch.State()->lastFillColour, RGB(0, 0, 127));
  // Each swatch lies right of its stripes, with their size, and is filled whole.
  const AfxWindowState *red = page().m_redSwatch.State();
  EXPECT_EQ(red->rect.left, control(1026).rect.right);
  EXPECT_EQ(red->rect.top, control(1026).rect.top);
  // The fill rectangle is relative to the swatch itself, so its right and bottom edges equal the
  // swatch's width and height.
  EXPECT_EQ(red->lastFillRect.right, red->rect.right - red->rect.left);
  EXPECT_EQ(red->lastFillRect.bottom, red->rect.bottom - red->rect.top);
  EXPECT_EQ(page().m_blueSwatch.State()->rect.right - page().m_blueSwatch.State()->rect.left,
            red->rect.right - red->rect.left);
}

TEST_F(GammaPage, LockedSlidersMoveTogether) {
  openGamma();
  ASSERT_TRUE(AfxUserSlide(window_, 1023, 300)); // blue
  for (int slider : {1022, 1021, 1023})
    EXPECT_EQ(position(slider), 300);
  for (int edit : {1028, 1029, 1030})
    EXPECT_EQ(shown(edit), "3.00");
  EXPECT_EQ(swatchLevel(page().m_redSwatch, 0), 202);
  EXPECT_EQ(swatchLevel(page().m_greenSwatch, 8), 202);
  EXPECT_TRUE(page().IsModified());
}

TEST_F(GammaPage, UnlockedSlidersMoveAlone) {
  // Has to be stored before the page opens; with nothing stored the box is ticked and green and
  // blue would follow red.
  putText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "LockSliders", "FALSE");
  openGamma();
  ASSERT_FALSE(checked(1007));
  ASSERT_TRUE(AfxUserSlide(window_, 1022, 220)); // red
  EXPECT_EQ(position(1021), 100);
  EXPECT_EQ(shown(1028), "2.20");
  EXPECT_EQ(shown(1029), "1.00");
  EXPECT_EQ(swatchLevel(page().m_redSwatch, 0), 186);
  EXPECT_TRUE(page().IsModified());
}

TEST_F(GammaPage, EveryClickOfTheBoxMovesGreenAndBlueToRed) {
  for (const char *stored : {"FALSE", "TRUE"}) { // ticking, then clearing
    SCOPED_TRACE(stored);
    putText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "LockSliders", stored);
    putGamma("GammaRed", 220);
    putGamma("GammaGreen", 150);
    putGamma("GammaBlue", 300);
    openGamma();
    // Opening alone does not level the channels: green keeps its stored 150 even in the round
    // where the box starts ticked. Only the click pulls it to red's 220.
    ASSERT_EQ(position(1021), 150);
    ASSERT_TRUE(AfxUserClick(window_, 1007));
    // The box must have flipped: a stored FALSE ends ticked and a stored TRUE ends cleared.
    EXPECT_NE(checked(1007), std::string(stored) == "TRUE");
    EXPECT_EQ(position(1021), 220);
    EXPECT_EQ(position(1023), 220);
    EXPECT_EQ(shown(1030), "2.20");
    EXPECT_EQ(swatchLevel(page().m_blueSwatch, 16), 186);
    EXPECT_TRUE(page().IsModified());
  }
}

TEST_F(GammaPage, StoredGammasAreHeldToTheRangeAndReadOnlyAsFourByteDwords) {
  // Values are taken as unsigned, so 0xFFFFFFFF is held to 500 and not treated as -1. 0x0384 is
  // 900 and also ends at 500. The binary and short rows would both read as 300 if the type or the
  // size were ignored; instead they fall back to 100.
  const struct {
    const char *what;
    DWORD type;
    std::vector<BYTE> data;
    int position;
  } cases[] = {
      {"in range", REG_DWORD, {0xDC, 0, 0, 0}, 220},
      {"below", REG_DWORD, {50, 0, 0, 0}, 100},
      {"above", REG_DWORD, {0x84, 0x03, 0, 0}, 500},
      {"huge", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, 500},
      {"text", REG_SZ, {'3', '0', '0', 0}, 100},
      {"binary", REG_BINARY, {0x2C, 0x01, 0, 0}, 100},
      {"short", REG_DWORD, {0x2C, 0x01}, 100},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    put(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "GammaGreen", c.type, c.data.data(), DWORD(c.data.size()));
    openGamma();
    EXPECT_EQ(position(1021), c.position);
    // Red stays at its default although the box is ticked, so a loaded green does not drag the
    // other sliders along.
    EXPECT_EQ(position(1022), 100);
  }
  // The machine's value when the user has none.
  putDword(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, "GammaBlue", 180);
  openGamma();
  EXPECT_EQ(position(1023), 180);
}

TEST_F(GammaPage, LockSlidersIsTickedOnlyByExactlyTrueOrNothing) {
  // The comparison is case-sensitive. "TRUE1234" takes 9 bytes with its terminator, so it falls
  // back to the ticked default and is not judged by its first four letters.
  const struct {
    const char *stored;
    bool ticked;
  } cases[] = {{"TRUE", true}, {"true", false}, {"FALSE", false}, {"T", false}, {"TRUE1234", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored);
    putText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "LockSliders", c.stored);
    openGamma();
    EXPECT_EQ(checked(1007), c.ticked); // 8 bytes or more cannot be read: ticked
  }
}

TEST_F(GammaPage, TheRegistryIsReadOncePerWindow) {
  putGamma("GammaRed", 150);
  openGamma();
  putGamma("GammaRed", 400);
  // Activating the page again in the same window must keep 150, or unsaved slider moves would be
  // lost on a change of tab.
  activate();
  EXPECT_EQ(position(1022), 150);
  openGamma(); // a new window reads again
  EXPECT_EQ(position(1022), 400);
}

TEST_F(GammaPage, ApplyStoresTheSlidersAndTheBoxThenAppliesColour) {
  // Unlocked so that the sliders can hold three different values; locked, the last slide to 100
  // would pull all of them to 100.
  putText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "LockSliders", "FALSE");
  openGamma();
  AfxUserSlide(window_, 1022, 220);
  AfxUserSlide(window_, 1021, 180);
  AfxUserSlide(window_, 1023, 100);
  // Drops whatever was recorded so far, so that the final check sees only the escapes sent by
  // Apply.
  route_.escapes.clear();
  EXPECT_TRUE(apply());
  const Raw red = get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "GammaRed");
  EXPECT_EQ(red.type, DWORD(REG_DWORD));
  // A little-endian DWORD: 220 fits the low byte and the other three are 0.
  EXPECT_EQ(red.data, (std::vector<BYTE>{220, 0, 0, 0}));
  EXPECT_EQ(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "GammaGreen").data, (std::vector<BYTE>{180, 0, 0, 0}));
  EXPECT_EQ(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "GammaBlue").data, (std::vector<BYTE>{100, 0, 0, 0}));
  EXPECT_EQ(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "LockSliders").data,
            (std::vector<BYTE>{'F', 'A', 'L', 'S', 'E', 0}));
  // Exactly one escape, with the sub-command of ApplyColorSettings.
  EXPECT_EQ(route_.commands(), std::vector<uint32_t>{31});
}

TEST_F(GammaPage, HelpPopsUpForTheSlidersTextsAndBoxNotThePictures) {
  openGamma();
  const struct {
    int id;
    bool popup;
  } cases[] = {{1007, true}, {1022, true}, {1030, true}, {1026, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    // The request count keeps growing, so each case compares it with its own starting value.
    const int before = AfxHelpRequestCount();
    ASSERT_TRUE(AfxUserHelp(window_, c.id));
    EXPECT_EQ(AfxHelpRequestCount(), before + (c.popup ? 1 : 0));
  }
  // The last popup in the loop was for 1030, so help for the box is asked for again before its
  // data is checked. Its low word 0x03EF is the control id 1007.
  ASSERT_TRUE(AfxUserHelp(window_, 1007));
  EXPECT_EQ(AfxLastHelpData(), 0x808203EFu);
}
