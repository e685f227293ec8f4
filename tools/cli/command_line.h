// The tools' command lines, read alike: options from a table, each given as
// "--name value" or "--name=value" (a switch as "--name"), "--help" or "-h"
// for the usage, and every other argument an operand. A bad option is one
// line: the program prints it after its name and exits with status 2.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct CliOption {
  const char *name; // "--png"
  bool takesValue;
};

// One argument as given: an option of the table with its value, or an
// operand (option nullptr, the argument in value).
struct CliArgument {
  const CliOption *option;
  std::string value;
};

enum CliParse { CLI_RUN, CLI_HELP, CLI_BAD };

// Reads argv[1..] in order into arguments. CLI_HELP at --help or -h;
// CLI_BAD with one line in *error for an option not in the table, an option
// without its value or a switch given a value.
CliParse cli_parse(int argc, const char *const *argv, const CliOption *options, size_t optionCount,
                   std::vector<CliArgument> *arguments, std::string *error);

// The usage on standard output: the exit status of --help, 0, or 1 when it
// could not be written.
int cli_usage(const char *usage);

// Flushes standard output and, when that or an earlier write to it failed
// (a full device), the one-line reason; empty when all of it was written.
std::string cli_outputFailure();

// "program: message" on standard error, the message one bounded line
// (text_oneLine): a value it echoes cannot split it or reach the terminal
// as an escape sequence.
void cli_error(const char *program, const std::string &message);
