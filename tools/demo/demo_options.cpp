/*
 * Turns the command line into a DemoOptions, or into a one-line refusal, and supplies the help
 * text and the paths the run uses. Parsing starts from the defaults, takes the arguments from left
 * to right and stops at the first bad one. Only when all are read does it look for options that
 * cancel each other and for outputs that share a file, since both depend on the final settings.
 * The path functions at the end apply the defaults, and the file check uses them too, so it
 * compares the paths they give the rest of the program.
 */
#include "demo_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "demo_scene.h"
#include "output_paths.h"
#include "registry/registry.h"
#include "sheet_player.h"
#include "text_quote.h"

namespace {

// A decimal number in [low, high].
bool readNumber(const char *text, uint32_t low, uint32_t high, uint32_t *out) {
  // strtoull accepts a sign and would turn -1 into a huge value, and it reads an empty string as 0
  // without an error, so these are refused before the call.
  if (!text || !*text || *text == '-' || *text == '+') return false;
  // strtoull reports overflow through errno but never clears it, so a value left by an earlier
  // call would make a good number fail.
  errno = 0;
  char *end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // A character left at end refuses input such as "12a". The range is checked on the 64-bit value,
  // before the cast, so 4294967297 is refused rather than cut down to 1.
  if (errno || *end || value < low || value > high) return false;
  *out = uint32_t(value);
  return true;
}

// "W" "x" "H" ["x" "B"] with each part a number in its range.
bool readSize(const char *text, uint32_t *width, uint32_t *height, uint32_t *bits, bool allowBits) {
  // A null text becomes an empty one, which has no x and is refused below.
  std::string s = text ? text : "";
  const size_t x1 = s.find('x');
  if (x1 == std::string::npos) return false;
  const size_t x2 = s.find('x', x1 + 1);
  if (x2 != std::string::npos && !allowBits) return false;
  const std::string w = s.substr(0, x1);
  // In "1024x768x32" x1 is 4 and x2 is 8, so the height is the 8 - 4 - 1 = 3 characters from
  // position 5, "768". Without a second x it is the whole rest.
  const std::string h = s.substr(x1 + 1, x2 == std::string::npos ? std::string::npos : x2 - x1 - 1);
  if (!readNumber(w.c_str(), 1, 2048, width) || !readNumber(h.c_str(), 1, 2048, height)) return false;
  // With no third part bits becomes 0, which stands for the registry's depth. A null bits is
  // allowed only together with allowBits false, as for --window: a second x has then been refused
  // already, and the last line is not reached.
  if (x2 == std::string::npos) {
    if (bits) *bits = 0;
    return true;
  }
  // The range lets 16 or 24 through, so the two allowed depths are tested separately. A third x,
  // as in "640x480x8x1", stays in this last part and makes readNumber refuse it.
  return readNumber(s.substr(x2 + 1).c_str(), 8, 32, bits) && (*bits == 8 || *bits == 32);
}

// What an option's value may be, for the one-line refusal.
std::string allowedValues(const std::string &option) {
  // The limits in these texts are typed by hand and must change together with the checks in
  // demo_parseOptions. Only the process limit and the scene names come from the same source as the
  // check.
  if (option == "--display") return "WIDTHxHEIGHT or WIDTHxHEIGHTxBITS (each side 1 to 2048, BITS 8 or 32)";
  if (option == "--window") return "WIDTHxHEIGHT (each side 1 to 2048)";
  if (option == "--frames") return "a number from 1 to 100000";
  if (option == "--processes") return "a number from 1 to " + std::to_string(kDemoMaxProcesses);
  if (option == "--gamma") return "G or R,G,B, each a decimal from 1.00 to 5.00 of at most two decimals";
  if (option == "--config") return "a configuration's name (--help lists the registry's)";
  if (option == "--scene") {
    std::string names;
    // An entry with a null name ends the table of scenes.
    for (const DemoScene *scene = kDemoScenes; scene->name; ++scene)
      names += (names.empty() ? "" : ", ") + std::string(scene->name);
    return "one of " + names;
  }
  return "a path";
}

} // namespace

