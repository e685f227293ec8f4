// The main program: boots the simulated workstation, paints the desktop,
// draws an OpenGL scene in one or more simulated processes for a number of
// frames, cleans the whole stack up and reports what reached the board.
#include <cstdio>
#include <string>

#include "boot_check.h"
#include "demo_options.h"
#include "demo_outputs.h"
#include "demo_run.h"
#include "demo_session.h"
#include "demo_sheet.h"
#include "registry/registry.h"

namespace {

// Boots the workstation and checks the way up, so that a broken set-up is
// reported where it breaks. With the sheet the run works on a copy of the
// registry. False with the reason (the workstation down).
bool bootChecked(Workstation *ws, const DemoOptions &options, std::string *error) {
  if (!demo_prepareOutputs(options, error) || !demo_checkRegistryFile(error)) return false;
  std::string copy;
  if (options.sheet && !demo_useRegistryCopy(options, &copy, error)) return false;
  if (!workstation_boot(ws, error, options.displayWidth, options.displayHeight, options.displayBits)) return false;
  if (!demo_checkBootPath(options, error)) {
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
  DemoOptions options;
  std::string error;
  switch (demo_parseOptions(argc, argv, &options, &error)) {
  case DEMO_HELP: std::fputs(demo_usage().c_str(), stdout); return 0;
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
  if (!bootChecked(&ws, options, &error)) {
    std::fprintf(stderr, "lark_demo: %s\n", error.c_str());
    return 1;
  }
  std::printf("registry: %s\n", reg_file());
  // The properties sheet's work, before the windows open.
  DemoSheetResult sheet;
  if (options.sheet && !demo_applySheet(options, &sheet, &error)) {
    demo_printSheet(stdout, sheet, options);
    std::fprintf(stderr, "lark_demo: %s\n", error.c_str());
    workstation_shutdown(&ws);
    return 1;
  }
  const std::string trace = demo_tracePath(options), frame = demo_framePath(options),
                    window = demo_windowPath(options);
  bool framed = false, windowed = false;
  // The images while every window is still open.
  const auto takeImages = [&](const std::vector<HWND> &windows) {
    framed = demo_writeScreenPng(frame, ws);
    Workstation first = ws;
    first.window = windows.empty() ? nullptr : windows.front();
    windowed = first.window && demo_writeWindowPng(window, first);
  };
  DemoSession session;
  const bool ran =
      demo_runSession(&ws, options, *scene, &session, takeImages, &error, options.heidi ? &heidiScene : nullptr);
  demo_printSummary(stdout, ws, options, session.total);
  demo_printSheet(stdout, sheet, options);
  if (!options.heidi) std::printf("heidi: no HEIDI window (--no-heidi)\n");
  demo_printSession(stdout, session);
  const bool traced = demo_writeTrace(trace, ws.board);
  std::printf("trace: %s%s\nscreen image: %s%s\nwindow image: %s%s\n", trace.c_str(), traced ? "" : " (not written)",
              frame.c_str(), framed ? "" : " (not written)", window.c_str(), windowed ? "" : " (not written)");
  int status = traced && framed && windowed ? 0 : 1;
  if (!ran) {
    std::fprintf(stderr, "lark_demo: %s\n", error.c_str());
    status = 1;
  }
  workstation_shutdown(&ws);
  return status;
}
