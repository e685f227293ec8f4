/*
 * Turns script text into commands, appended to whatever the caller's list already holds, so
 * several scripts can form one sequence. Each line is cut at '#', its verb looked up in the table,
 * and as many arguments read as the table says. The first bad line ends the parse with a message;
 * commands from earlier lines stay in the list.
 */
#include "sheet_script.h"

#include <map>
#include <sstream>

#include "text_lines.h"
#include "text_quote.h"

namespace {
// Each verb's argument count; the last one takes the rest of the line.
const std::map<std::string, size_t> kVerbs = {
    {"administrator", 0}, {"user", 0}, {"set", 2}, {"set-machine", 2}, {"open", 0},
    {"select", 1},        {"click", 1}, {"type", 2}, {"apply", 0},      {"close", 0},
    {"choose", 2},        {"slide", 2}, {"check", 2}, {"help", 1},       {"show", 1},
    {"dialog", 1},
};
} // namespace

bool parseSheetScript(const std::string &text, std::vector<SheetCommand> &commands, std::string &error,
                      const std::string &script) {
  TextLines lines = text_lines(text, kSheetMaxScriptLine);
  std::string_view raw;
  while (text_nextLine(&lines, &raw)) {
    const int number = int(lines.number);
    // The cut comes before any argument is read, so a '#' within a text ends it too: "type 5 a#b"
    // yields the text "a".
    std::istringstream line(std::string(raw.substr(0, raw.find('#'))));
    SheetCommand command{number, {}, {}, script};
    if (!(line >> command.verb))
      continue;
    const auto verb = kVerbs.find(command.verb);
    if (verb == kVerbs.end()) {
      error = "line " + std::to_string(number) + ": unknown command '" + text_quote(command.verb) + "'";
      return false;
    }
    for (size_t i = 0; i < verb->second; ++i) {
      std::string arg;
      // The text of "set Mode a b" is "a b"; a sole argument is also the last, so it may hold
      // blanks.
      if (i + 1 == verb->second) {
        std::getline(line >> std::ws, arg);
        while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\t' || arg.back() == '\r'))
          arg.pop_back();
      } else {
        line >> arg;
      }
      if (arg.empty()) {
        error = "line " + std::to_string(number) + ": '" + command.verb + "' needs " +
                std::to_string(verb->second) + " argument(s)";
        return false;
      }
      command.args.push_back(arg);
    }
    std::string extra;
    // A last argument has already taken the rest of the line, so this catches text after verbs
    // without arguments, as in "open now".
    if (line >> extra) {
      error = "line " + std::to_string(number) + ": too many arguments";
      return false;
    }
    commands.push_back(command);
  }
  if (lines.tooLong) {
    error = "line " + std::to_string(lines.number) + ": longer than the " + std::to_string(kSheetMaxScriptLine) +
            " characters a script line may hold";
    return false;
  }
  return true;
}
