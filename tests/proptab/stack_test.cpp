// The escape wrappers and the server on the booted kernel side: the real
// engine, display driver, kernel module and board, with settings written
// through the store.
#include "kctx/kctx_fixture.h"

#include "config_store.h"
#include "escape_wrappers.h"
#include "server_doubles.h"

namespace {

inline constexpr CLSID kDisplayExtClsid = {0x6A1C7B52, 0x3E0D, 0x4F8A, {0x9C, 0x21, 0x5B, 0x7D, 0x0E, 0x4A, 0x9F, 0x13}};

} // namespace

class ProptabStack : public KctxBoot {};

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
