// The display-properties sheet applied before the windows open, as a user
// would through the Display control panel: a named configuration on the
// Options page, then the gamma sliders on the Gamma Correction page, each
// applied with OK. The run works on a copy of the registry so that the
// sheet's changes never reach the registry file it started from.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "demo_options.h"
#include "sheet_player.h"

struct DemoSheetStep {
  bool played = false; // a refused sheet plays no step, a failed step none after it
  bool ok = false;
  SheetReport report;
};

struct DemoSheetResult {
  bool applied = false; // the options asked for the sheet
  std::string registryCopy;
  DemoSheetStep config, gamma;
  int gammaPositions[3] = {}; // gamma x 100: red, green, blue
};

// Copies the registry file in use to copy (the temporary file of the
// run's outDir/registry.reg) and makes the copy the registry; false with
// the reason otherwise. Before the boot.
bool demo_useRegistryCopy(const std::string &copy, std::string *error);

// Applies the configuration and the gamma on the booted workstation. False
// with a one-line reason when a step fails: a configuration the registry
// does not hold is refused before the sheet opens (the reason lists the
// names), and after a failed step nothing more is played, so a refused
// sheet writes nothing.
bool demo_applySheet(const DemoOptions &options, DemoSheetResult *result, std::string *error);

// Registry values the step wrote (added or changed), and the summary lines.
size_t demo_valuesWritten(const SheetReport &report);
void demo_printSheet(FILE *out, const DemoSheetResult &result, const DemoOptions &options);
