// tolva_sheet_runner: plays a script against the display-properties
// extension as the Display control panel would use it, on the booted
// workstation and a private copy of the registry, and prints the tabs it
// offers, the registry changes and the escapes of every command.
#include "sheet_configs.h"
#include "sheet_player.h"

#include "boot_values.h"
#include "command_line.h"
#include "engine/boot.h"
#include "output_paths.h"
#include "platform_diagnostics.h"
#include "registry/registry.h"
#include "run_outputs.h"
#include "text_quote.h"
#include "text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char *kProgram = "tolva_sheet_runner";

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char kUsage[] =
    "usage: tolva_sheet_runner [--registry FILE] [--save FILE] [--apply-config NAME]\n"
    "                          [--gamma G | --gamma R,G,B] [SCRIPT...]\n"
    "  plays each script against the display-properties extension on the booted workstation,\n"
    "  on a private copy of the registry (the default one, or FILE); --save writes the registry\n"
    "  as the scripts left it to FILE. --apply-config applies a configuration on the Options page\n"
    "  (one the registry holds: any other is refused with their names before the sheet opens),\n"
    "  --gamma sets and applies the gamma of all channels or of each (1.00 to 5.00, at most\n"
    "  two decimals) on the Gamma Correction page. An option's value may also follow it after '='.\n";

const CliOption kOptions[] = {
    {"--registry", true}, {"--save", true}, {"--apply-config", true}, {"--gamma", true}};

// A configuration the registry does not hold is refused before the sheet
// opens, with the names it does hold.
bool knownConfigs(const std::vector<std::string> &names, std::string *error) {
  for (const std::string &name : names) {
    *error = sheet_unknownConfig(name);
    if (!error->empty()) return false;
  }
  return true;
}

