// The demo's output files, made ready before the run so that a path it
// cannot write is reported with the reason before anything is drawn.
#pragma once

#include <cstdio>
#include <string>

#include "demo_options.h"

// Makes the output directory (and its parents) and checks that the trace and
// both images can be written. False with "cannot ...: <reason>" otherwise.
bool demo_prepareOutputs(const DemoOptions &options, std::string *error);

// The one-line reason an output could not be written after the run (a full
// device, say): "cannot write <what> <path>: <reason>", the reason from
// savedErrno (0: the data could not be made).
std::string demo_writeFailure(const std::string &what, const std::string &path, int savedErrno);

// Flushes out (standard output: the summary) and, when that or an earlier
// write to it failed, the one-line reason; empty when all of it was written.
std::string demo_summaryFailure(FILE *out);
