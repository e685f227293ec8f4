// A board option (a REG_DWORD such as "Board.SinkStreams" or
// "DefaultSettings.BitsPerPel") under the first board's device key of the
// registry in use, set before the kernel side boots. False when it cannot
// be written.
#pragma once

#include "registry/registry.h"

inline bool setBoardOption(const char *name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\Device0", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LSTATUS status = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}
