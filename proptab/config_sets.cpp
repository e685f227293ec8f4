// Named configurations: enumerate, apply, save "*Custom" under a name,
// exists and delete.
#include "config_store.h"

#include <cstring>

static LSTATUS openConfig(HKEY root, const char *configsKey, const char *configName, HKEY *key) {
  char path[CONFIG_PATH_CHARS];
  ConfigKeyPath(path, configsKey, configName);
  return RegOpenKeyExA(root, path, 0, KEY_READ, key);
}

DWORD CountSubKeys(HKEY key) {
  DWORD count = 0;
  for (;; ++count) {
    char name[CONFIG_NAME_CHARS];
    DWORD size = sizeof name;
    const LSTATUS status = RegEnumKeyExA(key, count, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS)
      return count;
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
      return 0;
  }
}

// Appends the subkey names of key to names, stopping when the array is full.
static void appendNames(HKEY key, ConfigName *names, DWORD capacity, DWORD *stored) {
  for (DWORD index = 0; *stored < capacity; ++index) {
    DWORD size = CONFIG_NAME_CHARS;
    const LSTATUS status = RegEnumKeyExA(key, index, names[*stored], &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS)
      return;
    if (status == ERROR_SUCCESS)
      ++*stored;
  }
}

void EnumConfigNames(ConfigName **names, DWORD *count) {
  *names = nullptr;
  *count = 0;
  HKEY machine = nullptr, user = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MACHINE_CONFIGS_KEY, 0, KEY_READ, &machine) != ERROR_SUCCESS)
    machine = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, USER_CONFIGS_KEY, 0, KEY_READ, &user) != ERROR_SUCCESS)
    user = nullptr;
  const DWORD capacity = (machine ? CountSubKeys(machine) : 0) + (user ? CountSubKeys(user) : 0);
  if (capacity)
    *names = new (std::nothrow) ConfigName[capacity];
  if (*names) {
    if (machine)
      appendNames(machine, *names, capacity, count);
    if (user)
      appendNames(user, *names, capacity, count);
  }
  if (machine)
    RegCloseKey(machine);
  if (user)
    RegCloseKey(user);
}

void FreeConfigNames(ConfigName *names) { delete[] names; }

// Calls write for each value of key, in the registry's order, until one does
// not fit the name and data buffers or none is left.
template <typename Write> static void forEachValue(HKEY key, Write write) {
  for (DWORD index = 0;; ++index) {
    char name[CONFIG_NAME_CHARS];
    BYTE data[CONFIG_DATA_BYTES];
    DWORD nameSize = sizeof name, dataSize = sizeof data, type = REG_NONE;
    if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
      return;
    write(name, type, data, dataSize);
  }
}

LSTATUS ApplyConfig(const char *configName) {
  HKEY key = nullptr;
  LSTATUS status = openConfig(HKEY_CURRENT_USER, USER_CONFIGS_KEY, configName, &key);
  if (status != ERROR_SUCCESS)
    status = openConfig(HKEY_LOCAL_MACHINE, MACHINE_CONFIGS_KEY, configName, &key);
  if (status != ERROR_SUCCESS)
    return status;
  forEachValue(key, [](const char *name, DWORD type, const BYTE *data, DWORD size) {
    WriteDriverConfig(name, type, data, size, FALSE);
  });
  RegCloseKey(key);
  WriteDriverConfig("Config", REG_SZ, configName, DWORD(std::strlen(configName) + 1), FALSE);
  return ERROR_SUCCESS;
}

LSTATUS SaveCustomConfigAs(const char *configName, BOOL allUsers) {
  HKEY key = nullptr;
  const LSTATUS status = openConfig(HKEY_CURRENT_USER, USER_CONFIGS_KEY, "*Custom", &key);
  if (status != ERROR_SUCCESS)
    return status;
  forEachValue(key, [&](const char *name, DWORD type, const BYTE *data, DWORD size) {
    WriteConfigValue(configName, name, type, data, size, allUsers);
  });
  RegCloseKey(key);
  return ERROR_SUCCESS;
}

BOOL ConfigExists(const char *configName) {
  HKEY key = nullptr;
  if (openConfig(HKEY_CURRENT_USER, USER_CONFIGS_KEY, configName, &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    return TRUE;
  }
  if (IsAdministrator() && openConfig(HKEY_LOCAL_MACHINE, MACHINE_CONFIGS_KEY, configName, &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    return TRUE;
  }
  return FALSE;
}

LSTATUS DeleteConfig(const char *configName) {
  char path[CONFIG_PATH_CHARS];
  ConfigKeyPath(path, USER_CONFIGS_KEY, configName);
  LSTATUS status = RegDeleteKeyA(HKEY_CURRENT_USER, path);
  if (status != ERROR_SUCCESS && IsAdministrator()) {
    ConfigKeyPath(path, MACHINE_CONFIGS_KEY, configName);
    status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, path);
  }
  return status;
}
