/*
 * Draws a scene into a window frame by frame, gathers what reached the board, and turns that into
 * the summary, the trace file and the images. The counts come by one of two routes: from the logs
 * and streams kept during the run and tallied afterwards, or from DemoStreaming, whose hooks tally
 * them as they arrive. demo_run takes the first route: it clears the logs and counts, opens the
 * window, draws, and collects last. The images are read from the board's displayed colours, and a
 * window image also accounts for the pixels the window does not own.
 */
#include "demo_run.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "board_registers.h"
#include "oglrt/oglrt.h"
#include "packet_trace.h"
#include "png_writer.h"

bool demo_run(Workstation *ws, const DemoOptions &options, const DemoScene &scene, DemoResult *result,
              std::string *error) {
  *result = DemoResult{};
  result->pipeline = options.pipeline;
  workstation_forcePipeline(options.pipeline);
  board_logClear(ws->board);
  board_vertexClear(ws->board);
  // The board's stream count goes on from earlier work, so its value here marks where this run's
  // streams begin, and demo_collect subtracts it.
  const size_t streamsBefore = board_streamCount(ws->board);
  workstation_resetCounts();
  if (!workstation_openGlWindow(ws, options.windowX, options.windowY, options.windowWidth, options.windowHeight,
                                error))
    return false;
  // Right and bottom are exclusive: the default 320 x 240 window at 64,48 gives 64,48,384,288.
  result->firstWindow = RECT{options.windowX, options.windowY, options.windowX + options.windowWidth,
                             options.windowY + options.windowHeight};
  scene.setUp(options.windowWidth, options.windowHeight);
  // The empty function means no work after a frame. On a failure the times of the frames already
  // swapped stay in result, while frames stays 0.
  if (!demo_drawFrames(ws->dc, scene, options.frames, {}, &result->frameMilliseconds, error)) return false;
  result->frames = uint32_t(result->frameMilliseconds.size());
  result->sceneReports = {demo_sceneReport()};
  demo_collect(ws->board, streamsBefore, result);
  return true;
}

// The hooks hold a pointer to this object and are handed over by address, so it must neither move
// nor be destroyed before stop is called.
void DemoStreaming::start() {
  hooks.onStream = [this](const SubmittedStream &stream) { trace.add(stream); };
  hooks.onDrain = [this](Board *b, std::vector<EscapeSpan> &&spans) {
    // The spans go in before the board is drained, the same order in which demo_tallyBoard feeds
    // the spans and then the log.
    board.addSpans(std::move(spans));
    board.drain(b);
  };
  workstation_setStreaming(&hooks);
}

void DemoStreaming::stop() { workstation_setStreaming(nullptr); }

// With streaming the totals are copied from its running tallies and streamsBefore is not used.
// Without it they are worked out here from the kept streams and the board's log.
void demo_collect(Board *board, size_t streamsBefore, DemoResult *result, DemoStreaming *streaming) {
  result->escapes = workstation_escapeCounts();
  result->submissions = result->submittedBytes = result->submittedPackets = 0;
  if (streaming) {
    // The drain comes before the totals are read, since totals copied earlier would lack whatever
    // it still passes on.
    workstation_drain();
    result->submissions = streaming->trace.submissions;
    result->submittedBytes = streaming->trace.bytes;
    result->submittedPackets = streaming->trace.packets;
    result->board = streaming->board.finish(board);
    return;
  }
  for (const SubmittedStream &stream : workstation_submittedStreams()) {
    result->submissions++;
    // Stream lengths are in 32-bit words, so 100 words count as 400 bytes.
    result->submittedBytes += 4 * stream.words.size();
    result->submittedPackets += trace_decodeStream(stream.words.data(), stream.words.size()).size();
  }
  // This assigns the whole tally, so the DMA figures must be filled in after it.
  result->board = demo_tallyBoard(board, workstation_escapeSpans());
  const size_t streamsAfter = board_streamCount(board);
  result->board.dmaStreams = streamsAfter - streamsBefore;
  // With 10 streams before and 14 after, records 10 to 13 are read and 4 streams reported. A
  // record that cannot be read adds no packets but still counts as a stream.
  for (size_t i = streamsBefore; i < streamsAfter; ++i) {
    BoardStreamRecord record{};
    if (board_streamRecord(board, i, &record)) result->board.dmaPackets += record.packets;
  }
}

