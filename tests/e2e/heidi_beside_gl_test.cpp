// A HEIDI window drawn while OpenGL processes draw beside it shows what it
// shows when drawn alone. The HEIDI process plays the main program's scene
// through varnhd in a window of its own; OpenGL processes draw the main
// program's complete scene (lights, textures, lists, images, selection, the
// accumulation buffer) in theirs, with a swap and a GDI fill after each
// frame, so the board changes hands between them all the time: at random
// while they run at once, and in turn after every escape the HEIDI process
// makes. Beside a process that holds nearly every kernel context, a new
// HEIDI process draws with the one left, or is refused when none is.
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo_heidi.h"
#include "support/client_window.h"
#include "demo_options.h"
#include "demo_scene.h"
#include "e2e_stack.h"
#include "heidi_play.h"
#include "ogl_escape.h"
#include "packet_trace.h"
#include "sim_process.h"

namespace {

constexpr int kGlWidth = 200, kGlHeight = 150;
constexpr int kHeidiLeft = 620, kHeidiTop = 80;

// The kernel route with a step run after each escape and swap the HEIDI
// process makes, once its device is made (on the thread that made it, with
// no kernel-side lock held).
struct AfterHeidiEscapes {
  static inline Win32KernelRoute inner{};
  static inline std::atomic<DWORD> heidiPid{0};
  static inline std::function<void(int)> step; // given the escape's number, from 0
  static inline int count = 0;

  static void after() {
    if (heidiPid.load() == 0 || GetCurrentProcessId() != heidiPid.load())
      return;
    if (step)
      step(count);
    ++count;
  }
  static int escape(HDC dc, int escape, int inputSize, const void *input, int outputSize, void *output) {
    const int result = inner.escape(dc, escape, inputSize, input, outputSize, output);
    after();
    return result;
  }
  static BOOL swapBuffers(HDC dc) {
    const BOOL result = inner.swapBuffers(dc);
    after();
    return result;
  }
  static void install() {
    inner = win32_setKernelRoute(nullptr);
    Win32KernelRoute hooked = inner;
    hooked.escape = escape;
    hooked.swapBuffers = swapBuffers;
    win32_setKernelRoute(&hooked);
  }
  static void remove() {
    if (inner.escape) win32_setKernelRoute(&inner); // only a route it replaced
    inner = {};
    heidiPid = 0;
    step = nullptr;
  }
};

// The kernel route with the words of every accepted submission kept by the
// simulated process that sent it, in the order sent.
struct StreamsByProcess {
  static inline Win32KernelRoute inner{};
  static inline std::mutex lock;
  static inline std::map<DWORD, std::vector<uint32_t>> words;

  static int escape(HDC dc, int escape, int inputSize, const void *input, int outputSize, void *output) {
    OglCmdSubmitCommands record{};
    const bool submit = escape == OPENGL_CMD && inputSize >= int(sizeof record) &&
                        (std::memcpy(&record, input, sizeof record), record.header.subCommand == OGLCMD_SUBMIT_COMMANDS);
    const int result = inner.escape(dc, escape, inputSize, input, outputSize, output);
    if (submit && result == 1 && record.start && record.byteCount % 4 == 0) {
      const auto *first = reinterpret_cast<const uint32_t *>(record.start);
      std::lock_guard<std::mutex> guard(lock);
      std::vector<uint32_t> &kept = words[GetCurrentProcessId()];
      kept.insert(kept.end(), first, first + record.byteCount / 4);
    }
    return result;
  }
  static void install() {
    words.clear();
    inner = win32_setKernelRoute(nullptr);
    Win32KernelRoute hooked = inner;
    hooked.escape = escape;
    win32_setKernelRoute(&hooked);
  }
  static void remove() {
    if (inner.escape) win32_setKernelRoute(&inner);
    inner = {};
  }
  // A process's words with the texture-unit slot base (the one word the
  // kernel's slot assignment puts there) blanked: what another run of the
  // same process sends alike.
  static std::vector<uint32_t> of(DWORD pid) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<uint32_t> out;
    const std::vector<uint32_t> &all = words[pid];
    for (TracePacket &packet : trace_decodeStream(all.data(), all.size())) {
      out.push_back(packet.header);
      for (size_t k = 0; k < packet.words.size(); ++k)
        out.push_back(packet.address + 4 * k == BOARD_REG_TEX_UNIT_BASE ? 0 : packet.words[k]);
    }
    return out;
  }
};

