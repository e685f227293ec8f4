/*
 * Checks what values and names look like after a trip through the store: as narrow and wide
 * callers see them, and as lines in the file. A shared table gives, per type, the input, both
 * expected views and the file text; one test writes it through the narrow call and another through
 * the wide one, and both reload before reading back. The remaining tests cover case-insensitive
 * names, the unnamed value, buffer sizes and enumeration order. Sizes are in-out arguments
 * throughout, so they are set again before a call that depends on them.
 */
#include "registry_test_util.h"
#include "support/temp_registry.h"

using namespace reg_test;
using lark_test::TempRegistry;

namespace {

// One value followed through the narrow write, both queries and the file. Text lengths include
// their NULs, since the calls take and return counted bytes.
struct TypeCase {
  const char *name;
  DWORD type;
  Bytes given;          // what the narrow call is given
  Bytes narrowExpected; // what the narrow query returns
  Bytes wideExpected;   // what the wide query returns
  const char *fileLine; // the line the file holds
};

// Text is expected to end at its first NUL and to gain one if it has none: "ab\0cd\0" returns as
// "ab\0", and "abc" as four bytes. Plain strings stay quoted UTF-8, but one with a line break goes
// out as hex(1) in UTF-16LE, because a quoted value has to fit on one line. A dword that is not 4
// bytes long falls back to hex(4).
std::vector<TypeCase> typeCases() {
  // Long enough to force continuation lines. The name and "hex:" take 15 characters and 21 bytes
  // at 3 each take 63, so the first line is 78 characters plus the backslash. The table checks
  // just this start, not all 100 bytes of file text.
  Bytes longBlob(100);
  for (size_t i = 0; i < longBlob.size(); ++i)
    longBlob[i] = static_cast<BYTE>(i);
  return {
      {"Text", REG_SZ, narrow(std::string("a \"q\" \\ \xC3\xA9\0", 11)),
       narrow(std::string("a \"q\" \\ \xC3\xA9\0", 11)), wide(std::u16string(u"a \"q\" \\ \u00e9\0", 10)),
       "\"Text\"=\"a \\\"q\\\" \\\\ \xC3\xA9\""},
      {"Unterminated", REG_SZ, narrow("abc"), narrow(std::string("abc\0", 4)), wide(std::u16string(u"abc\0", 4)),
       "\"Unterminated\"=\"abc\""},
      {"EmbeddedNul", REG_SZ, narrow(std::string("ab\0cd\0", 6)), narrow(std::string("ab\0", 3)),
       wide(std::u16string(u"ab\0", 3)), "\"EmbeddedNul\"=\"ab\""},
      {"TwoLines", REG_SZ, narrow(std::string("x\ny\0", 4)), narrow(std::string("x\ny\0", 4)),
       wide(std::u16string(u"x\ny\0", 4)), "\"TwoLines\"=hex(1):78,00,0a,00,79,00,00,00"},
      {"Clef", REG_SZ, narrow(std::string("\xF0\x9D\x84\x9E\0", 5)), narrow(std::string("\xF0\x9D\x84\x9E\0", 5)),
       wide(std::u16string(u"\U0001D11E\0", 3)), "\"Clef\"=\"\xF0\x9D\x84\x9E\""},
      {"Expand", REG_EXPAND_SZ, narrow(std::string("%R%\0", 4)), narrow(std::string("%R%\0", 4)),
       wide(std::u16string(u"%R%\0", 4)), "\"Expand\"=hex(2):25,00,52,00,25,00,00,00"},
      {"List", REG_MULTI_SZ, narrow(std::string("one\0two\0\0", 9)), narrow(std::string("one\0two\0\0", 9)),
       wide(std::u16string(u"one\0two\0\0", 9)),
       "\"List\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00"},
      {"EmptyList", REG_MULTI_SZ, narrow(std::string("\0\0", 2)), narrow(std::string("\0", 1)),
       wide(std::u16string(u"\0", 1)), "\"EmptyList\"=hex(7):00,00"},
      {"Number", REG_DWORD, Bytes{10, 0, 0, 0}, Bytes{10, 0, 0, 0}, Bytes{10, 0, 0, 0}, "\"Number\"=dword:0000000a"},
      {"Big", REG_DWORD, Bytes{0xef, 0xbe, 0xad, 0xde}, Bytes{0xef, 0xbe, 0xad, 0xde}, Bytes{0xef, 0xbe, 0xad, 0xde},
       "\"Big\"=dword:deadbeef"},
      {"ShortDword", REG_DWORD, Bytes{1, 2}, Bytes{1, 2}, Bytes{1, 2}, "\"ShortDword\"=hex(4):01,02"},
      {"Blob", REG_BINARY, Bytes{1, 2, 0xff}, Bytes{1, 2, 0xff}, Bytes{1, 2, 0xff}, "\"Blob\"=hex:01,02,ff"},
      {"Empty", REG_BINARY, Bytes{}, Bytes{}, Bytes{}, "\"Empty\"=hex:\n"},
      {"Nothing", REG_NONE, Bytes{0x7f}, Bytes{0x7f}, Bytes{0x7f}, "\"Nothing\"=hex(0):7f"},
      {"LongBlob", REG_BINARY, longBlob, longBlob, longBlob,
       "\"LongBlob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\n  15,16"},
  };
}

TEST(RegistryValues, EveryTypeSurvivesTheFileInBothViews) {
  TempRegistry reg("");
  std::vector<TypeCase> cases = typeCases();
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Types");
  // The size is passed from the table, not measured, because lists and embedded NULs would end a
  // strlen too early.
  for (const TypeCase &c : cases)
    ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, c.given.data(), static_cast<DWORD>(c.given.size())), ERROR_SUCCESS)
        << c.name;
  RegCloseKey(key);

  ASSERT_TRUE(reg_reload()); // from here on everything comes from the file
  std::string text = reg.text();
  EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
  HKEY reopened = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Types", 0, KEY_READ, &reopened), ERROR_SUCCESS);
  for (const TypeCase &c : cases) {
    // 99 is none of the table's types, so a query that leaves it untouched is noticed. The Empty
    // case needs this: queryA returns no bytes on failure too, and the type alone tells the two
    // apart.
    DWORD type = 99;
    EXPECT_EQ(queryA(reopened, c.name, &type), c.narrowExpected) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    // Widens character by character, which is correct because the names in the table are plain
    // ASCII.
    std::u16string wideName(c.name, c.name + std::strlen(c.name));
    EXPECT_EQ(queryW(reopened, wideName.c_str()), c.wideExpected) << c.name;
    EXPECT_TRUE(contains(text, c.fileLine)) << c.name << " not written as " << c.fileLine << " in\n" << text;
  }
  RegCloseKey(reopened);
}

