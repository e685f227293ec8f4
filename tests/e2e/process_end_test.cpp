// Simulated processes that stop or end, on the whole stack. A thread of one
// process stopped inside wglCreateContext or wglDeleteContext blocks no
// other process's make-current, creation or deletion, before or after its
// process ends. A process that ends takes its windows, its context handles
// and its registry keys with it: the window below gains their pixels,
// nothing of them stays on the screen, calls made under the ended id
// afterwards are refused, making nothing, and a new process later served
// the same id finds none of the ended one's contexts nor waits for its
// stopped thread. A thread of the ended process is refused every platform
// call and reaches nothing of another process, also once the id is served
// again; serving it waits for the end to finish. Both modes, at 32 and 8
// bits per pixel.
#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "icd_interface.h"
#include "ogl_escape.h"
#include "oglrt/oglrt.h"
#include "registry/registry.h"
#include "sim_process.h"
#include "stack_config.h"
#include "win32/win32_process_end.h"
#include "window_fill.h"

// Its own namespace: the isolation programs build as one unit.
namespace process_end {
namespace {

using namespace std::chrono_literals;

constexpr DWORD kOwnPid = 101, kStoppedPid = 303;
constexpr int kSide = 100;
constexpr auto kPatience = 3s;

// Holds the first OPENGL_CMD escape of one sub-command made under one process
// id until released: the thread making it stops there, inside the call that
// sent it.
struct StoppingRoute {
  static inline Win32KernelRoute inner{};
  static inline std::atomic<DWORD> pid{0};
  static inline std::atomic<uint32_t> subCommand{0};
  static inline std::atomic<bool> stopped{false}, released{false};

