// Reading a file the user names (a scene, a script, a registry file): only
// a regular file that opens and reads counts, so that a directory or a
// device is not taken for an empty file.
#pragma once

#include <cstddef>
#include <string>

// Whether path is a regular file this process may read, without reading
// it; false with why not, in the words text_readRegularFile uses.
bool text_checkRegularFile(const std::string &path, std::string *why);

// Whether path can be written (made, when it is not there): opened for
// writing without truncating it, and removed again when the check made it.
// False with why not ("Is a directory", "Permission denied", ...).
bool text_checkWritableFile(const std::string &path, std::string *why);

// The whole file in text; false with why it cannot be read ("Is a
// directory", "No such file or directory", "not a regular file", ...).
// With maxLine, reading stops once a line runs longer than that: the text
// then ends inside the line, past the bound, for a reader of lines bounded
// alike (text_lines.h) to refuse it without the rest of the file read.
bool text_readRegularFile(const std::string &path, std::string *text, std::string *why, size_t maxLine = 0);
