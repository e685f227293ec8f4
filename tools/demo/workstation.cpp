/*
 * Boots the simulated kernel side and puts wrappers in front of the engine's route, which pass
 * each call on and record it. An escape or swap notes the board's positions before and after the
 * engine runs, and the difference becomes a span; accepted submissions are kept as streams or
 * handed to a streaming consumer. The shared state is g_route: its mutex guards the records, while
 * the engine lock ties board work to the call that caused it. Where both are held, the engine lock
 * is taken first.
 */
#include "workstation.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "display_modes.h"
#include "drv_board.h"
#include "dsm_packets.h"
#include "engine/boot.h"
#include "ogl_env.h"
#include "oglrt/oglrt.h"

namespace {

constexpr int kBusy = 0x11223344;

// The engine member holds the functions that were in place before the boot put the wrappers there;
// the wrappers forward to them.
struct RouteState {
  std::mutex lock;
  Win32KernelRoute engine{};
  Board *board = nullptr;
  EscapeCounts counts;
  std::vector<SubmittedStream> streams;
  std::vector<EscapeSpan> spans;
  size_t keptWords = 0;
  // 16,777,216 words, or 64 MiB of kept streams.
  size_t wordLimit = size_t(1) << 24;
  const WorkstationStreaming *streaming = nullptr;
};
RouteState g_route;

// The log entries a streaming run lets the board hold before it reads them.
constexpr size_t kDrainEntries = size_t(1) << 16;

// Engine lock held.
void drain(bool always) {
  const WorkstationStreaming *streaming = g_route.streaming;
  if (!streaming || !g_route.board || (!always && board_logSize(g_route.board) < kDrainEntries)) return;
  std::vector<EscapeSpan> spans;
  {
    // The spans are swapped out and the mutex released before onDrain runs, so the callback may
    // itself use functions that take this mutex.
    std::lock_guard<std::mutex> guard(g_route.lock);
    spans.swap(g_route.spans);
  }
  streaming->onDrain(g_route.board, std::move(spans));
}

// Where the board's log and vertex trace stand: taken under the engine lock
// before and after a call, they bound the board work the call did.
EscapeSpan boardPosition() {
  EscapeSpan at{};
  if (!g_route.board) return at;
  // A position is a span of no length; keepSpan later moves its ends.
  at.logFirst = at.logEnd = board_logCount(g_route.board);
  at.vertexFirst = at.vertexEnd = board_vertexCount(g_route.board);
  return at;
}

// The ends are exclusive: log positions 100 before and 130 after give entries 100 to 129. A call
// that moved neither position leaves no span.
void keepSpan(EscapeSpan span, const EscapeSpan &after) {
  span.logEnd = after.logFirst;
  span.vertexEnd = after.vertexFirst;
  span.pid = GetCurrentProcessId();
  if (span.logEnd == span.logFirst && span.vertexEnd == span.vertexFirst) return;
  std::lock_guard<std::mutex> guard(g_route.lock);
  g_route.spans.push_back(span);
}

// The words of an accepted submission, read from the client's buffer (this
// process's memory) before the kernel side copies them.
void keepStream(const void *input, int inputSize, std::vector<uint32_t> *words, uint32_t *handle) {
  OglCmdSubmitCommands record;
  // On an early return words stays empty, which the caller takes as nothing to keep; the
  // submission still goes to the engine.
  if (inputSize < int(sizeof record)) return;
  std::memcpy(&record, input, sizeof record);
  *handle = record.header.contextHandle;
  // Only whole 32-bit words are copied: 12 bytes become 3 words, 10 bytes are passed over.
  if (record.start == 0 || record.byteCount % 4 || record.byteCount > DSM_MAX_BUFFER_BYTES) return;
  words->resize(record.byteCount / 4);
  std::memcpy(words->data(), reinterpret_cast<const void *>(record.start), record.byteCount);
}

int countingEscape(HDC dc, int escape, int inputSize, const void *input, int outputSize, void *output) {
  uint32_t sub = 0;
  std::vector<uint32_t> words;
  uint32_t handle = 0;
  if (escape == OPENGL_CMD && inputSize >= int(sizeof(uint32_t))) {
    std::memcpy(&sub, input, sizeof sub);
    // Copied before the answer is known; the copy is dropped if the engine does not accept the
    // submission.
    if (sub == OGLCMD_SUBMIT_COMMANDS) keepStream(input, inputSize, &words, &handle);
  }
  // The engine lock (recursive) is held over the call so that the board's
  // owner read after it is the one the submission ran under.
  eng_lock();
  const EscapeSpan before = boardPosition();
  // With no engine function the answer is 0, which the code below does not count as accepted.
  const int result = g_route.engine.escape ? g_route.engine.escape(dc, escape, inputSize, input, outputSize, output) : 0;
  const uint32_t hardwareId = g_route.board ? board_owner(g_route.board) : 0;
  keepSpan(before, boardPosition());
  // Comes after keepSpan, so that the consumer gets this call's span along with its log entries.
  drain(false);
  eng_unlock();
  const uint32_t pid = GetCurrentProcessId();
  // The engine lock is already released here, so streams from two threads may be recorded in
  // another order than the board ran them.
  std::lock_guard<std::mutex> guard(g_route.lock);
  EscapeCounts &counts = g_route.counts;
  if (result == kBusy) counts.busyAnswers++;
  switch (escape) {
  case OPENGL_CMD:
    // Only a sub-command that oglCmdInfo knows is used as an index into the array.
    if (oglCmdInfo(sub)) counts.openglCommands[sub]++;
    else counts.otherEscapes[escape]++;
    if (result == 1) {
      ProcessEscapes &process = counts.processes[pid];
      process.contextsCreated += sub == OGLCMD_CREATE_CONTEXT;
      process.contextsDeleted += sub == OGLCMD_DELETE_CONTEXT;
      if (sub == OGLCMD_SUBMIT_COMMANDS) {
        process.submissions++;
        // Adds 0 when keepStream copied nothing, though the submission itself is counted.
        process.submittedBytes += 4 * words.size();
        if (hardwareId) process.hardwareIds.insert(hardwareId);
      }
    }
    break;
  case OPENGL_GETINFO: counts.getInfo++; break;
  case WNDOBJ_SETUP: counts.wndobjSetup++; break;
  default: counts.otherEscapes[escape]++; break;
  }
  // onStream runs with g_route.lock held, and that mutex is not recursive: the callback must not
  // call workstation_resetCounts or anything else that takes it.
  if (sub == OGLCMD_SUBMIT_COMMANDS && result == 1 && !words.empty() && g_route.streaming) {
    g_route.streaming->onStream({handle, std::move(words), pid, hardwareId});
  } else if (sub == OGLCMD_SUBMIT_COMMANDS && result == 1 && !words.empty() &&
             g_route.keptWords + words.size() <= g_route.wordLimit) {
    // The size is added before the move empties words. With a limit of 100 and 90 kept, a stream
    // of 20 is skipped, but a later one of 10 still fits.
    g_route.keptWords += words.size();
    g_route.streams.push_back({handle, std::move(words), pid, hardwareId});
  }
  return result;
}

int countingDescribe(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR *pfd) {
  {
    // Held for the count alone, not across the engine's call.
    std::lock_guard<std::mutex> guard(g_route.lock);
    g_route.counts.pixelFormatCalls++;
  }
  return g_route.engine.describePixelFormat ? g_route.engine.describePixelFormat(dc, format, bytes, pfd) : 0;
}

BOOL countingSetFormat(HDC dc, int format) {
  {
    std::lock_guard<std::mutex> guard(g_route.lock);
    g_route.counts.pixelFormatCalls++;
  }
  return g_route.engine.setPixelFormat ? g_route.engine.setPixelFormat(dc, format) : FALSE;
}

BOOL countingSwap(HDC dc) {
  {
    std::lock_guard<std::mutex> guard(g_route.lock);
    g_route.counts.engineSwaps++;
  }
  // Held over both position readings, so that another thread's escape or swap cannot fall into
  // this span.
  eng_lock();
  const EscapeSpan before = boardPosition();
  const BOOL swapped = g_route.engine.swapBuffers ? g_route.engine.swapBuffers(dc) : FALSE;
  keepSpan(before, boardPosition());
  drain(false);
  eng_unlock();
  return swapped;
}

} // namespace