  static int escape(HDC dc, int escape, int inputSize, const void *input, int outputSize, void *output) {
    const auto through = inner.escape; // the route may be put back meanwhile
    uint32_t sub = 0;
    if (escape == OPENGL_CMD && input && inputSize >= int(sizeof sub))
      std::memcpy(&sub, input, sizeof sub);
    // The first such call stops; later ones (a process served the id
    // meanwhile) go through.
    if (GetCurrentProcessId() == pid.load() && sub == subCommand.load() && !stopped.exchange(true)) {
      while (!released)
        std::this_thread::sleep_for(1ms);
    }
    return through(dc, escape, inputSize, input, outputSize, output);
  }
  static void install(DWORD who, uint32_t sub) {
    pid = who;
    subCommand = sub;
    stopped = released = false;
    const Win32KernelRoute previous = win32_setKernelRoute(nullptr);
    if (previous.escape != escape)
      inner = previous;
    Win32KernelRoute hooked = inner;
    hooked.escape = escape;
    win32_setKernelRoute(&hooked);
  }
  static void remove() {
    if (inner.escape)
      win32_setKernelRoute(&inner);
    released = true;
  }
};

using Fill = WindowFill;
constexpr Fill kOwnFill{0x2040E0, 0.75, 3}, kEndedFill{0xC02040, 0.25, 5};

void clearTo(const Fill &fill) { clearWindowTo(fill, kSide, kSide); }

// The window's back buffer colours, 0x00RRGGBB.
std::vector<uint32_t> readColours() {
  std::vector<uint8_t> rgba(4 * kSide * kSide);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> out(kSide * kSide);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
  return out;
}

// The calling thread's current context clears its window to fill.
void expectOwnContextDraws(const Fill &fill) {
  clearTo(fill);
  glFinish();
  const std::vector<uint32_t> drawn = readColours();
  EXPECT_EQ(drawn.front(), drawn.back());
  EXPECT_NE(drawn.front(), 0u) << "the new process's own context draws";
}

class ProcessEnd : public E2eStack, public ::testing::WithParamInterface<StackConfig> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    own_ = std::make_unique<SimProcess>(kOwnPid);
    ended_ = std::make_unique<SimProcess>(kStoppedPid);
    open(*own_, 100, 100, kOwnFill);
    open(*ended_, 150, 150, kEndedFill);
  }
  void TearDown() override {
    StoppingRoute::remove();
    if (stoppedCall_.valid())
      stoppedCall_.wait();
    stopper_.reset();
    // The ended process's thread lets its context go; the context itself
    // went with the process.
    if (endedInTest_)
      ended_->call([](GlWindow &gl) { forgetEndedGlWindow(&gl); });
    endSimProcesses({&ended_, &own_}, [](GlWindow &gl) { closeGlWindow(&gl); });
    E2eStack::TearDown();
  }
  void open(SimProcess &process, int x, int y, const Fill &fill) {
    process.call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, x, y, kSide, kSide, &error)) << error;
      clearTo(fill);
      SwapBuffers(gl.dc);
      clearTo(fill);
      glFinish();
    });
  }
  // Runs step on the process's thread: true when it ended in time.
  static bool callEnds(SimProcess &process, const std::function<void(GlWindow &)> &step) {
    std::promise<void> done;
    process.start([&](GlWindow &gl) {
      step(gl);
      done.set_value();
    });
    const bool ended = done.get_future().wait_for(kPatience) == std::future_status::ready;
    // A call still blocked is let go, so the test goes on to its report.
    if (!ended)
      StoppingRoute::released = true;
    process.join();
    return ended;
  }
  bool ownCallEnds(const std::function<void(GlWindow &)> &step) { return callEnds(*own_, step); }
  // Make-current, creation and deletion of the own process, each in time.
  void expectOwnContextCallsServed(const char *what) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(ownCallEnds([](GlWindow &gl) {
      EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
      EXPECT_TRUE(wglMakeCurrent(gl.dc, gl.context));
    })) << "make-current blocked";
    EXPECT_TRUE(ownCallEnds([](GlWindow &gl) {
      HGLRC extra = wglCreateContext(gl.dc);
      EXPECT_NE(extra, nullptr);
      EXPECT_TRUE(wglDeleteContext(extra));
    })) << "creation or deletion blocked";
  }

  // Stops a thread of the other process inside the call that sends
  // subCommand, and waits until it is there.
  void stopInside(uint32_t subCommand, const std::function<void(HDC)> &calls) {
    StoppingRoute::install(kStoppedPid, subCommand);
    stopper_ = std::make_unique<SimProcess>(kStoppedPid);
    stoppedCall_ = std::async(std::launch::async, [this, calls, dc = ended_->gl().dc] {
      stopper_->call([&](GlWindow &) { calls(dc); });
    });
    for (auto until = std::chrono::steady_clock::now() + kPatience;
         !StoppingRoute::stopped && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(StoppingRoute::stopped) << "the other thread never reached the call";
  }
  void letGo() {
    StoppingRoute::remove();
    stoppedCall_.wait();
    stopper_.reset();
  }

  void endOther() {
    eng_endProcess(kStoppedPid);
    endedInTest_ = true;
  }

  std::unique_ptr<SimProcess> own_, ended_, stopper_;
  std::future<void> stoppedCall_;
  bool endedInTest_ = false;
};

// A thread of the other process stopped inside creation, then inside
// deletion, with the context lock its driver holds there.
TEST_P(ProcessEnd, AThreadStoppedInsideContextCallsBlocksNoOtherProcess) {
  struct Case {
    const char *what;
    uint32_t subCommand;
  } cases[] = {{"stopped in wglCreateContext", OGLCMD_CREATE_CONTEXT},
               {"stopped in wglDeleteContext", OGLCMD_DELETE_CONTEXT}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    stopInside(c.subCommand, [sub = c.subCommand](HDC dc) {
      HGLRC made = wglCreateContext(dc);
      if (sub == OGLCMD_DELETE_CONTEXT)
        wglDeleteContext(made);
    });
    expectOwnContextCallsServed("the other thread stopped");
    letGo();
  }
  // Stopped for good: its process ends, and the own process goes on.
  stopInside(OGLCMD_CREATE_CONTEXT, [](HDC dc) { wglCreateContext(dc); });
  endOther();
  expectOwnContextCallsServed("its process ended");
  letGo();
}