TEST(RegistryValues, WideWritesReadBackNarrow) {
  TempRegistry reg("");
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Wide");
  for (const TypeCase &c : typeCases()) {
    std::u16string wideName(c.name, c.name + std::strlen(c.name));
    bool text = c.type == REG_SZ || c.type == REG_EXPAND_SZ || c.type == REG_MULTI_SZ;
    // The wide call takes text as UTF-16, so text types are fed their wide form; other types have
    // the same bytes in both views.
    const Bytes &given = text ? c.wideExpected : c.given;
    ASSERT_EQ(RegSetValueExW(key, wideName.c_str(), 0, c.type, given.data(), static_cast<DWORD>(given.size())),
              ERROR_SUCCESS);
  }
  ASSERT_TRUE(reg_reload());
  // Reads through the handle opened before the reload, which must still name the same key.
  for (const TypeCase &c : typeCases())
    EXPECT_EQ(queryA(key, c.name), c.narrowExpected) << c.name;
  RegCloseKey(key);
  HKEY wideOpened = nullptr;
  // Neither part matches the spelling used at creation, so this passes only if wide key lookup
  // ignores case as well.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\wide", 0, KEY_READ, &wideOpened), ERROR_SUCCESS);
  EXPECT_EQ(queryA(wideOpened, "Number"), (Bytes{10, 0, 0, 0}));
  RegCloseKey(wideOpened);
}