bool workstation_boot(Workstation *ws, std::string *error, uint32_t width, uint32_t height, uint32_t bits) {
  *ws = Workstation{};
  DEVMODEW mode;
  EngBootOptions options{};
  // With width 0 no mode is passed on, and height and bits are ignored.
  if (width) {
    if (!bits) { // the registry's depth
      eng_registryDevmode(&mode);
      bits = mode.dmBitsPerPel;
    }
    eng_makeDevmode(&mode, width, height, bits, 60);
    options.devmode = &mode;
  }
  if (!eng_boot(&options)) {
    *error = "the kernel side did not boot (display driver, miniport or mode refused)";
    return false;
  }
  const EngDevice *device = eng_device();
  const DrvPdev *pdev = reinterpret_cast<const DrvPdev *>(device->dhpdev);
  ws->board = board_fromAddress(pdev->boardRecord->block.registerWindow, 4);
  if (!ws->board) {
    // The engine is already up at this point, so a failure has to take it down again.
    eng_shutdown();
    *error = "the display driver's register window lies in no board";
    return false;
  }
  ws->screenWidth = pdev->width;
  ws->screenHeight = pdev->height;
  ws->bitsPerPixel = device->gdiInfo.cBitsPixel;
  board_setLogReads(ws->board, false);

  const Win32KernelRoute counting{countingEscape, countingDescribe, countingSetFormat, countingSwap};
  // The call returns the route it replaces. That is stored in g_route only afterwards, so no other
  // thread may be using the route yet.
  const Win32KernelRoute engine = win32_setKernelRoute(&counting);
  std::lock_guard<std::mutex> guard(g_route.lock);
  g_route.engine = engine;
  g_route.board = ws->board;
  // The streaming consumer and the word limit are not reset, so they may be set before the boot.
  g_route.counts = EscapeCounts{};
  g_route.streams.clear();
  g_route.spans.clear();
  g_route.keptWords = 0;
  return true;
}

