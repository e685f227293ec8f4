// Reading a file the user names (a scene): only a regular file that opens
// and reads counts, so that a directory or a device is not taken for an
// empty file.
#pragma once

#include <string>

// The whole file in text; false with why it cannot be read ("Is a
// directory", "No such file or directory", "not a regular file", ...).
bool demo_readRegularFile(const std::string &path, std::string *text, std::string *why);