class HeidiBesideGl : public E2eStack {
protected:
  void SetUp() override {
    E2eStack::SetUp();
    std::string error;
    ASSERT_TRUE(demo_loadHeidiScene(demo_heidiScenePath(DemoOptions{}), &scene_, &error)) << error;
    complete_ = demo_findScene("complete");
    ASSERT_NE(complete_, nullptr);
  }
  void TearDown() override {
    endHog();
    StreamsByProcess::remove();
    AfterHeidiEscapes::remove();
    E2eStack::TearDown();
  }

  // The hog: a process of its own whose window's context and as many more
  // as it takes hold every hardware context id but `left` (it lets some go
  // when more are free already).
  void hogAllBut(uint32_t left) {
    if (!hog_) {
      hog_ = std::make_unique<SimProcess>(kHogPid + hogRuns_++); // a new process each time
      hog_->call([&](GlWindow &gl) {
        std::string error;
        EXPECT_TRUE(openGlWindow(&gl, 20, 500, 64, 64, &error)) << error;
      });
    }
    const uint32_t free = counts().freeHardwareIds;
    hog_->call([&](GlWindow &gl) {
      for (uint32_t n = free; n > left; --n) {
        HGLRC context = wglCreateContext(gl.dc);
        ASSERT_NE(context, nullptr);
        hogContexts_.push_back(context);
      }
      for (uint32_t n = free; n < left && !hogContexts_.empty(); ++n) {
        EXPECT_TRUE(wglDeleteContext(hogContexts_.back()));
        hogContexts_.pop_back();
      }
    });
    ASSERT_EQ(counts().freeHardwareIds, left);
  }
  void endHog() {
    if (!hog_)
      return;
    hog_->call([&](GlWindow &gl) {
      for (HGLRC context : hogContexts_)
        EXPECT_TRUE(wglDeleteContext(context));
      closeGlWindow(&gl);
    });
    hogContexts_.clear();
    hog_->stop();
    eng_endProcess(hog_->pid());
    hog_.reset();
  }

  // A HEIDI process's attempt at a device, which must be refused; the
  // process goes on (or is ended when end is set).
  void expectRefusedDevice(DWORD pid, bool end) {
    SimProcess refused(pid);
    refused.call([](GlWindow &) {
      std::string error;
      HT_Device_Data *device = heidi_makeDevice(&error);
      EXPECT_EQ(device, nullptr) << "a device with no context left for it";
      if (device)
        heidi_deleteDevice(device);
    });
    refused.stop();
    if (end)
      eng_endProcess(pid);
  }

  // One HEIDI process: its device made, then (after beforePlay) its window
  // opened and the scene played; the window as the monitor shows it
  // afterwards. The window and device are gone, and the process ended, when
  // it returns.
  std::vector<uint32_t> playHeidi(DWORD pid, const std::function<void()> &beforePlay = {}) {
    std::vector<uint32_t> shown;
    SimProcess heidi(pid);
    HT_Device_Data *device = nullptr;
    heidi.call([&](GlWindow &) {
      std::string error;
      device = heidi_makeDevice(&error);
      EXPECT_NE(device, nullptr) << error;
    });
    if (beforePlay)
      beforePlay();
    AfterHeidiEscapes::count = 0;
    AfterHeidiEscapes::heidiPid = pid;
    heidi.call([&](GlWindow &) {
      HWND window = lark_test::createClientWindow("HEIDI", kHeidiLeft, kHeidiTop, scene_.width, scene_.height);
      HDC dc = window ? GetDC(window) : nullptr;
      EXPECT_NE(dc, nullptr);
      if (dc && device) {
        heidi_playInWindow(device, window, dc, scene_);
        shown = windowOnScreen();
      }
      AfterHeidiEscapes::heidiPid = 0;
      if (device)
        heidi_deleteDevice(device);
      if (dc)
        ReleaseDC(window, dc);
      if (window)
        DestroyWindow(window);
    });
    heidi.stop();
    eng_endProcess(pid);
    return shown;
  }

