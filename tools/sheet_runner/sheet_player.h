// Plays sheet commands against the display-properties extension on the
// booted workstation, as the Display control panel drives it, and keeps
// what they did: the registry changes of every command and the escapes the
// extension sent (through the kernel route that was current when the play
// began, which stays in front of the engine).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "sheet_script.h"

struct SheetEscape {
  std::string name; // the OPENGL_CMD sub-command's name, or the escape's
  int result;
};

struct SheetReport {
  std::vector<std::string> registryChanges; // "registry: [key] + "name"=data" lines, as the runner prints them
  std::vector<SheetEscape> escapes;
  std::string failure; // why the failing command failed ("script: line N: ..." for a script's), empty when none did
};

// The display-properties extension's image, as the sheet asks the loader for it.
inline constexpr const char *kSheetExtensionImage = "tolvatab.dll";

// Plays the commands in order, echoing the runner's transcript to echo
// (nullptr: silent). False at the first command that fails, with why in the
// report's failure (what it quotes of the script cut and quoted as
// text_quote does); the sheet is closed either way and the report holds
// what was done.
bool sheet_play(const std::vector<SheetCommand> &commands, FILE *echo, SheetReport *report);

// The commands that apply a named configuration on the Options page.
void sheet_applyConfigCommands(const std::string &name, std::vector<SheetCommand> &commands);
// "G" or "R,G,B" as slider positions (gamma x 100); false when a value is
// not a plain decimal gamma from 1.00 to 5.00 of at most two decimals.
bool sheet_parseGamma(const std::string &text, int (&positions)[3]);
// The commands that unlock the Gamma Correction sliders, set them and apply.
void sheet_gammaCommands(const int (&positions)[3], std::vector<SheetCommand> &commands);
