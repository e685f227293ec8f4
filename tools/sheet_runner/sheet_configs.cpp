/*
 * Answers questions about configurations and driver settings straight from the registry, opening
 * and closing a key for each read and caching nothing. Value lookups try the user's key first and
 * fall back to the machine's, value by value. Name lookups gather the subkeys of both roots into
 * one list, which also feeds the refusal of an unknown name.
 */
#include "sheet_configs.h"

#include "text_quote.h"

#include <strings.h>

#include "config_store.h"
#include "registry/registry.h"

namespace {

void appendSubKeys(HKEY root, const char *path, std::vector<std::string> *names) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD index = 0;; ++index) {
    char name[CONFIG_NAME_CHARS];
    // RegEnumKeyExA overwrites size with the length of the name it returned, so it is set again
    // for each index.
    DWORD size = sizeof name;
    const LSTATUS status = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_SUCCESS) names->push_back(name);
  }
  RegCloseKey(key);
}

// Text of a value under root\path, false when it is missing or no text.
bool readText(HKEY root, const std::string &path, const char *value, std::string *text) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  char data[CONFIG_DATA_BYTES] = {};
  // One byte of the zeroed buffer is held back, so text stored without its terminator still ends
  // in a null. A value too large for the buffer fails the query and counts as missing.
  DWORD type = 0, size = sizeof data - 1;
  const bool read = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE *>(data), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_SZ;
  RegCloseKey(key);
  if (read) *text = data;
  return read;
}

bool configHolds(const std::string &config, const char *value) {
  std::string ignored;
  return sheet_configText(config, value, &ignored);
}

} // namespace

bool sheet_configText(const std::string &config, const char *value, std::string *text) {
  // A user's configuration that lacks the value does not hide a machine configuration of the same
  // name that has it.
  return readText(HKEY_CURRENT_USER, std::string(USER_CONFIGS_KEY) + "\\" + config, value, text) ||
         readText(HKEY_LOCAL_MACHINE, std::string(MACHINE_CONFIGS_KEY) + "\\" + config, value, text);
}

bool sheet_driverConfigText(const char *value, std::string *text) {
  return readText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, value, text) ||
         readText(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, value, text);
}

std::string sheet_driverConfigKey(const char *value) {
  std::string ignored;
  if (readText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, value, &ignored))
    return std::string("HKEY_CURRENT_USER\\") + USER_DRIVER_CONFIG_KEY;
  if (readText(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, value, &ignored))
    return std::string("HKEY_LOCAL_MACHINE\\") + MACHINE_DRIVER_CONFIG_KEY;
  return "";
}

std::string sheet_settingSource(const char *value) {
  std::string applied;
  // Only the user's key is asked for the applied name; without it there is no source to report.
  if (!readText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Config", &applied)) return "";
  if (configHolds(applied, value)) return " from the configuration \"" + applied + "\"";
  const char *base = "*Compatibility Mode"; // applied before every configuration the Options page applies
  if (configHolds(base, value))
    return " from the configuration \"" + std::string(base) + "\", applied before \"" + applied + "\"";
  return "";
}

std::vector<std::string> sheet_configNames() {
  std::vector<std::string> names;
  // A name present under both roots is listed twice.
  appendSubKeys(HKEY_LOCAL_MACHINE, MACHINE_CONFIGS_KEY, &names);
  appendSubKeys(HKEY_CURRENT_USER, USER_CONFIGS_KEY, &names);
  return names;
}

std::string sheet_describeConfigNames() {
  std::string text;
  for (const std::string &name : sheet_configNames()) text += (text.empty() ? "\"" : ", \"") + name + "\"";
  return text.empty() ? "none" : text;
}

std::string sheet_unknownConfig(const std::string &name) {
  for (const std::string &held : sheet_configNames())
    if (strcasecmp(held.c_str(), name.c_str()) == 0) return "";
  return "the registry holds no configuration \"" + text_quote(name) + "\"; its configurations: " + sheet_describeConfigNames();
}