// The configuration names come from the caller, so building the text reads no registry. The ranges
// in it are typed out, including the 1 to 4 of --processes, which has to follow kDemoMaxProcesses.
std::string demo_usage(const std::string &configNames) {
  std::string text =
      "usage: lark_demo [options]\n"
      "Boots the simulated workstation from the default registry file (engine, display\n"
      "driver, board service and board at the registry's mode), applies a configuration\n"
      "and a gamma through the display-properties sheet (tolvatab), paints the desktop,\n"
      "opens a window per simulated process, draws an OpenGL 1.1 scene in each through\n"
      "the runtime, the client driver, the device module and the kernel module for a\n"
      "number of frames with buffer swaps, plays a HEIDI scene through varnhd in a window\n"
      "of its own beside them, and reports what reached the board. At exit every context\n"
      "is deleted and every simulated process ended, and the summary shows the kernel\n"
      "side's counts (contexts, hardware ids, window IDs, pool allocations,\n"
      "open registry keys, texture objects by process) before, while drawing and after.\n"
      "\n"
      "options:\n"
      "  --display WxH[xBITS]  the display mode (default: the registry's; BITS 8 or 32, else\n"
      "                        the registry's depth)\n"
      "  --window WxH          each window's size (default 320x240; the first at 64,48, the\n"
      "                        others beside it in rows)\n"
      "  --frames N            frames to draw, 1 to 100000 (default 8)\n"
      "  --scene NAME          the scene (default complete):\n";
  for (const DemoScene *scene = kDemoScenes; scene->name; ++scene)
    text += std::string("                          ") + scene->name + ": " + scene->description + "\n";
  text +=
      "  --pipeline            force pipeline mode: the client driver transforms and clips\n"
      "                        in software and the device module's rasterizers send the\n"
      "                        primitives (sets VTOGLINT_DSM_DISABLE_ACCELERATION);\n"
      "                        without it the geometry accelerator runs (device-direct)\n"
      "  --processes N         simulated processes drawing at once, 1 to 4 (default 1): each\n"
      "                        has its own thread, window and rendering context, its\n"
      "                        own process id on the kernel side, and ends when done\n"
      "  --no-desktop          leave the desktop black: without it the desktop is painted\n"
      "                        through the display driver's GDI drawing functions (bands,\n"
      "                        icons, a taskbar with a progress bar per window that moves\n"
      "                        after every frame, a frame and title bar round each window)\n"
      "  --config NAME         the configuration the properties sheet applies on its Options\n"
      "                        page before the windows open (default \"Fast Swaps\"); the\n"
      "                        registry's configurations: " + (configNames.empty() ? std::string("none") : configNames) + "\n"
      "  --gamma G | R,G,B     the gamma it then applies on its Gamma Correction page, of all\n"
      "                        channels or of each, 1.00 to 5.00 (default 1.6); the OpenGL and\n"
      "                        HEIDI windows are shown through the ramp it loads\n"
      "  --no-sheet            apply neither: the registry is used as it is\n"
      "  --heidi-scene FILE    the HEIDI scene played through varnhd in a window beside the\n"
      "                        OpenGL windows (default tools/demo/heidi_window.scene; a\n"
      "                        regular file, its window no larger than the screen); in\n"
      "                        pipeline mode the board has no depth buffer for it and the\n"
      "                        plug-in refuses the device, which the summary reports\n"
      "  --no-heidi            no HEIDI window\n"
      "  --out DIR             directory of the outputs, made when missing (default build/demo);\n"
      "                        scripts/demo names the project's build/demo; with the sheet it\n"
      "                        also holds registry.reg, the copy of the registry the run\n"
      "                        uses and the sheet changes\n"
      "  --trace FILE          decoded packet trace (default DIR/trace.txt)\n"
      "  --frame-png FILE      the screen as the monitor shows it (default DIR/frame.png)\n"
      "  --window-png FILE     the first window's visible area (default DIR/window.png)\n"
      "  --help                this text\n"
      "An option's value may also follow an = (--frames=4). Relative paths are taken from\n"
      "the current directory; no two outputs may be one file, and no output a file the run\n"
      "reads (the registry file, the HEIDI scene). In the checkout the program was built\n"
      "from, outputs go only below build* or into a directory a run made (a new one such as\n"
      "results, marked with .lark-run-outputs). An option the run would not use (--gamma or\n"
      "--config with --no-sheet, --heidi-scene with --no-heidi) is refused. An interrupted\n"
      "run (SIGINT, SIGTERM, SIGHUP) removes the outputs it writes and the directories it made.\n"
      "\n"
      "The registry file is build/TYPE/etc/registry.reg unless LARK_REGISTRY_FILE names\n"
      "another; LARK_LIB_DIR overrides where the libraries are found. A broken set-up (a\n"
      "registry line that cannot be read, a module that does not load, a display mode the\n"
      "driver does not offer) stops the program before it draws, naming what is at fault;\n"
      "LARK_DEBUG_OUTPUT=1 prints every diagnostic of the platform as it comes.\n";
  return text;
}

