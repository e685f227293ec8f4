// The main program: boots the simulated workstation, paints the desktop,
// draws an OpenGL scene in one or more simulated processes for a number of
// frames, cleans the whole stack up and reports what reached the board.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "boot_check.h"
#include "boot_values.h"
#include "demo_interrupt.h"
#include "demo_options.h"
#include "demo_outputs.h"
#include "demo_run.h"
#include "demo_session.h"
#include "demo_sheet.h"
#include "registry/registry.h"
#include "sheet_configs.h"

namespace {

// Boots the workstation and checks the way up, so that a broken set-up is
// reported where it breaks, and the HEIDI window (heidi, when given) against
// the screen. With the sheet the run works on a copy of the registry. False
// with the reason (the workstation down).
bool bootChecked(Workstation *ws, const DemoOptions &options, const HeidiScene *heidi, std::string *error,
                 DemoMade *made) {
  const std::string given = reg_file(); // the copy below holds its values
  if (!demo_checkRegistryFile(error) || !demo_checkDisplayDrivers(error) || !demo_checkRunModules(options, error) ||
      !diagnostics_checkBootValues(given, error))
    return false;
  // A configuration the registry does not hold is refused before anything is made.
  if (options.sheet && !(*error = sheet_unknownConfig(options.config)).empty()) return false;
  if (!demo_prepareOutputs(options, error, made)) return false;
  // An interrupt from here on removes what the run writes.
  std::vector<std::string> outputs = demo_outputPaths(options);
  outputs.insert(outputs.end(), made->files.begin(), made->files.end());
  demo_removeOnInterrupt(outputs, made->directories);
  std::string copy;
  if (options.sheet) {
    const std::string path = demo_registryCopyPath(options);
    if (access(path.c_str(), F_OK) != 0) made->files.push_back(path);
    if (!demo_useRegistryCopy(options, &copy, error)) return false;
  }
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
  if (!layout.empty()) std::fprintf(stderr, "lark_demo: note: %s\n", layout.c_str());
  return true;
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
    std::fprintf(stderr, "lark_demo: %s\n", failed.c_str());
    return 1;
  }
  case DEMO_BAD: std::fprintf(stderr, "lark_demo: %s\n", error.c_str()); return 2;
  case DEMO_RUN: break;
  }
  const DemoScene *scene = demo_findScene(options.scene.c_str());
  HeidiScene heidiScene;
  if (options.heidi && !demo_loadHeidiScene(demo_heidiScenePath(options), &heidiScene, &error)) {
    std::fprintf(stderr, "lark_demo: %s\n", error.c_str());
    return 1;
  }
  // Before anything loads the client driver, which reads the switch once.
  workstation_forcePipeline(options.pipeline);

  Workstation ws;
  DemoMade made;
  if (!bootChecked(&ws, options, options.heidi ? &heidiScene : nullptr, &error, &made)) {
    demo_keepOutputs();
    demo_removeMade(made);
    std::fprintf(stderr, "lark_demo: %s\n", error.c_str());
    return 1;
  }
  // The properties sheet's work, before the windows open. A sheet that
  // fails is a refused run: nothing on standard output, nothing left.
  DemoSheetResult sheet;
  if (options.sheet && !demo_applySheet(options, &sheet, &error)) {
    demo_keepOutputs();
    workstation_shutdown(&ws);
    demo_removeMade(made);
    std::fprintf(stderr, "lark_demo: %s\n", error.c_str());
    return 1;
  }
  std::printf("registry: %s\n", reg_file());
  const std::string trace = demo_tracePath(options), frame = demo_framePath(options),
                    window = demo_windowPath(options);
  bool framed = false, windowed = false;
  std::vector<std::string> failures, notes; // one line each on standard error
  // The images while every window is still open.
  const auto takeImages = [&](const std::vector<HWND> &windows) {
    errno = 0;
    framed = demo_writeScreenPng(frame, ws);
    if (!framed) failures.push_back(demo_writeFailure("the screen image", frame, errno));
    Workstation first = ws;
    first.window = windows.empty() ? nullptr : windows.front();
    errno = 0;
    DemoWindowShare share;
    windowed = first.window && demo_writeWindowPng(window, first, &share);
    if (!windowed)
      failures.push_back(first.window ? demo_writeFailure("the window image", window, errno)
                                      : "no window was open for the window image " + window);
    else if (share.covered || share.offScreen)
      notes.push_back(demo_windowShareNote(window, share));
  };
  // The trace is written as the submissions are made.
  DemoStreaming streaming;
  errno = 0;
  const bool traceOpen = streaming.trace.open(trace);
  const int traceErrno = errno;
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
  std::printf("trace: %s%s\nscreen image: %s%s\nwindow image: %s%s\n", trace.c_str(), traced ? "" : " (not written)",
              frame.c_str(), framed ? "" : " (not written)", window.c_str(), windowed ? "" : " (not written)");
  demo_keepOutputs(); // every output is written
  // The HEIDI window's place is news only when it opened.
  const std::string heidiLayout =
      session.heidi.deviceMade
          ? demo_heidiLayoutProblem(options, options.processes, heidiScene, ws.screenWidth, ws.screenHeight)
          : "";
  if (!heidiLayout.empty()) notes.insert(notes.begin(), heidiLayout);
  const std::string heidiReason = demo_heidiRefusalReason(session.heidi);
  if (!heidiReason.empty()) notes.push_back("the HEIDI plug-in refused its device: " + heidiReason);
  if (!ran) failures.push_back(error);
  const std::string summary = demo_summaryFailure(stdout);
  if (!summary.empty()) failures.push_back(summary);
  for (const std::string &line : notes) std::fprintf(stderr, "lark_demo: note: %s\n", line.c_str());
  for (const std::string &line : failures) std::fprintf(stderr, "lark_demo: %s\n", line.c_str());
  const int status = failures.empty() ? 0 : 1;
  workstation_shutdown(&ws);
  return status;
}
