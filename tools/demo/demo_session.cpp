#include "demo_session.h"

#include <GL/gl.h>

#include <algorithm>
#include <barrier>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "drv_board.h"
#include "engine/boot.h"
#include "heidi/heidi_standard.h"
#include "heidi_play.h"
#include "packet_trace.h"

namespace {

// Room round a window's client area for its frame and title bar, as the
// window system adds them, and the gap between windows in rows.
constexpr int kFrameRoom = WIN32_FRAME_BORDER, kTitleRoom = WIN32_FRAME_BORDER + WIN32_TITLE_HEIGHT, kGap = 16;
// What a spread window shows of itself at least, beside or above the next
// one: its border, the start of its title bar and of its client area.
constexpr int kLeastShown = 2 * kTitleRoom;

// The windows open one at a time in a fixed order, the OpenGL windows by
// index and then the HEIDI window, each above those before it: where
// windows overlap, every run stacks them alike and so shows the same screen.
class OpeningOrder {
public:
  void waitFor(uint32_t turn) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return next_ == turn; });
  }
  void done() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      ++next_;
    }
    changed_.notify_all();
  }

private:
  std::mutex lock_;
  std::condition_variable changed_;
  uint32_t next_ = 0;
};

// What one process's thread does: its window (in its turn), the frames with
// a GDI tick after each, then it waits for the caller to look before it
// cleans up.
void runProcess(const Workstation &ws, const DemoOptions &options, const DemoScene &scene, uint32_t index,
                const RECT &rect, OpeningOrder &order, std::barrier<> &sync, HWND *window,
                DemoProcessResult *result, DemoStreaming *streaming) {
  win32_setCurrentProcessId(result->pid);
  Workstation mine = ws;
  mine.window = nullptr;
  mine.dc = nullptr;
  mine.context = nullptr;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  std::string error;
  order.waitFor(index);
  bool ok = workstation_openGlWindow(&mine, rect.left, rect.top, width, height, &error);
  // The frame before the next window opens: from now on no window below
  // draws where it lies.
  if (options.desktop && mine.window) desktop_paintFrame(mine.window);
  order.done();
  if (ok) {
    scene.setUp(width, height);
    const auto tick = [&](uint32_t frame) {
      if (options.desktop) desktop_tick(index, frame, options.frames);
      if (index == 0 && frame < 2 && streaming && streaming->frameDrawn) streaming->frameDrawn(frame);
      // A long run tells how far it is, each tenth of the frames once.
      const uint64_t done = uint64_t(frame) + 1;
      if (index == 0 && options.frames >= kDemoProgressFrames && done * 10 / options.frames != frame * 10ull / options.frames)
        std::fprintf(stderr, "lark_demo: %llu of %u frames drawn\n", (unsigned long long)done, options.frames);
    };
    ok = demo_drawFrames(mine.dc, scene, options.frames, tick, &result->frameMilliseconds, &error);
    glFinish();
    result->scene = demo_sceneReport();
  }
  *window = mine.window;
  sync.arrive_and_wait(); // drawn
  sync.arrive_and_wait(); // looked at
  workstation_closeWindow(&mine);
  if (!ok) result->error = error;
}

} // namespace

