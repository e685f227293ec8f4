// The display driver's version resource, as the display-properties
// extension and the 3-D plug-in's driver report read it once the stack has
// loaded the driver: under its file name and under its place in the system
// directory.
#include "e2e_stack.h"

#include "win32/win32_system.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class DriverVersion : public E2eStack {
protected:
  // The string value name of path's version resource ("" when absent).
  static std::string versionString(const std::u16string &path, const char *name) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return "";
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), handle, size, block.data())) return "";
    std::u16string query = u"\\StringFileInfo\\040904B0\\";
    for (const char *c = name; *c; ++c) query.push_back(char16_t(*c));
    void *value = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &chars)) return "";
    std::string text;
    for (const WCHAR *c = static_cast<const WCHAR *>(value); *c; ++c) text.push_back(char(*c));
    return text;
  }
};

TEST_F(DriverVersion, TheLoadedDriverCarriesItsVersionStrings) {
  WCHAR system[260];
  const UINT n = GetSystemDirectoryW(system, 260);
  ASSERT_GT(n, 0u);
  for (const std::u16string &path : {std::u16string(u"tolvadrv.dll"), std::u16string(system, n) + u"\\tolvadrv.dll"}) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    EXPECT_EQ(versionString(path, "ProductVersion"), "QL.00.01.08");
    EXPECT_EQ(versionString(path, "FileVersion"), "QL.00.01.08");
    EXPECT_EQ(versionString(path, "Comments"), "4.00.1381.1");
    EXPECT_EQ(versionString(path, "InternalName"), "tolvadrv");
    EXPECT_EQ(versionString(path, "OriginalFilename"), "tolvadrv.dll");
    const std::string build = versionString(path, "PrivateBuild");
    EXPECT_EQ(build.rfind("QL.00.01.08 ", 0), 0u) << build;
    EXPECT_GT(build.size(), std::string("QL.00.01.08 ").size()) << "followed by the build's date and time";
  }
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(u"tolvadrv.dll", &handle);
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"tolvadrv.dll", handle, size, block.data()));
  void *value = nullptr;
  UINT bytes = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &bytes));
  ASSERT_EQ(bytes, 4u);
  EXPECT_EQ(static_cast<const WORD *>(value)[0], 0x0409);
  EXPECT_EQ(static_cast<const WORD *>(value)[1], 0x04B0);

  // The fixed part: 4.0.1381.1, a private pre-release build of a display
  // driver for 32-bit NT.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &bytes));
  ASSERT_EQ(bytes, sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, value, sizeof fixed);
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00040000u);
  EXPECT_EQ(fixed.dwFileVersionLS, (1381u << 16) | 1u);
  EXPECT_EQ(fixed.dwProductVersionMS, 0x00040000u);
  EXPECT_EQ(fixed.dwProductVersionLS, (1381u << 16) | 1u);
  EXPECT_EQ(fixed.dwFileFlags & fixed.dwFileFlagsMask, 0xAu);
  EXPECT_EQ(fixed.dwFileOS, 0x40004u);
  EXPECT_EQ(fixed.dwFileType, 3u);
}

} // namespace
