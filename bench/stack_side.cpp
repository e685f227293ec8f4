// Our side of the side-by-side benchmark: the whole stack booted as the main
// program boots it (runtime, client driver, device module, kernel module with
// its secure-memory copy and stream check, board service), one window and
// context per mode.
//
//   bench_stack [--simulated] [--millis M] [CASE...]
//
// By default the board is a sink (registry "Board.SinkStreams" 1): each
// checked buffer is handed to the board, which records it and answers it as
// run without carrying it out, so the figures are the drivers' and the
// kernel module's work, which on real hardware runs beside the board's.
// --simulated boots the full board model instead (geometry processor,
// rasterizer, access log) and names the rows "<case>-simulated" (a "-full"
// suffix replaced), so both can sit in one table; the "-fill" cases, which
// our side draws as the lit rows, are left out of it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drv_board.h"
#include "engine/boot.h"
#include "board_option.h"
#include "gl_case_main.h"
#include "oglrt/oglrt.h"
#include "registry/registry.h"
#include "support/temp_registry.h"
#include "workstation.h"

namespace {

struct ModeWindow {
  HWND window = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr;
};
ModeWindow windows[2]; // device-direct, pipeline

bool bind(bool pipeline) {
  ModeWindow &w = windows[pipeline];
  if (!w.context) {
    workstation_forcePipeline(pipeline);
    std::string error;
    if (!workstation_openRgbaWindow(pipeline ? "pipeline" : "device-direct", pipeline ? 520 : 20, 20, 480, 480,
                                    &w.window, &w.dc, &w.context, &error)) {
      std::fprintf(stderr, "bench_stack: %s\n", error.c_str());
      return false;
    }
  }
  return wglMakeCurrent(w.dc, w.context) != FALSE;
}

std::string rowName(const char *name, bool simulated) {
  std::string row = name;
  if (!simulated) return row;
  const std::string full = "-full";
  if (row.size() > full.size() && row.compare(row.size() - full.size(), full.size(), full) == 0)
    row.resize(row.size() - full.size());
  return row + "-simulated";
}

bool g_simulated = false;
std::string g_row;
// Our side draws a "-fill" case as its lit row: the simulated run times the
// lit row once and the table sets it beside the reference's fill.
const char *nameRow(const char *name) {
  const std::string fill = "-fill", row = name;
  if (g_simulated && row.size() > fill.size() && row.compare(row.size() - fill.size(), fill.size(), fill) == 0)
    return nullptr;
  g_row = rowName(name, g_simulated);
  return g_row.c_str();
}

} // namespace

int main(int argc, char **argv) {
  std::vector<char *> args(argv, argv + argc);
  for (size_t i = 1; i < args.size(); ++i)
    if (std::strcmp(args[i], "--simulated") == 0) {
      g_simulated = true;
      args.erase(args.begin() + long(i));
      break;
    }
  // A private copy of the default registry, so the board option changes
  // nothing outside this run.
  lark_test::TempRegistry registry;
  if (!setBoardOption("Board.SinkStreams", g_simulated ? 0 : 1)) {
    std::fprintf(stderr, "bench_stack: cannot write the board option\n");
    return 1;
  }
  // The engine's own route: no counting layer between the escape and the
  // kernel side.
  if (!eng_boot(nullptr)) {
    std::fprintf(stderr, "bench_stack: the kernel side did not boot\n");
    return 1;
  }
  const DrvPdev *pdev = reinterpret_cast<const DrvPdev *>(eng_device()->dhpdev);
  Board *board = board_fromAddress(pdev->boardRecord->block.registerWindow, 4);
  if (!board) {
    std::fprintf(stderr, "bench_stack: the display driver's register window lies in no board\n");
    eng_shutdown();
    return 1;
  }
  // Keep the board's records small over millions of vertices.
  board_setLogReads(board, false);
  board_setLogLimit(board, 1024);
  board_setVertexLimit(board, 1024);
  const int status = glCaseMain(int(args.size()), args.data(), true, bind, nameRow);
  for (ModeWindow &w : windows) {
    if (!w.context) continue;
    wglMakeCurrent(w.dc, w.context);
    Workstation ws;
    ws.window = w.window, ws.dc = w.dc, ws.context = w.context;
    workstation_closeWindow(&ws);
  }
  eng_shutdown();
  return status;
}
