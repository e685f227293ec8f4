// The registry configuration store: the settings in force (the DriverConfig
// keys, per user and per machine) and the named configurations (subkeys of
// the Configs keys). Every key an operation opens is closed before it
// returns; results are registry status codes unless noted.
#pragma once

#include "registry/registry.h"

// Key paths.
#define USER_DRIVER_CONFIG_KEY "Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig"
#define MACHINE_DRIVER_CONFIG_KEY "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\OpenGL\\DriverConfig"
#define USER_CONFIGS_KEY "Software\\Vantrel\\VtLumoraQL\\OpenGL\\Configs"
#define MACHINE_CONFIGS_KEY "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\OpenGL\\Configs"
#define ADMINISTRATOR_PROBE_KEY "SYSTEM\\CurrentControlSet\\Services\\vtLumoraQL\\Device0"

// Names are at most 255 characters; data is read 256 bytes at a time
// (copied data whole, whatever its length).
#define CONFIG_NAME_CHARS 256
#define CONFIG_DATA_BYTES 256

typedef char ConfigName[CONFIG_NAME_CHARS];

// The path of a configuration's key: the Configs path, a backslash, the name.
#define CONFIG_PATH_CHARS (sizeof MACHINE_CONFIGS_KEY + CONFIG_NAME_CHARS + 1)
void ConfigKeyPath(char *out, const char *configsKey, const char *configName);

BOOL IsAdministrator();

LSTATUS WriteRegValue(const char *valueName, DWORD type, const void *data, DWORD size, HKEY root, const char *path);
LSTATUS ReadRegValue(const char *valueName, DWORD *type, void *buffer, DWORD *size, HKEY root, const char *path);

LSTATUS WriteDriverConfig(const char *valueName, DWORD type, const void *data, DWORD size, BOOL machine);
LSTATUS WriteDriverConfigBool(const char *valueName, BOOL value, BOOL machine);
LSTATUS ReadDriverConfig(const char *valueName, DWORD *type, void *buffer, DWORD *size, BOOL machineOnly);
BOOL ReadDriverConfigBool(const char *valueName, BOOL machineOnly);

LSTATUS WriteConfigValue(const char *configName, const char *valueName, DWORD type, const void *data, DWORD size,
                         BOOL machine);
LSTATUS WriteConfigBool(const char *configName, const char *valueName, BOOL value);
LSTATUS ReadConfigValue(const char *configName, const char *valueName, DWORD *type, void *buffer, DWORD *size);
BOOL ReadConfigBool(const char *configName, const char *valueName);

// The names of every configuration, the machine's first; the caller frees
// the array with FreeConfigNames. Null and 0 when there are none.
void EnumConfigNames(ConfigName **names, DWORD *count);
void FreeConfigNames(ConfigName *names);
DWORD CountSubKeys(HKEY key);

// Copies the named configuration (the user's, else the machine's) into the
// user's DriverConfig key, every value whole, and records its name in
// Config. When a value cannot be read, nothing is written and its status
// is returned.
LSTATUS ApplyConfig(const char *configName);
// The base configuration and then the named one, as two ApplyConfig calls
// would, but read whole first: when a value of either cannot be read,
// nothing is written and *unreadable is set. A configuration that does not
// exist is left out (the status of the named one's open is returned).
LSTATUS ApplyConfigOver(const char *baseName, const char *configName, BOOL *unreadable);
LSTATUS SaveCustomConfigAs(const char *configName, BOOL allUsers);
BOOL ConfigExists(const char *configName);
LSTATUS DeleteConfig(const char *configName);

// A switch's data reads TRUE when it is text that starts with 'T'.
BOOL SwitchDataIsTrue(DWORD type, const char *data, DWORD size);
