// The configurations the registry in use holds, as the Options page lists
// them, and the check that a name asked for is one of them, so that the
// main program and the sheet runner refuse an unknown name alike, before
// the sheet opens.
#pragma once

#include <string>
#include <vector>

// The machine's configurations first, then the user's.
std::vector<std::string> sheet_configNames();
// The same as one quoted, comma-separated list ("none" when there is none).
std::string sheet_describeConfigNames();
// Empty when the registry holds a configuration of that name (names compare
// without regard to case, as the registry's keys do); otherwise the refusal:
// 'the registry holds no configuration "NAME"; its configurations: ...'.
std::string sheet_unknownConfig(const std::string &name);

// A configuration's value as text (the user's configuration, else the
// machine's); false when it holds none as text.
bool sheet_configText(const std::string &config, const char *value, std::string *text);

// A DriverConfig value as the kernel side reads it: the user's key, else the
// machine's; false when neither holds it as text.
bool sheet_driverConfigText(const char *value, std::string *text);
// The key sheet_driverConfigText read the value from, in full
// ("HKEY_CURRENT_USER\\...\\DriverConfig"); empty when neither holds it.
std::string sheet_driverConfigKey(const char *value);
// Where the DriverConfig value came from, for a message: ' from the
// configuration "NAME"' (the applied one, when it holds the value), ' from
// the configuration "*Compatibility Mode", applied before "NAME"', or "".
std::string sheet_settingSource(const char *value);
