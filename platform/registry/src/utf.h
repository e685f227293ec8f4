// UTF-8 (the registry's text in memory) to and from UTF-16 (the wide view).
// Malformed input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace reg_detail {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

} // namespace reg_detail
