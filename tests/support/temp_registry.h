// A registry of a test's own: a temporary directory holding a copy of the
// default registry file (or a text the test gives), made the store's file
// for the lifetime of the object. Link pf_registry.
#pragma once

#include "registry/registry.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace lark_test {

class TempRegistry {
public:
  // A copy of the default registry the build assembled.
  TempRegistry() : TempRegistry(readFile(reg_defaultFile())) {}

  // A registry file holding text ("" for an empty store).
  explicit TempRegistry(const std::string &text) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lark-registry-XXXXXX";
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot make a temporary directory");
    directory_ = pattern;
    path_ = directory_ + "/registry.reg";
    std::ofstream(path_, std::ios::binary) << text;
    reg_setFile(path_.c_str());
  }

  ~TempRegistry() {
    reg_setFile(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  TempRegistry(const TempRegistry &) = delete;
  TempRegistry &operator=(const TempRegistry &) = delete;

  const std::string &path() const { return path_; }
  const std::string &directory() const { return directory_; }
  // The file as it is now.
  std::string text() const { return readFile(path_); }

  // Writes a text value under the per-user key the drivers read their
  // settings from first. False when the key or the value cannot be written.
  bool setDriverSetting(const char *name, const char *text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return false;
    const LSTATUS status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                                          DWORD(std::strlen(text) + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
  }

  // Removes such a value: the drivers then take the setting's default.
  // False when the key cannot be opened or the value is not there.
  bool removeDriverSetting(const char *name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig", 0, KEY_ALL_ACCESS,
                      &key) != ERROR_SUCCESS)
      return false;
    const LSTATUS status = RegDeleteValueA(key, name);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
  }

  static std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

private:
  std::string directory_;
  std::string path_;
};

} // namespace lark_test