TEST(RegistryValues, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  TempRegistry reg("");
  HKEY key = create(HKEY_CURRENT_USER, "Software\\MixedCase");
  // Reaches the existing parent through another spelling; it must add Child below it and not
  // create a second branch.
  HKEY child = create(HKEY_CURRENT_USER, "SOFTWARE\\mixedcase\\Child");
  DWORD one = 1, two = 2;
  ASSERT_EQ(RegSetValueExA(key, "ValueName", 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_SUCCESS);
  // Differs from the first name only in case, so it overwrites the data and leaves the stored name
  // alone.
  ASSERT_EQ(RegSetValueExA(key, "VALUENAME", 0, REG_DWORD, reinterpret_cast<BYTE *>(&two), 4), ERROR_SUCCESS);
  EXPECT_EQ(queryA(key, "valuename"), (Bytes{2, 0, 0, 0}));

  char name[32];
  DWORD nameSize = sizeof name;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "ValueName");
  // The previous call replaced the capacity with the name's length, so it is reset before the
  // buffer is offered again.
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  std::string text = reg.text();
  // The header directly followed by the value line shows the first spelling of both names together
  // with the second write's data.
  EXPECT_TRUE(contains(text, "[HKEY_CURRENT_USER\\Software\\MixedCase]\n\"ValueName\"=dword:00000002\n")) << text;
  EXPECT_TRUE(contains(text, "[HKEY_CURRENT_USER\\Software\\MixedCase\\Child]")) << text;
  HKEY byOtherCase = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\MIXEDCASE\\child", 0, KEY_READ, &byOtherCase), ERROR_SUCCESS);
  for (HKEY k : {key, child, byOtherCase})
    RegCloseKey(k);
}

TEST(RegistryValues, DefaultValueIsTheUnnamedOne) {
  TempRegistry reg("");
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Default");
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>("dflt"), 5), ERROR_SUCCESS);
  // Null and the empty string name the same value: it is set through one, read and deleted through
  // the other.
  EXPECT_EQ(queryA(key, ""), narrow(std::string("dflt\0", 5)));
  // The leading newline ties the '@' to the start of a line.
  EXPECT_TRUE(contains(reg.text(), "\n@=\"dflt\"\n"));
  ASSERT_EQ(RegDeleteValueA(key, ""), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST(RegistryValues, QueriesReportSizesAndShortBuffers) {
  TempRegistry reg("");
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Sizes");
  ASSERT_EQ(RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE *>("vtlmqx"), 7), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u) << "the terminating NUL counts";
  EXPECT_EQ(type, REG_SZ);

  // Seven marks and a NUL fill the buffer, so any byte written by the failing call would show.
  char buffer[8] = "#######";
  // One less than the 7 bytes needed. The call fails but stores the required size, so a caller can
  // allocate and retry.
  size = 6;
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_STREQ(buffer, "#######") << "a short buffer is left alone";
  size = 7;
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "vtlmqx");

  size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  // Six letters and the NUL are 7 units of 2 bytes each. The reported size is in bytes.
  EXPECT_EQ(size, 14u) << "the wide view counts UTF-16 units";

  // A buffer without a size gives no capacity to check against, so the call is refused.
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Null data is accepted only with size 0; here four bytes are claimed.
  EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  // The empty data is valid, so the name causes the refusal: a line break in it would split the
  // value's line in the file.
  EXPECT_EQ(RegSetValueExA(key, "Line\nBreak", 0, REG_BINARY, nullptr, 0), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST(RegistryValues, EnumeratesKeysAndValuesInOrder) {
  TempRegistry reg("");
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Enum");
  // Deliberately not alphabetical, so the check below tells creation order from sorted order.
  for (const char *child : {"Zeta", "Alpha", "Mid"})
    RegCloseKey(create(key, child));
  DWORD value = 7;
  RegSetValueExA(key, "First", 0, REG_DWORD, reinterpret_cast<BYTE *>(&value), 4);
  RegSetValueExA(key, "Second", 0, REG_SZ, reinterpret_cast<const BYTE *>("text"), 5);

  std::vector<std::string> keys;
  char name[16];
  for (DWORD i = 0;; ++i) {
    // Goes in as the capacity with room for the NUL and comes back as the length without it, hence
    // a fresh value per round.
    DWORD size = sizeof name;
    LSTATUS status = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS)
      break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(size, std::strlen(name));
    keys.push_back(name);
    // Stops the open-ended loop if the end status does not arrive.
    ASSERT_LT(i, 10u);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
  DWORD tiny = 4; // "Zeta" needs 5 with its terminator
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  DWORD nameSize = sizeof name, type = 0;
  BYTE data[8];
  // Too small for "text" and its NUL, so the call reports the 5 bytes needed; name and data sizes
  // are both reset before the retry.
  DWORD dataSize = 2;
  EXPECT_EQ(RegEnumValueA(key, 1, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 5u);
  dataSize = sizeof data;
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 1, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Second");
  // The name's length leaves out the NUL, unlike the data size, which counts it.
  EXPECT_EQ(nameSize, 6u);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(reinterpret_cast<char *>(data), "text");
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

} // namespace
