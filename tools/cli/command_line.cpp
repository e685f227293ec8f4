/*
 * Turns argv into a list of options and operands in the order given, and reports failures as text
 * or an exit status. Parsing stops at the first help request or bad argument, keeping the entries
 * before it. Option entries point into the caller's table, which must outlive the list.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text_quote.h"

CliParse cli_parse(int argc, const char *const *argv, const CliOption *options, size_t optionCount,
                   std::vector<CliArgument> *arguments, std::string *error) {
  arguments->clear();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return CLI_HELP;
    // An empty argument or a lone "-" is an operand.
    if (arg.size() < 2 || arg[0] != '-') {
      arguments->push_back({nullptr, arg});
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const CliOption *option = nullptr;
    for (size_t k = 0; k < optionCount && !option; ++k)
      if (name == options[k].name) option = &options[k];
    if (!option) {
      *error = "unknown option '" + text_quote(name) + "' (--help lists the options)";
      return CLI_BAD;
    }
    if (!option->takesValue) {
      if (equals != std::string::npos) {
        *error = text_quote(name) + " takes no value";
        return CLI_BAD;
      }
      arguments->push_back({option, ""});
      continue;
    }
    if (equals == std::string::npos && i + 1 >= argc) {
      *error = text_quote(name) + " needs a value";
      return CLI_BAD;
    }
    // The next argument is taken even if it starts with a dash; "--png=a=b" splits at the first
    // "=" and gives "a=b".
    arguments->push_back({option, equals == std::string::npos ? argv[++i] : arg.substr(equals + 1)});
  }
  return CLI_RUN;
}

void cli_error(const char *program, const std::string &message) {
  std::fprintf(stderr, "%s: %s\n", program, text_oneLine(message).c_str());
}

std::string cli_outputFailure() {
  // The flush can succeed after an earlier write failed; zero keeps a stale errno from being
  // reported as the reason.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int saved = errno;
  if (flushed && !std::ferror(stdout)) return "";
  return "cannot write to standard output: " + std::string(saved ? std::strerror(saved) : "a write failed");
}

int cli_usage(const char *usage) {
  std::fputs(usage, stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
