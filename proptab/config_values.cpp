// Values of one key: write, read, the DriverConfig pair with its
// user-then-machine fall-back, and the administrator probe.
#include "config_store.h"

#include <cstring>

// Tests a right rather than group membership: the probe key is opened for setting values and
// nothing is written. A probe key that does not exist also gives FALSE.
BOOL IsAdministrator() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ADMINISTRATOR_PROBE_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return FALSE;
  RegCloseKey(key);
  return TRUE;
}

// The key is created when missing, so a first write needs no preparation. For text, size must
// count the terminating NUL.
LSTATUS WriteRegValue(const char *valueName, DWORD type, const void *data, DWORD size, HKEY root, const char *path) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LSTATUS status =
      RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, &disposition);
  if (status != ERROR_SUCCESS)
    return status;
  status = RegSetValueExA(key, valueName, 0, type, static_cast<const BYTE *>(data), size);
  RegCloseKey(key);
  return status;
}

LSTATUS ReadRegValue(const char *valueName, DWORD *type, void *buffer, DWORD *size, HKEY root, const char *path) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
  if (status == ERROR_SUCCESS) {
    status = RegQueryValueExA(key, valueName, nullptr, type, static_cast<BYTE *>(buffer), size);
    RegCloseKey(key);
  }
  // Callers can rely on a size of 0 after any failure. That includes a buffer that was too small,
  // where the size the registry reported is dropped.
  if (status != ERROR_SUCCESS)
    *size = 0;
  return status;
}

LSTATUS WriteDriverConfig(const char *valueName, DWORD type, const void *data, DWORD size, BOOL machine) {
  return machine ? WriteRegValue(valueName, type, data, size, HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY)
                 : WriteRegValue(valueName, type, data, size, HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY);
}

static const char *switchText(BOOL value) { return value ? "TRUE" : "FALSE"; }

LSTATUS WriteDriverConfigBool(const char *valueName, BOOL value, BOOL machine) {
  const char *text = switchText(value);
  // The added 1 stores the terminating NUL: "TRUE" takes 5 bytes and "FALSE" 6.
  return WriteDriverConfig(valueName, REG_SZ, text, DWORD(std::strlen(text) + 1), machine);
}

// Unless machineOnly is set, the user's value wins, and any failure to read it, not just a missing
// value, leads to the machine's.
LSTATUS ReadDriverConfig(const char *valueName, DWORD *type, void *buffer, DWORD *size, BOOL machineOnly) {
  if (machineOnly)
    return ReadRegValue(valueName, type, buffer, size, HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY);
  // ReadRegValue sets *size to 0 when it fails, so the buffer's capacity is kept here; without it
  // the second read would be offered a buffer of 0 bytes.
  const DWORD callerSize = *size;
  LSTATUS status = ReadRegValue(valueName, type, buffer, size, HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY);
  if (status == ERROR_SUCCESS)
    return status;
  *size = callerSize;
  return ReadRegValue(valueName, type, buffer, size, HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY);
}

// Only text of nonzero size counts, and only the bytes the read returned are
// looked at: a DWORD or an empty value is never taken for a switch.
BOOL SwitchDataIsTrue(DWORD type, const char *data, DWORD size) {
  // Only the first byte decides and case matters: "TRUE" and "T" count as true, "true" and "1" do
  // not.
  return type == REG_SZ && size > 0 && data[0] == 'T';
}

BOOL ReadDriverConfigBool(const char *valueName, BOOL machineOnly) {
  char data[CONFIG_DATA_BYTES];
  DWORD type = REG_NONE;
  DWORD size = sizeof data;
  // A value longer than the 256-byte buffer fails the read and so gives FALSE, as a missing one
  // does.
  if (ReadDriverConfig(valueName, &type, data, &size, machineOnly) != ERROR_SUCCESS)
    return FALSE;
  return SwitchDataIsTrue(type, data, size);
}

// ---- Values of one configuration ------------------------------------------

void ConfigKeyPath(char *out, const char *configsKey, const char *configName) {
  std::strcpy(out, configsKey);
  std::strcat(out, "\\");
  // The name is cut to 255 characters and strncat adds the NUL, so the path fits a buffer of
  // CONFIG_PATH_CHARS, which is sized from the longer, machine path.
  std::strncat(out, configName, CONFIG_NAME_CHARS - 1);
}

LSTATUS WriteConfigValue(const char *configName, const char *valueName, DWORD type, const void *data, DWORD size,
                         BOOL machine) {
  char path[CONFIG_PATH_CHARS];
  ConfigKeyPath(path, machine ? MACHINE_CONFIGS_KEY : USER_CONFIGS_KEY, configName);
  return WriteRegValue(valueName, type, data, size, machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, path);
}

LSTATUS WriteConfigBool(const char *configName, const char *valueName, BOOL value) {
  const char *text = switchText(value);
  return WriteConfigValue(configName, valueName, REG_SZ, text, DWORD(std::strlen(text) + 1), FALSE);
}

// The fall-back works value by value: one that the user's copy lacks is taken from the machine's
// configuration of the same name, even though the user's copy exists.
LSTATUS ReadConfigValue(const char *configName, const char *valueName, DWORD *type, void *buffer, DWORD *size) {
  char path[CONFIG_PATH_CHARS];
  const DWORD callerSize = *size;
  ConfigKeyPath(path, USER_CONFIGS_KEY, configName);
  LSTATUS status = ReadRegValue(valueName, type, buffer, size, HKEY_CURRENT_USER, path);
  if (status == ERROR_SUCCESS)
    return status;
  *size = callerSize;
  ConfigKeyPath(path, MACHINE_CONFIGS_KEY, configName);
  return ReadRegValue(valueName, type, buffer, size, HKEY_LOCAL_MACHINE, path);
}

BOOL ReadConfigBool(const char *configName, const char *valueName) {
  char data[CONFIG_DATA_BYTES];
  DWORD type = REG_NONE;
  DWORD size = sizeof data;
  if (ReadConfigValue(configName, valueName, &type, data, &size) != ERROR_SUCCESS)
    return FALSE;
  return SwitchDataIsTrue(type, data, size);
}
