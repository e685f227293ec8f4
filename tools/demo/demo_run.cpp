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
  const size_t streamsBefore = board_streamCount(ws->board);
  workstation_resetCounts();
  if (!workstation_openGlWindow(ws, options.windowX, options.windowY, options.windowWidth, options.windowHeight,
                                error))
    return false;
  scene.setUp(options.windowWidth, options.windowHeight);
  if (!demo_drawFrames(ws->dc, scene, options.frames, {}, &result->frameMilliseconds, error)) return false;
  result->frames = uint32_t(result->frameMilliseconds.size());
  result->sceneReports = {demo_sceneReport()};
  demo_collect(ws->board, streamsBefore, result);
  return true;
}

void demo_collect(Board *board, size_t streamsBefore, DemoResult *result) {
  result->escapes = workstation_escapeCounts();
  result->submissions = result->submittedBytes = result->submittedPackets = 0;
  for (const SubmittedStream &stream : workstation_submittedStreams()) {
    result->submissions++;
    result->submittedBytes += 4 * stream.words.size();
    result->submittedPackets += trace_decodeStream(stream.words.data(), stream.words.size()).size();
  }
  result->board = demo_tallyBoard(board, workstation_escapeSpans());
  const size_t streamsAfter = board_streamCount(board);
  result->board.dmaStreams = streamsAfter - streamsBefore;
  for (size_t i = streamsBefore; i < streamsAfter; ++i) {
    BoardStreamRecord record{};
    if (board_streamRecord(board, i, &record)) result->board.dmaPackets += record.packets;
  }
}

bool demo_drawFrames(HDC dc, const DemoScene &scene, uint32_t frames, const std::function<void(uint32_t)> &afterFrame,
                     std::vector<double> *milliseconds, std::string *error) {
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    scene.draw(frame);
    if (!SwapBuffers(dc)) {
      *error = "SwapBuffers failed at frame " + std::to_string(frame);
      return false;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    milliseconds->push_back(took.count());
    if (afterFrame) afterFrame(frame);
  }
  return true;
}

namespace {

// Follows the spans in order along one of the board's sequences (log entries
// or vertices): the process whose escape or swap a position lies in, 0 when
// none. Positions come in increasing order.
class SpanWalker {
public:
  SpanWalker(const std::vector<EscapeSpan> &spans, bool vertices) : spans_(spans), vertices_(vertices) {}
  uint32_t processAt(uint64_t position) {
    while (next_ < spans_.size() && end(spans_[next_]) <= position) ++next_;
    return next_ < spans_.size() && first(spans_[next_]) <= position ? spans_[next_].pid : 0;
  }

private:
  uint64_t first(const EscapeSpan &s) const { return vertices_ ? s.vertexFirst : s.logFirst; }
  uint64_t end(const EscapeSpan &s) const { return vertices_ ? s.vertexEnd : s.logEnd; }
  const std::vector<EscapeSpan> &spans_;
  bool vertices_;
  size_t next_ = 0;
};

} // namespace

BoardTally demo_tallyBoard(Board *board, const std::vector<EscapeSpan> &spans) {
  BoardTally tally;
  // A write under a hardware id belongs to the process the board was last
  // switched to that id for (inside one of its escapes or swaps); a vertex to
  // the process whose stream emitted it.
  SpanWalker logSpans(spans, false), vertexSpans(spans, true);
  std::map<uint32_t, uint32_t> processOfId;
  std::vector<BoardAccess> chunk(65536);
  const size_t held = board_logSize(board);
  uint32_t owner = 0;
  bool ownerKnown = false;
  for (size_t first = 0; first < held;) {
    const size_t n = board_logCopy(board, first, chunk.data(), chunk.size());
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      const BoardAccess &a = chunk[i];
      if (a.kind == BOARD_ACCESS_OWNER) {
        if (ownerKnown && a.value != owner) {
          tally.ownerSwitches++;
          tally.switchesTo[a.value]++;
        }
        owner = a.value;
        ownerKnown = true;
        if (const uint32_t pid = logSpans.processAt(first + i)) processOfId[a.value] = pid;
      } else if (a.kind == BOARD_ACCESS_WRITE) {
        if (!ownerKnown) {
          owner = a.owner;
          ownerKnown = true;
        }
        const bool dma = a.source == BOARD_SOURCE_DMA;
        if (a.address - BOARD_PIXEL_PORT < BOARD_PIXEL_PORT_SIZE) (dma ? tally.dmaPixelPortWrites : tally.cpuPixelPortWrites)++;
        else (dma ? tally.dmaWrites : tally.cpuWrites)[trace_registerGroup(a.address)]++;
        tally.writesByOwner[a.owner]++;
        const auto holder = processOfId.find(a.owner);
        tally.writesByProcessOwner[{holder == processOfId.end() ? 0 : holder->second, a.owner}]++;
      }
    }
    first += n;
  }
  tally.logDropped = board_logCount(board) - held;
  tally.verticesEmitted = board_vertexCount(board);
  tally.fragmentsDrawn = board_fragmentCount(board);
  std::vector<BoardVertex> vertices(4096);
  for (size_t first = 0; first < tally.verticesEmitted;) {
    const size_t n = board_vertexCopy(board, first, vertices.data(), vertices.size());
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      tally.verticesByOwner[vertices[i].owner]++;
      tally.verticesByProcessOwner[{vertexSpans.processAt(first + i), vertices[i].owner}]++;
    }
    first += n;
  }
  return tally;
}

