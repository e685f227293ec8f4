// Our side of the side-by-side benchmark: the whole stack booted as the main
// program boots it (runtime, client driver, device module, kernel module with
// its stream check, board model), one window and context per mode.
#include <cstdio>
#include <string>

#include "gl_case_main.h"
#include "oglrt/oglrt.h"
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

} // namespace

int main(int argc, char **argv) {
  Workstation ws;
  std::string error;
  if (!workstation_boot(&ws, &error)) {
    std::fprintf(stderr, "bench_stack: %s\n", error.c_str());
    return 1;
  }
  // Keep the board's and the route's records small over millions of vertices.
  board_setLogLimit(ws.board, 1024);
  board_setVertexLimit(ws.board, 1024);
  workstation_setStreamLimit(0);
  const int status = glCaseMain(argc, argv, true, bind);
  for (ModeWindow &w : windows) {
    if (!w.context)
      continue;
    wglMakeCurrent(w.dc, w.context);
    ws.window = w.window, ws.dc = w.dc, ws.context = w.context;
    workstation_closeWindow(&ws);
  }
  ws.window = nullptr, ws.dc = nullptr, ws.context = nullptr;
  workstation_shutdown(&ws);
  return status;
}