// The ended process's window goes: the window it covered gains the pixels
// and reads them cleared, then draws them as its own; the screen keeps
// nothing of the ended window; and the ended id gets nothing made.
TEST_P(ProcessEnd, AnEndedProcessLeavesNothingAndIsServedNothing) {
  const uint32_t endedStored = board_pixel(board_, BOARD_PLANE_COLOR0, 220, 220);
  const HWND endedWindow = ended_->gl().window;
  endOther();
  EXPECT_FALSE(IsWindow(endedWindow));
  EXPECT_EQ(eng_windowObject(endedWindow), nullptr);

  // Its pixels on the screen, inside the own window or beside it.
  int left = 0;
  for (uint32_t y = 150; y < 250; ++y)
    for (uint32_t x = 150; x < 250; ++x)
      left += board_pixel(board_, BOARD_PLANE_COLOR0, x, y) == endedStored;
  EXPECT_EQ(left, 0) << "pixels of the ended window on the screen";
  std::vector<uint32_t> before, after;
  own_->call([&](GlWindow &gl) {
    before = readColours();
    clearTo(kOwnFill);
    glFinish();
    after = readColours();
  });
  const uint32_t ownColour = after[0];
  int uncovered = 0, notOwn = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const size_t i = size_t(y) * kSide + x;
      // Rows up from the bottom: the ended window covered x >= 50, top 50 rows.
      const bool wasCovered = x >= 50 && y < 50;
      uncovered += wasCovered && before[i] == 0;
      notOwn += after[i] != ownColour;
    }
  EXPECT_EQ(uncovered, 50 * 50) << "pixels gained from the ended window, cleared";
  EXPECT_EQ(notOwn, 0) << "pixels the own window cannot draw";

  // A new thread under the ended id: nothing made, nothing kept.
  const StackCounts held = counts();
  const HDC desktop = GetDC(nullptr);
  SimProcess late(kStoppedPid);
  late.call([&](GlWindow &gl) {
    std::string error;
    EXPECT_FALSE(openGlWindow(&gl, 400, 100, kSide, kSide, &error));
    OglCmdHeader create{OGLCMD_CREATE_CONTEXT, 0, 0, 0, 0};
    OglContextHandleOut handle{};
    EXPECT_EQ(ExtEscape(gl.dc ? gl.dc : desktop, OPENGL_CMD, sizeof create, reinterpret_cast<LPCSTR>(&create),
                        sizeof handle, reinterpret_cast<LPSTR>(&handle)),
              0);
    if (gl.context)
      wglDeleteContext(gl.context);
    if (gl.window)
      DestroyWindow(gl.window);
    gl = GlWindow{};
  });
  late.stop();
  ReleaseDC(nullptr, desktop);
  EXPECT_EQ(counts(), held);
}

// A process ends while its thread still draws (a real one's threads stop
// first; a simulated one's run on): the thread goes on drawing, swapping
// and making its context current into memory of its own, and what it
// draws reaches no other process's window.
TEST_P(ProcessEnd, AThreadOfAnEndedProcessDrawsOnIntoNothing) {
  endOther();
  ended_->call([](GlWindow &gl) {
    for (int round = 0; round < 3; ++round) {
      clearTo(kEndedFill);
      glBegin(GL_TRIANGLES);
      glVertex2f(-1, -1), glVertex2f(1, -1), glVertex2f(0, 1);
      glEnd();
      glFinish();
      SwapBuffers(gl.dc);
      wglMakeCurrent(nullptr, nullptr);
      wglMakeCurrent(gl.dc, gl.context);
    }
    HGLRC late = wglCreateContext(gl.dc);
    EXPECT_EQ(late, nullptr) << "a context made under the ended id";
  });
  std::vector<uint32_t> own;
  own_->call([&](GlWindow &) {
    clearTo(kOwnFill);
    glFinish();
    own = readColours();
  });
  const uint32_t ownColour = own[0];
  int notOwn = 0;
  for (uint32_t c : own)
    notOwn += c != ownColour;
  EXPECT_EQ(notOwn, 0) << "pixels of the own window drawn over";
}

