// A program run as its own process: its exit status and what it wrote to
// standard output and standard error together.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace lark_test {

struct ProgramRun {
  int status = -1; // the exit status, -1 when the program did not exit
  std::string out;
};

// Runs program with arguments (already quoted for the shell as needed).
inline ProgramRun runProgram(const std::string &program, const std::string &arguments) {
  const std::string command = program + " " + arguments + " 2>&1";
  ProgramRun run;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline size_t lineCount(const std::string &text) {
  size_t n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

} // namespace lark_test