// Each handle is tested and then cleared, so a half-opened window can be closed and a second call
// does nothing.
void workstation_closeWindow(Workstation *ws) {
  if (ws->context) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(ws->context);
  }
  if (ws->dc) ReleaseDC(ws->window, ws->dc);
  if (ws->window) DestroyWindow(ws->window);
  ws->context = nullptr;
  ws->dc = nullptr;
  ws->window = nullptr;
}

void workstation_shutdown(Workstation *ws) {
  // Done first, while the kernel side is still up.
  workstation_closeWindow(ws);
  if (eng_booted()) {
    {
      std::lock_guard<std::mutex> guard(g_route.lock);
      win32_setKernelRoute(&g_route.engine); // the engine's shutdown removes its own
      g_route.engine = Win32KernelRoute{};
      g_route.board = nullptr;
    }
    eng_shutdown();
  }
  *ws = Workstation{};
}

void workstation_forcePipeline(bool force) {
  HDC dc = GetDC(nullptr);
  OglrtDriverInfo info{};
  const bool loaded = dc && eng_booted() && oglrt_findDriver(dc, &info);
  if (dc) ReleaseDC(nullptr, dc);
  auto *table = loaded ? reinterpret_cast<OglEnvEntry *>(GetProcAddress(info.module, "vtOgl_envTable")) : nullptr;
  if (table) {
    // The table entry takes the place of the variable: a null value stands for unset. The literal
    // lives as long as the program, so the stored pointer stays valid.
    table[OGL_ENV_VTOGLINT_DSM_DISABLE_ACCELERATION].value = force ? "1" : nullptr;
    return;
  }
  if (force) setenv("VTOGLINT_DSM_DISABLE_ACCELERATION", "1", 1);
  else unsetenv("VTOGLINT_DSM_DISABLE_ACCELERATION");
}

