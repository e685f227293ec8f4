// Small helpers of the registry tests.
#pragma once

#include "registry/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace reg_test {

using Bytes = std::vector<BYTE>;

inline Bytes bytesOf(const void *data, size_t size) {
  const BYTE *p = static_cast<const BYTE *>(data);
  return Bytes(p, p + size);
}
inline Bytes narrow(const std::string &s) { return bytesOf(s.data(), s.size()); } // s holds its NULs
inline Bytes wide(const std::u16string &s) { return bytesOf(s.data(), s.size() * 2); }

// Creates (or opens) a key for everything.
inline HKEY create(HKEY root, const char *path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS)
      << path;
  return key;
}

// A value as the narrow call returns it; empty when it fails.
inline Bytes queryA(HKEY key, const char *name, DWORD *type = nullptr) {
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS)
    return {};
  Bytes data(size);
  EXPECT_EQ(RegQueryValueExA(key, name, nullptr, type, data.data(), &size), ERROR_SUCCESS);
  return data;
}

inline Bytes queryW(HKEY key, const char16_t *name) {
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return {};
  Bytes data(size);
  EXPECT_EQ(RegQueryValueExW(key, name, nullptr, nullptr, data.data(), &size), ERROR_SUCCESS);
  return data;
}

// "V0", "V1", ...
inline std::string numbered(DWORD i) {
  std::string name = "V";
  name += std::to_string(i);
  return name;
}

inline bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

} // namespace reg_test
