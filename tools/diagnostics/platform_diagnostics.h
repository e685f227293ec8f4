// What the platform reports through OutputDebugStringA (the registry's
// unreadable lines, libraries the loader could not open), kept so that a
// program can name what broke in one line.
#pragma once

#include <string>

// From now on, keeps every line the platform reports.
void diagnostics_listen();

// The first kept line that contains part (shortened to 160 characters),
// empty when none.
std::string diagnostics_first(const char *part);

// Before the boot: the store's file exists and every line of it reads.
// The error names the file as shown (the store may read a copy of it).
// Needs diagnostics_listen before the file is read.
bool diagnostics_checkRegistryFile(const std::string &shown, std::string *error);