void demo_printSummary(FILE *out, const Workstation &ws, const DemoOptions &options, const DemoResult &result) {
  std::fprintf(out, "display: %ux%u, %u bits per pixel; window %dx%d at %d,%d\n", ws.screenWidth, ws.screenHeight,
               ws.bitsPerPixel, options.windowWidth, options.windowHeight, options.windowX, options.windowY);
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
  const auto row = [&](const char *title, uint64_t cpu, uint64_t dma) {
    if (cpu || dma)
      std::fprintf(out, "  %-52s %10llu %9llu\n", title, (unsigned long long)cpu, (unsigned long long)dma);
  };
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
  FILE *file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  std::fprintf(file, "# Packets the device module submitted with OGLCMD_SUBMIT_COMMANDS, in order:\n"
                     "# register name (or -), board address, data-word count: data words (floats)\n");
  size_t index = 0;
  for (const SubmittedStream &stream : workstation_submittedStreams()) {
    bool truncated = false;
    const std::vector<TracePacket> packets = trace_decodeStream(stream.words.data(), stream.words.size(), &truncated);
    std::fprintf(file, "# submission %zu: process %u, kernel context 0x%08X, hardware id %u, %zu bytes, %zu packets%s\n",
                 index++, stream.pid, stream.contextHandle, stream.hardwareId, 4 * stream.words.size(), packets.size(),
                 truncated ? ", last one cut" : "");
    for (const TracePacket &packet : packets) std::fprintf(file, "%s\n", trace_formatPacket(packet).c_str());
  }
  const uint64_t count = board_vertexCount(board);
  std::fprintf(file, "# Vertices the geometry processor emitted: %llu\n", (unsigned long long)count);
  std::vector<BoardVertex> vertices(size_t(std::min<uint64_t>(count, 1u << 16)));
  vertices.resize(board_vertexCopy(board, 0, vertices.data(), vertices.size()));
  for (size_t i = 0; i < vertices.size(); ++i) {
    const BoardVertex &v = vertices[i];
    std::fprintf(file, "vertex %zu: primitive 0x%X owner %u position %g %g %g %g colour %g %g %g %g\n", i, v.mode,
                 v.owner, double(v.position[0]), double(v.position[1]), double(v.position[2]),
                 double(v.position[3]), double(v.colour[0]), double(v.colour[1]), double(v.colour[2]),
                 double(v.colour[3]));
  }
  return std::fclose(file) == 0;
}

std::vector<uint32_t> demo_screenPixels(const Workstation &ws) {
  std::vector<uint32_t> pixels(size_t(ws.screenWidth) * ws.screenHeight);
  for (uint32_t y = 0; y < ws.screenHeight; ++y)
    for (uint32_t x = 0; x < ws.screenWidth; ++x)
      pixels[size_t(y) * ws.screenWidth + x] = board_displayColor(ws.board, x, y);
  return pixels;
}

namespace {

// The client rectangle in desktop coordinates.
bool clientOnScreen(HWND window, RECT *rect) {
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
  if (share) *share = DemoWindowShare{};
  if (!ws.window || !(whole ? GetWindowRect(ws.window, &frame) : clientOnScreen(ws.window, &frame)) ||
      frame.right <= frame.left || frame.bottom <= frame.top)
    return {};
  *width = uint32_t(frame.right - frame.left);
  *height = uint32_t(frame.bottom - frame.top);
  std::vector<uint32_t> pixels(size_t(*width) * *height, 0);
  const auto region = whole ? win32_getVisibleWindowRegion : win32_getVisibleRegion;
  std::vector<RECT> rects(64);
  int count = region(ws.window, rects.data(), int(rects.size()));
  if (count > int(rects.size())) {
    rects.resize(size_t(count));
    count = std::min(region(ws.window, rects.data(), int(rects.size())), int(rects.size()));
  }
  uint64_t owned = 0;
  for (int i = 0; i < count; ++i) {
    const RECT &r = rects[i];
    for (LONG y = std::max<LONG>(r.top, 0); y < r.bottom && y < LONG(ws.screenHeight); ++y)
      for (LONG x = std::max<LONG>(r.left, 0); x < r.right && x < LONG(ws.screenWidth); ++x) {
        pixels[size_t(y - frame.top) * *width + size_t(x - frame.left)] = board_displayColor(ws.board, x, y);
        owned++;
      }
  }
  if (share) {
    const auto span = [](LONG from, LONG to, LONG limit) {
      return uint64_t(std::max<LONG>(0, std::min(to, limit) - std::max<LONG>(from, 0)));
    };
    share->pixels = uint64_t(*width) * *height;
    const uint64_t onScreen =
        span(frame.left, frame.right, LONG(ws.screenWidth)) * span(frame.top, frame.bottom, LONG(ws.screenHeight));
    share->offScreen = share->pixels - onScreen;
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

bool demo_writeWindowPng(const std::string &path, const Workstation &ws, DemoWindowShare *share) {
  uint32_t width = 0, height = 0;
  const std::vector<uint32_t> pixels = demo_framedWindowPixels(ws, &width, &height, share);
  return png_writeRgbFile(path.c_str(), width, height, pixels.data());
}

std::string demo_windowShareNote(const std::string &path, const DemoWindowShare &share) {
  std::string parts;
  if (share.covered) parts = std::to_string(share.covered) + " covered by other windows";
  if (share.offScreen) parts += (parts.empty() ? "" : ", ") + std::to_string(share.offScreen) + " off the screen";
  return "the window image " + path + " shows " + std::to_string(share.covered + share.offScreen) + " of " +
         std::to_string(share.pixels) + " pixels black that the first window does not own: " + parts;
}
