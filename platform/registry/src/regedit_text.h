// The store as REGEDIT4 text: "[ROOT\path]" sections and value lines
// ("Name"="text", @=..., dword:, hex:, hex(N): with UTF-16LE text for the
// text types), ';' comments and '\' continuation of hex data.
#pragma once

#include "store.h"

#include <string>
#include <string_view>

namespace reg_detail {

// Reads text into store (which starts empty). Lines that cannot be read are
// skipped and described in problems, one per line of text.
void parseRegedit(std::string_view text, Store &store, std::string &problems);

std::string formatRegedit(const Store &store);

} // namespace reg_detail
