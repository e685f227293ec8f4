// Reading the store's file, and replacing it whole and atomically: the new
// text goes to a temporary file beside it, which is synced and renamed over
// the old one, so a reader or a crash sees the old file or the new one.
#pragma once

#include <string>

namespace reg_detail {

enum class ReadResult { Read, Missing, Failed };
ReadResult readWholeFile(const std::string &path, std::string &text);
bool replaceFile(const std::string &path, const std::string &text);

} // namespace reg_detail
