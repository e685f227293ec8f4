/*
 * Every scene is parsed before the workstation boots and checked against its screen before a
 * window opens, so a bad scene costs no playing. One window and one device then serve all the
 * scenes, the window resized between them. Vertices and submitted packets are gathered before the
 * device is deleted, and the window's pixels afterwards, while the window is still open. Once the
 * window has been asked for, success and failure share one teardown path.
 */
#include "heidi_session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "demo_heidi.h"
#include "demo_run.h"
#include "engine/boot.h"
#include "heidi_play.h"
#include "packet_trace.h"
#include "png_writer.h"
#include "workstation.h"

namespace {

void addCounts(HeidiPlayCounts *to, const HeidiPlayCounts &counts) {
  to->actions += counts.actions;
  to->swaps += counts.swaps;
}

// Plays the scenes on a device bound to the workstation's window, the
// window resized to each scene after the first.
bool playOnDevice(Workstation &ws, const std::vector<HeidiScene> &scenes, int x, int y, HeidiSessionResult *result,
                  std::string *error) {
  HT_Device_Data *device = heidi_makeDevice(error);
  if (!device)
    return false;
  result->deviceMade = true;
  // The counts are reset and the vertex mark taken after the device is made, so the vertices
  // collected below start with the first scene.
  workstation_resetCounts();
  size_t firstVertex = size_t(board_vertexCount(ws.board));
  for (size_t k = 0; k < scenes.size(); ++k) {
    const HeidiScene &scene = scenes[k];
    if (k > 0) {
      // The rectangle describes the client area; AdjustWindowRect grows it by the frame. With x 64
      // and width 320 the client area spans 64 to 384, and the window reaches beyond it.
      RECT r{x, y, x + scene.width, y + scene.height};
      AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
      MoveWindow(ws.window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    addCounts(&result->played, heidi_playInWindow(device, ws.window, ws.dc, scene));
  }
  size_t emitted = size_t(board_vertexCount(ws.board)) - firstVertex;
  result->vertices.resize(emitted);
  // The copy's return value sets the final size, so no blank entries remain if fewer arrive. A
  // mark of 10 and a count of 16 ask for 6 vertices from index 10.
  result->vertices.resize(board_vertexCopy(ws.board, firstVertex, result->vertices.data(), emitted));
  for (const SubmittedStream &s : workstation_submittedStreams()) {
    ++result->submissions;
    for (const TracePacket &p : trace_decodeStream(s.words.data(), s.words.size())) {
      ++result->packets;
      std::string line = trace_formatPacket(p);
      // The key is the formatted packet's text up to its first space, or the whole text when it
      // has none.
      ++result->packetsByRegister[line.substr(0, line.find(' '))];
    }
  }
  heidi_deleteDevice(device);
  return true;
}

} // namespace

bool heidi_runSession(const HeidiSessionOptions &options, HeidiSessionResult *result, std::string *error) {
  // Slot 0 takes sceneText and slot k takes resizedScenes[k - 1]; two resized scenes make three
  // slots.
  std::vector<HeidiScene> scenes(1 + options.resizedScenes.size());
  for (size_t k = 0; k < scenes.size(); ++k)
    if (!heidi_parseScene(k == 0 ? options.sceneText : options.resizedScenes[k - 1], &scenes[k], error))
      return false;
  const HeidiScene &scene = scenes.front();
  result->width = scenes.back().width;
  result->height = scenes.back().height;
  Workstation ws;
  // Stays all zero when displayBits is 0, so the boot is then given no mode of its own.
  DEVMODEW registry{};
  if (options.displayBits)
    eng_registryDevmode(&registry);
  if (!workstation_boot(&ws, error, registry.dmPelsWidth, registry.dmPelsHeight, options.displayBits))
    return false;
  for (const HeidiScene &each : scenes) {
    *error = demo_heidiWindowProblem(each, ws.screenWidth, ws.screenHeight);
    if (!error->empty()) {
      workstation_shutdown(&ws);
      return false;
    }
  }
  workstation_forcePipeline(options.pipeline);
  heidi_clearStandardCalls();
  // This counter is not reset here, so the session's share is the difference taken after playing.
  int boxesBefore = win32_messageBoxCount();
  ws.window = workstation_createWindow("HEIDI", options.x, options.y, scene.width, scene.height);
  ws.dc = ws.window ? GetDC(ws.window) : nullptr;
  bool ok = ws.dc != nullptr;
  if (!ok)
    *error = "cannot make the window";
  else
    ok = playOnDevice(ws, scenes, options.x, options.y, result, error);
  result->messageBoxes = win32_messageBoxCount() - boxesBefore;
  result->standardCalls = heidi_standardCalls();
  if (ok)
    result->pixels = demo_windowPixels(ws, &result->pixelsWidth, &result->pixelsHeight);
  if (ok && !options.pngPath.empty()) {
    // Cleared so that a failure without a system error reads "nothing to write" instead of
    // reporting a stale errno.
    errno = 0;
    const std::string &png = options.pngWriting.empty() ? options.pngPath : options.pngWriting;
    result->pngWritten = png_writeRgbFile(png.c_str(), result->pixelsWidth, result->pixelsHeight,
                                          result->pixels.data());
    if (!result->pngWritten) {
      *error = "cannot write the window image " + options.pngPath + ": " +
               (errno ? std::string(std::strerror(errno)) : std::string("nothing to write"));
      // Tells the caller that only the image failed, since the return value is false either way.
      result->pngFailed = true;
      ok = false;
    }
  }
  // The context is released while its window still exists, and both go before the workstation
  // shuts down.
  if (ws.dc)
    ReleaseDC(ws.window, ws.dc);
  if (ws.window)
    DestroyWindow(ws.window);
  ws.dc = nullptr;
  ws.window = nullptr;
  workstation_shutdown(&ws);
  return ok;
}

void heidi_printSummary(const HeidiSessionResult &r, FILE *out) {
  std::fprintf(out, "window: %dx%d; device %s\n", r.width, r.height, r.deviceMade ? "made" : "refused");
  std::fprintf(out, "actions: %d draw actions, %d swaps; %d message boxes\n", r.played.actions, r.played.swaps,
               r.messageBoxes);
  std::fprintf(out, "host standard routines: %zu calls\n", r.standardCalls.size());
  for (const HeidiStandardCall &c : r.standardCalls)
    std::fprintf(out, "  %s: %d points, line pattern %d, weight %d, face pattern %d\n", c.routine.c_str(), c.count,
                 c.line_pattern, c.line_weight, c.face_pattern);
  std::fprintf(out, "submitted: %zu command buffers, %zu packets\n", r.submissions, r.packets);
  // The map is ordered by name, so the listing does not follow submission order.
  for (const auto &[name, count] : r.packetsByRegister)
    std::fprintf(out, "  %-24s %zu\n", name.c_str(), count);
  std::fprintf(out, "vertices the geometry processor emitted: %zu\n", r.vertices.size());
  for (size_t i = 0; i < r.vertices.size(); ++i) {
    const BoardVertex &v = r.vertices[i];
    std::fprintf(out, "  vertex %zu: primitive 0x%X position %g %g %g colour %g %g %g\n", i, v.mode, v.position[0],
                 v.position[1], v.position[2], v.colour[0], v.colour[1], v.colour[2]);
  }
}
