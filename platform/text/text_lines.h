// The lines of a text, one at a time, as views into it (nothing is copied),
// with a bound on their length: reading stops at a line longer than the
// bound, so that a reader rejects a runaway line (a binary file, a file of
// one endless line) at once instead of working through it.
#pragma once

#include <cstddef>
#include <string_view>

struct TextLines {
  std::string_view rest;  // the text not read yet
  size_t maxLength;       // the longest line taken, without its '\n'
  size_t number = 0;      // the line last read, counted from 1
  bool tooLong = false;   // reading stopped at line `number`, longer than maxLength
};

inline TextLines text_lines(std::string_view text, size_t maxLength) { return TextLines{text, maxLength}; }

// The next line, without its '\n'; false at the end of the text, or with
// tooLong set at a line longer than the bound (which is not handed out).
bool text_nextLine(TextLines *lines, std::string_view *line);
