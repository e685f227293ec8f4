// Key handles belong to the simulated process that opened them: another
// process's calls with the same handle value are refused as an invalid
// handle and change nothing, and a process's end closes every key it held
// and refuses its id every later call until a new process is served it.
#include "registry_test_util.h"
#include "support/temp_registry.h"
#include "win32/win32_process_end.h"

#include <thread>

using namespace reg_test;
using lark_test::TempRegistry;

namespace {

constexpr DWORD kOwner = 801, kOther = 802;

class RegistryProcesses : public ::testing::Test {
protected:
  void SetUp() override { win32_setCurrentProcessId(kOwner); }
  void TearDown() override {
    win32_setCurrentProcessId(1);
    win32_serveEndedProcessIds();
  }
};

TEST_F(RegistryProcesses, AnotherProcessesHandleValueIsRefusedAndChangesNothing) {
  TempRegistry reg("");
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Owned");
  RegCloseKey(create(key, "Sub"));
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(key, "Value", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4), ERROR_SUCCESS);
  const std::string before = reg.text();
  const int open = reg_openKeyCount();

  win32_setCurrentProcessId(kOther);
  const DWORD two = 2;
  DWORD size = 4, value = 0;
  HKEY made = nullptr, opened = nullptr;
  char name[64];
  DWORD nameSize = sizeof name;
  struct Case {
    const char *call;
    LSTATUS status;
  } cases[] = {
      {"RegQueryValueExA", RegQueryValueExA(key, "Value", nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size)},
      {"RegSetValueExA", RegSetValueExA(key, "Value", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&two), 4)},
      {"RegDeleteValueA", RegDeleteValueA(key, "Value")},
      {"RegCreateKeyExA", RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr)},
      {"RegOpenKeyExA", RegOpenKeyExA(key, "Sub", 0, KEY_READ, &opened)},
      {"RegEnumKeyExA", RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr)},
      {"RegEnumValueA", RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr)},
      {"RegDeleteKeyA", RegDeleteKeyA(key, "Sub")},
      {"RegCloseKey", RegCloseKey(key)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.status, ERROR_INVALID_HANDLE) << c.call;
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(opened, nullptr);
  EXPECT_EQ(reg.text(), before);
  EXPECT_EQ(reg_openKeyCount(), open);

  // Its owner still holds it.
  win32_setCurrentProcessId(kOwner);
  EXPECT_EQ(queryA(key, "Value"), bytesOf(&one, 4));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(reg_openKeyCount(), open - 1);
}

TEST_F(RegistryProcesses, AProcessesEndClosesEveryKeyItHeldAndNoOther) {
  TempRegistry reg("");
  RegCloseKey(create(HKEY_CURRENT_USER, "Software\\Many"));
  const int before = reg_openKeyCount();
  constexpr int kKeys = 2000;
  std::vector<HKEY> owned(kKeys);
  for (HKEY &k : owned)
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Many", 0, KEY_READ, &k), ERROR_SUCCESS);
  win32_setCurrentProcessId(kOther);
  HKEY others = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Many", 0, KEY_READ, &others), ERROR_SUCCESS);
  EXPECT_EQ(reg_openKeyCount(), before + kKeys + 1);

  EXPECT_EQ(reg_closeProcessKeys(kOwner), kKeys);
  EXPECT_EQ(reg_openKeyCount(), before + 1);
  EXPECT_EQ(reg_closeProcessKeys(kOwner), 0);
  // The other process's key stays; the ended one's name nothing, even to a
  // thread still running under its id.
  EXPECT_EQ(RegEnumKeyExA(others, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegCloseKey(others), ERROR_SUCCESS);
  win32_setCurrentProcessId(kOwner);
  EXPECT_EQ(RegCloseKey(owned.front()), ERROR_INVALID_HANDLE);
  EXPECT_EQ(reg_openKeyCount(), before);
}

// A thread running on in the ended instance opens, creates and changes
// nothing, even through the roots, also once a new process is served the
// id; the new process's threads open keys again.
TEST_F(RegistryProcesses, AnEndedProcessesThreadIsRefusedEvenOnceItsIdIsServedAgain) {
  TempRegistry reg("");
  RegCloseKey(create(HKEY_CURRENT_USER, "Software\\Kept"));
  const std::string before = reg.text();
  const int open = reg_openKeyCount();
  win32_endProcess(kOwner);
  reg_closeProcessKeys(kOwner);

  HKEY opened = nullptr, made = nullptr, fresh = nullptr;
  const DWORD one = 1;
  struct Case {
    const char *call;
    LSTATUS status;
  } cases[] = {
      {"RegOpenKeyExA", RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, KEY_READ, &opened)},
      {"RegCreateKeyExA of a present key",
       RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr)},
      {"RegCreateKeyExA of a new key",
       RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Late", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &fresh, nullptr)},
      {"RegSetValueExA on a root",
       RegSetValueExA(HKEY_CURRENT_USER, "Late", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.status, ERROR_INVALID_HANDLE) << c.call;
  EXPECT_EQ(opened, nullptr);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(fresh, nullptr);
  EXPECT_EQ(reg_openKeyCount(), open);
  EXPECT_EQ(reg.text(), before);

  // Another process is served meanwhile.
  std::thread([&] {
    win32_setCurrentProcessId(kOther);
    HKEY others = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, KEY_READ, &others), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(others), ERROR_SUCCESS);
  }).join();

  // A new process served the id: its thread opens a key, which this thread
  // of the ended instance neither reaches nor opens one like it.
  win32_serveProcessId(kOwner);
  HKEY successors = nullptr;
  std::thread([&] {
    win32_setCurrentProcessId(kOwner);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, KEY_READ, &successors), ERROR_SUCCESS);
  }).join();
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, KEY_READ, &opened), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegEnumKeyExA(successors, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(successors), ERROR_INVALID_HANDLE);
  std::thread([&] {
    win32_setCurrentProcessId(kOwner);
    EXPECT_EQ(RegCloseKey(successors), ERROR_SUCCESS);
  }).join();
  EXPECT_EQ(reg_openKeyCount(), open);
  EXPECT_EQ(reg.text(), before);
}

} // namespace
