// The demo's output files, made ready before the run so that a path it
// cannot write is reported with the reason before anything is drawn.
#pragma once

#include <string>

#include "demo_options.h"

// Makes the output directory (and its parents) and checks that the trace and
// both images can be written. False with "cannot ...: <reason>" otherwise.
bool demo_prepareOutputs(const DemoOptions &options, std::string *error);
