// Video driver information on the registry and version-resource stand-ins.
#include <gtest/gtest.h>

#include <string>

#include "drv_info.h"
#include "support/temp_registry.h"
#include "win32/win32_system.h"

namespace {

// Checks the parsing helpers on their own, then the whole driver lookup against a made-up registry
// and made-up version resources. The table tests pass fixed inputs straight to a helper. The
// fixture tests first write a registry with useRegistry and, where needed, register version
// strings, then call getVideoDriverInfo on the fixture's record. TearDown frees that record and
// checks that the lookup closed its registry keys, so a test must leave the record in a state that
// can be freed.
std::u16string w(const char *s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }
std::u16string str(const char16_t *s) { return s ? std::u16string(s) : u"(null)"; }

TEST(FindSubstring, Table) {
  struct Case {
    const char *text, *pattern;
    int at; // -1: not found
  } cases[] = {{"\\REGISTRY\\Machine\\System", "\\REGISTRY\\Machine\\", 0},
               {"x\\registry\\machine\\", "\\REGISTRY\\Machine\\", -1},
               {"aabaabaaab", "aaab", 6},
               {"abababc", "ababc", 2},
               {"abc", "abcd", -1},
               {"abc", "", 0},
               {"", "a", -1}};
  for (const Case &c : cases) {
    // Both strings need names here because the result points into text, and the offset is taken
    // from that same buffer. In "aabaabaaab" the pattern "aaab" begins at offset 6, after two
    // shorter runs of "a" that fail. Matching is case-sensitive, which is why the lower-case
    // registry path gives -1.
    std::u16string text = w(c.text), pattern = w(c.pattern);
    const char16_t *found = findSubstringW(text.c_str(), pattern.c_str());
    EXPECT_EQ(found ? int(found - text.c_str()) : -1, c.at) << c.text << " / " << c.pattern;
  }
  // Patterns longer than the stack table.
  std::u16string longPattern(300, u'a');
  longPattern += u'b';
  // The pattern is 301 characters and the text 401, both ending in their single "b", so the one
  // possible match starts at 401 - 301 = 100.
  std::u16string text = std::u16string(400, u'a') + u"b";
  DWORD error = 0;
  EXPECT_EQ(findSubstringW(text.c_str(), longPattern.c_str(), &error), text.c_str() + 100);
  EXPECT_EQ(error, 0u);
}

TEST(SplitServiceKey, Table) {
  struct Case {
    const char *path;
    DWORD result;
    const char *key, *name, *subkey;
  } cases[] = {
      {"\\REGISTRY\\Machine\\System\\ControlSet001\\Services\\board\\Device0", 0,
       "System\\ControlSet001\\Services\\board", "board", "Device0"},
      // the last component named exactly "Services" counts
      {"\\REGISTRY\\Machine\\Services\\x\\Services\\vga\\Device1", 0, "Services\\x\\Services\\vga", "vga", "Device1"},
      {"\\REGISTRY\\Machine\\System\\services\\board\\Device0", 1814, "", "", ""},
      {"\\REGISTRY\\User\\System\\Services\\board\\Device0", 1814, "", "", ""},
      {"\\REGISTRY\\Machine\\System\\Services\\board", 1814, "", "", ""},
      {"\\REGISTRY\\Machine\\System\\Services", 1814, "", "", ""},
  };
  for (const Case &c : cases) {
    // Fresh zeroed buffers for each case keep one path's results from passing for the next one's.
    // They are compared just for result 0; what a refused path leaves in them is not pinned down.
    char16_t key[260] = {}, name[260] = {}, subkey[260] = {};
    std::u16string path = w(c.path);
    EXPECT_EQ(splitServiceKey(path.c_str(), key, name, subkey), c.result) << c.path;
    if (c.result == 0) {
      EXPECT_EQ(std::u16string(key), w(c.key));
      EXPECT_EQ(std::u16string(name), w(c.name));
      EXPECT_EQ(std::u16string(subkey), w(c.subkey));
    }
  }
}

TEST(ChooseTranslation, Table) {
  char16_t out[9] = {};
  // Words come in pairs of language and code page. Here the second pair, 0x0409 with 0x04B0, is
  // chosen and written as eight hex digits, which with the terminator fill the nine characters of
  // out.
  const uint16_t us[] = {0x0407, 0x04E4, 0x0409, 0x04B0};
  EXPECT_EQ(chooseTranslation(us, 4, out), 0u);
  EXPECT_EQ(std::u16string(out), u"040904B0");
  const uint16_t german[] = {0x0407, 0x04B0};
  EXPECT_EQ(chooseTranslation(german, 2, out), 1815u);
  // The language alone is not enough: 0x0409 with another code page is refused, just as 0x04B0
  // with another language is above.
  const uint16_t usAnsi[] = {0x0409, 0x04E4};
  EXPECT_EQ(chooseTranslation(usAnsi, 2, out), 1815u);
  // The count is in words, not pairs, so 1 covers half a pair and nothing can be chosen.
  EXPECT_EQ(chooseTranslation(us, 1, out), 1815u);
}

// A registry with a device map, a service key and a device key; version
// resources registered for the files the record names.
class DriverInfoTest : public ::testing::Test {
protected:
  void SetUp() override {
    win32_setWindowsDirectory("C:\\WINNT");
    win32_setReportedVersion(0, 0, 0);
    // The baseline is taken before a test opens anything, so TearDown compares against it instead
    // of expecting zero.
    keys_ = reg_openKeyCount();
  }
  void TearDown() override {
    // Runs even when an ASSERT has ended the test early, so info starts zeroed and can be freed
    // without a completed lookup.
    freeVideoDriverInfo(&info);
    EXPECT_EQ(reg_openKeyCount(), keys_) << "every key is closed";
    // Withdraws the resources tests may have registered under these two paths, so that a later
    // test does not find them.
    for (const char *p : {"C:\\WINNT\\System32\\DRIVERS\\board.sys", "C:\\WINNT\\System32\\board.dll"})
      win32_setVersionResource(p, nullptr, 0, nullptr);
  }
  // Both arguments are pasted into registry file text. Backslashes in imagePath must already be
  // doubled for that format, hence four in a C++ literal, and drivers is the comma-separated byte
  // list of a multi-string value.
  void useRegistry(const std::string &imagePath, const std::string &drivers) {
    registry_ = std::make_unique<lark_test::TempRegistry>(
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\VIDEO]\n"
        "\"\\\\Device\\\\Video0\"=\"\\\\REGISTRY\\\\Machine\\\\System\\\\ControlSet001\\\\Services\\\\board\\\\Device0\"\n\n"
        "[HKEY_LOCAL_MACHINE\\System\\ControlSet001\\Services\\board]\n\"ImagePath\"=\"" + imagePath + "\"\n\n"
        "[HKEY_LOCAL_MACHINE\\System\\ControlSet001\\Services\\board\\Device0]\n"
        "\"Device Description\"=\"Board\"\n\"HardwareInformation.ChipType\"=\"Chip\"\n"
        "\"HardwareInformation.MemorySize\"=dword:00800000\n\"InstalledDisplayDrivers\"=hex(7):" + drivers + "\n");
  }
  std::unique_ptr<lark_test::TempRegistry> registry_;
  VarnVideoDriverInfo info{};
  int keys_ = 0;
};

