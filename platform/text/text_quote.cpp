#include "text_quote.h"

#include <cstdio>

std::string text_quote(std::string_view piece, size_t maxChars) {
  std::string out;
  for (size_t i = 0; i < piece.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(piece[i]);
    const bool printable = byte >= 0x20 && byte < 0x7F;
    if (out.size() + (printable ? 1 : 4) > maxChars) return out + "...";
    if (printable) {
      out += char(byte);
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
  }
  return out;
}
