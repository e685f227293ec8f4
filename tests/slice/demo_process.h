// The demo program run as its own process, as a newcomer runs it: a
// scratch directory per test, the program's status and both streams.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_registry.h"

#ifndef LARK_DEMO_PROGRAM
#error "the build names the demo program"
#endif

namespace demo_process {

struct Outcome {
  int status = -1;
  std::string out, err;
};

inline std::string quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class DemoProgram : public ::testing::Test {
protected:
  // Runs the program with args (and the registry file, when given) in a
  // scratch directory of its own.
  // program is the shell's words that start it; standard output goes to
  // stdoutPath when given (its text is then not read back).
  Outcome run(const std::vector<std::string> &args, const std::string &registryFile = "",
              const std::string &program = quoted(LARK_DEMO_PROGRAM), const std::string &stdoutPath = "") {
    std::string command = "cd " + quoted(scratch_.directory()) + " && ";
    if (!registryFile.empty()) command += "LARK_REGISTRY_FILE=" + quoted(registryFile) + " ";
    command += program;
    for (const std::string &arg : args) command += " " + quoted(arg);
    const std::string out = stdoutPath.empty() ? scratch_.directory() + "/stdout" : stdoutPath,
                      err = scratch_.directory() + "/stderr";
    command += " >" + quoted(out) + " 2>" + quoted(err);
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (stdoutPath.empty()) outcome.out = lark_test::TempRegistry::readFile(out);
    outcome.err = lark_test::TempRegistry::readFile(err);
    return outcome;
  }
  std::string dir() const { return scratch_.directory(); }
  // A registry file holding text, beside the scratch directory's outputs.
  std::string registryFile(const std::string &name, const std::string &text) {
    const std::string path = dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  lark_test::TempRegistry scratch_; // a copy of the default file, and a directory
};

inline size_t lines(const std::string &text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// A refusal: the status, one line on standard error holding every part,
// nothing on standard output.
inline void expectRefused(const Outcome &o, int status, const std::vector<std::string> &parts) {
  EXPECT_EQ(o.status, status) << o.err;
  EXPECT_EQ(lines(o.err), 1u) << o.err;
  EXPECT_EQ(o.err.rfind("lark_demo: ", 0), 0u) << o.err;
  for (const std::string &part : parts) EXPECT_NE(o.err.find(part), std::string::npos) << part << "\n" << o.err;
  EXPECT_EQ(o.out, "") << "a refused run prints no summary";
}

} // namespace demo_process