namespace {

// The rows: windows a frame, title bar and gap apart from windowX, windowY,
// as many as the screen holds (the rows above the taskbar).
struct Rows {
  int stepX, stepY, perRow, rows;
};
Rows rowsOn(const DemoOptions &options, uint32_t screenWidth, uint32_t screenHeight) {
  Rows r;
  const int bottom = int(desktop_taskbarOn(screenWidth, screenHeight).top);
  r.stepX = options.windowWidth + 2 * kFrameRoom + kGap;
  r.stepY = options.windowHeight + kTitleRoom + kFrameRoom + kGap;
  r.perRow = std::max(1, (int(screenWidth) - options.windowX) / r.stepX);
  r.rows = std::max(1, (bottom - options.windowY - options.windowHeight - kFrameRoom) / r.stepY + 1);
  return r;
}

// The first window, frame included, on the screen above the taskbar.
bool firstFits(const DemoOptions &options, uint32_t screenWidth, uint32_t screenHeight) {
  return options.windowX >= kFrameRoom && options.windowY >= kTitleRoom &&
         options.windowX + options.windowWidth + kFrameRoom <= int(screenWidth) &&
         options.windowY + options.windowHeight + kFrameRoom <= int(desktop_taskbarOn(screenWidth, screenHeight).top);
}

// One direction of a spread: the near edges (frame included) of n windows
// `size` long, from start to start + span. From `from` when the room before
// `end` holds them there, else as near it as it does; windows that cannot
// stand kLeastShown apart inside the room go past its far edge, the last
// still showing that much.
struct Span {
  int start, span;
};
Span spanOn(int from, int size, int n, int end) {
  const int fitEnd = end - size; // the last near edge that keeps a window inside
  Span s{std::clamp(from, 0, std::max(0, fitEnd)), 0};
  int last = std::max(s.start, fitEnd);
  const int least = (n - 1) * kLeastShown;
  if (last - s.start < least) {
    last = std::max(0, std::min(s.start + least, end - kLeastShown));
    s.start = std::max(0, std::min(s.start, last - least));
  }
  s.span = std::max(0, last - s.start);
  return s;
}

// Windows the rows cannot hold (or a first window the screen cannot hold at
// windowX, windowY): spread over the room the screen leaves above the
// taskbar in columns and rows, each over part of the ones before it, so that
// every window keeps its title bar and top left in view. Of the arrangements
// the one that covers least of the taskbar wins, then the one that shows the
// most of the first window (the others show as much or more).
struct Spread {
  Span x, y;
  int columns, rows;
};
Spread spreadOn(const DemoOptions &options, uint32_t count, uint32_t screenWidth, uint32_t screenHeight) {
  const int bottom = int(desktop_taskbarOn(screenWidth, screenHeight).top);
  const int width = options.windowWidth + 2 * kFrameRoom, height = options.windowHeight + kTitleRoom + kFrameRoom;
  const int n = int(std::max<uint32_t>(1, count));
  Spread best{};
  long long leastOver = -1, most = -1;
  for (int columns = 1; columns <= n; ++columns) {
    const int rows = (n + columns - 1) / columns;
    const Span x = spanOn(options.windowX - kFrameRoom, width, columns, int(screenWidth));
    const Span y = spanOn(options.windowY - kTitleRoom, height, rows, bottom);
    const long long over = std::max(0, y.start + y.span + height - bottom);
    const long long shownX = columns > 1 ? std::min(x.span / (columns - 1), width) : width;
    const long long shownY = rows > 1 ? std::min(y.span / (rows - 1), height) : height;
    if (leastOver < 0 || over < leastOver || (over == leastOver && shownX * shownY > most)) {
      leastOver = over;
      most = shownX * shownY;
      best = Spread{x, y, columns, rows};
    }
  }
  return best;
}

} // namespace

RECT demo_windowRect(const DemoOptions &options, uint32_t index, uint32_t count, uint32_t screenWidth,
                     uint32_t screenHeight) {
  const Rows r = rowsOn(options, screenWidth, screenHeight);
  int left = options.windowX, top = options.windowY;
  if (int(count) <= r.perRow * r.rows && firstFits(options, screenWidth, screenHeight)) {
    left += int(index) % r.perRow * r.stepX;
    top += int(index) / r.perRow % r.rows * r.stepY;
  } else {
    const Spread s = spreadOn(options, count, screenWidth, screenHeight);
    const int column = int(index) % s.columns, row = int(index) / s.columns % s.rows;
    left = s.x.start + kFrameRoom + (s.columns > 1 ? s.x.span * column / (s.columns - 1) : 0);
    top = s.y.start + kTitleRoom + (s.rows > 1 ? s.y.span * row / (s.rows - 1) : 0);
  }
  return RECT{left, top, left + options.windowWidth, top + options.windowHeight};
}

