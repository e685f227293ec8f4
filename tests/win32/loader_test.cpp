/*
 * Tests how Windows-style module and export names are turned into shared libraries and symbols of
 * the host system. The first tests cover the text rules alone: module name to file path, choice of
 * directory, and removal of export decoration. The later ones load real libraries through
 * LoadLibraryA, look up symbols with GetProcAddress and follow the load count down to the real
 * unload. The library directory is process-wide state, which the fixture resets around each test.
 */
#include "win32/win32.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Each test starts from the default library directory.
class Loader : public ::testing::Test {
protected:
  // Both sources are cleared because a directory left by the environment or by an earlier setting
  // would hide the build default that some tests expect.
  void SetUp() override {
    unsetenv("LARK_LIB_DIR");
    win32_setLibraryDirectory(nullptr);
  }
  void TearDown() override {
    unsetenv("LARK_LIB_DIR");
    win32_setLibraryDirectory(nullptr);
  }
};

// Turns a refusal into the text "<refused>", so one table can hold both good and rejected names.
std::string mapped(const char *name) {
  char out[256];
  return win32_mapLibraryName(name, out, sizeof out) ? out : "<refused>";
}

TEST_F(Loader, MapsModuleNamesIntoTheLibraryDirectory) {
  win32_setLibraryDirectory("/opt/lark/lib");
  // Module names are lower-cased, lose a .dll or .sys ending and gain .so: "TolvaKrn.sys" becomes
  // "tolvakrn.so". Only the last ending goes, so "a.b.Dll" keeps its "a.b". An absolute .so path
  // passes through with its case unchanged.
  struct Case {
    const char *name;
    const char *expected;
  } cases[] = {
      {"tolvadsm.dll", "/opt/lark/lib/tolvadsm.so"},
      {"TOLVADSM.DLL", "/opt/lark/lib/tolvadsm.so"},
      {"TolvaKrn.sys", "/opt/lark/lib/tolvakrn.so"},
      {"LarkGL", "/opt/lark/lib/larkgl.so"},
      {"a.b.Dll", "/opt/lark/lib/a.b.so"},
      {"plain.so", "/opt/lark/lib/plain.so"},
      {"/abs/Path/Lib.so", "/abs/Path/Lib.so"},
      // Names that would leave the directory, or are no module names.
      {"../evil.dll", "<refused>"},
      {"sub/x.dll", "<refused>"},
      {"C:\\WINNT\\system32\\x.dll", "<refused>"},
      {"/abs/x.dll", "<refused>"},
      {"x.exe", "<refused>"},
      {".dll", "<refused>"},
      {"", "<refused>"},
      {nullptr, "<refused>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mapped(c.name), c.expected) << (c.name ? c.name : "(null)");
}

TEST_F(Loader, MappingRefusesAShortBuffer) {
  win32_setLibraryDirectory("/d");
  char out[9];
  EXPECT_FALSE(win32_mapLibraryName("abcd.dll", out, sizeof out)); // "/d/abcd.so" needs 11
  // The exact fit: ten characters and the terminator.
  char fits[11];
  EXPECT_TRUE(win32_mapLibraryName("abcd.dll", fits, sizeof fits));
  EXPECT_STREQ(fits, "/d/abcd.so");
}

TEST_F(Loader, DirectoryComesFromTheSettingThenTheEnvironmentThenTheBuild) {
  EXPECT_STREQ(win32_libraryDirectory(), LARK_TEST_LIB_DIR);
  setenv("LARK_LIB_DIR", "/from/env", 1);
  EXPECT_STREQ(win32_libraryDirectory(), "/from/env");
  EXPECT_EQ(mapped("x.dll"), "/from/env/x.so");
  // The variable still holds "/from/env" here, so this shows that the setting wins. Clearing the
  // setting below uncovers the variable again.
  win32_setLibraryDirectory("/from/setting");
  EXPECT_STREQ(win32_libraryDirectory(), "/from/setting");
  win32_setLibraryDirectory(nullptr);
  EXPECT_STREQ(win32_libraryDirectory(), "/from/env");
}

TEST_F(Loader, UndecoratesExportNames) {
  struct Case {
    const char *name;
    const char *expected;
  } cases[] = {
      {"_glBegin@4", "glBegin"},
      {"_vtOgl_context", "vtOgl_context"},
      {"_vtCorvanDSM_glVertex3f@12", "vtCorvanDSM_glVertex3f"},
      {"glVertex3f", "glVertex3f"},
      {"__twice@0", "_twice"},     // one underscore only
      {"name@abc", "name@abc"},    // not a byte count
      {"_trailing@", "trailing@"}, // no digits
      {"@8", "<refused>"},
      {"_", "<refused>"},
      {nullptr, "<refused>"},
  };
  for (const Case &c : cases) {
    char out[64];
    std::string got = win32_undecorateName(c.name, out, sizeof out) ? out : "<refused>";
    EXPECT_EQ(got, c.expected) << (c.name ? c.name : "(null)");
  }
  // "glBegin" has seven characters and needs eight bytes with its terminator, one more than this
  // buffer offers.
  char small[7];
  EXPECT_FALSE(win32_undecorateName("_glBegin@4", small, sizeof small));
}

TEST_F(Loader, LoadsALibraryAndFindsDecoratedNames) {
  win32_setLibraryDirectory(LARK_TEST_FIXTURE_DIR);
  HMODULE module = LoadLibraryA("Win32_Loader_Fixture.DLL");
  ASSERT_NE(module, nullptr);
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module, "_fixture_add@8"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 40), 42);
  // The plain and the decorated name must lead to the same address.
  EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(module, "fixture_add")), reinterpret_cast<void *>(add));
  EXPECT_NE(GetProcAddress(module, "_fixture_counter"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "_fixture_missing@4"), nullptr);
  // Win32 callers may pass a small integer in place of the name pointer. It must be refused
  // without being read as a string.
  EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(uintptr_t{1})), nullptr); // an ordinal
  // The load must be given back, or the next test's last free would not unload the library when
  // both run in one process.
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(Loader, CountsLoadsAndUnloadsOnTheLastFree) {
  win32_setLibraryDirectory(LARK_TEST_FIXTURE_DIR);
  HMODULE first = LoadLibraryA("win32_loader_fixture.dll");
  // Different case and a missing ending still map to the same file, so this raises the count and
  // returns the same handle.
  HMODULE second = LoadLibraryA("WIN32_LOADER_FIXTURE");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  auto bump = reinterpret_cast<int (*)()>(GetProcAddress(first, "_fixture_bump@0"));
  ASSERT_NE(bump, nullptr);
  EXPECT_EQ(bump(), 1);

  EXPECT_TRUE(FreeLibrary(first));
  // Still loaded once: the state is kept and the handle still answers.
  ASSERT_NE(GetProcAddress(first, "fixture_bump"), nullptr);
  // The counter goes on from 1 to 2. A library that had been unloaded and loaded again would start
  // from 0 and return 1.
  EXPECT_EQ(bump(), 2);

  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(GetProcAddress(first, "fixture_bump"), nullptr); // a stale handle is refused
  EXPECT_FALSE(FreeLibrary(first));
  std::string path = std::string(LARK_TEST_FIXTURE_DIR) + "/win32_loader_fixture.so";
  // RTLD_NOLOAD makes dlopen return a handle only for a library already in the process, so null
  // proves that the last free really unloaded it.
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
}

TEST_F(Loader, FailsForMissingOrUnmappableLibraries) {
  win32_setLibraryDirectory(LARK_TEST_FIXTURE_DIR);
  EXPECT_EQ(LoadLibraryA("no_such_module.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA("../fixtures/win32_loader_fixture.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_EQ(GetProcAddress(nullptr, "fixture_add"), nullptr);
}

TEST_F(Loader, FindsTheSuiteLibrariesInTheBuildDirectory) {
  // pf_win32 itself lives in the build's library directory: loading it by
  // its module name reaches the copy already in the process.
  HMODULE self = LoadLibraryA("PF_WIN32.DLL");
  ASSERT_NE(self, nullptr);
  // Equal addresses show that no second copy of the library, with state of its own, was loaded.
  EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(self, "_GetCurrentProcessId@0")),
            reinterpret_cast<void *>(&GetCurrentProcessId));
  EXPECT_TRUE(FreeLibrary(self));
}

} // namespace
