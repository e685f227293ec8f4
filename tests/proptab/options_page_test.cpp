// The Options page on registry fixtures: the list, the button states, the
// switches and "*Custom", Apply, Save As and Delete with their dialogs.
#include "page_fixture.h"

#include <cstring>

namespace {

// Runs in parallel with kSwitchBoxes: entry i of one belongs to entry i of the other, so NoTearing
// at index 2 is box 1007. Tests also use the indexes directly, so a new order means changing both
// tables and those tests.
const char *const kSwitchNames[7] = {"StereoSyncEnabled", "IgnoreTexture",     "NoTearing",
                                     "FastBufferSwaps",   "ColorRecovery",     "DrawAllGdiBuffers",
                                     "QUAD_STRIP_AS_TRI_STRIP"};
const int kSwitchBoxes[7] = {3011, 3012, 1007, 1013, 1014, 1000, 1002};

// Answers 0, which the page takes as stereo accepted, to escape 4352 with subcommand 35, and 1 to
// everything else.
int answerStereo(int escape, uint32_t sub) { return escape == 4352 && sub == 35 ? 0 : 1; }

} // namespace

// Builds configurations straight in the registry, under the user's or the machine's key, and then
// lets the page read them. One switch value is enough for a configuration to appear in the list.
class OptionsPage : public PageTest {
protected:
  void SetUp() override {
    PageTest::SetUp();
    route_.answer = answerStereo; // stereo accepted unless a test says otherwise
  }
  void userSwitch(const char *config, const char *name, const char *value) {
    putText(HKEY_CURRENT_USER, userConfig(config), name, value);
  }
  void machineSwitch(const char *config, const char *name, const char *value) {
    putText(HKEY_LOCAL_MACHINE, machineConfig(config), name, value);
  }
  // Changes only the registry, so call it before openOptions(); an open page does not hear of it.
  void setConfig(const char *name) { putText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Config", name); }
  void allowUserConfigs() { putText(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, "AllowUserConfigs", "TRUE"); }
  void openOptions() { open(theApp.m_pOptionsPage); }
  bool modified() { return page_->IsModified() != FALSE; }
  std::vector<std::string> listed() { return control(1003).items; }
};

// Five keys give four names, because "shared" and "Shared" are the same configuration and the
// machine's spelling is the one listed. "Fast" beside "Faster" catches a duplicate check that
// compares only the beginning of a name.
TEST_F(OptionsPage, ListsEachNameOnceWithCustomAndMeasuresTheWidest) {
  machineSwitch("Faster", "NoTearing", "TRUE");
  machineSwitch("Shared", "NoTearing", "TRUE");
  userSwitch("Fast", "NoTearing", "TRUE");
  userSwitch("shared", "NoTearing", "TRUE"); // the machine's, in another case
  userSwitch("WWWWW", "NoTearing", "TRUE");
  openOptions();
  // A user configuration is not hidden by a machine one that starts with
  // its name; a name under both keys is listed once.
  EXPECT_EQ(listed(), (std::vector<std::string>{"*Custom", "Fast", "Faster", "Shared", "WWWWW"}));
  // The widest by its letters, not the longest: "*Custom" is not measured.
  EXPECT_EQ(control(1003).horizontalExtent, AfxTextWidth("WWWWW", 5));
  // Checks the fixture itself: five letters must be wider than six here, or measuring the longest
  // name would pass as well.
  EXPECT_GT(AfxTextWidth("WWWWW", 5), AfxTextWidth("Faster", 6));
}

TEST_F(OptionsPage, WithNoConfigurationsOnlyCustomIsListedAndNothingSelected) {
  openOptions();
  EXPECT_EQ(listed(), std::vector<std::string>{"*Custom"});
  EXPECT_EQ(control(1003).horizontalExtent, 0);
  EXPECT_EQ(selected(1003), "(none)");
  EXPECT_FALSE(modified()); // cleared at the end of the activation
}

// "Fas" begins two listed names and must still select neither, while "FAST" differs from "Fast"
// only in case and selects it.
TEST_F(OptionsPage, ConfigSelectsTheEntryItNamesExactly) {
  machineSwitch("Faster", "NoTearing", "TRUE");
  userSwitch("Fast", "FastBufferSwaps", "TRUE");
  const struct {
    const char *config;
    const char *selected;
  } cases[] = {{"Fast", "Fast"}, {"FAST", "Fast"}, {"Fas", "(none)"}, {"Faster", "Faster"}, {"Gone", "(none)"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.config);
    setConfig(c.config);
    openOptions();
    EXPECT_EQ(selected(1003), c.selected);
  }
  // The selected configuration's switches fill the boxes.
  setConfig("Fast");
  // The loop ended on "Gone", which selects nothing, so the page is opened again with a real
  // choice. "Fast" stores one switch, and the six it does not store must show as off.
  openOptions();
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(checked(kSwitchBoxes[i]), std::strcmp(kSwitchNames[i], "FastBufferSwaps") == 0) << kSwitchNames[i];
}

// Box 1005 is Save As and 1006 is Delete. The names with a star can be saved under another name
// but not deleted; the user's own configuration is the other way round.
TEST_F(OptionsPage, ButtonsFollowTheNameAndAllowUserConfigs) {
  userSwitch("Mine", "NoTearing", "TRUE");
  machineSwitch("*Compatibility Mode", "NoTearing", "FALSE");
  setConfig("Mine");
  openOptions();
  // Not allowed: the two buttons stay hidden, the switches are shown.
  EXPECT_FALSE(control(1005).visible);
  EXPECT_FALSE(control(1006).visible);
  for (int id : {1001, 1007, 1013, 1000, 1002, 1014, 3011, 3012})
    EXPECT_TRUE(control(id).visible) << id;

  // The permission is read at activation, so the same window shows the buttons without being
  // opened again.
  allowUserConfigs();
  activate();
  EXPECT_TRUE(control(1005).visible);
  EXPECT_TRUE(control(1006).visible);
  const struct {
    const char *name;
    bool saveAs, remove;
  } cases[] = {{"Mine", false, true}, {"*Compatibility Mode", true, false}, {"*Custom", true, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(AfxUserSelectItem(window_, 1003, c.name));
    EXPECT_EQ(control(1005).enabled, c.saveAs);
    EXPECT_EQ(control(1006).enabled, c.remove);
    EXPECT_TRUE(modified());
  }
  // Once shown, the buttons stay for the life of the window.
  putText(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, "AllowUserConfigs", "FALSE");
  activate();
  EXPECT_TRUE(control(1005).visible);
}

// "Named" has No Tearing and Color Recovery on, and the click adds IgnoreTexture. The page writes
// the state of all seven boxes to "*Custom", so three values are TRUE and four are FALSE.
TEST_F(OptionsPage, ASwitchClickWritesAllSevenIntoCustomAndSelectsIt) {
  userSwitch("Named", "NoTearing", "TRUE");
  userSwitch("Named", "ColorRecovery", "TRUE");
  setConfig("Named");
  allowUserConfigs();
  openOptions();
  ASSERT_EQ(selected(1003), "Named");
  ASSERT_TRUE(AfxUserClick(window_, 3012)); // NOOP Texture Mapping on
  EXPECT_EQ(selected(1003), "*Custom");
  EXPECT_TRUE(modified());
  EXPECT_TRUE(control(1005).enabled);
  EXPECT_FALSE(control(1006).enabled);
  const std::string custom = userConfig("*Custom");
  for (int i = 0; i < 7; ++i) {
    const bool on = i == 1 || i == 2 || i == 4; // IgnoreTexture, NoTearing, ColorRecovery
    EXPECT_EQ(text(HKEY_CURRENT_USER, custom, kSwitchNames[i]), on ? "TRUE" : "FALSE") << kSwitchNames[i];
  }
  // This is the order in which the page writes the values, which differs from the order of
  // kSwitchNames.
  EXPECT_EQ(valueNames(HKEY_CURRENT_USER, custom),
            (std::vector<std::string>{"FastBufferSwaps", "StereoSyncEnabled", "IgnoreTexture", "NoTearing",
                                      "DrawAllGdiBuffers", "QUAD_STRIP_AS_TRI_STRIP", "ColorRecovery"}));
  // The named configuration is left as it was.
  EXPECT_EQ(valueNames(HKEY_CURRENT_USER, userConfig("Named")),
            (std::vector<std::string>{"NoTearing", "ColorRecovery"}));
  EXPECT_EQ(text(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Config"), "Named"); // applied only on Apply
}

// Apply copies "*Compatibility Mode" first and the chosen configuration over it. FastBufferSwaps
// goes from TRUE to Quick's FALSE, while NoTearing, which Quick lacks, stays TRUE. Values that are
// not switches are copied too and keep their type, as Depth shows.
TEST_F(OptionsPage, ApplyWritesCompatibilityOverlaidByTheChoiceThenSendsColourAndStereo) {
  machineSwitch("*Compatibility Mode", "NoTearing", "TRUE");
  machineSwitch("*Compatibility Mode", "FastBufferSwaps", "TRUE");
  DWORD depth = 16;
  put(HKEY_LOCAL_MACHINE, machineConfig("*Compatibility Mode"), "Depth", REG_DWORD, &depth, sizeof depth);
  userSwitch("Quick", "FastBufferSwaps", "FALSE");
  userSwitch("Quick", "StereoSyncEnabled", "TRUE");
  openOptions();
  ASSERT_TRUE(AfxUserSelectItem(window_, 1003, "Quick"));
  // Opening and selecting may send escapes of their own; only those of Apply are to be compared.
  route_.escapes.clear();
  EXPECT_TRUE(apply());
  const std::string settings = USER_DRIVER_CONFIG_KEY;
  EXPECT_EQ(text(HKEY_CURRENT_USER, settings, "NoTearing"), "TRUE");
  EXPECT_EQ(text(HKEY_CURRENT_USER, settings, "FastBufferSwaps"), "FALSE");
  EXPECT_EQ(text(HKEY_CURRENT_USER, settings, "StereoSyncEnabled"), "TRUE");
  EXPECT_EQ(get(HKEY_CURRENT_USER, settings, "Depth").type, DWORD(REG_DWORD));
  EXPECT_EQ(text(HKEY_CURRENT_USER, settings, "Config"), "Quick");
  EXPECT_EQ(route_.commands(), (std::vector<uint32_t>{31, 35}));
  EXPECT_TRUE(checked(3011)); // accepted: no dialog, the box stays
}

TEST_F(OptionsPage, AStereoRefusalShowsTheTimingDialogAndClearsOnlyTheBox) {
  userSwitch("Stereo", "StereoSyncEnabled", "TRUE");
  setConfig("Stereo");
  openOptions();
  ASSERT_TRUE(checked(3011));
  // Changed only after the page has opened, so that the refusal meets Apply.
  route_.answer = nullptr; // every escape answers 1: stereo refused
  ModalAnswers dialogs;
  dialogs.thenAnswer(IDOK);
  EXPECT_TRUE(apply());
  EXPECT_EQ(dialogs.shown, std::vector<UINT>{154});
  // Only the box on the page is cleared. The configuration and the applied settings both keep
  // TRUE, so the screen and the registry differ from here on.
  EXPECT_FALSE(checked(3011));
  EXPECT_EQ(text(HKEY_CURRENT_USER, userConfig("Stereo"), "StereoSyncEnabled"), "TRUE");
  EXPECT_EQ(text(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "StereoSyncEnabled"), "TRUE");
}

TEST_F(OptionsPage, WithNothingSelectedApplyAndDeleteDoNothing) {
  allowUserConfigs();
  userSwitch("Kept", "NoTearing", "TRUE");
  openOptions();
  ASSERT_EQ(selected(1003), "(none)");
  EXPECT_FALSE(control(1006).enabled);
  route_.escapes.clear();
  // With no steps queued, any dialog that appeared would be cancelled and recorded, which is how
  // the test would notice it.
  ModalAnswers dialogs;
  EXPECT_TRUE(apply());
  EXPECT_TRUE(route_.escapes.empty());
  EXPECT_EQ(text(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Config"), "(missing)");
  // The message goes to the page itself and not through the disabled button, so the handler has to
  // check for a selection on its own.
  page_->SendMessage(WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED)); // even when asked directly
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, userConfig("Kept")));
}

// Starts each test with "*Custom" selected, two switches on and five off. The page is already
// open, so configurations a test adds later have not been listed by an activation.
class SaveAs : public OptionsPage {
protected:
  void SetUp() override {
    OptionsPage::SetUp();
    allowUserConfigs();
    openOptions();
    ASSERT_TRUE(AfxUserClick(window_, 1007)); // "*Custom" now holds No Tearing
    ASSERT_TRUE(AfxUserClick(window_, 1014));
  }
  // The save dialog's steps: type the name, tick all users when asked, OK.
  void save(const char *name, bool allUsers = false) {
    // The step is only queued and runs when the dialog appears, so save() must come before the
    // click on Save As. It keeps the name as a pointer, which must stay valid until then; the
    // tests pass literals.
    dialogs_.then([=](CDialog *dialog) {
      EXPECT_TRUE(AfxUserType(dialog->m_hWnd, 1029, name));
      // In this dialog 1007 is the box for all users; on the page the same number is No Tearing.
      if (allUsers) {
        EXPECT_TRUE(AfxUserClick(dialog->m_hWnd, 1007));
      }
      return IDOK;
    });
  }
  // Constructed with the fixture, so the script is installed before SetUp() runs and stays until
  // after TearDown().
  ModalAnswers dialogs_;
};

TEST_F(SaveAs, SavesCustomUnderTheNewNameAndSelectsIt) {
  save("Mine");
  ASSERT_TRUE(AfxUserClick(window_, 1005));
  EXPECT_EQ(dialogs_.shown, std::vector<UINT>{139});
  EXPECT_EQ(text(HKEY_CURRENT_USER, userConfig("Mine"), "NoTearing"), "TRUE");
  EXPECT_EQ(text(HKEY_CURRENT_USER, userConfig("Mine"), "ColorRecovery"), "TRUE");
  // Switches that are off are saved as FALSE and not left out.
  EXPECT_EQ(text(HKEY_CURRENT_USER, userConfig("Mine"), "StereoSyncEnabled"), "FALSE");
  EXPECT_EQ(selected(1003), "Mine");
  EXPECT_TRUE(control(1006).enabled);
  EXPECT_EQ(text(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Config"), "(missing)"); // not applied
}

// A backslash would make nested configuration keys ("a\\b\\c" an empty "a").
TEST_F(SaveAs, NamesStartingWithABlankOrStarOrHoldingABackslashAreClearedAndCannotBeSaved) {
  for (const char *name : {" Lead", "*Mine", "", "a\\b\\c", "Mine\\"}) {
    SCOPED_TRACE(name);
    dialogs_.then([=](CDialog *dialog) {
      AfxUserType(dialog->m_hWnd, 1029, name);
      const AfxWindowState *edit = AfxFindControlState(dialog->m_hWnd, 1029);
      // The whole name is cleared, not just the character that is refused: "Mine\\" leaves nothing
      // of "Mine" behind.
      EXPECT_EQ(edit->text, "");
      EXPECT_FALSE(AfxFindControlState(dialog->m_hWnd, IDOK)->enabled);
      return IDOK; // a disabled OK cannot be pressed
    });
    // Every round ends in a cancelled dialog, so "*Custom" stays selected and Save As can be
    // clicked again for the next name.
    ASSERT_TRUE(AfxUserClick(window_, 1005));
  }
  EXPECT_EQ(listed(), std::vector<std::string>{"*Custom"});
}

TEST_F(SaveAs, AnExistingNameIsOverwrittenOnlyAfterAskingTheUser) {
  userSwitch("Old", "FastBufferSwaps", "TRUE");
  save("old"); // the same configuration in another case
  // Answers the second dialog, 148, which asks about overwriting. Steps are used up in order, so
  // this one must be queued after the name.
  dialogs_.thenAnswer(IDCANCEL);
  ASSERT_TRUE(AfxUserClick(window_, 1005));
  EXPECT_EQ(dialogs_.shown, (std::vector<UINT>{139, 148}));
  EXPECT_EQ(text(HKEY_CURRENT_USER, userConfig("Old"), "NoTearing"), "(missing)");

  save("Old");
  dialogs_.thenAnswer(IDOK);
  ASSERT_TRUE(AfxUserClick(window_, 1005));
  EXPECT_EQ(text(HKEY_CURRENT_USER, userConfig("Old"), "NoTearing"), "TRUE");
  // Old had this switch on. Saving writes all seven switches, so the FALSE from "*Custom" replaces
  // it.
  EXPECT_EQ(text(HKEY_CURRENT_USER, userConfig("Old"), "FastBufferSwaps"), "FALSE");
}

TEST_F(SaveAs, OnlyAdministratorsSeeTheAllUsersBox) {
  // An administrator saves for every user: under the machine's key.
  save("Everyone", true);
  ASSERT_TRUE(AfxUserClick(window_, 1005));
  EXPECT_EQ(text(HKEY_LOCAL_MACHINE, machineConfig("Everyone"), "NoTearing"), "TRUE");
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, userConfig("Everyone")));

  // For another user the box stays hidden, and a name that exists only for
  // the machine is saved for the user without asking.
  reg_setAdministrator(FALSE);
  dialogs_.then([](CDialog *dialog) {
    EXPECT_FALSE(AfxFindControlState(dialog->m_hWnd, 1007)->visible);
    EXPECT_FALSE(AfxUserClick(dialog->m_hWnd, 1007));
    AfxUserType(dialog->m_hWnd, 1029, "Everyone");
    return IDOK;
  });
  // The list of dialogs already holds the administrator's save, so the test compares the growth
  // and not the total. A second dialog would mean that the overwrite question was asked.
  const size_t before = dialogs_.shown.size();
  // The first save left "Everyone" selected.
  ASSERT_TRUE(AfxUserSelectItem(window_, 1003, "*Custom")); // Save As is offered for it
  ASSERT_TRUE(AfxUserClick(window_, 1005));
  EXPECT_EQ(dialogs_.shown.size(), before + 1); // no overwrite question
  EXPECT_EQ(text(HKEY_CURRENT_USER, userConfig("Everyone"), "NoTearing"), "TRUE");
}

// Sets up one configuration of the user's and one of the machine's. The page is not opened here,
// because the tests first choose the current configuration or the user's rights.
class DeleteConfig : public OptionsPage {
protected:
  void SetUp() override {
    OptionsPage::SetUp();
    allowUserConfigs();
    userSwitch("Mine", "NoTearing", "TRUE");
    machineSwitch("Site", "NoTearing", "TRUE");
  }
  ModalAnswers dialogs_;
};

// The configuration in use is "Site" while "Mine" is deleted, so Config must stay as it is.
// Cancelling keeps the selection, which lets the second click ask about the same name.
TEST_F(DeleteConfig, AsksFirstAndDeletesOnlyOnOk) {
  setConfig("Site");
  openOptions();
  ASSERT_TRUE(AfxUserSelectItem(window_, 1003, "Mine"));
  dialogs_.thenAnswer(IDCANCEL);
  ASSERT_TRUE(AfxUserClick(window_, 1006));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, userConfig("Mine")));
  dialogs_.thenAnswer(IDOK);
  ASSERT_TRUE(AfxUserClick(window_, 1006));
  EXPECT_EQ(dialogs_.shown, (std::vector<UINT>{144, 144}));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, userConfig("Mine")));
  EXPECT_EQ(listed(), (std::vector<std::string>{"*Custom", "Site"}));
  EXPECT_EQ(text(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Config"), "Site"); // not the one deleted
}

TEST_F(DeleteConfig, AMachineConfigurationIsDeniedToUsersAndDeletedForAdministrators) {
  reg_setAdministrator(FALSE);
  openOptions();
  ASSERT_TRUE(AfxUserSelectItem(window_, 1003, "Site"));
  // Dialog 145 comes instead of the question 144. No step is queued for it, so it is cancelled.
  ASSERT_TRUE(AfxUserClick(window_, 1006));
  EXPECT_EQ(dialogs_.shown, std::vector<UINT>{145});
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, machineConfig("Site")));

  // The page is neither reopened nor activated again: the rights are checked at each click, and
  // "Site" is still selected.
  reg_setAdministrator(TRUE);
  dialogs_.thenAnswer(IDOK);
  ASSERT_TRUE(AfxUserClick(window_, 1006));
  EXPECT_EQ(dialogs_.shown, (std::vector<UINT>{145, 144}));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, machineConfig("Site")));
}