namespace {

// A device such as /dev/null takes any number of outputs.
bool isDevice(const std::string &path) {
  // The error_code form reports a failure without throwing. An output that does not exist yet is
  // the usual case and counts as no device.
  std::error_code failed;
  const std::filesystem::file_status status = std::filesystem::status(path, failed);
  // status follows symbolic links, so a link to /dev/null is a device here as well.
  return !failed && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

// The outputs one run writes, by the option that names each: no two may
// be one file, or the later would silently replace the earlier; and none
// may be a file the run reads (the registry file, the HEIDI scene).
bool outputsApart(const DemoOptions &options, std::string *error) {
  // The paths are compared with their defaults applied. With --trace build/demo/frame.png and
  // nothing else, the trace meets the default screen image and is refused.
  std::vector<CliPath> outputs = {{"--trace", demo_tracePath(options)},
                                  {"--frame-png", demo_framePath(options)},
                                  {"--window-png", demo_windowPath(options)}};
  if (options.sheet) outputs.push_back({"the sheet's registry copy", demo_registryCopyPath(options)});
  // Each pair is compared once. Testing one of the two for a device is enough, as both are then
  // the same file.
  for (size_t i = 0; i < outputs.size(); ++i)
    for (size_t j = i + 1; j < outputs.size(); ++j)
      if (cli_sameFile(outputs[i].path, outputs[j].path) && !isDevice(outputs[i].path)) {
        *error = outputs[i].what + " and " + outputs[j].what + " name one file, " + outputs[j].path +
                 ": each output needs a path of its own";
        return false;
      }
  std::vector<CliPath> inputs = {{std::getenv("LARK_REGISTRY_FILE") ? "registry file (LARK_REGISTRY_FILE)"
                                                                     : "registry file",
                                  reg_file()}};
  if (options.heidi) inputs.push_back({"HEIDI scene", demo_heidiScenePath(options)});
  // Devices leave the list only now, after the pairs are compared, so that writing to one is not
  // held against an input.
  std::erase_if(outputs, [](const CliPath &out) { return isDevice(out.path); });
  *error = cli_outputOverInput(outputs, inputs);
  // The check against the inputs answers with an empty text when nothing clashes, so error is both
  // the message and the result, and it ends up empty on success.
  return error->empty();
}

} // namespace

// The first fault or --help ends the parse, and arguments after it are not looked at. options may
// then be partly filled, so it is meant for use only after DEMO_RUN. When an option is repeated,
// its last value stands.
DemoParse demo_parseOptions(int argc, const char *const *argv, DemoOptions *options, std::string *error) {
  *options = DemoOptions{};
  // gamma and config have defaults that are not empty, so options alone cannot show whether the
  // user gave them.
  std::string gammaGiven, configGiven, sceneGiven; // the options as given, for the check after the loop
  for (int i = 1; i < argc; ++i) {
    // "--name=value" is "--name value".
    std::string option = argv[i];
    std::string joined;
    // rfind with position 0 matches only at the start of the argument. The split is at the first
    // =, so "--out=a=b" gives the value "a=b".
    const size_t equals = option.rfind("--", 0) == 0 ? option.find('=') : std::string::npos;
    if (equals != std::string::npos) {
      joined = option.substr(equals + 1);
      option.resize(equals);
    }
    // Flags are recognised before a value is looked for, so they never take the next argument: in
    // "--pipeline 1" the 1 is read as an option and refused as unknown.
    const bool flag = option == "--help" || option == "-h" || option == "--pipeline" || option == "--no-desktop" ||
                      option == "--no-sheet" || option == "--no-heidi";
    if (flag && equals != std::string::npos) {
      *error = option + " takes no value, not '" + text_quote(joined) + "'";
      return DEMO_BAD;
    }
    if (option == "--help" || option == "-h") return DEMO_HELP;
    if (option == "--pipeline") {
      options->pipeline = true;
      continue;
    }
    if (option == "--no-desktop") {
      options->desktop = false;
      continue;
    }
    if (option == "--no-sheet") {
      options->sheet = false;
      continue;
    }
    if (option == "--no-heidi") {
      options->heidi = false;
      continue;
    }
    // value points into joined or argv and is null when the arguments run out. joined lasts only
    // for this pass of the loop, so whatever is kept must be copied, as the assignments to strings
    // below do.
    const char *value = equals != std::string::npos ? joined.c_str() : i + 1 < argc ? argv[i + 1] : nullptr;
    // Every check below begins with good, so none of them reads a null value.
    bool good = value != nullptr;
    if (option == "--display") {
      good = good && readSize(value, &options->displayWidth, &options->displayHeight, &options->displayBits, true);
    } else if (option == "--window") {
      uint32_t w = 0, h = 0;
      // The size is read as unsigned and stored as int, which always fits because a side is at
      // most 2048. After a refusal zeros may be stored, but the parse ends then.
      good = good && readSize(value, &w, &h, nullptr, false);
      options->windowWidth = int(w);
      options->windowHeight = int(h);
    } else if (option == "--frames") {
      good = good && readNumber(value, 1, 100000, &options->frames);
    } else if (option == "--processes") {
      good = good && readNumber(value, 1, kDemoMaxProcesses, &options->processes);
    } else if (option == "--scene") {
      good = good && demo_findScene(value) != nullptr;
    } else if (option == "--gamma") {
      int positions[3];
      // The parsed positions are dropped. The call only refuses a malformed gamma early, and the
      // text itself is what options keeps.
      good = good && sheet_parseGamma(value, positions);
    } else if (option == "--out" || option == "--trace" || option == "--frame-png" || option == "--window-png" ||
               option == "--config" || option == "--heidi-scene") {
      // A path or name only has to be non-empty, which refuses "--out=". Whether the registry has
      // the configuration is not checked here.
      good = good && *value;
    } else {
      *error = "unknown option '" + text_quote(option) + "' (--help lists the options)";
      return DEMO_BAD;
    }
    // The refusal quotes the value only when there was one: a bare --frames gives "--frames takes
    // a number from 1 to 100000", and --frames=0 adds ", not '0'".
    if (!good) {
      *error = option + " takes " + allowedValues(option) + (value ? ", not '" + text_quote(value) + "'" : "");
      return DEMO_BAD;
    }
    // Text values are stored only after they pass. Numbers were already written by their readers
    // above.
    if (option == "--scene") options->scene = value;
    if (option == "--out") options->outDir = value;
    if (option == "--trace") options->tracePath = value;
    if (option == "--frame-png") options->framePath = value;
    if (option == "--window-png") options->windowPath = value;
    if (option == "--gamma") options->gamma = gammaGiven = value;
    if (option == "--config") options->config = configGiven = value;
    if (option == "--heidi-scene") options->heidiScene = sceneGiven = value;
    // A separate value used up a second argument, so "--frames 4" moves on by two and "--frames=4"
    // by one.
    if (equals == std::string::npos) ++i;
  }
  // An option the run would not use is refused rather than dropped unseen.
  const struct {
    bool unused;
    const char *option, *without, *because;
    const std::string &given;
  } unused[] = {
      {!options->sheet, "--gamma", "--no-sheet", "applies no gamma", gammaGiven},
      {!options->sheet, "--config", "--no-sheet", "applies no configuration", configGiven},
      {!options->heidi, "--heidi-scene", "--no-heidi", "plays no HEIDI scene", sceneGiven},
  };
  // Running after the loop makes the order of the arguments irrelevant: "--gamma 2 --no-sheet" and
  // "--no-sheet --gamma 2" are both refused.
  for (const auto &u : unused)
    if (u.unused && !u.given.empty()) {
      *error = std::string(u.option) + " '" + text_quote(u.given) + "' has no use with " + u.without + ", which " + u.because +
               ": leave one of them out";
      return DEMO_BAD;
    }
  // This has to come last, because an --out or --no-sheet late on the line still changes which
  // files are written.
  return outputsApart(*options, error) ? DEMO_RUN : DEMO_BAD;
}

// Only the default names go below outDir. A given path is used as it stands, so "--trace t.txt"
// lands in the current directory.
static std::string inDir(const DemoOptions &options, const std::string &given, const char *name) {
  return given.empty() ? options.outDir + "/" + name : given;
}
std::string demo_tracePath(const DemoOptions &options) { return inDir(options, options.tracePath, "trace.txt"); }
std::string demo_framePath(const DemoOptions &options) { return inDir(options, options.framePath, "frame.png"); }
std::string demo_windowPath(const DemoOptions &options) { return inDir(options, options.windowPath, "window.png"); }
std::string demo_registryCopyPath(const DemoOptions &options) { return options.outDir + "/registry.reg"; }
// Must name the same files as the list in outputsApart; a new output belongs in both.
std::vector<std::string> demo_outputPaths(const DemoOptions &options) {
  std::vector<std::string> paths = {demo_tracePath(options), demo_framePath(options), demo_windowPath(options)};
  if (options.sheet) paths.push_back(demo_registryCopyPath(options));
  return paths;
}
// The default is filled in here and not in DemoOptions, so an empty heidiScene keeps meaning that
// none was given.
std::string demo_heidiScenePath(const DemoOptions &options) {
  return options.heidiScene.empty() ? LARK_HEIDI_DEMO_SCENE : options.heidiScene;
}
