#include "text_lines.h"

#include <algorithm>

bool text_nextLine(TextLines *lines, std::string_view *line) {
  if (lines->rest.empty() || lines->tooLong) return false;
  ++lines->number;
  // Only the bound's worth (and the '\n' after it) is searched.
  const std::string_view head = lines->rest.substr(0, std::min(lines->rest.size(), lines->maxLength + 1));
  size_t end = head.find('\n');
  if (end == std::string_view::npos) end = lines->rest.size(); // the last line, when it is all there
  if (end > lines->maxLength) {
    lines->tooLong = true;
    return false;
  }
  *line = lines->rest.substr(0, end);
  lines->rest.remove_prefix(std::min(end + 1, lines->rest.size()));
  return true;
}
