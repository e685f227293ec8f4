// The demo's output files, made ready before the run so that a path it
// cannot write is reported with the reason before anything is drawn.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "demo_options.h"

// What a run made before it drew, so that a refused run leaves nothing
// behind: the directories it created (deepest first) and the files.
struct DemoMade {
  std::vector<std::string> directories, files;
};

// Makes the output directory (and its parents) and checks that the trace and
// both images can be written. False with "cannot ...: <reason>" otherwise.
// The directories it made are added to made.
bool demo_prepareOutputs(const DemoOptions &options, std::string *error, DemoMade *made);
// Removes the files made and then the directories made, those left empty.
void demo_removeMade(const DemoMade &made);

// The one-line reason an output could not be written after the run (a full
// device, say): "cannot write <what> <path>: <reason>", the reason from
// savedErrno (0: the data could not be made).
std::string demo_writeFailure(const std::string &what, const std::string &path, int savedErrno);

// Flushes out (standard output: the summary) and, when that or an earlier
// write to it failed, the one-line reason; empty when all of it was written.
std::string demo_summaryFailure(FILE *out);