std::string demo_layoutProblem(const DemoOptions &options, uint32_t count, uint32_t screenWidth,
                               uint32_t screenHeight) {
  const std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
  const std::string window = std::to_string(options.windowWidth) + "x" + std::to_string(options.windowHeight);
  const Rows r = rowsOn(options, screenWidth, screenHeight);
  const bool fits = firstFits(options, screenWidth, screenHeight);
  if (int(count) <= r.perRow * r.rows && fits) return "";
  const Spread s = spreadOn(options, count, screenWidth, screenHeight);
  const std::string where = s.x.span || s.y.span ? ", so they are spread over the screen"
                                                 : ", and no room to spread them: they lie over the first";
  if (!fits) {
    const RECT first = demo_windowRect(options, 0, count, screenWidth, screenHeight);
    return "a " + window + " window at " + std::to_string(options.windowX) + "," + std::to_string(options.windowY) +
           " does not fit the " + screen + " screen above the taskbar with its frame: the first lies at " +
           std::to_string(first.left) + "," + std::to_string(first.top) + (count > 1 ? where : "");
  }
  return std::to_string(count) + " windows of " + window + " do not fit side by side on the " + screen +
         " screen: there is room for " + std::to_string(r.perRow * r.rows) + where;
}

namespace {

// Windows with their frames and title bars, a gap apart.
bool apart(const RECT &a, const RECT &b) {
  return a.right + kFrameRoom + kGap <= b.left - kFrameRoom || b.right + kFrameRoom + kGap <= a.left - kFrameRoom ||
         a.bottom + kFrameRoom + kGap <= b.top - kTitleRoom || b.bottom + kFrameRoom + kGap <= a.top - kTitleRoom;
}

} // namespace

RECT demo_heidiRect(const DemoOptions &options, uint32_t glWindows, const HeidiScene &scene, uint32_t screenWidth,
                    uint32_t screenHeight, bool *free) {
  std::vector<RECT> gl;
  for (uint32_t i = 0; i < glWindows; ++i)
    gl.push_back(demo_windowRect(options, i, glWindows, screenWidth, screenHeight));
  const LONG bottom = desktop_taskbarOn(screenWidth, screenHeight).top;
  const auto fits = [&](LONG left, LONG top) {
    const RECT r{left, top, left + scene.width, top + scene.height};
    if (left < kFrameRoom || top < kTitleRoom || r.right + kFrameRoom > LONG(screenWidth) ||
        r.bottom + kFrameRoom > bottom)
      return false;
    for (const RECT &w : gl)
      if (!apart(r, w)) return false;
    return true;
  };
  if (free) *free = true;
  // The place the next OpenGL window would take.
  const RECT slot = demo_windowRect(options, glWindows, glWindows + 1, screenWidth, screenHeight);
  if (fits(slot.left, slot.top)) return RECT{slot.left, slot.top, slot.left + scene.width, slot.top + scene.height};
  // Else the first free place from the top, then from the left. Any free
  // place can slide up and left until a screen edge or an OpenGL window's
  // frame stops it, so these edges are the only places to try.
  std::vector<LONG> lefts{kFrameRoom, options.windowX}, tops{kTitleRoom, options.windowY};
  for (const RECT &w : gl) {
    lefts.push_back(w.right + kFrameRoom + kGap + kFrameRoom);
    tops.push_back(w.bottom + kFrameRoom + kGap + kTitleRoom);
  }
  std::sort(lefts.begin(), lefts.end());
  std::sort(tops.begin(), tops.end());
  for (LONG top : tops)
    for (LONG left : lefts)
      if (fits(left, top)) return RECT{left, top, left + scene.width, top + scene.height};
  // No room: the lower right above the taskbar, over OpenGL windows.
  if (free) *free = false;
  const LONG left = std::max<LONG>(kFrameRoom, LONG(screenWidth) - scene.width - kFrameRoom - kGap);
  const LONG top = std::max<LONG>(kTitleRoom, bottom - scene.height - kFrameRoom - kGap);
  return RECT{left, top, left + scene.width, top + scene.height};
}

