// The sheet runner's script: one command per line, '#' starts a comment.
//   administrator | user        the administrator switch of the registry
//   set NAME TEXT               a per-user DriverConfig switch (REG_SZ)
//   set-machine NAME TEXT       the same under the machine's key
//   open                        the shell's steps: class object, extension,
//                               Initialize, AddPages; lists the tabs
//   select TAB                  activates a page (tab text or 1-based index)
//   click ID | type ID TEXT     a control of the active page
//   choose ID TEXT              selects the list entry TEXT
//   slide ID POSITION           drags a slider's thumb
//   check ID on|off             clicks a check box unless it is so already
//   help ID                     asks for the control's context help
//   show ID                     prints the control's state
//   dialog ACTION               answers the next modal dialog: "ok",
//                               "cancel", "click ID", "type ID TEXT"; the
//                               actions queue up until an ok or cancel
//   apply                       OK/Apply: every page whose window exists
//   close                       the sheet closes; the shell lets go
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SheetCommand {
  int line; // 0: a command the program made, not a script's
  std::string verb;
  std::vector<std::string> args; // the last argument of set/type keeps its blanks
  std::string script;            // the script's path as shown, when the caller gives it
};

// The longest script line: a command and a control's text, far below this.
inline constexpr size_t kSheetMaxScriptLine = 4096;

// False with a message naming the line when a command is malformed or a
// line is too long (what it quotes of the line cut and quoted as text_quote
// does).
// script names the file in the commands.
bool parseSheetScript(const std::string &text, std::vector<SheetCommand> &commands, std::string &error,
                      const std::string &script = "");
