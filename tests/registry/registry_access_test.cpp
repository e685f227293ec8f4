/*
 * Checks the rights, handles and storage behind the Reg* calls, each test on a TempRegistry of its
 * own. Rights are tested on two levels: whether the user is an administrator, and what a handle
 * was opened for. The rest covers the counting of open handles, handles whose key was deleted or
 * reloaded, and two threads writing at once. Results are judged by status codes, by values read
 * back and by the registry's text, and reg_reload is used where the contents of the file itself
 * matter.
 */
#include "registry_test_util.h"
#include "support/temp_registry.h"

#include <thread>

using namespace reg_test;
using lark_test::TempRegistry;

namespace {

class RegistryAccess : public ::testing::Test {
protected:
  // Done here and not at the end of a test, because a failed ASSERT returns early and would leave
  // the next test running as a plain user.
  void TearDown() override { reg_setAdministrator(TRUE); }
};

TEST_F(RegistryAccess, PlainUserCannotWriteMachineKeys) {
  TempRegistry reg("");
  // Opened as administrator and kept across the change of rights, to show that a write is checked
  // when it is made and not only when the key is opened.
  HKEY service = create(HKEY_LOCAL_MACHINE, "SYSTEM\\Svc");
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(service, "Setting", 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_SUCCESS);
  HKEY user = create(HKEY_CURRENT_USER, "Software\\Mine");
  // Taken after both keys exist, so the one permitted write below can add only a value to the
  // user's key.
  std::string before = reg.text();

  reg_setAdministrator(FALSE);
  // Returns only the status and closes any key it got, so the table of cases leaves no handle
  // open.
  auto openStatus = [](HKEY root, const char *path, REGSAM access) {
    HKEY k = nullptr;
    LSTATUS status = RegOpenKeyExA(root, path, 0, access, &k);
    if (k)
      RegCloseKey(k);
    return status;
  };
  auto createStatus = [](HKEY root, const char *path, REGSAM access, DWORD *disposition) {
    HKEY k = nullptr;
    LSTATUS status = RegCreateKeyExA(root, path, 0, nullptr, 0, access, nullptr, &k, disposition);
    if (k)
      RegCloseKey(k);
    return status;
  };
  DWORD disposition = 0;
  // The calls run while the array is initialised, from top to bottom, and before the first check.
  // Each row therefore sees the effects of the rows above it.
  struct Case {
    const char *what;
    LSTATUS status;
    LSTATUS expected;
  } cases[] = {
      {"open to read", openStatus(HKEY_LOCAL_MACHINE, "SYSTEM\\Svc", KEY_READ), ERROR_SUCCESS},
      {"open to set values", openStatus(HKEY_LOCAL_MACHINE, "SYSTEM\\Svc", KEY_SET_VALUE), ERROR_ACCESS_DENIED},
      {"open for everything", openStatus(HKEY_LOCAL_MACHINE, "SYSTEM\\Svc", KEY_ALL_ACCESS), ERROR_ACCESS_DENIED},
      {"create an existing key to read", createStatus(HKEY_LOCAL_MACHINE, "SYSTEM\\Svc", KEY_READ, &disposition),
       ERROR_SUCCESS},
      {"create a new key", createStatus(HKEY_LOCAL_MACHINE, "SYSTEM\\New", KEY_READ, nullptr), ERROR_ACCESS_DENIED},
      {"set a value on an earlier handle",
       RegSetValueExA(service, "Setting", 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_ACCESS_DENIED},
      {"set a value on the root",
       RegSetValueExA(HKEY_LOCAL_MACHINE, "X", 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_ACCESS_DENIED},
      {"delete a value", RegDeleteValueA(service, "Setting"), ERROR_ACCESS_DENIED},
      {"delete a key", RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\Svc"), ERROR_ACCESS_DENIED},
      {"write own keys", RegSetValueExA(user, "Mine", 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_SUCCESS},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.status, c.expected) << c.what;
  // Creating a key that exists merely opens it, which is why a plain user may do it with KEY_READ.
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(queryA(service, "Setting"), (Bytes{1, 0, 0, 0})) << "reading is allowed";
  std::string after = reg.text();
  // Comparing the front part is enough because the user's key stands last in the text, so its new
  // value comes after everything recorded before.
  EXPECT_EQ(after.substr(0, before.size()), before) << "the machine keys are as they were";
  EXPECT_TRUE(contains(after, "\"Mine\"=dword:00000001"));

  reg_setAdministrator(TRUE);
  // The same open was refused above; that it works now shows the refusal came from the user's
  // rights and not from the key.
  EXPECT_EQ(openStatus(HKEY_LOCAL_MACHINE, "SYSTEM\\Svc", KEY_SET_VALUE), ERROR_SUCCESS);
  RegCloseKey(service);
  RegCloseKey(user);
}

TEST_F(RegistryAccess, HandlesAllowWhatTheyWereOpenedFor) {
  TempRegistry reg("");
  // The subkey gives the enumeration something to find, so its refusal below is due to the missing
  // right.
  RegCloseKey(create(HKEY_CURRENT_USER, "Software\\Rights\\Sub"));
  HKEY readOnly = nullptr, writeOnly = nullptr, queryOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_WRITE, &writeOnly), ERROR_SUCCESS);
  // KEY_QUERY_VALUE is only a part of KEY_READ and does not include the right to enumerate
  // subkeys. KEY_WRITE in turn does not include querying.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_QUERY_VALUE, &queryOnly), ERROR_SUCCESS);
  DWORD v = 3, size = 4;
  BYTE out[4];
  char name[8];
  DWORD nameSize = sizeof name;
  HKEY sub = nullptr;
  // The order matters here: the write handle stores V before the read handle queries it, and the
  // last row fails for want of rights while V still exists.
  struct Case {
    const char *what;
    LSTATUS status;
    LSTATUS expected;
  } cases[] = {
      {"set through a read handle", RegSetValueExA(readOnly, "V", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4),
       ERROR_ACCESS_DENIED},
      {"set through a write handle", RegSetValueExA(writeOnly, "V", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4),
       ERROR_SUCCESS},
      {"query through a write handle", RegQueryValueExA(writeOnly, "V", nullptr, nullptr, out, &size),
       ERROR_ACCESS_DENIED},
      {"query through a read handle", RegQueryValueExA(readOnly, "V", nullptr, nullptr, out, &size), ERROR_SUCCESS},
      {"enumerate subkeys without the right",
       RegEnumKeyExA(queryOnly, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED},
      {"create a subkey through a read handle",
       RegCreateKeyExA(readOnly, "New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED},
      {"delete a value through a read handle", RegDeleteValueA(readOnly, "V"), ERROR_ACCESS_DENIED},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.status, c.expected) << c.what;
  // The refused create must not hand out a key.
  EXPECT_EQ(sub, nullptr);
  ASSERT_EQ(RegCreateKeyExA(writeOnly, "New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS);
  for (HKEY k : {readOnly, writeOnly, queryOnly, sub})
    RegCloseKey(k);
}

TEST_F(RegistryAccess, OpenHandlesAreCountedAndClosedOnce) {
  TempRegistry reg("");
  // The count is compared with this start value, so handles open elsewhere do not disturb the
  // test.
  int before = reg_openKeyCount();
  HKEY a = create(HKEY_CURRENT_USER, "Software\\Count");
  HKEY b = nullptr;
  // With a null subkey name the key is opened once more, and the second handle has to be closed on
  // its own.
  ASSERT_EQ(RegOpenKeyExA(a, nullptr, 0, KEY_READ, &b), ERROR_SUCCESS) << "a new handle of the same key";
  EXPECT_NE(a, b);
  EXPECT_EQ(reg_openKeyCount(), before + 2);
  // Set to something other than null, so that null afterwards proves the failed open cleared it.
  HKEY missing = reinterpret_cast<HKEY>(uintptr_t{1});
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Absent", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(reg_openKeyCount(), before + 2);
  EXPECT_EQ(RegCloseKey(a), ERROR_SUCCESS);
  // A closed handle is recognised as such, both by a second close and by a query.
  EXPECT_EQ(RegCloseKey(a), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(a, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  // Closing a predefined root succeeds but must not lower the count, which the last line would
  // show.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(b), ERROR_SUCCESS);
  EXPECT_EQ(reg_openKeyCount(), before);
}

TEST_F(RegistryAccess, DeletingKeys) {
  TempRegistry reg("");
  // One create makes the whole path, so Del exists as the parent of Leaf.
  RegCloseKey(create(HKEY_CURRENT_USER, "Software\\Del\\Leaf"));
  HKEY leaf = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Del\\Leaf", 0, KEY_ALL_ACCESS, &leaf), ERROR_SUCCESS);
  // A key goes only once it has no subkeys; the same call succeeds further down, after Leaf has
  // been deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del"), ERROR_ACCESS_DENIED) << "it has a subkey";
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del\\Absent"), ERROR_FILE_NOT_FOUND);
  // Key names are compared without regard to case.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "software\\del\\LEAF"), ERROR_SUCCESS);
  DWORD v = 1;
  // The handle outlives its key: it is still recognised, but writing reports the key as deleted,
  // which differs from the answer for a closed handle.
  EXPECT_EQ(RegSetValueExA(leaf, "V", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del"), ERROR_SUCCESS);
  EXPECT_FALSE(contains(reg.text(), "Del"));
  RegCloseKey(leaf);
}

TEST_F(RegistryAccess, HandlesSurviveAReload) {
  TempRegistry reg("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kept]\n\"V\"=dword:00000005\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, KEY_READ, &key), ERROR_SUCCESS);
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // next line runs.
  std::ofstream(reg.path()) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kept]\n\"V\"=dword:00000006\n";
  EXPECT_EQ(queryA(key, "V"), (Bytes{5, 0, 0, 0})) << "the file is read on load only";
  ASSERT_TRUE(reg_reload());
  // The handle was opened before the reload and must lead to the key's new contents, 6 in place of
  // 5.
  EXPECT_EQ(queryA(key, "V"), (Bytes{6, 0, 0, 0}));
  RegCloseKey(key);
}

TEST_F(RegistryAccess, ConcurrentWritersLoseNothing) {
  TempRegistry reg("");
  constexpr int kValues = 40;
  // Each thread opens its own handle and writes its own key, so the two share only the registry
  // behind them. Every value holds its own index, which would show a mix-up as well as a loss.
  auto writer = [](const char *path) {
    HKEY key = create(HKEY_CURRENT_USER, path);
    for (DWORD i = 0; i < kValues; ++i) {
      std::string name = numbered(i);
      EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE *>(&i), 4), ERROR_SUCCESS);
    }
    RegCloseKey(key);
  };
  std::thread a(writer, "Software\\A"), b(writer, "Software\\B");
  a.join();
  b.join();
  // Reading the file again makes the check cover what was saved, not just what is in memory: all
  // 80 values, 40 a key, must have reached it.
  ASSERT_TRUE(reg_reload());
  for (const char *path : {"Software\\A", "Software\\B"}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    for (DWORD i = 0; i < kValues; ++i)
      EXPECT_EQ(queryA(key, numbered(i).c_str()), bytesOf(&i, 4)) << path << " " << i;
    RegCloseKey(key);
  }
}

} // namespace
