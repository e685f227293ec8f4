// The command line both side-by-side programs share:
//   PROGRAM [--millis M] [CASE...]
// runs each named case (every case when none is named) and prints one line
// "case ns-per-vertex" each. bind makes a context of the case's mode current
// (the reference has one mode) and returns false when it cannot; cullAll
// culls both faces; rowName, when given, names the printed row of a case.
#pragma once

int glCaseMain(int argc, char **argv, bool cullAll, bool (*bind)(bool pipeline),
               const char *(*rowName)(const char *caseName) = nullptr);
