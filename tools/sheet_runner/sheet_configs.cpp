#include "sheet_configs.h"

#include <strings.h>

#include "config_store.h"
#include "registry/registry.h"

namespace {

void appendSubKeys(HKEY root, const char *path, std::vector<std::string> *names) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD index = 0;; ++index) {
    char name[CONFIG_NAME_CHARS];
    DWORD size = sizeof name;
    const LSTATUS status = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_SUCCESS) names->push_back(name);
  }
  RegCloseKey(key);
}

} // namespace

std::vector<std::string> sheet_configNames() {
  std::vector<std::string> names;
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
  return "the registry holds no configuration \"" + name + "\"; its configurations: " + sheet_describeConfigNames();
}
