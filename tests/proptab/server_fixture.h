// The extension loaded as the shell loads it (LoadLibraryA, then its
// exports), on a private registry and a route whose escapes answer 1 like
// the board's kernel module. Each test runs in a process of its own under
// CTest; the module stays loaded, as it does once it has served pages.
#pragma once

#include <gtest/gtest.h>

#include "escape_route.h"
#include "server_doubles.h"
#include "support/temp_registry.h"

#include "registry/registry.h"

#include <memory>

// The extension's class id.
inline constexpr CLSID kDisplayExtClsid = {0x6A1C7B52, 0x3E0D, 0x4F8A, {0x9C, 0x21, 0x5B, 0x7D, 0x0E, 0x4A, 0x9F, 0x13}};

#define PROBE_AND_SETTINGS_REGISTRY                                                                              \
  "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\Device0]\n\n"

class ServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    registry_ = std::make_unique<lark_test::TempRegistry>(PROBE_AND_SETTINGS_REGISTRY);
    reg_setAdministrator(TRUE);
    HMODULE module = LoadLibraryA("tolvatab.dll");
    ASSERT_NE(module, nullptr);
    getClassObject_ = reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(module, "DllGetClassObject"));
    canUnloadNow_ = reinterpret_cast<DllCanUnloadNowProc>(GetProcAddress(module, "DllCanUnloadNow"));
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnloadNow_, nullptr);
  }
  void TearDown() override { reg_setAdministrator(TRUE); }

  IClassFactory *factory() {
    void *out = nullptr;
    EXPECT_EQ(getClassObject_(kDisplayExtClsid, IID_IClassFactory, &out), S_OK);
    return static_cast<IClassFactory *>(out);
  }
  // A new extension object, as its IShellExtInit pointer.
  IShellExtInit *extension() {
    IClassFactory *f = factory();
    void *out = nullptr;
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IShellExtInit, &out), S_OK);
    f->Release();
    return static_cast<IShellExtInit *>(out);
  }
  static IShellPropSheetExt *sheetExt(IShellExtInit *init) {
    void *out = nullptr;
    EXPECT_EQ(init->QueryInterface(IID_IShellPropSheetExt, &out), S_OK);
    return static_cast<IShellPropSheetExt *>(out);
  }
  // The tabs one sheet gets from a fresh, uninitialised extension object.
  std::vector<std::string> offeredTabs() {
    IShellExtInit *init = extension();
    IShellPropSheetExt *pages = sheetExt(init);
    SheetDouble sheet;
    EXPECT_EQ(pages->AddPages(&SheetDouble::add, sheet.value()), S_OK);
    pages->Release();
    init->Release();
    return sheet.titles();
  }

  std::unique_ptr<lark_test::TempRegistry> registry_;
  EscapeRoute route_;
  DllGetClassObjectProc getClassObject_ = nullptr;
  DllCanUnloadNowProc canUnloadNow_ = nullptr;
};