std::string demo_heidiLayoutProblem(const DemoOptions &options, uint32_t glWindows, const HeidiScene &scene,
                                    uint32_t screenWidth, uint32_t screenHeight) {
  bool free = true;
  const RECT r = demo_heidiRect(options, glWindows, scene, screenWidth, screenHeight, &free);
  if (free) return "";
  return "the " + std::to_string(scene.width) + "x" + std::to_string(scene.height) +
         " HEIDI window does not fit beside the OpenGL windows on the " + std::to_string(screenWidth) + "x" +
         std::to_string(screenHeight) + " screen: it lies over them at " + std::to_string(r.left) + "," +
         std::to_string(r.top);
}

namespace {

// The HEIDI process's steps, run on the calling thread under its process id.
class HeidiProcess {
public:
  HeidiProcess(const HeidiScene &scene, bool frame, DemoHeidiResult *result)
      : scene_(scene), frame_(frame), result_(result), caller_(GetCurrentProcessId()) {}
  // Makes the device: varnhd probes the board on the desktop's device context.
  void makeDevice() {
    heidi_clearStandardCalls();
    asHeidi([&] { device_ = heidi_makeDevice(&result_->error); });
    result_->deviceMade = device_ != nullptr;
  }
  // The window, the device bound to it and the scene played. False when
  // there was a device but no window.
  bool play() {
    if (!device_) return true;
    const RECT &r = result_->window;
    asHeidi([&] {
      window_ = workstation_createWindow("HEIDI", r.left, r.top, r.right - r.left, r.bottom - r.top);
      if (window_ && frame_) desktop_paintFrame(window_);
      dc_ = window_ ? GetDC(window_) : nullptr;
      if (dc_) result_->counts = heidi_playInWindow(device_, window_, dc_, scene_);
    });
    result_->fallbacks = heidi_standardCalls().size();
    if (!dc_) result_->error = "cannot make the HEIDI window";
    return dc_ != nullptr;
  }
  // The device (with its contexts and render thread) and the window go.
  void close() {
    asHeidi([&] {
      if (device_) heidi_deleteDevice(device_);
      if (dc_) ReleaseDC(window_, dc_);
      if (window_) DestroyWindow(window_);
    });
    device_ = nullptr;
    dc_ = nullptr;
    window_ = nullptr;
  }

private:
  template <typename Step> void asHeidi(Step step) {
    win32_setCurrentProcessId(result_->pid);
    step();
    win32_setCurrentProcessId(caller_);
  }
  const HeidiScene &scene_;
  bool frame_;
  DemoHeidiResult *result_;
  DWORD caller_;
  HT_Device_Data *device_ = nullptr;
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

// What the board did for process pid under its own hardware ids (not GDI's,
// whose id the kernel takes for clears and copies inside an escape).
void demo_countProcessWork(const BoardTally &board, uint32_t pid, const std::set<uint32_t> &ids, uint64_t *writes,
                           uint64_t *vertices) {
  for (uint32_t id : ids) {
    const auto w = board.writesByProcessOwner.find({pid, id});
    if (w != board.writesByProcessOwner.end()) *writes += w->second;
    const auto v = board.verticesByProcessOwner.find({pid, id});
    if (v != board.verticesByProcessOwner.end()) *vertices += v->second;
  }
}

} // namespace

bool demo_runSession(Workstation *ws, const DemoOptions &options, const DemoScene &scene, DemoSession *session,
                     const std::function<void(const std::vector<HWND> &)> &whileDrawn, std::string *error,
                     const HeidiScene *heidiScene, DemoStreaming *streaming) {
  *session = DemoSession{};
  session->total.pipeline = options.pipeline;
  workstation_forcePipeline(options.pipeline);
  // The kernel module loads at the first pixel-format request; what it keeps
  // for the board from then on is in every count.
  HDC desktopDc = GetDC(nullptr);
  DescribePixelFormat(desktopDc, 1, 0, nullptr);
  ReleaseDC(nullptr, desktopDc);
  session->gdiHardwareId = reinterpret_cast<const DrvPdev *>(eng_device()->dhpdev)->hwBlock.contextId;

  const uint32_t count = std::max<uint32_t>(1, options.processes);
  std::vector<RECT> rects;
  for (uint32_t i = 0; i < count; ++i)
    rects.push_back(demo_windowRect(options, i, count, ws->screenWidth, ws->screenHeight));
  DemoHeidiResult &heidiResult = session->heidi;
  std::unique_ptr<HeidiProcess> heidi;
  if (heidiScene) {
    heidiResult.played = true;
    heidiResult.pipeline = options.pipeline;
    heidiResult.pid = kDemoFirstPid + count;
    eng_startProcess(heidiResult.pid);
    heidiResult.window = demo_heidiRect(options, count, *heidiScene, ws->screenWidth, ws->screenHeight);
    heidi = std::make_unique<HeidiProcess>(*heidiScene, options.desktop, &heidiResult);
  }
  board_logClear(ws->board);
  board_vertexClear(ws->board);
  const size_t streamsBefore = board_streamCount(ws->board);
  workstation_resetCounts();
  desktop_resetCalls();
  // Unhooked on every way out.
  struct Unhook {
    DemoStreaming *streaming;
    ~Unhook() {
      if (streaming) streaming->stop();
    }
  } unhook{streaming};
  if (streaming) streaming->start();
  session->before = demo_stackCounts();
  // The taskbar's window goes on every way out.
  struct CloseTaskbar {
    ~CloseTaskbar() { desktop_close(); }
  } closeTaskbar;
  if (heidi) heidi->makeDevice();
  // A button for the HEIDI window only when it will open: in pipeline mode
  // the plug-in refuses its device and there is no window.
  if (options.desktop && !desktop_paint(count + (heidi && heidiResult.deviceMade ? 1 : 0))) {
    *error = "the display driver refused a GDI drawing call";
    if (heidi) {
      heidi->close();
      eng_endProcess(heidiResult.pid);
    }
    return false;
  }

  session->processes.resize(count);
  std::vector<HWND> windows(count, nullptr);
  OpeningOrder order;
  std::barrier<> sync(std::ptrdiff_t(count) + 1);
  std::vector<std::thread> threads;
  for (uint32_t i = 0; i < count; ++i) {
    session->processes[i].pid = kDemoFirstPid + i;
    eng_startProcess(session->processes[i].pid);
    session->processes[i].window = rects[i];
    threads.emplace_back(runProcess, std::cref(*ws), std::cref(options), std::cref(scene), i, std::cref(rects[i]),
                         std::ref(order), std::ref(sync), &windows[i], &session->processes[i], streaming);
  }
  // The HEIDI process plays while the OpenGL processes draw, its window
  // beside theirs (or, without room, above them): the board changes hands
  // between all of them.
  bool heidiPlayed = true;
  if (heidi) {
    order.waitFor(count);
    heidiPlayed = heidi->play();
    if (options.desktop && heidiResult.deviceMade) desktop_tick(count, 0, 1);
  }
  sync.arrive_and_wait(); // every OpenGL process has drawn
  session->drawing = demo_stackCounts();
  if (whileDrawn) whileDrawn(windows);
  sync.arrive_and_wait();
  for (std::thread &thread : threads) thread.join();
  if (heidi) heidi->close();
  for (DemoProcessResult &process : session->processes) {
    eng_endProcess(process.pid);
    process.ended = true;
  }
  if (heidi) {
    eng_endProcess(heidiResult.pid);
    heidiResult.ended = true;
  }
  session->after = demo_stackCounts();
  session->desktop = desktop_calls();

  DemoResult &total = session->total;
  total.firstWindow = rects.front();
  demo_collect(ws->board, streamsBefore, &total, streaming);
  bool ok = true;
  for (DemoProcessResult &process : session->processes) {
    total.frameMilliseconds.insert(total.frameMilliseconds.end(), process.frameMilliseconds.begin(),
                                   process.frameMilliseconds.end());
    total.sceneReports.push_back(process.scene);
    const auto found = total.escapes.processes.find(process.pid);
    if (found != total.escapes.processes.end()) process.escapes = found->second;
    demo_countProcessWork(total.board, process.pid, process.escapes.hardwareIds, &process.boardWrites, &process.vertices);
    if (streaming) {
      const auto packets = streaming->trace.packetsByProcess.find(process.pid);
      if (packets != streaming->trace.packetsByProcess.end()) process.submittedPackets = packets->second;
    }
    for (const SubmittedStream &stream : workstation_submittedStreams())
      if (stream.pid == process.pid)
        process.submittedPackets += trace_decodeStream(stream.words.data(), stream.words.size()).size();
    if (!process.error.empty()) {
      if (ok) *error = "process " + std::to_string(process.pid) + ": " + process.error;
      ok = false;
    }
  }
  if (heidi) {
    const auto found = total.escapes.processes.find(heidiResult.pid);
    if (found != total.escapes.processes.end()) heidiResult.escapes = found->second;
    demo_countProcessWork(total.board, heidiResult.pid, heidiResult.escapes.hardwareIds, &heidiResult.boardWrites, &heidiResult.vertices);
    if (!heidiPlayed && ok) {
      *error = "process " + std::to_string(heidiResult.pid) + ": " + heidiResult.error;
      ok = false;
    }
  }
  total.frames = uint32_t(total.frameMilliseconds.size());
  return ok;
}

namespace {

double mean(const std::vector<double> &values) {
  double sum = 0;
  for (double v : values) sum += v;
  return values.empty() ? 0 : sum / double(values.size());
}

std::string idList(const std::set<uint32_t> &ids) {
  std::string text;
  for (uint32_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text.empty() ? "none" : text;
}

} // namespace

void demo_printSession(FILE *out, const DemoSession &session) {
  for (const DemoProcessResult &p : session.processes) {
    const RECT &w = p.window;
    std::fprintf(out,
                 "process %u: window %ldx%ld at %ld,%ld; %zu frames, %.3f ms mean; contexts %llu created, %llu "
                 "deleted; %llu command buffers, %llu packets, %llu bytes; hardware id %s; %llu board writes and "
                 "%llu vertices under it; %s\n",
                 p.pid, long(w.right - w.left), long(w.bottom - w.top), long(w.left), long(w.top),
                 p.frameMilliseconds.size(), mean(p.frameMilliseconds),
                 (unsigned long long)p.escapes.contextsCreated, (unsigned long long)p.escapes.contextsDeleted,
                 (unsigned long long)p.escapes.submissions, (unsigned long long)p.submittedPackets,
                 (unsigned long long)p.escapes.submittedBytes, idList(p.escapes.hardwareIds).c_str(),
                 (unsigned long long)p.boardWrites, (unsigned long long)p.vertices,
                 p.error.empty() ? (p.ended ? "ended" : "running") : p.error.c_str());
  }
  if (session.heidi.played) demo_printHeidi(out, session.heidi);
  const BoardTally &board = session.total.board;
  uint64_t toGdi = 0, toGl = 0;
  for (const auto &[id, switches] : board.switchesTo) (id == session.gdiHardwareId ? toGdi : toGl) += switches;
  std::fprintf(out, "owner switches: %llu to GDI (hardware id %u), %llu to OpenGL contexts\n",
               (unsigned long long)toGdi, session.gdiHardwareId, (unsigned long long)toGl);
  const DesktopCalls &d = session.desktop;
  std::fprintf(out,
               "desktop: %llu GDI calls through the display driver (%llu fills, %llu paints, %llu lines, %llu "
               "copies)%s\n",
               (unsigned long long)d.total(), (unsigned long long)d.fills, (unsigned long long)d.paints,
               (unsigned long long)d.lines, (unsigned long long)d.copies,
               d.refused ? (", " + std::to_string(d.refused) + " refused").c_str() : "");
  if (session.processes.empty()) return; // the session stopped before its first count
  std::fprintf(out, "kernel-side counts:\n");
  const char *titles[] = {"before", "drawing", "after"};
  const StackCounts *columns[] = {&session.before, &session.drawing, &session.after};
  demo_printCounts(out, titles, columns, 3);
  std::fprintf(out, "%s\n", session.before == session.after
                                ? "every count is back where it started"
                                : "NOT every count came back (see the table)");
}