// "board\0vga\0\0" in UTF-16LE
const char kTwoDrivers[] = "62,00,6f,00,61,00,72,00,64,00,00,00,76,00,67,00,61,00,00,00,00,00";

TEST_F(DriverInfoTest, PathsAndAdapterValues) {
  useRegistry("System32\\\\DRIVERS\\\\board.sys", kTwoDrivers);
  const WORD us[] = {0x0409, 0x04B0};
  // The count here is in pairs, so 1 covers both words of us, unlike the word count
  // chooseTranslation takes.
  win32_setVersionResource("C:\\WINNT\\System32\\DRIVERS\\board.sys", us, 1,
                           "040904B0\\CompanyName=Vantrel\n040904B0\\ProductVersion=QL.00.01.08");
  ASSERT_EQ(getVideoDriverInfo(0, &info), 0u);
  EXPECT_EQ(str(info.miniportPath), u"C:\\WINNT\\System32\\DRIVERS\\board.sys");
  EXPECT_EQ(str(info.miniportFile), u"board.sys");
  // Strings land at the index of their name in the version name list: CompanyName at 0 and
  // ProductVersion at 7. A name the resource lacks leaves a null pointer, as at index 1.
  EXPECT_EQ(str(info.miniportVersion[0]), u"Vantrel");
  EXPECT_EQ(str(info.miniportVersion[7]), u"QL.00.01.08");
  EXPECT_EQ(info.miniportVersion[1], nullptr);
  EXPECT_EQ(str(info.deviceDescription), u"Board");
  EXPECT_EQ(str(info.chipType), u"Chip");
  EXPECT_EQ(info.adapterString, nullptr);
  EXPECT_EQ(info.memorySize, 0x800000u);
  ASSERT_EQ(info.displayDriverCount, 2);
  // The registry lists bare names, "board" and "vga"; the lookup adds ".dll" and places them in
  // System32.
  EXPECT_EQ(str(info.displayDrivers[0].fileName), u"board.dll");
  EXPECT_EQ(str(info.displayDrivers[0].path), u"C:\\WINNT\\System32\\board.dll");
  EXPECT_EQ(str(info.displayDrivers[1].fileName), u"vga.dll");
  EXPECT_EQ(str(info.displayDrivers[1].path), u"C:\\WINNT\\System32\\vga.dll");
}