// A new process served the ended one's id finds none of its contexts:
// neither the one still current on the ended process's thread nor one it
// had let go. Every call with their handles fails and changes nothing; the
// new process's own context stays current and draws.
TEST_P(ProcessEnd, ANewProcessUnderAnEndedIdFindsNoneOfItsContexts) {
  HGLRC current = ended_->gl().context, idle = nullptr;
  ended_->call([&](GlWindow &gl) { idle = wglCreateContext(gl.dc); });
  ASSERT_NE(idle, nullptr);
  endOther();
  eng_startProcess(kStoppedPid);
  EXPECT_EQ(oglrt_driverContext(current), nullptr);
  EXPECT_EQ(oglrt_driverContext(idle), nullptr);

  SimProcess successor(kStoppedPid);
  successor.call([&](GlWindow &gl) {
    // Before it makes a context of its own, whose record could take the
    // let-go one's place.
    EXPECT_FALSE(wglShareLists(current, idle));
    EXPECT_FALSE(wglCopyContext(idle, current, GL_ALL_ATTRIB_BITS));
    EXPECT_FALSE(wglDeleteContext(idle));
    EXPECT_FALSE(wglDeleteContext(current));
    std::string error;
    ASSERT_TRUE(openGlWindow(&gl, 400, 100, kSide, kSide, &error)) << error;
    EXPECT_FALSE(wglMakeCurrent(gl.dc, current));
    EXPECT_EQ(wglGetCurrentContext(), gl.context);
    EXPECT_FALSE(wglShareLists(gl.context, current));
    EXPECT_FALSE(wglCopyContext(current, gl.context, GL_ALL_ATTRIB_BITS));
    expectOwnContextDraws(kEndedFill);
    closeGlWindow(&gl);
  });
  successor.stop();
}

// A thread of the ended process still stopped inside creation, with the
// context lock its driver took there: a new process served the id makes,
// binds and deletes contexts all the same, and the stopped thread, let go,
// finishes with the ended process's own lock.
TEST_P(ProcessEnd, ANewProcessUnderAnEndedIdIsNotHeldByItsStoppedThread) {
  stopInside(OGLCMD_CREATE_CONTEXT, [](HDC dc) { wglCreateContext(dc); });
  endOther();
  eng_startProcess(kStoppedPid);
  SimProcess successor(kStoppedPid);
  EXPECT_TRUE(callEnds(successor, [this](GlWindow &gl) {
    std::string error;
    ASSERT_TRUE(openGlWindow(&gl, 400, 100, kSide, kSide, &error)) << error;
    HGLRC extra = wglCreateContext(gl.dc);
    EXPECT_NE(extra, nullptr);
    EXPECT_TRUE(wglMakeCurrent(gl.dc, extra));
    EXPECT_TRUE(wglMakeCurrent(gl.dc, gl.context));
    EXPECT_TRUE(wglDeleteContext(extra));
  })) << "the new process waited for the ended one's stopped thread";
  letGo();
  successor.call([](GlWindow &gl) {
    expectOwnContextDraws(kOwnFill);
    closeGlWindow(&gl);
  });
  successor.stop();
}

// What one process holds that a thread of an ended process may aim at: its
// window and device context, two contexts, a registry key and texture
// object kTexture.
constexpr GLuint kTexture = 1;
constexpr uint32_t kTextureColour = 0x20C040, kForeignTextureColour = 0xC02040;

struct Held {
  HWND window = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr, second = nullptr;
  HKEY key = nullptr;
};

// A 2 x 2 texture of one colour in texture object name.
void loadTexture(GLuint name, uint32_t colour) {
  const uint8_t texel[4] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0xFF};
  std::vector<uint8_t> texels;
  for (int i = 0; i < 4; ++i)
    texels.insert(texels.end(), texel, texel + 4);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
}

// The current window drawn whole with texture name, read back.
std::vector<uint32_t> drawTextured(GLuint name) {
  glViewport(0, 0, kSide, kSide);
  glDisable(GL_DITHER);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindTexture(GL_TEXTURE_2D, name);
  texturedQuad();
  return readColours();
}

