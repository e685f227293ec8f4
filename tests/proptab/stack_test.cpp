// The escape wrappers and the server on the booted kernel side: the real
// engine, display driver, kernel module and board, with settings written
// through the store.
#include "kctx/kctx_fixture.h"

#include "config_store.h"
#include "escape_wrappers.h"
#include "server_doubles.h"

#include "mfc/user_input.h"
#include "mfc/window_state.h"
#include "win32/win32_system.h"

namespace {

inline constexpr CLSID kDisplayExtClsid = {0x6A1C7B52, 0x3E0D, 0x4F8A, {0x9C, 0x21, 0x5B, 0x7D, 0x0E, 0x4A, 0x9F, 0x13}};

} // namespace

class ProptabStack : public KctxBoot {
protected:
  void TearDown() override {
    closeSheet();
    AfxSetModalScript(nullptr, nullptr);
    KctxBoot::TearDown();
  }
  // The shell's steps on the loaded server, for an administrator: the
  // sheet's pages, by tab.
  void openSheet() {
    HMODULE module = LoadLibraryA("tolvatab.dll");
    ASSERT_NE(module, nullptr);
    auto getClassObject = reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    void *out = nullptr;
    ASSERT_EQ(getClassObject(kDisplayExtClsid, IID_IClassFactory, &out), S_OK);
    IClassFactory *factory = static_cast<IClassFactory *>(out);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellPropSheetExt, &out), S_OK);
    factory->Release();
    extension_ = static_cast<IShellPropSheetExt *>(out);
    ASSERT_EQ(extension_->AddPages(&SheetDouble::add, sheet_.value()), S_OK);
  }
  // Makes and activates the window of the page on tab.
  HWND showPage(const std::string &tab) {
    for (HPROPSHEETPAGE page : sheet_.pages)
      if (SheetDouble::titleOf(page) == tab) {
        const PROPSHEETPAGEA *record = com_pageRecord(page);
        const HWND window = AfxNewWindowHandle();
        record->pfnDlgProc(window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(record));
        notify(record, window, PSN_SETACTIVE);
        shown_.push_back({record, window});
        return window;
      }
    ADD_FAILURE() << "no tab " << tab;
    return nullptr;
  }
  // OK on the sheet: every shown page applies.
  void applySheet() {
    for (const auto &[record, window] : shown_)
      EXPECT_EQ(notify(record, window, PSN_APPLY), PSNRET_NOERROR);
  }
  void closeSheet() {
    for (const auto &[record, window] : shown_)
      record->pfnDlgProc(window, WM_DESTROY, 0, 0);
    shown_.clear();
    for (HPROPSHEETPAGE page : sheet_.pages)
      DestroyPropertySheetPage(page);
    sheet_.pages.clear();
    if (extension_)
      extension_->Release();
    extension_ = nullptr;
  }
  static INT_PTR notify(const PROPSHEETPAGEA *record, HWND window, UINT code) {
    NMHDR header{window, 0, code};
    return record->pfnDlgProc(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }

  IShellPropSheetExt *extension_ = nullptr;
  SheetDouble sheet_;
  std::vector<std::pair<const PROPSHEETPAGEA *, HWND>> shown_;
};

TEST_F(ProptabStack, ColourSettingsAreAppliedAndTheModelIsRead) {
  useOwnRegistry();
  boot();
  EXPECT_EQ(ApplyColorSettings(), 1);
  EXPECT_TRUE(IsFourChipBoard()); // the board model's default
  EXPECT_EQ(reg_openKeyCount(), 0);
}

