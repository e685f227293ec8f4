// Named configurations: enumerate, apply, save "*Custom" under a name,
// exists and delete.
#include "config_store.h"

#include <cstring>
#include <vector>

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

namespace {

struct ConfigValue {
  char name[CONFIG_NAME_CHARS];
  DWORD type;
  std::vector<BYTE> data;
};

// Every value of key in the registry's order, data of any length read
// whole. A value whose name does not fit the name buffer, or that cannot be
// read, ends the reading with its status: the caller then writes nothing.
LSTATUS readValues(HKEY key, std::vector<ConfigValue> *values) {
  for (DWORD index = 0;; ++index) {
    ConfigValue value{};
    value.data.resize(CONFIG_DATA_BYTES);
    LSTATUS status = ERROR_MORE_DATA;
    // A value that grows between the two reads is read again.
    for (int tries = 0; status == ERROR_MORE_DATA && tries < 3; ++tries) {
      DWORD nameSize = sizeof value.name, dataSize = DWORD(value.data.size());
      status = RegEnumValueA(key, index, value.name, &nameSize, nullptr, &value.type, value.data.data(), &dataSize);
      if (status == ERROR_MORE_DATA && dataSize <= value.data.size())
        return status; // the name is too long
      value.data.resize(dataSize);
    }
    if (status == ERROR_NO_MORE_ITEMS)
      return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
      return status;
    values->push_back(std::move(value));
  }
}

// The named configuration's values, the user's copy or else the machine's.
// The status of the failed open, or of the value that cannot be read.
LSTATUS readConfig(const char *configName, std::vector<ConfigValue> *values, bool userOnly = false) {
  HKEY key = nullptr;
  LSTATUS status = openConfig(HKEY_CURRENT_USER, USER_CONFIGS_KEY, configName, &key);
  if (status != ERROR_SUCCESS && !userOnly)
    status = openConfig(HKEY_LOCAL_MACHINE, MACHINE_CONFIGS_KEY, configName, &key);
  if (status != ERROR_SUCCESS)
    return status;
  status = readValues(key, values);
  RegCloseKey(key);
  return status;
}

// Writes the values into DriverConfig and records the name in Config; a
// failed write ends it, Config unwritten.
LSTATUS writeApplied(const char *configName, const std::vector<ConfigValue> &values) {
  for (const ConfigValue &v : values)
    if (LSTATUS status = WriteDriverConfig(v.name, v.type, v.data.data(), DWORD(v.data.size()), FALSE);
        status != ERROR_SUCCESS)
      return status;
  return WriteDriverConfig("Config", REG_SZ, configName, DWORD(std::strlen(configName) + 1), FALSE);
}

} // namespace

LSTATUS ApplyConfig(const char *configName) {
  std::vector<ConfigValue> values;
  const LSTATUS status = readConfig(configName, &values);
  return status != ERROR_SUCCESS ? status : writeApplied(configName, values);
}

LSTATUS ApplyConfigOver(const char *baseName, const char *configName, BOOL *unreadable) {
  *unreadable = FALSE;
  std::vector<ConfigValue> base, values;
  const LSTATUS baseStatus = readConfig(baseName, &base), status = readConfig(configName, &values);
  for (LSTATUS read : {baseStatus, status})
    if (read != ERROR_SUCCESS && read != ERROR_FILE_NOT_FOUND) {
      *unreadable = TRUE;
      return read;
    }
  if (baseStatus == ERROR_SUCCESS)
    if (LSTATUS written = writeApplied(baseName, base); written != ERROR_SUCCESS)
      return written;
  return status == ERROR_SUCCESS ? writeApplied(configName, values) : status;
}

LSTATUS SaveCustomConfigAs(const char *configName, BOOL allUsers) {
  std::vector<ConfigValue> values;
  const LSTATUS status = readConfig("*Custom", &values, true);
  if (status != ERROR_SUCCESS)
    return status;
  // A write the registry refuses (the machine's keys without the rights) is not reported.
  for (const ConfigValue &v : values)
    WriteConfigValue(configName, v.name, v.type, v.data.data(), DWORD(v.data.size()), allUsers);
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