bool demo_drawFrames(HDC dc, const DemoScene &scene, uint32_t frames, const std::function<void(uint32_t)> &afterFrame,
                     std::vector<double> *milliseconds, std::string *error) {
  for (uint32_t frame = 0; frame < frames; ++frame) {
    // The time covers drawing and the swap but not afterFrame, which runs after the clock is read.
    // steady_clock is not moved by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    scene.draw(frame);
    // Returning before the time is stored keeps one entry per swapped frame, and demo_run takes
    // its frame count from that.
    if (!SwapBuffers(dc)) {
      *error = "SwapBuffers failed at frame " + std::to_string(frame);
      return false;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    milliseconds->push_back(took.count());
    // Calling an empty std::function would throw, and demo_run passes one.
    if (afterFrame) afterFrame(frame);
  }
  return true;
}

BoardTally demo_tallyBoard(Board *board, const std::vector<EscapeSpan> &spans) {
  BoardTallier tallier;
  tallier.addSpans(spans);
  // The log is copied in pieces of a fixed size, so tallying it needs no second copy of the whole.
  std::vector<BoardAccess> chunk(65536);
  const size_t held = board_logSize(board);
  for (size_t first = 0; first < held;) {
    const size_t n = board_logCopy(board, first, chunk.data(), chunk.size());
    // An empty copy ends the loop even if fewer entries come than the size promised; otherwise
    // first would stop moving and the loop would never end.
    if (n == 0) break;
    tallier.addLog(chunk.data(), n);
    first += n;
  }
  std::vector<BoardVertex> vertices(4096);
  const uint64_t emitted = board_vertexCount(board);
  for (size_t first = 0; first < emitted;) {
    const size_t n = board_vertexCopy(board, first, vertices.data(), vertices.size());
    if (n == 0) break;
    // first gives the tallier the place of this piece within all the vertices, which the piece
    // alone does not show.
    tallier.addVertices(vertices.data(), n, first);
    first += n;
  }
  return tallier.finish(board);
}

void demo_printSummary(FILE *out, const Workstation &ws, const DemoOptions &options, const DemoResult &result) {
  // Where the first window stands, which is not where asked when the screen
  // cannot hold the windows so.
  const RECT &first = result.firstWindow;
  // The casts to long match %ld whatever type LONG is on the platform.
  std::fprintf(out, "display: %ux%u, %u bits per pixel; window %ldx%ld at %ld,%ld\n", ws.screenWidth,
               ws.screenHeight, ws.bitsPerPixel, long(first.right - first.left), long(first.bottom - first.top),
               long(first.left), long(first.top));
  std::fprintf(out, "scene: %s; mode: %s\n", options.scene.c_str(),
               result.pipeline ? "pipeline (software transform, device-module rasterizers)"
                               : "device-direct (geometry accelerator)");
  const EscapeCounts &e = result.escapes;
  std::fprintf(out, "contexts: %llu created, %llu deleted (kernel rendering contexts)\n",
               (unsigned long long)e.openglCommands[OGLCMD_CREATE_CONTEXT],
               (unsigned long long)e.openglCommands[OGLCMD_DELETE_CONTEXT]);
  double total = 0, slowest = 0;
  for (double ms : result.frameMilliseconds) {
    total += ms;
    slowest = std::max(slowest, ms);
  }
  // A run without frames shows a mean of 0 instead of dividing by zero. Eight frames taking 20 ms
  // in all give 2.5 ms.
  const double mean = result.frames ? total / result.frames : 0;
  std::fprintf(out, "frames: %u swapped; time per frame %.3f ms mean, %.3f ms slowest\n", result.frames, mean,
               slowest);
  std::fprintf(out, "submitted: %llu command buffers, %llu packets, %llu bytes (what the device modules handed the kernel module)\n",
               (unsigned long long)result.submissions, (unsigned long long)result.submittedPackets,
               (unsigned long long)result.submittedBytes);
  std::fprintf(out, "board DMA: %llu streams, %llu packets (submissions, clip loads and clears)\n",
               (unsigned long long)result.board.dmaStreams, (unsigned long long)result.board.dmaPackets);
  std::fprintf(out, "vertices the geometry processor emitted: %llu\n",
               (unsigned long long)result.board.verticesEmitted);
  std::fprintf(out, "fragments the board drew: %llu\n", (unsigned long long)result.board.fragmentsDrawn);
  std::fprintf(out, "board-owner switches: %llu (the board passing between GDI and the rendering contexts)\n",
               (unsigned long long)result.board.ownerSwitches);
  std::fprintf(out, "register writes by group (by the CPU: the kernel side and the display driver writing them; by "
                    "DMA: the board reading them from command buffers):\n");
  std::fprintf(out, "  %-52s %10s %9s\n", "", "by the CPU", "by DMA");
  // Rows with no writes from either side are left out, so the table shows just the groups that
  // were used.
  const auto row = [&](const char *title, uint64_t cpu, uint64_t dma) {
    if (cpu || dma)
      std::fprintf(out, "  %-52s %10llu %9llu\n", title, (unsigned long long)cpu, (unsigned long long)dma);
  };
  // The loop stops short of REG_GROUP_OTHER, which is printed last, after the pixel port. It
  // relies on the named groups being numbered from 0 up to that value.
  for (int g = 0; g < REG_GROUP_OTHER; ++g)
    row(trace_groupTitle(RegisterGroup(g)), result.board.cpuWrites[g], result.board.dmaWrites[g]);
  row("pixel port: pixels written into the frame buffer", result.board.cpuPixelPortWrites,
      result.board.dmaPixelPortWrites);
  row("other: texture chips, registers outside these blocks", result.board.cpuWrites[REG_GROUP_OTHER],
      result.board.dmaWrites[REG_GROUP_OTHER]);
  if (result.board.logDropped)
    std::fprintf(out, "  (%llu accesses past the board log's cap are not in the table)\n",
                 (unsigned long long)result.board.logDropped);
  std::fprintf(out, "escapes by sub-command (the client side's requests to the kernel side):\n");
  // The last command is included, and oglCmdInfo is asked only about commands that were counted.
  for (uint32_t s = OGLCMD_FIRST; s <= OGLCMD_LAST; ++s)
    if (e.openglCommands[s]) std::fprintf(out, "  %-34s %llu\n", oglCmdInfo(s)->name, (unsigned long long)e.openglCommands[s]);
  if (e.getInfo) std::fprintf(out, "  %-34s %llu\n", "OPENGL_GETINFO", (unsigned long long)e.getInfo);
  if (e.wndobjSetup) std::fprintf(out, "  %-34s %llu\n", "WNDOBJ_SETUP", (unsigned long long)e.wndobjSetup);
  for (const auto &[escape, count] : e.otherEscapes) {
    const char *name = escape == QUERYESCSUPPORT     ? "QUERYESCSUPPORT"
                       : escape == ESC_READ_REGISTER  ? "ESC_READ_REGISTER"
                       : escape == ESC_WRITE_REGISTER ? "ESC_WRITE_REGISTER"
                       : escape == OPENGL_CMD         ? "OPENGL_CMD (unknown sub-command)"
                                                      : nullptr;
    // An escape without a name here is still listed, by its number.
    const std::string label = name ? name : "escape " + std::to_string(escape);
    std::fprintf(out, "  %-34s %llu\n", label.c_str(), (unsigned long long)count);
  }
  if (e.busyAnswers) std::fprintf(out, "  %-34s %llu\n", "busy answers (repeated)", (unsigned long long)e.busyAnswers);
  std::fprintf(out,
               "engine swap calls: %llu (swaps through the graphics engine, not by escape); pixel-format calls: %llu "
               "(formats described or set)\n",
               (unsigned long long)e.engineSwaps, (unsigned long long)e.pixelFormatCalls);
  demo_printSceneReports(out, result.sceneReports);
}

bool demo_writeTrace(const std::string &path, Board *board) {
  DemoTraceFile trace;
  if (!trace.open(path)) return false;
  for (const SubmittedStream &stream : workstation_submittedStreams()) trace.add(stream);
  const uint64_t count = board_vertexCount(board);
  // The minimum is taken in 64 bits before the cast. At most kTraceVertices vertices go into the
  // file, while finish also gets the full count.
  std::vector<BoardVertex> vertices(size_t(std::min<uint64_t>(count, kTraceVertices)));
  // Shrinks the list to what was really copied, so no blank vertices reach the trace.
  vertices.resize(board_vertexCopy(board, 0, vertices.data(), vertices.size()));
  return trace.finish(count, vertices);
}

std::vector<uint32_t> demo_screenPixels(const Workstation &ws) {
  // Widening before the multiplication keeps the product out of 32-bit arithmetic. Pixels are
  // stored row by row: on a screen 1024 wide, x 5 in row 2 is at 2 * 1024 + 5 = 2053.
  std::vector<uint32_t> pixels(size_t(ws.screenWidth) * ws.screenHeight);
  for (uint32_t y = 0; y < ws.screenHeight; ++y)
    for (uint32_t x = 0; x < ws.screenWidth; ++x)
      pixels[size_t(y) * ws.screenWidth + x] = board_displayColor(ws.board, x, y);
  return pixels;
}

namespace {

// The client rectangle in desktop coordinates.
bool clientOnScreen(HWND window, RECT *rect) {
  // GetClientRect puts the left and top at 0, so its right and bottom are the size. With the
  // origin at 68,70 a 320 x 240 client area ends at 388,310.
  RECT size{};
  POINT origin{0, 0};
  if (!GetClientRect(window, &size) || !ClientToScreen(window, &origin)) return false;
  *rect = RECT{origin.x, origin.y, origin.x + size.right, origin.y + size.bottom};
  return true;
}

// The client area's pixels, or the whole window's, frame included.
std::vector<uint32_t> windowArea(const Workstation &ws, bool whole, uint32_t *width, uint32_t *height,
                                 DemoWindowShare *share) {
  RECT frame{};
  *width = *height = 0;
  // Sizes and share are zeroed first, so a missing or empty window returns no pixels, a size of 0
  // x 0 and an empty share.
  if (share) *share = DemoWindowShare{};
  if (!ws.window || !(whole ? GetWindowRect(ws.window, &frame) : clientOnScreen(ws.window, &frame)) ||
      frame.right <= frame.left || frame.bottom <= frame.top)
    return {};
  *width = uint32_t(frame.right - frame.left);
  *height = uint32_t(frame.bottom - frame.top);
  // The image starts black, and pixels that are covered or off the screen stay so.
  std::vector<uint32_t> pixels(size_t(*width) * *height, 0);
  // The region has to match the rectangle chosen above: the client region with the whole window's
  // rectangle would leave the frame black.
  const auto region = whole ? win32_getVisibleWindowRegion : win32_getVisibleRegion;
  std::vector<RECT> rects(64);
  int count = region(ws.window, rects.data(), int(rects.size()));
  // The call returns the full number of rectangles even when the buffer is too small, so a second
  // call with enough room gets them all. The minimum keeps the loop inside the buffer if the
  // number has grown in between.
  if (count > int(rects.size())) {
    rects.resize(size_t(count));
    count = std::min(region(ws.window, rects.data(), int(rects.size())), int(rects.size()));
  }
  uint64_t owned = 0;
  for (int i = 0; i < count; ++i) {
    const RECT &r = rects[i];
    // Rectangles are in screen coordinates and are cut to the screen before the board is read,
    // then shifted by the frame's corner: with the window's left at -10, screen column 0 goes to
    // image column 10.
    for (LONG y = std::max<LONG>(r.top, 0); y < r.bottom && y < LONG(ws.screenHeight); ++y)
      for (LONG x = std::max<LONG>(r.left, 0); x < r.right && x < LONG(ws.screenWidth); ++x) {
        pixels[size_t(y - frame.top) * *width + size_t(x - frame.left)] = board_displayColor(ws.board, x, y);
        owned++;
      }
  }
  if (share) {
    // Length of the part of from..to that lies within 0..limit, or 0 when none does. On a
    // 1024-wide screen, 900 to 1220 gives 124.
    const auto span = [](LONG from, LONG to, LONG limit) {
      return uint64_t(std::max<LONG>(0, std::min(to, limit) - std::max<LONG>(from, 0)));
    };
    share->pixels = uint64_t(*width) * *height;
    const uint64_t onScreen =
        span(frame.left, frame.right, LONG(ws.screenWidth)) * span(frame.top, frame.bottom, LONG(ws.screenHeight));
    share->offScreen = share->pixels - onScreen;
    // A 320 x 240 window with 124 columns on the screen has 29760 of its 76800 pixels there and
    // 47040 off it; if it owns 20000, then 9760 are covered. The minimum keeps the unsigned
    // subtraction from wrapping.
    share->covered = onScreen - std::min(owned, onScreen);
  }
  return pixels;
}

} // namespace

std::vector<uint32_t> demo_windowPixels(const Workstation &ws, uint32_t *width, uint32_t *height,
                                        DemoWindowShare *share) {
  return windowArea(ws, false, width, height, share);
}

std::vector<uint32_t> demo_framedWindowPixels(const Workstation &ws, uint32_t *width, uint32_t *height,
                                              DemoWindowShare *share) {
  return windowArea(ws, true, width, height, share);
}

bool demo_writeScreenPng(const std::string &path, const Workstation &ws) {
  const std::vector<uint32_t> pixels = demo_screenPixels(ws);
  return png_writeRgbFile(path.c_str(), ws.screenWidth, ws.screenHeight, pixels.data());
}

// The image includes the window's frame and title bar, and share, when given, is filled by the
// same pass.
bool demo_writeWindowPng(const std::string &path, const Workstation &ws, DemoWindowShare *share) {
  uint32_t width = 0, height = 0;
  const std::vector<uint32_t> pixels = demo_framedWindowPixels(ws, &width, &height, share);
  return png_writeRgbFile(path.c_str(), width, height, pixels.data());
}

// Meant for a share with something covered or off the screen, since with both at 0 the list of
// parts is empty. For 9760 covered and 47040 off the screen it reports 56800 black pixels.
std::string demo_windowShareNote(const std::string &path, const DemoWindowShare &share) {
  std::string parts;
  if (share.covered) parts = std::to_string(share.covered) + " covered by other windows";
  if (share.offScreen) parts += (parts.empty() ? "" : ", ") + std::to_string(share.offScreen) + " off the screen";
  return "the window image " + path + " shows " + std::to_string(share.covered + share.offScreen) + " of " +
         std::to_string(share.pixels) + " pixels black that the first window does not own: " + parts;
}
