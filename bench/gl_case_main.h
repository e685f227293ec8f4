// The command line both side-by-side programs share:
//   PROGRAM [--millis M] [CASE...]
// runs each named case (every case when none is named) and prints one line
// "case ns-per-vertex" each. bind makes a context of the case's mode current
// (the reference has one mode) and returns false when it cannot; cullAll
// culls both faces; rowName, when given, names the printed row of a case
// (nullptr: the case is not run when no case is named); discard, when
// given, switches the rasterizer's discard on or off for each case as the
// case asks (referenceDiscards) and returns false when it cannot.
#pragma once

int glCaseMain(int argc, char **argv, bool cullAll, bool (*bind)(bool pipeline),
               const char *(*rowName)(const char *caseName) = nullptr, bool (*discard)(bool on) = nullptr);