// Every platform call a thread of an ended process might make on what
// another process holds, or to make something of its own: each answers its
// failure. One row a call: its name and whether it failed.
std::vector<std::pair<const char *, bool>> callEverything(const Held &h, HDC desktop) {
  PIXELFORMATDESCRIPTOR pfd{};
  OglCmdHeader create{OGLCMD_CREATE_CONTEXT, 0, 0, 0, 0};
  OglContextHandleOut handle{};
  HKEY opened = nullptr;
  DWORD type = 0, size = 0;
  const int format = GetPixelFormat(h.dc);
  const HWND made = win32_createWindow("late", 500, 500, 60, 60, TRUE);
  const HDC windowless = win32_createWindowlessDC();
  const HDC dc = GetDC(h.window);
  const HGLRC context = wglCreateContext(h.dc);
  std::vector<std::pair<const char *, bool>> rows = {
      {"win32_createWindow", made == nullptr},
      {"win32_createWindowlessDC", windowless == nullptr},
      {"GetDC", dc == nullptr},
      {"wglCreateContext", context == nullptr},
      {"MoveWindow", !MoveWindow(h.window, 600, 600, 80, 80, TRUE)},
      {"SetForegroundWindow", !SetForegroundWindow(h.window)},
      {"ShowWindow", !ShowWindow(h.window, SW_HIDE)},
      {"SetPixelFormat", !SetPixelFormat(h.dc, format, nullptr)},
      {"DescribePixelFormat", DescribePixelFormat(h.dc, format, sizeof pfd, &pfd) == 0},
      {"ExtEscape", ExtEscape(h.dc, OPENGL_CMD, sizeof create, reinterpret_cast<LPCSTR>(&create), sizeof handle,
                              reinterpret_cast<LPSTR>(&handle)) == 0},
      {"ExtEscape on the desktop", ExtEscape(desktop, OPENGL_CMD, sizeof create, reinterpret_cast<LPCSTR>(&create),
                                             sizeof handle, reinterpret_cast<LPSTR>(&handle)) == 0},
      {"SwapBuffers", !SwapBuffers(h.dc)},
      {"wglMakeCurrent", !wglMakeCurrent(h.dc, h.second)},
      {"wglShareLists", !wglShareLists(h.context, h.second)},
      {"wglCopyContext", !wglCopyContext(h.context, h.second, GL_ALL_ATTRIB_BITS)},
      {"wglDeleteContext", !wglDeleteContext(h.second)},
      {"RegOpenKeyExA", RegOpenKeyExA(HKEY_LOCAL_MACHINE, ICD_REGISTRY_KEY, 0, KEY_READ, &opened) ==
                            ERROR_INVALID_HANDLE},
      {"RegQueryValueExA", RegQueryValueExA(h.key, "tolvadrv", nullptr, &type, nullptr, &size) ==
                               ERROR_INVALID_HANDLE},
      {"RegCloseKey", RegCloseKey(h.key) == ERROR_INVALID_HANDLE},
      {"ReleaseDC", ReleaseDC(h.window, h.dc) == 0},
      {"DestroyWindow", !DestroyWindow(h.window)},
  };
  EXPECT_EQ(handle.handle, 0u) << "a kernel context handle";
  EXPECT_EQ(opened, nullptr);
  return rows;
}

// A thread of the ended process calls everything on what target holds and
// draws with texture kTexture of its own, and target finds all it held
// unchanged: its window in place, shown and on top as before, its device
// context, contexts and key usable, its texture and pixels as they were,
// and nothing made anywhere.
void ProcessEndExpectNothingReached(SimProcess &ended, SimProcess &target, const Held &held,
                                    const std::function<StackCounts()> &counts) {
  RECT placeBefore{};
  GetWindowRect(held.window, &placeBefore);
  const HWND foreground = GetForegroundWindow();
  std::vector<uint32_t> before;
  target.call([&](GlWindow &) { before = drawTextured(kTexture); });
  ASSERT_EQ(before.front(), before.back());
  const StackCounts counted = counts();
  const HDC desktop = GetDC(nullptr);

  ended.call([&](GlWindow &) {
    for (const auto &[call, failed] : callEverything(held, desktop))
      EXPECT_TRUE(failed) << call << " of a thread of an ended process";
    // Its own context, still current on it, names the same texture object.
    loadTexture(kTexture, kForeignTextureColour);
    drawTextured(kTexture);
  });
  ReleaseDC(nullptr, desktop);

  EXPECT_EQ(counts(), counted);
  RECT placeAfter{};
  EXPECT_TRUE(IsWindow(held.window));
  EXPECT_TRUE(GetWindowRect(held.window, &placeAfter));
  EXPECT_TRUE(placeAfter.left == placeBefore.left && placeAfter.top == placeBefore.top &&
              placeAfter.right == placeBefore.right && placeAfter.bottom == placeBefore.bottom)
      << "the window moved";
  EXPECT_TRUE(IsWindowVisible(held.window));
  EXPECT_EQ(GetForegroundWindow(), foreground);
  EXPECT_TRUE(win32_isValidDC(held.dc));
  EXPECT_NE(oglrt_driverContext(held.context), nullptr);
  EXPECT_NE(oglrt_driverContext(held.second), nullptr);
  target.call([&](GlWindow &gl) {
    EXPECT_EQ(readColours(), before) << "the pixels the target drew";
    EXPECT_EQ(drawTextured(kTexture), before) << "the target's texture";
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(held.key, "tolvadrv", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_TRUE(wglMakeCurrent(gl.dc, held.second));
    EXPECT_TRUE(wglMakeCurrent(gl.dc, gl.context));
  });
}

// Opens what Held names on process's thread (its window opened already).
Held holdThings(SimProcess &process) {
  Held held;
  process.call([&](GlWindow &gl) {
    held = Held{gl.window, gl.dc, gl.context, wglCreateContext(gl.dc), nullptr};
    EXPECT_NE(held.second, nullptr);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ICD_REGISTRY_KEY, 0, KEY_READ, &held.key), ERROR_SUCCESS);
    loadTexture(kTexture, kTextureColour);
  });
  return held;
}