TEST_F(DriverInfoTest, ImageWithoutSysEndingGetsItOnTheFileNameOnly) {
  useRegistry("System32\\\\DRIVERS\\\\board", kTwoDrivers);
  ASSERT_EQ(getVideoDriverInfo(0, &info), 0u);
  EXPECT_EQ(str(info.miniportPath), u"C:\\WINNT\\System32\\DRIVERS\\board");
  EXPECT_EQ(str(info.miniportFile), u"board.sys");
}

TEST_F(DriverInfoTest, GermanOnlyResourceLeavesEveryStringNull) {
  const WORD german[] = {0x0407, 0x04B0};
  win32_setVersionResource("C:\\WINNT\\System32\\board.dll", german, 1, "040704B0\\CompanyName=Firma");
  // Left uninitialised, so the null checks below show that a failing call still writes all eight
  // entries.
  char16_t *out[8];
  std::u16string path = u"C:\\WINNT\\System32\\board.dll";
  EXPECT_EQ(getVersionStrings(path.c_str(), kVarnVersionStringNames, out, 8), 1815u);
  for (char16_t *s : out)
    EXPECT_EQ(s, nullptr);
  EXPECT_EQ(getVersionStrings(u"C:\\missing.dll", kVarnVersionStringNames, out, 8), 2u);
}

TEST_F(DriverInfoTest, OlderSystemsAreRefusedWithTheRecordZeroed) {
  useRegistry("x.sys", kTwoDrivers);
  win32_setReportedVersion(VER_PLATFORM_WIN32_NT, 3, 51);
  // A stale value, so that the zero expected below proves the record is cleared even when the
  // system version is refused.
  info.memorySize = 7;
  EXPECT_EQ(getVideoDriverInfo(0, &info), 1150u);
  EXPECT_EQ(info.memorySize, 0u);
  EXPECT_EQ(info.miniportFile, nullptr);
  win32_setReportedVersion(0, 0, 0);
}

TEST_F(DriverInfoTest, RegistryErrorsComeBackAsCodes) {
  registry_ = std::make_unique<lark_test::TempRegistry>("REGEDIT4\n");
  EXPECT_EQ(getVideoDriverInfo(0, &info), 2u);
  EXPECT_EQ(getVideoDriverInfo(3, &info), 2u);
  // A device path longer than the 520-byte buffer is an error, not an overrun.
  registry_.reset();
  // The old registry is reset first because make_unique would build the new one before the
  // assignment destroyed the old, and the two would overlap.
  registry_ = std::make_unique<lark_test::TempRegistry>(
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\VIDEO]\n\"\\\\Device\\\\Video0\"=\"" +
      std::string(600, 'x') + "\"\n");
  EXPECT_EQ(getVideoDriverInfo(0, &info), DWORD(ERROR_MORE_DATA));
}

TEST_F(DriverInfoTest, NamesBeyondTheirBuffersAreErrors) {
  // fits the registry buffer, but not the path joined to the Windows directory
  useRegistry(std::string(250, 'a') + ".sys", kTwoDrivers);
  // The name has 254 characters, 510 bytes in UTF-16 with its terminator, so it fits 520 bytes.
  // "C:\WINNT\" adds nine more, which makes 263.
  EXPECT_EQ(getVideoDriverInfo(0, &info), DWORD(kVarnPathTooLong));
}

} // namespace