namespace {

// What the display driver offers OpenGL in the current mode, for the
// refusal: "N formats: double-buffered, single-buffered ...".
std::string formatsOffered(HDC dc) {
  PIXELFORMATDESCRIPTOR d{};
  // The return value is the highest format index, and indices start at 1.
  const int count = DescribePixelFormat(dc, 1, sizeof d, &d);
  std::string kinds;
  for (int i = 1; i <= count; ++i) {
    if (!DescribePixelFormat(dc, i, sizeof d, &d)) continue;
    kinds += std::string(kinds.empty() ? "" : ", ") + ((d.dwFlags & PFD_DOUBLEBUFFER) ? "double" : "single") +
             "-buffered " + (d.iPixelType == PFD_TYPE_RGBA ? "RGBA " : "colour-index ") + std::to_string(d.cColorBits) +
             "-bit";
  }
  return std::to_string(count) + (count == 1 ? " format: " : " formats: ") + (kinds.empty() ? "none" : kinds);
}

} // namespace

HWND workstation_createWindow(const char *title, int x, int y, int width, int height) {
  RECT r{x, y, x + width, y + height};
  // Grows the client rectangle outwards: with a frame 4 wide, a client area at x 100 gives a
  // window at x 96.
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  return win32_createWindow(title, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

bool workstation_openFormatWindow(const char *title, int x, int y, int width, int height,
                                  const PIXELFORMATDESCRIPTOR &want, HWND *window, HDC *dc, HGLRC *context,
                                  std::string *error) {
  *window = workstation_createWindow(title, x, y, width, height);
  *dc = *window ? GetDC(*window) : nullptr;
  if (!*dc) {
    *error = "no window";
    return false;
  }
  // This picks the nearest format, so success does not promise that each field of want is met.
  const int format = ChoosePixelFormat(*dc, &want);
  if (format <= 0 || !SetPixelFormat(*dc, format, &want)) {
    *error = std::string("this display mode offers OpenGL no double-buffered ") +
             (want.iPixelType == PFD_TYPE_RGBA ? "RGBA" : "colour-index") + " pixel format" +
             (want.cDepthBits ? " with a depth buffer" : "") + " (" + formatsOffered(*dc) + ")" +
             demo_doubleBufferSettingNote();
    return false;
  }
  *context = wglCreateContext(*dc);
  if (!*context || !wglMakeCurrent(*dc, *context)) {
    *error = "the runtime could not create or bind a rendering context";
    return false;
  }
  return true;
}

bool workstation_openRgbaWindow(const char *title, int x, int y, int width, int height, HWND *window, HDC *dc,
                                HGLRC *context, std::string *error) {
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  want.iPixelType = PFD_TYPE_RGBA;
  want.cColorBits = 24;
  want.cDepthBits = 24;
  want.cAccumBits = 48; // the complete scene blends two frames in the accumulation buffer
  return workstation_openFormatWindow(title, x, y, width, height, want, window, dc, context, error);
}

bool workstation_openGlWindow(Workstation *ws, int x, int y, int width, int height, std::string *error) {
  return workstation_openRgbaWindow("lark demo", x, y, width, height, &ws->window, &ws->dc, &ws->context, error);
}

// These return references to the live records without locking; a reset or a new boot empties what
// they refer to.
const EscapeCounts &workstation_escapeCounts() { return g_route.counts; }
const std::vector<SubmittedStream> &workstation_submittedStreams() { return g_route.streams; }
const std::vector<EscapeSpan> &workstation_escapeSpans() { return g_route.spans; }

void workstation_resetCounts() {
  std::lock_guard<std::mutex> guard(g_route.lock);
  g_route.counts = EscapeCounts{};
  g_route.streams.clear();
  g_route.spans.clear();
  // Cleared along with the streams, so the whole word limit is available again.
  g_route.keptWords = 0;
}

void workstation_setStreaming(const WorkstationStreaming *streaming) {
  // Both locks are needed: drain reads the pointer under the engine lock alone, countingEscape
  // under the mutex alone. Only the pointer is stored, so the object must live until another call
  // replaces it.
  eng_lock();
  {
    std::lock_guard<std::mutex> guard(g_route.lock);
    g_route.streaming = streaming;
  }
  eng_unlock();
}

void workstation_drain() {
  eng_lock();
  // Skips the log-size test, so onDrain may get an empty span list; without a consumer or a board
  // nothing happens.
  drain(true);
  eng_unlock();
}

void workstation_setStreamLimit(size_t words) {
  std::lock_guard<std::mutex> guard(g_route.lock);
  // A lower limit drops nothing already kept; it only stops further streams.
  g_route.wordLimit = words;
}