void letThingsGo(SimProcess &process, const Held &held) {
  process.call([&](GlWindow &) {
    EXPECT_TRUE(wglDeleteContext(held.second));
    EXPECT_EQ(RegCloseKey(held.key), ERROR_SUCCESS);
  });
}

// A thread of the ended process, still holding its context current, before
// and after its id is served again: every call fails and changes nothing of
// another process, nor of the process served its id since.
TEST_P(ProcessEnd, AThreadOfAnEndedProcessReachesNothingBeforeOrAfterItsIdIsServedAgain) {
  const Held own = holdThings(*own_);
  endOther();
  {
    SCOPED_TRACE("before the id is served again, aiming at another process");
    ProcessEndExpectNothingReached(*ended_, *own_, own, [this] { return counts(); });
  }
  letThingsGo(*own_, own);

  eng_startProcess(kStoppedPid);
  SimProcess successor(kStoppedPid);
  successor.call([this](GlWindow &gl) {
    std::string error;
    ASSERT_TRUE(openGlWindow(&gl, 300, 100, kSide, kSide, &error)) << error;
  });
  const Held next = holdThings(successor);
  {
    SCOPED_TRACE("after the id is served again, aiming at the process served it");
    ProcessEndExpectNothingReached(*ended_, successor, next, [this] { return counts(); });
  }
  letThingsGo(successor, next);
  successor.call([](GlWindow &gl) { closeGlWindow(&gl); });
  successor.stop();
}