TEST_F(ProptabStack, StereoIsRefusedOnlyAboveTheWidthLimit) {
  const struct {
    uint32_t width, height;
    int expected;
    uint32_t stereoOn;
  } cases[] = {{1280, 1024, 0, 1}, {1600, 1200, 1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    useOwnRegistry();
    ASSERT_EQ(WriteDriverConfigBool("StereoSyncEnabled", TRUE, FALSE), ERROR_SUCCESS);
    boot(c.width, c.height, 32);
    EXPECT_EQ(ApplyStereoSettings(), c.expected);
    EXPECT_EQ(module().stereoEnabled, c.stereoOn);
    EXPECT_EQ(StereoSyncRefused(c.expected), c.expected == 1);
    // Switched off in the store: stereo goes off and nothing is refused.
    ASSERT_EQ(WriteDriverConfigBool("StereoSyncEnabled", FALSE, FALSE), ERROR_SUCCESS);
    EXPECT_EQ(ApplyStereoSettings(), 0);
    EXPECT_EQ(module().stereoEnabled, 0u);
    eng_shutdown();
  }
}

TEST_F(ProptabStack, TheDisplayDriverReloadsTheKernelModule) {
  useOwnRegistry();
  boot();
  EXPECT_EQ(ReloadKernelDriver(), 1);
  // The reloaded module answers again.
  EXPECT_EQ(ApplyColorSettings(), 1);
}

TEST_F(ProptabStack, TheLoadedServerOffersItsPagesOnTheBoardsDisplay) {
  useOwnRegistry();
  boot();
  HMODULE module = LoadLibraryA("tolvatab.dll");
  ASSERT_NE(module, nullptr);
  auto getClassObject = reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(getClassObject, nullptr);
  void *out = nullptr;
  ASSERT_EQ(getClassObject(kDisplayExtClsid, IID_IClassFactory, &out), S_OK);
  IClassFactory *factory = static_cast<IClassFactory *>(out);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellPropSheetExt, &out), S_OK);
  factory->Release();
  IShellPropSheetExt *extension = static_cast<IShellPropSheetExt *>(out);
  reg_setAdministrator(FALSE);
  ASSERT_EQ(WriteDriverConfigBool("ShowDevPages", TRUE, FALSE), ERROR_SUCCESS);
  {
    SheetDouble sheet;
    ASSERT_EQ(extension->AddPages(&SheetDouble::add, sheet.value()), S_OK);
    EXPECT_EQ(sheet.titles(), (std::vector<std::string>{"Development Only", "About"}));
  }
  reg_setAdministrator(TRUE);
  extension->Release();
  EXPECT_EQ(reg_openKeyCount(), 0);
}

TEST_F(ProptabStack, ApplyingAConfigurationReachesTheKernelModule) {
  const struct {
    uint32_t width, height;
    uint32_t stereoOn;
    bool refused;
  } cases[] = {{1280, 1024, 1, false}, {1600, 1200, 0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    useOwnRegistry();
    boot(c.width, c.height, 32);
    openSheet();
    static std::vector<UINT> dialogs;
    dialogs.clear();
    AfxSetModalScript(
        [](CDialog *dialog, void *) {
          dialogs.push_back(dialog->m_nIDHelp);
          return IDOK;
        },
        nullptr);
    const HWND options = showPage("Options");
    // The installation's "Stereo" configuration asks for stereo sync.
    ASSERT_TRUE(AfxUserSelectItem(options, 1003, "Stereo"));
    ASSERT_EQ(AfxFindControlState(options, 3011)->check, 1);
    clearLog();
    applySheet();
    EXPECT_EQ(module().stereoEnabled, c.stereoOn);
    EXPECT_FALSE(writes().empty()); // the colour maps were loaded again
    EXPECT_EQ(dialogs, c.refused ? std::vector<UINT>{154} : std::vector<UINT>{});
    EXPECT_EQ(AfxFindControlState(options, 3011)->check, c.refused ? 0 : 1);
    char config[16] = {};
    DWORD type = 0, size = sizeof config - 1;
    ASSERT_EQ(ReadDriverConfig("Config", &type, config, &size, FALSE), ERROR_SUCCESS);
    EXPECT_STREQ(config, "Stereo");
    closeSheet();
    eng_shutdown();
  }
}

TEST_F(ProptabStack, AppliedGammasReloadTheColourMaps) {
  useOwnRegistry();
  boot();
  openSheet();
  const HWND gamma = showPage("Gamma Correction");
  ASSERT_TRUE(AfxUserClick(gamma, 1007)); // Lock Sliders off
  std::vector<std::vector<RegWrite>> loads;
  for (int red : {100, 220, 100}) {
    ASSERT_TRUE(AfxUserSlide(gamma, 1022, red));
    clearLog();
    applySheet();
    loads.push_back(writes());
    EXPECT_FALSE(loads.back().empty()) << red;
  }
  EXPECT_NE(loads[0], loads[1]); // the red gamma changed the maps
  EXPECT_EQ(loads[0], loads[2]); // and back
}

TEST_F(ProptabStack, TheAboutPageShowsTheVersionOfTheDriverFoundFirst) {
  useOwnRegistry();
  boot(); // the loaded driver's resource, beside the program and in the system directory
  openSheet();
  EXPECT_EQ(AfxFindControlState(showPage("About"), 1009)->text, "Driver version:  QL.00.01.08");
  // A copy beside the program without the product version hides the system
  // directory's: the line keeps the template's text.
  const WORD us[] = {0x0409, 0x04B0};
  win32_setVersionResource("tolvadrv.dll", us, 1, "040904B0\\CompanyName=Vantrel");
  EXPECT_EQ(AfxFindControlState(showPage("About"), 1009)->text, "Driver Version:  QL.00.00.00");
  closeSheet();
  eng_shutdown();
  boot(); // the driver loaded again publishes its own resource again
  openSheet();
  EXPECT_EQ(AfxFindControlState(showPage("About"), 1009)->text, "Driver version:  QL.00.01.08");
}