// The command line into commands; 0 to run, else the exit status.
int readCommandLine(int argc, char **argv, std::string *source, std::string *save,
                    std::vector<SheetCommand> *commands, std::vector<std::string> *configs) {
  std::vector<CliPath> inputs;
  std::vector<CliArgument> arguments;
  std::string error;
  switch (cli_parse(argc, argv, kOptions, std::size(kOptions), &arguments, &error)) {
  case CLI_HELP: return cli_usage(kUsage) == 0 ? -1 : 1;
  case CLI_BAD: cli_error(kProgram, error); return 2;
  case CLI_RUN: break;
  }
  std::vector<std::string> scripts;
  for (const CliArgument &a : arguments) {
    const std::string name = a.option ? a.option->name : "";
    if (!a.option) {
      scripts.push_back(a.value);
      inputs.push_back({"script", a.value});
    } else if (name == "--registry") {
      *source = a.value;
    } else if (name == "--save") {
      *save = a.value;
    } else if (name == "--apply-config") {
      configs->push_back(a.value);
      sheet_applyConfigCommands(a.value, *commands);
    } else if (name == "--gamma") {
      int positions[3];
      if (!sheet_parseGamma(a.value, positions)) {
        cli_error(kProgram, "--gamma takes G or R,G,B, each a decimal from 1.00 to 5.00 of at most two decimals, not '" +
                                text_quote(a.value) + "'");
        return 2;
      }
      sheet_gammaCommands(positions, *commands);
    }
  }
  if (scripts.empty() && commands->empty()) {
    cli_error(kProgram, "nothing to play: name a script, --apply-config or --gamma (--help lists the options)");
    return 2;
  }
  // The saved registry never replaces a file the run reads, nor one of the
  // checkout's own.
  inputs.push_back({"registry", *source});
  if (!save->empty()) {
    std::string refused = cli_outputOverInput({{"--save", *save}}, inputs);
    const int status = refused.empty() ? 1 : 2; // a bad command line, or a place no run writes
    if (refused.empty()) refused = cli_outputFileProblem(*save);
    if (!refused.empty()) {
      cli_error(kProgram, refused);
      return status;
    }
  }
  for (const std::string &path : scripts) {
    std::string text, why;
    if (!text_readRegularFile(path, &text, &why, kSheetMaxScriptLine)) {
      cli_error(kProgram, "cannot read " + path + ": " + why);
      return 1;
    }
    if (!parseSheetScript(text, *commands, why, path)) {
      cli_error(kProgram, path + ": " + why);
      return 1;
    }
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  std::string source = reg_defaultFile(), save;
  std::vector<SheetCommand> commands;
  std::vector<std::string> configs; // --apply-config names, checked against the registry
  const int read = readCommandLine(argc, argv, &source, &save, &commands, &configs);
  if (read != 0) return read < 0 ? 0 : read;
  // The saved registry's path is checked before anything runs (a FIFO is
  // refused, never opened).
  std::string why;
  if (!save.empty() && !(why = cli_outputKindProblem(save)).empty()) {
    cli_error(kProgram, why);
    return 1;
  }
  // From here on an interrupt removes the private copy and the saved
  // registry's temporary file.
  cli_armRunCleanup(kProgram);

  // A registry that is there but is no readable file (a directory, a device)
  // is refused here; a missing one leaves no copy, which the check reports.
  std::string registryText;
  struct stat st;
  const bool present = stat(source.c_str(), &st) == 0;
  if (present && !text_readRegularFile(source, &registryText, &why)) {
    cli_error(kProgram, "cannot read the registry " + source + ": " + why);
    return 1;
  }
  // A private copy of the registry: the runner's changes stay out of it.
  const char *tmp = std::getenv("TMPDIR");
  std::string directory = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolva-sheet-XXXXXX";
  if (!cli_makeTemporaryDirectory(&directory)) {
    cli_error(kProgram, "cannot make a temporary directory: " + std::string(std::strerror(errno)));
    return 1;
  }
  const std::string copy = directory + "/registry.reg";
  // The copy, and the store's own temporary file beside it as it replaces it.
  cli_noteRunFile(copy);
  cli_noteRunFile(directory + "/.registry.reg.tmp" + std::to_string(getpid()));
  if (present) std::ofstream(copy, std::ios::binary) << registryText;
  CliOutput saved;
  if (!save.empty() && !cli_prepareOutput(save, &saved, &why)) {
    cli_error(kProgram, why);
    cli_removeRunOutputs();
    return 1;
  }
  diagnostics_listen(); // the store names the lines it cannot read
  int status = 0;
  std::string error;
  if (!reg_setFile(copy.c_str())) {
    cli_error(kProgram, "cannot read the registry " + source);
    status = 1;
  } else if (!diagnostics_checkRegistryFile(source, &error) || !diagnostics_checkLibraryDirectory(&error) ||
             !diagnostics_checkModules({{kSheetExtensionImage, "the display-properties extension the sheet opens"}},
                                       &error) ||
             !diagnostics_checkBootValues(source, &error) || !knownConfigs(configs, &error)) {
    cli_error(kProgram, error);
    status = 1;
  } else if (!eng_boot(nullptr)) {
    cli_error(kProgram, "the workstation does not boot");
    status = 1;
  } else {
    SheetReport report;
    if (!sheet_play(commands, stdout, &report)) {
      cli_error(kProgram, report.failure);
      status = 1;
    }
    eng_shutdown();
  }
  reg_setFile(nullptr);
  if (status == 0 && !save.empty()) {
    std::ofstream out(saved.writing, std::ios::binary);
    errno = 0;
    if (!(out << readFile(copy)) || !out.flush()) {
      cli_error(kProgram, "cannot write " + save + ": " + (errno ? std::strerror(errno) : "a write failed"));
      status = 1;
    }
  }
  if (const std::string transcript = cli_outputFailure(); !transcript.empty()) {
    cli_error(kProgram, transcript);
    status = 1;
  }
  // The saved registry goes in place when the run went well; the private
  // copy goes either way.
  std::string failed;
  if (status == 0 && !save.empty() && !cli_keepOutputs({saved}, {}, &failed)) {
    cli_error(kProgram, failed);
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  cli_removeRunOutputs();
  return status;
}
