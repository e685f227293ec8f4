// tolva_sheet_runner: plays a script against the display-properties
// extension as the Display control panel would use it, on the booted
// workstation and a private copy of the registry, and prints the tabs it
// offers, the registry changes and the escapes of every command.
#include "sheet_configs.h"
#include "sheet_player.h"

#include "engine/boot.h"
#include "platform_diagnostics.h"
#include "registry/registry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int usage() {
  std::fprintf(stderr,
               "usage: tolva_sheet_runner [--registry FILE] [--save FILE] [--apply-config NAME]\n"
               "                          [--gamma G | --gamma R,G,B] [SCRIPT...]\n"
               "  plays each script against the display-properties extension on the booted workstation,\n"
               "  on a private copy of the registry (the default one, or FILE); --save writes the registry\n"
               "  as the scripts left it to FILE. --apply-config applies a configuration on the Options page\n"
               "  (one the registry holds: any other is refused with their names before the sheet opens),\n"
               "  --gamma sets and applies the gamma of all channels or of each (1.00 to 5.00) on the\n"
               "  Gamma Correction page\n");
  return 2;
}

// A configuration the registry does not hold is refused before the sheet
// opens, with the names it does hold.
bool knownConfigs(const std::vector<std::string> &names, std::string *error) {
  for (const std::string &name : names) {
    *error = sheet_unknownConfig(name);
    if (!error->empty()) return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  std::string source = reg_defaultFile(), save;
  std::vector<std::string> scripts;
  std::vector<SheetCommand> commands;
  std::vector<std::string> configs; // --apply-config names, checked against the registry
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--registry" && hasValue) {
      source = argv[++i];
    } else if (arg == "--save" && hasValue) {
      save = argv[++i];
    } else if (arg == "--apply-config" && hasValue) {
      configs.push_back(argv[++i]);
      sheet_applyConfigCommands(configs.back(), commands);
    } else if (arg == "--gamma" && hasValue) {
      int positions[3];
      if (!sheet_parseGamma(argv[++i], positions)) {
        std::fprintf(stderr, "tolva_sheet_runner: --gamma takes G or R,G,B from 1.00 to 5.00, not '%s'\n", argv[i]);
        return 2;
      }
      sheet_gammaCommands(positions, commands);
    } else if (arg == "--help" || arg == "-h" || (arg.size() > 1 && arg[0] == '-')) {
      return usage();
    } else {
      scripts.push_back(arg);
    }
  }
  if (scripts.empty() && commands.empty())
    return usage();
  for (const std::string &path : scripts) {
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "tolva_sheet_runner: cannot read %s\n", path.c_str());
      return 1;
    }
    std::string error;
    if (!parseSheetScript(readFile(path), commands, error)) {
      std::fprintf(stderr, "tolva_sheet_runner: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
  }

  // A private copy of the registry: the runner's changes stay out of it.
  const char *tmp = std::getenv("TMPDIR");
  std::string directory = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolva-sheet-XXXXXX";
  if (!mkdtemp(directory.data())) {
    std::fprintf(stderr, "tolva_sheet_runner: cannot make a temporary directory\n");
    return 1;
  }
  const std::string copy = directory + "/registry.reg";
  // A missing source leaves no copy, which the check reports.
  std::error_code noFile;
  if (std::filesystem::is_regular_file(source, noFile))
    std::ofstream(copy, std::ios::binary) << readFile(source);
  diagnostics_listen(); // the store names the lines it cannot read
  int status = 0;
  std::string error;
  if (!reg_setFile(copy.c_str())) {
    std::fprintf(stderr, "tolva_sheet_runner: cannot read the registry %s\n", source.c_str());
    status = 1;
  } else if (!diagnostics_checkRegistryFile(source, &error) || !knownConfigs(configs, &error)) {
    std::fprintf(stderr, "tolva_sheet_runner: %s\n", error.c_str());
    status = 1;
  } else if (!eng_boot(nullptr)) {
    std::fprintf(stderr, "tolva_sheet_runner: the workstation does not boot\n");
    status = 1;
  } else {
    SheetReport report;
    if (!sheet_play(commands, stdout, &report))
      status = 1;
    eng_shutdown();
  }
  reg_setFile(nullptr);
  if (status == 0 && !save.empty() && !(std::ofstream(save, std::ios::binary) << readFile(copy))) {
    std::fprintf(stderr, "tolva_sheet_runner: cannot write %s\n", save.c_str());
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return status;
}
