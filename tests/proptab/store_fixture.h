// A private registry holding only the probe key (so administrators are
// recognised), and helpers that set and read raw values.
#pragma once

#include <gtest/gtest.h>

#include "config_store.h"
#include "support/temp_registry.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Gives each store test a registry of its own, starting with administrator rights, plus raw access
// to it, so that a test can plant and inspect values without going through the store functions it
// checks. SetUp notes the number of open keys and TearDown compares it, which makes a key left
// open fail the very test that left it. The static helpers work on full paths built from the
// store's own key constants, so tests name only the configuration and the value.
class StoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    registry_ = std::make_unique<lark_test::TempRegistry>(
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\Device0]\n\n");
    reg_setAdministrator(TRUE);
    // Taken after the registry is built, so that only keys opened by the test itself count as a
    // difference.
    keysBefore_ = reg_openKeyCount();
  }
  void TearDown() override {
    EXPECT_EQ(reg_openKeyCount(), keysBefore_) << "a key was left open";
    // A test may end as a plain user; the switch outlives the fixture object.
    reg_setAdministrator(TRUE);
  }

  static void put(HKEY root, const std::string &path, const char *name, DWORD type, const void *data, DWORD size) {
    HKEY key = nullptr;
    // A failed ASSERT leaves only this helper, so the calling test goes on.
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE *>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void putText(HKEY root, const std::string &path, const char *name, const char *text) {
    // The NUL is stored too: "abc" takes 4 bytes.
    put(root, path, name, REG_SZ, text, DWORD(std::strlen(text) + 1));
  }
  static void putDword(HKEY root, const std::string &path, const char *name, DWORD value) {
    put(root, path, name, REG_DWORD, &value, sizeof value);
  }
  static void makeKey(HKEY root, const std::string &path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Raw read: type and bytes, or an empty optional-like result (found false).
  struct Raw {
    bool found = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
  };
  static Raw get(HKEY root, const std::string &path, const char *name) {
    Raw raw;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return raw;
    BYTE buffer[1024];
    DWORD size = sizeof buffer;
    // size goes in as 1024 and comes back as the bytes stored. A longer value makes the query
    // fail, and found stays false.
    if (RegQueryValueExA(key, name, nullptr, &raw.type, buffer, &size) == ERROR_SUCCESS) {
      raw.found = true;
      raw.data.assign(buffer, buffer + size);
    }
    RegCloseKey(key);
    return raw;
  }
  static bool keyExists(HKEY root, const std::string &path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }
  static std::string userConfig(const char *name) { return std::string(USER_CONFIGS_KEY) + "\\" + name; }
  static std::string machineConfig(const char *name) { return std::string(MACHINE_CONFIGS_KEY) + "\\" + name; }

  std::unique_ptr<lark_test::TempRegistry> registry_;
  int keysBefore_ = 0;
};
