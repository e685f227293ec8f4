// The main program: boots the simulated workstation, paints the desktop,
// draws an OpenGL scene in one or more simulated processes for a number of
// frames, cleans the whole stack up and reports what reached the board.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "boot_check.h"
#include "boot_values.h"
#include "demo_options.h"
#include "demo_outputs.h"
#include "run_outputs.h"
#include "demo_run.h"
#include "demo_session.h"
#include "demo_sheet.h"
#include "registry/registry.h"
#include "sheet_configs.h"

namespace {

// Above this a run's trace is news at its start.
constexpr uint64_t kLargeTraceBytes = 100ull << 20;

// "140 MB", "1.4 GB".
std::string bytesSaid(uint64_t bytes) {
  char text[32];
  if (bytes >= (1ull << 30)) std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / double(1ull << 30));
  else std::snprintf(text, sizeof text, "%llu MB", (unsigned long long)(bytes >> 20));
  return text;
}

// Everything that can refuse the run before it writes anything: the set-up
// (the registry file, the modules, the values the boot reads), the
// configuration and the outputs' paths. False with the reason.
bool checkedBeforeWriting(const DemoOptions &options, std::string *error) {
  const std::string given = reg_file();
  if (!demo_checkRegistryFile(error) || !demo_checkDisplayDrivers(error) || !demo_checkRunModules(options, error) ||
      !diagnostics_checkBootValues(given, error))
    return false;
  // A configuration the registry does not hold is refused before anything is made.
  if (options.sheet && !(*error = sheet_unknownConfig(options.config)).empty()) return false;
  return demo_checkOutputs(options, error);
}

// Boots the workstation and checks the way up, so that a broken set-up is
// reported where it breaks, and the HEIDI window (heidi, when given) against
// the screen. With the sheet the run works on the registry copy. False with
// the reason (the workstation down).
bool bootChecked(Workstation *ws, const DemoOptions &options, const HeidiScene *heidi, const DemoOutputs &outputs,
                 std::string *error) {
  if (options.sheet && !demo_useRegistryCopy(outputs.registry.writing, error)) return false;
  if (!workstation_boot(ws, error, options.displayWidth, options.displayHeight, options.displayBits)) {
    *error += "; " + demo_displayDriversSay();
    return false;
  }
  if (!demo_checkBootPath(options, error)) {
    workstation_shutdown(ws);
    return false;
  }
  const std::string tooLarge = heidi ? demo_heidiWindowProblem(*heidi, ws->screenWidth, ws->screenHeight) : "";
  if (!tooLarge.empty()) {
    *error = demo_heidiScenePath(options) + ": " + tooLarge;
    workstation_shutdown(ws);
    return false;
  }
  const std::string layout = demo_layoutProblem(options, options.processes, ws->screenWidth, ws->screenHeight);
  if (!layout.empty()) demo_say("note: " + layout);
  return true;
}

