// A program run as its own process: its exit status and what it wrote to
// standard output and standard error, together or apart.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

// A word for the shell, in single quotes.
inline std::string shellQuoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct ProgramOutcome {
  int status = -1; // the exit status, -1 when the program did not exit
  std::string out, err;
};

// Runs the shell's command with standard output and standard error in two
// files of directory, and reads them back.
inline ProgramOutcome runApart(const std::string &command, const std::string &directory) {
  const std::string out = directory + "/stdout", err = directory + "/stderr";
  const int raw = std::system((command + " >" + shellQuoted(out) + " 2>" + shellQuoted(err)).c_str());
  const auto read = [](const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  ProgramOutcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = read(out);
  outcome.err = read(err);
  return outcome;
}

inline size_t lineCount(const std::string &text) {
  size_t n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

} // namespace lark_test
