// heidi_host: boots the simulated workstation, loads varnhd through its
// HD_Device export, binds the device to a window, plays a scene file of
// device-coordinate draw actions and prints what reached the device and the
// board; --png writes the window as the monitor shows it.
//
//   heidi_host SCENE [--png FILE] [--pipeline]
#include <cstdio>
#include <string>
#include <vector>

#include "boot_values.h"
#include "command_line.h"
#include "heidi_play.h"
#include "heidi_session.h"
#include "output_paths.h"
#include "platform_diagnostics.h"
#include "registry/registry.h"
#include "run_outputs.h"
#include "text_file.h"

namespace {

constexpr const char *kProgram = "heidi_host";

const char kUsage[] =
    "usage: heidi_host SCENE [--png FILE] [--pipeline]\n"
    "  boots the simulated workstation, loads the HEIDI plug-in varnhd, binds its device to a\n"
    "  window of the scene's size and plays the scene file's draw actions through it; prints\n"
    "  what reached the device and the board. --png writes the window as the monitor shows it\n"
    "  (a value may also follow an option after '='); --pipeline runs the client driver in\n"
    "  pipeline mode, where the plug-in refuses the device. The statements a scene holds are\n"
    "  listed in platform/heidi/host/heidi_scene.h.\n";

const CliOption kOptions[] = {{"--png", true}, {"--pipeline", false}};

} // namespace

int main(int argc, char **argv) {
  std::vector<CliArgument> arguments;
  std::string error;
  switch (cli_parse(argc, argv, kOptions, std::size(kOptions), &arguments, &error)) {
  case CLI_HELP: return cli_usage(kUsage);
  case CLI_BAD: cli_error(kProgram, error); return 2;
  case CLI_RUN: break;
  }
  HeidiSessionOptions options;
  std::vector<std::string> scenes;
  for (const CliArgument &a : arguments) {
    if (!a.option) {
      scenes.push_back(a.value);
    } else if (std::string(a.option->name) == "--png") {
      if (a.value.empty()) {
        cli_error(kProgram, "--png needs a file name");
        return 2;
      }
      options.pngPath = a.value;
    } else {
      options.pipeline = true;
    }
  }
  if (scenes.size() != 1) {
    cli_error(kProgram, scenes.empty() ? "no scene file given (--help lists the options)"
                                       : "one scene file at a time, not " + std::to_string(scenes.size()));
    return 2;
  }
  const std::string &scenePath = scenes.front();
  std::string why;
  // From here on an interrupt removes the image's temporary file.
  cli_armRunCleanup(kProgram);
  // The image's path is checked before anything runs: never a file the run
  // reads, never among the checkout's own files, and writable.
  if (!options.pngPath.empty()) {
    why = cli_outputOverInput({{"--png", options.pngPath}},
                              {{"scene", scenePath}, {"registry file", reg_file()}});
    if (!why.empty()) {
      cli_error(kProgram, why);
      return 2;
    }
    if (!(why = cli_outputFileProblem(options.pngPath)).empty()) {
      cli_error(kProgram, why);
      return 1;
    }
    if (!(why = cli_outputKindProblem(options.pngPath)).empty()) {
      cli_error(kProgram, why);
      return 1;
    }
  }
  if (!text_readRegularFile(scenePath, &options.sceneText, &why, kHeidiMaxSceneLine)) {
    cli_error(kProgram, "cannot read " + scenePath + ": " + why);
    return 1;
  }
  // A broken set-up is named before the boot, as the other tools name it.
  diagnostics_listen();
  const std::string registry = reg_file();
  if (!diagnostics_checkRegistryFile(registry, &error) || !diagnostics_checkLibraryDirectory(&error) ||
      !diagnostics_checkModules({{kHeidiPluginImage, "the HEIDI plug-in the scene plays through"}}, &error) ||
      !diagnostics_checkBootValues(registry, &error)) {
    cli_error(kProgram, error);
    return 1;
  }
  // The image is written under a temporary name and put in place when the
  // run ends well: a failed run leaves an earlier image as it was.
  CliOutput png;
  if (!options.pngPath.empty()) {
    if (!cli_prepareOutput(options.pngPath, &png, &error)) {
      cli_error(kProgram, error);
      return 1;
    }
    options.pngWriting = png.writing;
  }
  HeidiSessionResult result;
  bool ok = heidi_runSession(options, &result, &error);
  if (ok && !options.pngPath.empty() && !cli_keepOutputs({png}, {}, &error)) {
    result.pngFailed = true;
    ok = false;
  }
  if (!ok) cli_removeRunOutputs();
  if (ok || result.deviceMade) // a refused scene or window has nothing to sum up
    heidi_printSummary(result, stdout);
  const std::string summary = cli_outputFailure();
  if (!ok)
    cli_error(kProgram, result.pngFailed ? error : scenePath + ": " + error);
  if (!summary.empty())
    cli_error(kProgram, summary);
  return ok && summary.empty() ? 0 : 1;
}
