// An interrupted run (Ctrl-C, SIGINT, SIGTERM, SIGHUP) leaves no outputs
// that could pass for a finished run's: it removes every output file it
// writes (the trace, both images, the registry copy; an earlier run's file
// at such a path too, so no old image stays beside a cut trace) and the
// directories it made, then ends as the signal asks.
#pragma once

#include <string>
#include <vector>

// From now on a signal removes files (regular files only: an output on a
// device stays) and then directories (those left empty).
void demo_removeOnInterrupt(const std::vector<std::string> &files, const std::vector<std::string> &directories);
// The outputs are written: from now on a signal ends the program as usual.
void demo_keepOutputs();