// Without a fallback, Config would go on naming a key that no longer exists. The boxes keep their
// state, which is saved as "*Custom", so what the user sees does not change.
TEST_F(DeleteConfig, DeletingTheCurrentConfigurationFallsBackToCustom) {
  setConfig("Mine");
  openOptions();
  ASSERT_TRUE(checked(1007)); // Mine's No Tearing
  dialogs_.thenAnswer(IDOK);
  ASSERT_TRUE(AfxUserClick(window_, 1006));
  EXPECT_EQ(text(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Config"), "*Custom");
  // The stored size is 8, seven characters and the closing NUL. text() drops that NUL, so the
  // check above could not tell whether it was written.
  EXPECT_EQ(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Config").data.size(), sizeof "*Custom");
  EXPECT_EQ(text(HKEY_CURRENT_USER, userConfig("*Custom"), "NoTearing"), "TRUE"); // the boxes as they stood
  EXPECT_EQ(selected(1003), "*Custom");
  EXPECT_TRUE(checked(1007));
}

TEST_F(OptionsPage, HelpPopsUpForItsControlsOnly) {
  openOptions();
  const struct {
    int id;
    bool popup;
  } cases[] = {{1003, true}, {3012, true}, {1005, true}, {1001, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    // The count runs on across requests, so each row compares with its own starting value. Control
    // 1001 must leave it unchanged.
    const int before = AfxHelpRequestCount();
    ASSERT_TRUE(AfxUserHelp(window_, c.id));
    EXPECT_EQ(AfxHelpRequestCount(), before + (c.popup ? 1 : 0));
    if (c.popup) {
      EXPECT_EQ(AfxLastHelpCommand(), HELP_CONTEXTPOPUP);
      EXPECT_EQ(AfxLastHelpData(), ContextHelpId(129, unsigned(c.id)));
    }
  }
  ASSERT_TRUE(AfxUserHelp(window_, 1003));
  // A fixed number checks ContextHelpId() itself, which the loop uses on its expected side. The
  // value is 0x80000000 plus 129 in the upper word (0x00810000) plus control 1003 (0x3EB).
  EXPECT_EQ(AfxLastHelpData(), 0x808103EBu);
}
