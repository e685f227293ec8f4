// Version resources of the Win32 stand-in: the fixed part beside the
// strings, on a 4-byte boundary whatever the strings' lengths, and an
// image's resource published under its file name and system-directory path.
#include "win32/win32_system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Follows the usual two steps: ask for the size, then fetch a block of that size. The result is
// empty if either step fails, so callers can test for a missing resource with empty().
std::vector<unsigned char> blockOf(const char16_t *path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  std::vector<unsigned char> block(size);
  if (size == 0 || !GetFileVersionInfoW(path, handle, size, block.data())) block.clear();
  return block;
}

TEST(VersionResources, TheFixedPartSitsOnAFourByteBoundaryBesideTheStrings) {
  // One pair of language and code page, which is why the count passed along with it is 1. The
  // string paths below spell the same pair as 040904B0.
  const WORD us[] = {0x0409, 0x04B0};
  VS_FIXEDFILEINFO fixed{VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, 0x00010002, 0x00030004, 5, 6, 0x3F, 0x8, 4, 3, 4, 0, 0};
  // Strings of odd and even total lengths move where the fixed part starts.
  for (const char *strings : {"040904B0\\A=b", "040904B0\\AB=b", "040904B0\\A=b\n040904B0\\CD=ef", ""}) {
    SCOPED_TRACE(strings);
    win32_setVersionResource("v.dll", us, 1, strings);
    std::vector<unsigned char> block = blockOf(u"v.dll");
    ASSERT_FALSE(block.empty());
    void *value = nullptr;
    UINT length = 0;
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\", &value, &length)) << "no fixed part yet";

    win32_setFixedFileInfo("v.dll", &fixed);
    // The block is a copy taken at the time of the call, so it must be fetched again after each
    // change to the resource.
    block = blockOf(u"v.dll");
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    // The boundary is measured from the start of the block, not from address zero, so the result
    // does not depend on where the vector's memory lies.
    EXPECT_EQ((static_cast<unsigned char *>(value) - block.data()) % 4, 0);
    EXPECT_EQ(std::memcmp(value, &fixed, sizeof fixed), 0);
    if (*strings) { // the strings are still found
      // The rows differ in which key they contain, A or AB. The second lookup runs only when the
      // first finds nothing, and both keys hold "b".
      ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\A", &value, &length) ||
                  VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\AB", &value, &length));
      EXPECT_EQ(std::u16string(static_cast<const char16_t *>(value)), u"b");
    }
    // A null pointer takes the fixed part away again and leaves the resource itself in place.
    win32_setFixedFileInfo("v.dll", nullptr);
    block = blockOf(u"v.dll");
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\", &value, &length));
  }
  // Null strings remove the whole resource, so the fixed part set next has nothing to attach to.
  win32_setVersionResource("v.dll", nullptr, 0, nullptr);
  win32_setFixedFileInfo("v.dll", &fixed); // no resource: nothing to give a fixed part
  EXPECT_TRUE(blockOf(u"v.dll").empty());
}

TEST(VersionResources, AnImagesResourceIsPublishedUnderItsNameAndSystemPath) {
  // A known directory makes the second published path predictable.
  win32_setWindowsDirectory("D:\\OS");
  const WORD us[] = {0x0409, 0x04B0};
  const VS_FIXEDFILEINFO fixed{VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, 1, 2, 3, 4, 0x3F, 0, 4, 3, 4, 0, 0};
  const Win32ImageVersion image{"img.dll", us, 1, "040904B0\\ProductVersion=9", &fixed};
  win32_publishImageVersion(&image);
  for (const char16_t *path : {u"img.dll", u"D:\\OS\\System32\\img.dll"}) {
    std::vector<unsigned char> block = blockOf(path);
    ASSERT_FALSE(block.empty());
    void *value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\ProductVersion", &value, &length));
    EXPECT_EQ(std::u16string(static_cast<const char16_t *>(value)), u"9");
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    // The initializer gives the file version as 1 and then 2, and this field is the second half.
    EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO *>(value)->dwFileVersionLS, 2u);
  }
  win32_publishImageVersion(nullptr); // an image without a resource
  const Win32ImageVersion unnamed{"", us, 1, "040904B0\\X=y", nullptr};
  win32_publishImageVersion(&unnamed);
  EXPECT_TRUE(blockOf(u"").empty());
  // Publishing made two entries, and each has to be removed under its own path so that later tests
  // do not find them.
  win32_setVersionResource("img.dll", nullptr, 0, nullptr);
  win32_setVersionResource("D:\\OS\\System32\\img.dll", nullptr, 0, nullptr);
  win32_setWindowsDirectory(nullptr);
}

} // namespace