  std::vector<uint32_t> windowOnScreen() const { return shownAt(kHeidiLeft, kHeidiTop, scene_.width, scene_.height); }
  std::vector<uint32_t> shownAt(int left, int top, int width, int height) const {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels.push_back(board_displayColor(board_, uint32_t(left + x), uint32_t(top + y)));
    return pixels;
  }

  // The HEIDI window alone, checked to show the scene.
  std::vector<uint32_t> alone() {
    std::vector<uint32_t> pixels = playHeidi(601);
    EXPECT_FALSE(pixels.empty());
    if (!pixels.empty()) {
      EXPECT_NE(std::count(pixels.begin(), pixels.end(), pixels.front()), long(pixels.size())) << "a blank window";
    }
    return pixels;
  }

  // A frame of the complete scene in process p's window, a swap and a GDI
  // fill above the window.
  void frame(GlWindow &gl, int p, uint32_t number) {
    complete_->draw(number);
    SwapBuffers(gl.dc);
    const LONG left = 20 + 260 * p, top = 20 + 2 * LONG(number % 8);
    gdiFill(RECTL{left, top, left + 60, top + 2}, 0x3060A0);
  }
  bool openAndSetUp(GlWindow &gl, int p, int top = 60) {
    std::string error;
    if (!openGlWindow(&gl, 20 + 260 * p, top, kGlWidth, kGlHeight, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    complete_->setUp(kGlWidth, kGlHeight);
    return true;
  }

  static constexpr DWORD kHogPid = 990;
  DWORD hogRuns_ = 0;
  HeidiScene scene_;
  const DemoScene *complete_ = nullptr;
  std::unique_ptr<SimProcess> hog_;
  std::vector<HGLRC> hogContexts_;
};

size_t pixelsDiffering(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
  size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    n += a[i] != b[i];
  return n;
}

TEST_F(HeidiBesideGl, TheWindowIsTheSameWhileOpenGlProcessesDrawAtOnce) {
  const std::vector<uint32_t> reference = alone();
  constexpr int kRounds = 5, kProcesses = 2;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> heidiDone{false};
    std::atomic<int> framesDrawn{0};
    std::vector<std::unique_ptr<SimProcess>> drawing;
    // The OpenGL processes start once the HEIDI device is made and draw
    // until the HEIDI window is done; it plays after 1 to 5 of their frames.
    const auto startDrawing = [&] {
      for (int p = 0; p < kProcesses; ++p) {
        drawing.push_back(std::make_unique<SimProcess>(DWORD(611 + 10 * round + p)));
        drawing.back()->start([&, p](GlWindow &gl) {
          if (!openAndSetUp(gl, p)) {
            framesDrawn += 1000;
            return;
          }
          for (uint32_t n = 0; n < 2 || !heidiDone.load(); ++n) {
            frame(gl, p, n);
            ++framesDrawn;
          }
          glFinish();
        });
      }
      while (framesDrawn.load() < 1 + round)
        std::this_thread::yield();
    };
    const std::vector<uint32_t> beside = playHeidi(DWORD(620 + 10 * round), startDrawing);
    heidiDone = true;
    for (auto &process : drawing) {
      process->join();
      process->call([](GlWindow &gl) { closeGlWindow(&gl); });
      process->stop();
      eng_endProcess(process->pid());
    }
    EXPECT_EQ(pixelsDiffering(beside, reference), 0u) << "the HEIDI window differs from the one drawn alone";
  }
}

// After HEIDI escape k (every k in turn) an OpenGL process draws a frame and
// GDI fills a rectangle before the HEIDI process goes on.
TEST_F(HeidiBesideGl, TheWindowIsTheSameWhenTheBoardChangesHandsAfterAnyOfItsEscapes) {
  AfterHeidiEscapes::install();
  const std::vector<uint32_t> reference = alone();
  const int escapes = AfterHeidiEscapes::count;
  ASSERT_GT(escapes, 10) << "the scene reaches the kernel side";
  for (int k = 0; k < escapes; ++k) {
    SCOPED_TRACE(k);
    SimProcess gl(DWORD(700 + k));
    uint32_t frames = 0;
    bool opened = false;
    gl.call([&](GlWindow &window) {
      opened = openAndSetUp(window, 0);
      if (opened)
        frame(window, 0, frames++);
    });
    ASSERT_TRUE(opened);
    AfterHeidiEscapes::step = [&](int escape) {
      if (escape == k)
        gl.call([&](GlWindow &window) { frame(window, 0, frames++); });
    };
    const std::vector<uint32_t> beside = playHeidi(DWORD(800 + k));
    AfterHeidiEscapes::step = nullptr;
    gl.call([](GlWindow &window) {
      glFinish();
      closeGlWindow(&window);
    });
    gl.stop();
    eng_endProcess(gl.pid());
    EXPECT_EQ(frames, 2u) << "the frame ran after the escape";
    EXPECT_EQ(pixelsDiffering(beside, reference), 0u) << "the HEIDI window differs from the one drawn alone";
  }
}

// Runs of the test below: a few in the normal suite, more under LARK_REPEAT.
int repeatedRuns() {
  const char *value = std::getenv("LARK_REPEAT");
  const int runs = value ? std::atoi(value) : 0;
  return runs > 0 ? runs : 2;
}

// Four OpenGL processes draw the complete scene (textures, lights, lists,
// images, selection, the accumulation buffer) while the HEIDI process plays
// beside them, all at once, in both modes: every run, every OpenGL window
// shows what one process drawing alone shows, and so does the HEIDI window
// (device-direct: in pipeline mode the plug-in refuses its device), and each
// process submits the words the process alone submits, but for the texture
// slot the kernel hands it.
TEST_F(HeidiBesideGl, EveryProcessDrawsAndSendsWhatItDoesAloneEveryRun) {
  constexpr int kProcesses = 4, kTop = 300;
  constexpr uint32_t kFrames = 2;
  const auto drawFrames = [&](GlWindow &gl, int p) {
    if (!openAndSetUp(gl, p, kTop)) return;
    for (uint32_t n = 0; n < kFrames; ++n) {
      complete_->draw(n);
      SwapBuffers(gl.dc);
    }
    glFinish();
  };
  StreamsByProcess::install();
  const int runs = repeatedRuns();
  for (const bool pipeline : {false, true}) {
    SCOPED_TRACE(pipeline ? "pipeline" : "device-direct");
    forcePipeline(pipeline);
    const DWORD base = pipeline ? 5000 : 4000;
    // One process alone, and the HEIDI window alone.
    std::vector<uint32_t> reference, referenceWords;
    {
      SimProcess alone(base);
      alone.call([&](GlWindow &gl) { drawFrames(gl, 0); });
      reference = shownAt(20, kTop, kGlWidth, kGlHeight);
      referenceWords = StreamsByProcess::of(base);
      alone.call([](GlWindow &gl) { closeGlWindow(&gl); });
      alone.stop();
      eng_endProcess(base);
    }
    ASSERT_NE(std::count(reference.begin(), reference.end(), reference.front()), long(reference.size()));
    ASSERT_FALSE(referenceWords.empty());
    const std::vector<uint32_t> heidiReference = pipeline ? std::vector<uint32_t>{} : alone();

    for (int run = 0; run < runs; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const DWORD first = base + 10 * DWORD(run + 1);
      std::vector<std::unique_ptr<SimProcess>> drawing;
      const auto startDrawing = [&] {
        for (int p = 0; p < kProcesses; ++p) {
          drawing.push_back(std::make_unique<SimProcess>(first + DWORD(p)));
          drawing.back()->start([&, p](GlWindow &gl) { drawFrames(gl, p); });
        }
      };
      std::vector<uint32_t> heidi;
      if (pipeline) startDrawing();
      else heidi = playHeidi(first + kProcesses, startDrawing);
      for (auto &process : drawing) process->join();
      for (int p = 0; p < kProcesses; ++p) {
        SCOPED_TRACE("process " + std::to_string(p));
        EXPECT_EQ(pixelsDiffering(shownAt(20 + 260 * p, kTop, kGlWidth, kGlHeight), reference), 0u)
            << "the window differs from the one process's";
        const std::vector<uint32_t> words = StreamsByProcess::of(first + DWORD(p));
        const auto differ = std::mismatch(words.begin(), words.end(), referenceWords.begin(), referenceWords.end());
        EXPECT_TRUE(words == referenceWords)
            << "the submitted words differ from the one process's from word " << (differ.first - words.begin())
            << ": " << words.size() << " words against " << referenceWords.size();
      }
      EXPECT_EQ(pixelsDiffering(heidi, heidiReference), 0u) << "the HEIDI window differs from the one drawn alone";
      for (auto &process : drawing) {
        process->call([](GlWindow &gl) { closeGlWindow(&gl); });
        process->stop();
        eng_endProcess(process->pid());
      }
    }
  }
}

// A process holds every kernel context but one. A new HEIDI process probes
// the board with that one; its window's context is made once the probe's
// is gone, so the window shows what it shows alone. With none left its
// device is refused, holding nothing, and the same process gets a device
// once one is free again.
TEST_F(HeidiBesideGl, ANewHeidiProcessDrawsWithTheOneContextAHogLeaves) {
  const std::vector<uint32_t> reference = alone();
  constexpr DWORD kNewcomer = 931;
  hogAllBut(0);
  expectRefusedDevice(kNewcomer, false);
  EXPECT_EQ(counts().freeHardwareIds, 0u) << "the refused device holds nothing";
  hogAllBut(1);
  EXPECT_EQ(pixelsDiffering(playHeidi(kNewcomer), reference), 0u)
      << "the HEIDI window differs from the one drawn alone";
  EXPECT_EQ(counts().freeHardwareIds, 1u) << "the ended process's context is free again";
}

// With no context left, a new HEIDI process is refused, while an OpenGL
// process (in either mode) and a HEIDI process beside it go on as if alone:
// the HEIDI process binds its window with the context its probe held.
TEST_F(HeidiBesideGl, NoContextLeftRefusesANewDeviceAndSparesTheProcessesBeside) {
  constexpr uint32_t kFrames = 2;
  const auto drawFrames = [&](GlWindow &gl) {
    for (uint32_t n = 0; n < kFrames; ++n) {
      complete_->draw(n);
      SwapBuffers(gl.dc);
    }
    glFinish();
  };
  const std::vector<uint32_t> heidiReference = alone();
  for (const bool pipeline : {false, true}) {
    SCOPED_TRACE(pipeline ? "pipeline" : "device-direct");
    const DWORD base = pipeline ? 960 : 940;
    forcePipeline(pipeline);
    std::vector<uint32_t> glReference;
    {
      SimProcess alone(base);
      alone.call([&](GlWindow &gl) {
        if (openAndSetUp(gl, 0))
          drawFrames(gl);
      });
      glReference = shownAt(20, 60, kGlWidth, kGlHeight);
      alone.call([](GlWindow &gl) { closeGlWindow(&gl); });
      alone.stop();
      eng_endProcess(base);
    }
    SimProcess gl(base + 1);
    bool opened = false;
    gl.call([&](GlWindow &window) { opened = openAndSetUp(window, 0); });
    ASSERT_TRUE(opened);
    forcePipeline(false); // the plug-in draws device-direct only

    // The HEIDI process holds its probe's context when the hog takes the
    // rest; the newcomer is refused, the OpenGL process draws, then the
    // HEIDI process binds its window and plays.
    const std::vector<uint32_t> heidi = playHeidi(base + 2, [&] {
      hogAllBut(0);
      expectRefusedDevice(base + 3, true);
      gl.call(drawFrames);
    });
    EXPECT_EQ(pixelsDiffering(heidi, heidiReference), 0u) << "the HEIDI window differs from the one drawn alone";
    EXPECT_EQ(pixelsDiffering(shownAt(20, 60, kGlWidth, kGlHeight), glReference), 0u)
        << "the OpenGL window differs from the one drawn alone";
    endHog();
    gl.call([](GlWindow &window) { closeGlWindow(&window); });
    gl.stop();
    eng_endProcess(gl.pid());
  }
}

} // namespace
