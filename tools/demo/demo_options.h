// The demo's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DemoOptions {
  uint32_t displayWidth = 0, displayHeight = 0, displayBits = 0; // 0: the registry's mode
  int windowX = 64, windowY = 48;
  int windowWidth = 320, windowHeight = 240;
  uint32_t frames = 8;
  std::string scene = "complete";
  bool pipeline = false;          // force pipeline mode
  uint32_t processes = 1;         // simulated processes drawing at once, a thread and window each
  bool desktop = true;            // paint the desktop through the display driver first
  // The properties sheet applied through tolvatab before the windows open (on
  // a copy of the registry in outDir): a named configuration, then a gamma
  // of all channels ("G") or of each ("R,G,B").
  bool sheet = true;
  std::string config = "Fast Swaps";
  std::string gamma = "1.6";
  // A HEIDI scene played through varnhd in a window beside the OpenGL ones.
  bool heidi = true;
  std::string heidiScene;         // empty: tools/demo/heidi_window.scene
  std::string outDir = "build/demo"; // below the checkout, where scripts/demo runs
  std::string tracePath, framePath, windowPath; // empty: in outDir
};

inline constexpr uint32_t kDemoMaxProcesses = 4;

enum DemoParse { DEMO_RUN, DEMO_HELP, DEMO_BAD };

// Reads argv into options ("--name value" or "--name=value"); DEMO_BAD with
// a message in *error for an unknown option, a missing or malformed value,
// an unknown scene or two outputs on one file.
DemoParse demo_parseOptions(int argc, const char *const *argv, DemoOptions *options, std::string *error);
// The --help text; configNames lists the configurations --config can name
// (the registry file's, read without booting anything).
std::string demo_usage(const std::string &configNames = "");
// The three output paths with outDir applied.
std::string demo_tracePath(const DemoOptions &options);
std::string demo_framePath(const DemoOptions &options);
std::string demo_windowPath(const DemoOptions &options);
// With the sheet, the copy of the registry the run works on: outDir/registry.reg.
std::string demo_registryCopyPath(const DemoOptions &options);
// Every file the run writes: the trace, both images and, with the sheet,
// the registry copy.
std::vector<std::string> demo_outputPaths(const DemoOptions &options);
// The HEIDI scene file the run plays.
std::string demo_heidiScenePath(const DemoOptions &options);
