/*
 * Makes text fit for a one-line message by escaping bytes and bounding the length. text_quote
 * limits the whole piece, while text_oneLine also limits each run between spaces.
 */
#include "text_quote.h"

#include <cstdio>

std::string text_quote(std::string_view piece, size_t maxChars) {
  std::string out;
  for (size_t i = 0; i < piece.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(piece[i]);
    const bool printable = byte >= 0x20 && byte < 0x7F;
    // Testing the full width first keeps an escape whole. With maxChars 5, "ab" and a line break
    // would need 6, so the result is "ab...", the dots coming on top of the limit.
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

std::string text_oneLine(std::string_view message) {
  std::string out;
  size_t run = 0; // characters of the current run without a space
  bool cut = false;
  for (const char c : message) {
    if (out.size() + 3 >= kTextLineChars) return out + "...";
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte == ' ') {
      run = 0;
      cut = false;
      out += ' ';
      continue;
    }
    // After a cut, the rest of the run is dropped until a space resets it.
    if (cut) continue;
    char piece[5] = {c, 0};
    if (byte < 0x20 || byte == 0x7F) std::snprintf(piece, sizeof piece, "\\x%02X", byte);
    const std::string_view shown(piece);
    if (run + shown.size() > kTextLineRunChars) {
      out += "...";
      cut = true;
      continue;
    }
    out += shown;
    run += shown.size();
  }
  return out;
}