// A procedure of the user side's end that holds the end of one id until
// released (bounded, so a test that fails still ends).
struct HeldEnd {
  static inline std::atomic<DWORD> pid{0};
  static inline std::atomic<bool> entered{false}, released{false};
  static void proc(DWORD ending) {
    if (ending != pid.load())
      return;
    entered = true;
    for (auto until = std::chrono::steady_clock::now() + 4 * kPatience;
         !released && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(1ms);
  }
  static void arm(DWORD who) {
    static const bool registered = (win32_addProcessEndProc(&proc), true);
    (void)registered;
    entered = released = false;
    pid = who;
  }
  ~HeldEnd() {
    released = true;
    pid = 0;
  }
};

// While the user side's end of a process still runs, its instance has
// ended already (its thread is refused, the engine lock is free for the
// others), and a new process served the id waits until the end finished,
// so nothing it makes is taken for the ended one's.
TEST_P(ProcessEnd, ServingAnEndedIdWaitsUntilItsEndFinished) {
  std::future<void> ending, serving;
  HeldEnd held;
  HeldEnd::arm(kStoppedPid);
  ending = std::async(std::launch::async, [this] { endOther(); });
  for (auto until = std::chrono::steady_clock::now() + kPatience;
       !HeldEnd::entered && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(HeldEnd::entered) << "the end never reached the user side's procedures";

  EXPECT_TRUE(callEnds(*ended_, [](GlWindow &gl) {
    EXPECT_EQ(wglCreateContext(gl.dc), nullptr);
    EXPECT_EQ(win32_createWindow("late", 500, 500, 60, 60, TRUE), nullptr);
  })) << "the ended process's thread waited";
  expectOwnContextCallsServed("the end's user side still running");

  serving = std::async(std::launch::async, [] { eng_startProcess(kStoppedPid); });
  EXPECT_EQ(serving.wait_for(200ms), std::future_status::timeout) << "the id was served while its end still ran";
  HeldEnd::released = true;
  ASSERT_EQ(serving.wait_for(kPatience), std::future_status::ready);
  ASSERT_EQ(ending.wait_for(kPatience), std::future_status::ready);

  SimProcess successor(kStoppedPid);
  successor.call([this](GlWindow &gl) {
    std::string error;
    ASSERT_TRUE(openGlWindow(&gl, 300, 100, kSide, kSide, &error)) << error;
    expectOwnContextDraws(kOwnFill);
    EXPECT_NE(oglrt_driverContext(gl.context), nullptr);
    closeGlWindow(&gl);
  });
  successor.stop();
}

// The registry keys an ended process held are closed with it, however
// many, and the counts come back; its handle values name nothing after,
// while another process's key stays open.
class ProcessEndKeys : public E2eStack {};

TEST_F(ProcessEndKeys, AnEndedProcessesRegistryKeysAreClosed) {
  constexpr int kKeys = 20000;
  constexpr DWORD kOtherPid = 404;
  const StackCounts before = counts();
  SimProcess ending(kStoppedPid), other(kOtherPid);
  HKEY last = nullptr, others = nullptr;
  ending.call([&](GlWindow &) {
    for (int i = 0; i < kKeys; ++i)
      ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ICD_REGISTRY_KEY, 0, KEY_READ, &last), ERROR_SUCCESS);
  });
  other.call([&](GlWindow &) {
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ICD_REGISTRY_KEY, 0, KEY_READ, &others), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(last), ERROR_INVALID_HANDLE) << "another process's key";
  });
  EXPECT_EQ(counts().openRegistryKeys, before.openRegistryKeys + kKeys + 1);
  eng_endProcess(kStoppedPid);
  EXPECT_EQ(counts().openRegistryKeys, before.openRegistryKeys + 1);
  ending.call([&](GlWindow &) { EXPECT_EQ(RegCloseKey(last), ERROR_INVALID_HANDLE); });
  other.call([&](GlWindow &) { EXPECT_EQ(RegCloseKey(others), ERROR_SUCCESS); });
  ending.stop();
  other.stop();
  EXPECT_EQ(counts(), before);
}

// A thread still running under an ended id opens and creates no key (none
// that an end would close), also once a new process is served the id, whose
// own threads open keys.
TEST_F(ProcessEndKeys, AThreadOfAnEndedProcessOpensNoKeysEvenOnceItsIdIsServedAgain) {
  const StackCounts before = counts();
  SimProcess late(kStoppedPid);
  late.call([](GlWindow &) {}); // it took the id before the end
  eng_endProcess(kStoppedPid);
  const auto expectNoKey = [&](const char *when) {
    SCOPED_TRACE(when);
    late.call([&](GlWindow &) {
      HKEY opened = nullptr, made = nullptr;
      EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ICD_REGISTRY_KEY, 0, KEY_READ, &opened), ERROR_INVALID_HANDLE);
      EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ICD_REGISTRY_KEY, 0, nullptr, 0, KEY_READ, nullptr, &made,
                                nullptr),
                ERROR_INVALID_HANDLE);
      EXPECT_EQ(opened, nullptr);
      EXPECT_EQ(made, nullptr);
    });
    EXPECT_EQ(counts(), before);
  };
  expectNoKey("before the id is served again");
  eng_startProcess(kStoppedPid);
  expectNoKey("after the id is served again");
  SimProcess successor(kStoppedPid);
  successor.call([&](GlWindow &) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ICD_REGISTRY_KEY, 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
  });
  late.stop();
  successor.stop();
  EXPECT_EQ(counts(), before);
}

INSTANTIATE_TEST_SUITE_P(Modes, ProcessEnd,
                         ::testing::ValuesIn(bothModesAt32And8Bits()), stackConfigName);

} // namespace
} // namespace process_end
