// The demo's outputs: every path checked before anything is made, the
// output directory held for the whole run, and each file written under a
// temporary name beside its place, put in place only when the run ends
// well (run_outputs.h), so that a refused, failed or interrupted run leaves
// an earlier run's outputs as they were.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "demo_options.h"
#include "run_outputs.h"

struct DemoOutputs {
  CliOutput trace, frame, window;
  CliOutput registry; // with the sheet: the copy of the registry the run works on
  std::vector<CliOutput> all(const DemoOptions &options) const;
};

// Before anything is made: no output among the checkout's or a build's own
// files, and none that is no regular file nor character device (a FIFO is
// refused, never opened). False with the one-line refusal.
bool demo_checkOutputs(const DemoOptions &options, std::string *error);

// Makes the output directory (and its parents, each marked as a run's) and
// holds it for the whole run: a second run into it waits, saying so in one
// line, until the first has ended. Then makes each output's temporary
// file. False with "cannot ...: <reason>".
bool demo_prepareOutputs(const DemoOptions &options, DemoOutputs *outputs, std::string *error);

// The run ended well: puts every output in place. A run without the sheet
// removes an earlier run's registry copy from a directory of run outputs,
// so that no copy stays beside outputs it did not make.
bool demo_keepOutputs(const DemoOptions &options, const DemoOutputs &outputs, std::string *error);

// The one-line reason an output could not be written after the run (a full
// device, say): "cannot write <what> <path>: <reason>", the reason from
// savedErrno (0: the data could not be made).
std::string demo_writeFailure(const std::string &what, const std::string &path, int savedErrno);

// Flushes out (standard output: the summary) and, when that or an earlier
// write to it failed, the one-line reason; empty when all of it was written.
std::string demo_summaryFailure(FILE *out);

// Prints "lark_demo: <message>" on standard error as one bounded line.
void demo_say(const std::string &message);