// A refused run: nothing it made is left, one line says why.
int refused(const std::string &error) {
  cli_removeRunOutputs();
  demo_say(error);
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  demo_listenForDiagnostics();
  // scripts/demo checks the options this way before it builds anything:
  // they are read as a run reads them, and nothing else is done.
  const bool checkOnly = argc > 1 && std::strcmp(argv[1], "--check-options") == 0;
  if (checkOnly) {
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  DemoOptions options;
  std::string error;
  const DemoParse parsed = demo_parseOptions(argc, argv, &options, &error);
  if (checkOnly && parsed != DEMO_BAD) return 0;
  switch (parsed) {
  case DEMO_HELP: {
    std::fputs(demo_usage(sheet_describeConfigNames()).c_str(), stdout);
    const std::string failed = demo_summaryFailure(stdout);
    if (failed.empty()) return 0;
    demo_say(failed);
    return 1;
  }
  case DEMO_BAD: demo_say(error); return 2;
  case DEMO_RUN: break;
  }
  const DemoScene *scene = demo_findScene(options.scene.c_str());
  HeidiScene heidiScene;
  if (options.heidi && !demo_loadHeidiScene(demo_heidiScenePath(options), &heidiScene, &error)) {
    demo_say(error);
    return 1;
  }
  // From here on an interrupt removes whatever the run made.
  cli_armRunCleanup("lark_demo");
  if (!checkedBeforeWriting(options, &error)) return refused(error);
  // Before anything loads the client driver, which reads the switch once.
  workstation_forcePipeline(options.pipeline);

  DemoOutputs outputs;
  if (!demo_prepareOutputs(options, &outputs, &error)) return refused(error);
  Workstation ws;
  if (!bootChecked(&ws, options, options.heidi ? &heidiScene : nullptr, outputs, &error)) return refused(error);
  // The properties sheet's work, before the windows open. A sheet that
  // fails is a refused run: nothing on standard output, nothing left.
  DemoSheetResult sheet;
  if (options.sheet && !demo_applySheet(options, &sheet, &error)) {
    workstation_shutdown(&ws);
    return refused(error);
  }
  std::printf("registry: %s\n", options.sheet ? demo_registryCopyPath(options).c_str() : reg_file());
  const std::string trace = demo_tracePath(options), frame = demo_framePath(options),
                    window = demo_windowPath(options);
  bool framed = false, windowed = false;
  std::vector<std::string> failures, notes; // one line each on standard error
  // The images while every window is still open.
  const auto takeImages = [&](const std::vector<HWND> &windows) {
    errno = 0;
    framed = demo_writeScreenPng(outputs.frame.writing, ws);
    if (!framed) failures.push_back(demo_writeFailure("the screen image", frame, errno));
    Workstation first = ws;
    first.window = windows.empty() ? nullptr : windows.front();
    errno = 0;
    DemoWindowShare share;
    windowed = first.window && demo_writeWindowPng(outputs.window.writing, first, &share);
    if (!windowed)
      failures.push_back(first.window ? demo_writeFailure("the window image", window, errno)
                                      : "no window was open for the window image " + window);
    else if (share.covered || share.offScreen)
      notes.push_back(demo_windowShareNote(window, share));
  };
  // The trace is written as the submissions are made.
  DemoStreaming streaming;
  errno = 0;
  const bool traceOpen = streaming.trace.open(outputs.trace.writing);
  const int traceErrno = errno;
  // A trace that will be large is news at the run's start: its size as the
  // first two frames say (the first also sets the scene up, the second is
  // as every later one), and the way to leave it out.
  uint64_t afterFirst = 0;
  streaming.frameDrawn = [&](uint32_t frame) {
    const uint64_t written = streaming.trace.written();
    if (frame == 0) {
      afterFirst = written;
      return;
    }
    const uint64_t perFrame = written - std::min(written, afterFirst),
                   expected = afterFirst + perFrame * (options.frames - 1);
    if (!outputs.trace.inPlace && expected > kLargeTraceBytes)
      demo_say("note: the trace will take about " + bytesSaid(expected) + " (" + std::to_string(options.frames) +
               " frames of about " + std::to_string(perFrame >> 10) + " KB); --trace /dev/null leaves it out");
  };
  DemoSession session;
  const bool ran = demo_runSession(&ws, options, *scene, &session, takeImages, &error,
                                   options.heidi ? &heidiScene : nullptr, &streaming);
  demo_printSummary(stdout, ws, options, session.total);
  demo_printSheet(stdout, sheet, options);
  if (!options.heidi) std::printf("heidi: no HEIDI window (--no-heidi)\n");
  demo_printSession(stdout, session);
  errno = traceErrno;
  const bool traced =
      traceOpen && streaming.trace.finish(session.total.board.verticesEmitted, streaming.board.firstVertices());
  if (!traced) failures.push_back(demo_writeFailure("the trace", trace, errno));
  if (!ran) failures.push_back(error);
  // The HEIDI window's place is news only when it opened.
  const std::string heidiLayout =
      session.heidi.deviceMade
          ? demo_heidiLayoutProblem(options, options.processes, heidiScene, ws.screenWidth, ws.screenHeight)
          : "";
  // Down before the outputs go in place: nothing writes the registry copy
  // under its temporary name after that.
  workstation_shutdown(&ws);
  // The outputs go in place only when all of them are written and the run
  // did all it was asked; else an earlier run's stay as they were.
  std::string kept;
  const bool keep = failures.empty() && demo_keepOutputs(options, outputs, &kept);
  if (!keep && !kept.empty()) failures.push_back(kept);
  if (!keep) cli_removeRunOutputs();
  const auto said = [&](bool written) { return !written ? " (not written)" : keep ? "" : " (not kept: the run failed)"; };
  std::printf("trace: %s%s\nscreen image: %s%s\nwindow image: %s%s\n", trace.c_str(), said(traced), frame.c_str(),
              said(framed), window.c_str(), said(windowed));
  if (!heidiLayout.empty()) notes.insert(notes.begin(), heidiLayout);
  const std::string heidiReason = demo_heidiRefusalReason(session.heidi);
  if (!heidiReason.empty()) notes.push_back("the HEIDI plug-in refused its device: " + heidiReason);
  const std::string summary = demo_summaryFailure(stdout);
  if (!summary.empty()) failures.push_back(summary);
  for (const std::string &line : notes) demo_say("note: " + line);
  for (const std::string &line : failures) demo_say(line);
  return failures.empty() ? 0 : 1;
}
