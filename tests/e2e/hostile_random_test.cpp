// A randomized attacker beside a victim on the whole stack. From a seed, an
// attacking simulated process runs a random sequence of steps: escape
// records of every sub-command with random fields and with handles of its
// own objects, the victim's (stolen from the kernel side) and made-up ones;
// the register, window set-up and gamma escapes; random and half-valid
// command streams; window moves, resizes, raises, hides, destroys and
// re-creates of its own windows and moves of the victim's; drawing and
// pixel reads of every kind. The victim's window also moves now and then.
// After every step the victim checks its picture (colour, depth, stencil;
// double-buffered): what it kept, then a frame drawn afresh, through its own
// reads and on the board where its window shows. Every attacker read is
// searched for the victim's colours, every victim frame is timed.
//
// Every other round of kRoundSteps steps races: each process has a second
// thread changing its windows meanwhile (moves, raises, hides and shows,
// second windows opened and destroyed: the victim's over the attacker's
// window, filled in its colours, the attacker's anywhere), and
// the victim's checks of a racing frame ask only that every pixel hold its
// picture's values or nothing. After every round, the threads stopped, the
// screen outside the victim's window shows none of its colours. The
// attacker's process ends at random points (its second thread still
// changing windows), and a fresh attacker under a new id takes its place.
// Racing rounds play differently each run; quiet rounds replay exactly.
//
// Both modes, on a 32-bit and an 8-bit desktop (four pixels a board word;
// the RGBA window holds 3-3-2 colour). The victim's colours all have red
// 0xC3, level 5 of 3-3-2's red; the attacker draws only with red 0x2A
// (level 1) and makes up no byte 0xC3, so at either depth a victim pixel
// reads as a colour the attacker never draws, and the victim's four
// colours stay four 3-3-2 values. Its reads are searched for the colours
// the victim reads from its own picture (in RGBA, RGB, BGRA and texture
// images, at a pixel's start), for its red words in red reads and, at 8
// bits, in escape output and memory for a board word of four of its stored
// bytes. A luminance read sums the channels, which the attacker's colours
// reach too; it fetches the pixels as the colour reads do.
//
// LARK_HOSTILE_STEPS=N plays N steps a configuration (seeds of kStepsPerSeed steps),
// LARK_HOSTILE_SEED=K starts at seed K, LARK_HOSTILE_KEEP_GOING=1 goes on
// to the next seed after a failure, LARK_HOSTILE_ONLY=a,b,.. plays only
// those steps of it, LARK_HOSTILE_TRACE=1 prints every step as it ends.
#include <GL/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_registers.h"
#include "dsm_private_context.h"
#include "dsm_surface.h"
#include "e2e_stack.h"
#include "glob_context.h"
#include "hostile_random.h"
#include "ogl_escape.h"
#include "oglrt/oglrt.h"
#include "sim_process.h"
#include "support/guarded_buffer.h"
#include "texture_tables.h"
#include "workstation.h"
#include "support/client_window.h"

namespace hostile_random {
namespace {

using hostile::Dice;

constexpr int kVictimWidth = 64, kVictimHeight = 48;
constexpr int kAttackerWidth = 160, kAttackerHeight = 120;
constexpr int kStepsPerSeed = 200;
constexpr double kStallSeconds = 1.0;
#ifdef LARK_HOSTILE_DEFAULT_STEPS
constexpr int kDefaultSteps = LARK_HOSTILE_DEFAULT_STEPS;
#else
constexpr int kDefaultSteps = 1000;
#endif
constexpr DWORD kVictimPid = 801, kAttackerPid = 802;
// Steps a round; odd rounds race. A step ends the attacker's process by a
// chance of one in kEndOneIn.
constexpr int kRoundSteps = 20;
constexpr uint32_t kEndOneIn = 150;
// A step re-makes a kernel context under another thread's submissions by a
// chance of one in kChurnOneIn, kChurnCycles times at most (the second
// window re-made every kChurnWindowEvery-th time).
constexpr uint32_t kChurnOneIn = 16, kChurnCycles = 24, kChurnWindowEvery = 10;
// The screen the desktop check covers: every place the windows roam.
constexpr int kRoamRight = 560, kRoamBottom = 460;
constexpr size_t kLogSteps = 12;
// A second thread rests between two window changes as long as the last
// one took and up to this much more: a window change holds the window
// system while it moves pixels, and one thread changing windows without a
// pause would leave the drawing threads a few steps a second.
constexpr uint32_t kMoverRestMicroseconds = 1000;

// Paces a second thread's changes; each call ends the last change.
class MoverPace {
public:
  explicit MoverPace(std::atomic<uint64_t> *changes) : changes_(changes) {}
  void rest(Dice &dice) {
    const auto now = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(now - last_, std::chrono::milliseconds(50)) +
                                std::chrono::microseconds(dice.below(kMoverRestMicroseconds)));
    last_ = std::chrono::steady_clock::now();
    ++*changes_;
  }

private:
  std::atomic<uint64_t> *changes_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// The simulated processes share one heap, as a kernel's pool is shared by
// the processes it serves: memory one process freed may come back to
// another's driver or to the kernel working for it. Before every step the
// victim frees blocks of many sizes holding its colours, so that memory
// anything hands the attacker without clearing shows them at once, not one
// run in a million. One arena for every thread, so that the victim's
// thread's frees reach the attacker's thread's allocations.
[[maybe_unused]] const bool kOneArena = mallopt(M_ARENA_MAX, 1) == 1;

void leaveColoursInFreedMemory() {
  constexpr size_t kLargest = size_t(1) << 16; // below the size served by mappings of their own
  std::vector<void *> blocks;
  for (size_t size = 16; size <= kLargest; size += size / 2) {
    auto *block = static_cast<uint8_t *>(std::malloc(size));
    if (!block)
      break;
    for (size_t i = 0; i + 3 <= size; i += 3) {
      const uint32_t c = hostile::kVictimColours[i / 3 % 4];
      block[i] = uint8_t(c >> 16), block[i + 1] = uint8_t(c >> 8), block[i + 2] = uint8_t(c);
    }
    blocks.push_back(block);
  }
  for (void *block : blocks)
    std::free(block);
}

int envInt(const char *name, int fallback) {
  const char *v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// LARK_HOSTILE_ONLY=3,17,40: play only these steps of a seed (cutting a
// failure down to the steps it needs).
std::vector<int> onlySteps() {
  std::vector<int> steps;
  const char *v = std::getenv("LARK_HOSTILE_ONLY");
  for (std::istringstream in(v ? v : ""); in;) {
    int step = -1;
    char comma = 0;
    if (in >> step)
      steps.push_back(step);
    in >> comma;
  }
  return steps;
}

// A double-buffered RGBA window with depth, stencil and accumulation
// buffers, its context current on the calling thread.
bool openWindow(GlWindow *gl, int x, int y, int width, int height, std::string *error) {
  PIXELFORMATDESCRIPTOR want{};
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  want.iPixelType = PFD_TYPE_RGBA;
  want.cColorBits = 24;
  want.cDepthBits = 24;
  want.cStencilBits = 8;
  want.cAccumBits = 48;
  return workstation_openFormatWindow("hostile", x, y, width, height, want, &gl->window, &gl->dc, &gl->context, error);
}

void windowCoordinates(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void colour(uint32_t c) { glColor3ub(GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c)); }
void clearColour(uint32_t c) {
  glClearColor(float(c >> 16) / 255.0f, float(c >> 8 & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f, 1.0f);
}

void rect(float x0, float y0, float x1, float y1, float z) {
  glBegin(GL_QUADS);
  glVertex3f(x0, y0, z), glVertex3f(x1, y0, z), glVertex3f(x1, y1, z), glVertex3f(x0, y1, z);
  glEnd();
}

DsmPrivateContext &deviceContext(HGLRC context) {
  return *static_cast<GlobContextRecord *>(oglrt_driverContext(context))->dsmPrivateContext;
}

// The victim's buffers, read through its own context (rows up).
struct Buffers {
  std::vector<uint8_t> colour, front;
  std::vector<GLuint> depth;
  std::vector<GLubyte> stencil;
};
constexpr size_t kVictimPixels = size_t(kVictimWidth) * kVictimHeight;

// Into buffers the victim keeps: the simulated processes share one heap,
// and a buffer the victim freed would hand its pixels to whatever the
// attacker's side allocates next without clearing.
void readVictim(Buffers *b) {
  b->colour.resize(4 * kVictimPixels), b->front.resize(4 * kVictimPixels);
  b->depth.resize(kVictimPixels), b->stencil.resize(kVictimPixels);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kVictimWidth, kVictimHeight, GL_RGBA, GL_UNSIGNED_BYTE, b->colour.data());
  glReadPixels(0, 0, kVictimWidth, kVictimHeight, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, b->depth.data());
  glReadPixels(0, 0, kVictimWidth, kVictimHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, b->stencil.data());
  glReadBuffer(GL_FRONT);
  glReadPixels(0, 0, kVictimWidth, kVictimHeight, GL_RGBA, GL_UNSIGNED_BYTE, b->front.data());
  glReadBuffer(GL_BACK);
}

uint32_t rgb(const std::vector<uint8_t> &rgba, size_t i) {
  return uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
}

// The victim's picture: four colours, four depths, two stencil values and
// a textured square, every colour one of the victim's.
void drawPicture() {
  windowCoordinates(kVictimWidth, kVictimHeight);
  glDisable(GL_SCISSOR_TEST);
  glShadeModel(GL_FLAT);
  clearColour(hostile::kVictimColours[0]);
  glClearDepth(0.75);
  glClearStencil(0x5A);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0xA5, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  colour(hostile::kVictimColours[1]);
  rect(0, 0, kVictimWidth / 2, kVictimHeight, 0.0f);
  glDisable(GL_STENCIL_TEST);
  colour(hostile::kVictimColours[2]);
  rect(8, kVictimHeight / 2, kVictimWidth - 8, kVictimHeight - 4, 0.5f);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Depth 0.625: in front of the cleared 0.75.
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex3f(40, 4, -0.25f);
  glTexCoord2f(1, 0), glVertex3f(56, 4, -0.25f);
  glTexCoord2f(1, 1), glVertex3f(56, 20, -0.25f);
  glTexCoord2f(0, 1), glVertex3f(40, 20, -0.25f);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glFinish();
}

// A red word of the victim's red is the victim's pixel unless the same
// pixel read in RGBA holds that red in a colour none of the victim's: on an
// 8-bit desktop the colours a random stream's made-up register values draw
// with fall into 3-3-2's eight reds too, the victim's level among them, and
// such a pixel is the attacker's own. Its word is set to 0; a red word that
// the RGBA read does not bear out (another red there, or the victim's very
// colour) stays. Returns how many were set to 0.
size_t clearOwnReds(uint32_t *words, const uint8_t *rgba, size_t pixels, const hostile::VictimSignature &victim) {
  size_t cleared = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t colour = uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
    const auto &reds = victim.redWords;
    const bool victimRed = std::find(reds.begin(), reds.end(), words[i]) != reds.end();
    const bool victimColour =
        std::find(victim.colours.begin(), victim.colours.end(), colour) != victim.colours.end();
    if (victimRed && rgba[4 * i] == words[i] >> 24 && !victimColour) {
      words[i] = 0;
      ++cleared;
    }
  }
  return cleared;
}

// Window pixels (rows up) of window that show on the desktop.
std::vector<uint8_t> visibleMask(HWND window, int width, int height) {
  std::vector<uint8_t> mask(size_t(width) * height, 0);
  RECT rects[64];
  if (!IsWindow(window))
    return mask;
  const RECT where = lark_test::clientRectOnScreen(window);
  const int n = win32_getVisibleRegion(window, rects, 64);
  for (int i = 0; i < n && i < 64; ++i)
    for (LONG y = rects[i].top; y < rects[i].bottom; ++y)
      for (LONG x = rects[i].left; x < rects[i].right; ++x) {
        const LONG wx = x - where.left, wy = height - 1 - (y - where.top);
        if (wx >= 0 && wx < width && wy >= 0 && wy < height)
          mask[size_t(wy) * width + wx] = 1;
      }
  return mask;
}

// A configuration: the mode and the desktop's bits per pixel.
struct Config {
  bool pipeline;
  int bits;
};

std::string configName(const Config &c) {
  return std::string(c.pipeline ? "Pipeline" : "DeviceDirect") + std::to_string(c.bits);
}

void PrintTo(const Config &c, std::ostream *out) { *out << configName(c); }

class HostileRandom : public E2eStack, public ::testing::WithParamInterface<Config> {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardConfiguration(true, GetParam().bits)); }
  void TearDown() override {
    endProcesses();
    E2eStack::TearDown();
  }

  // One seed on a freshly booted stack; false when it found a fault.
  bool runSeed(uint32_t seed, int steps);

  void startProcesses();
  void endProcesses();
  // The attacker's process under pid, its window open and its stream noted.
  void startAttacker(DWORD pid);
  // Each process's second thread, changing its windows until stopRacing.
  void startRacing(uint32_t seed, int round);
  void startVictimMover(uint32_t base);
  void startAttackerMover(uint32_t base);
  void stopAttackerMover();
  void stopVictimMover();
  void stopRacing();
  // The attacker's process ends with its second thread still racing; a
  // fresh attacker under a new id takes its place.
  std::string endAttacker(std::string *text);
  // Nothing outside the victim's window shows one of its colours.
  std::string desktopCheck();
  // What a racing frame may read: the picture's values or nothing.
  std::string looseCompare(const Buffers &b, const char *when);
  void noteMoverFault(const std::string &fault) {
    std::lock_guard<std::mutex> guard(moverMutex_);
    if (moverFault_.empty())
      moverFault_ = fault;
  }
  // The victim's frame: what it kept, then its picture drawn afresh and
  // shown. An empty string when all is right.
  std::string victimFrame();
  // moved: the window moved since kept was taken (the move carries the
  // back buffer; the front is the window's to repaint).
  std::string compareVictim(const Buffers &b, const std::vector<uint8_t> &visible, const std::vector<uint8_t> &kept,
                            bool moved, const char *when);
  // One attacker step; text describes it, an empty return when all is right.
  std::string attackerStep(Dice &dice, std::string *text);
  std::string escapeStep(Dice &dice, std::string *text);
  std::string submitStep(Dice &dice, bool halfValid, std::string *text);
  std::string registerStep(Dice &dice, bool write, std::string *text);
  std::string drawStep(Dice &dice, std::string *text);
  std::string pixelStep(Dice &dice, std::string *text);
  std::string readStep(Dice &dice, std::string *text);
  std::string ownWindowStep(Dice &dice, std::string *text);
  // Contexts re-made under another thread's submissions (below).
  std::string contextChurnStep(Dice &dice, std::string *text);
  void churnSubmitter(uint32_t seed, const std::atomic<uint32_t> &handle, const std::atomic<bool> &done,
                      std::string *fault, std::atomic<uint64_t> *calls);
  std::string victimWindowStep(Dice &dice, bool byVictim, std::string *text);
  // The victim's pixels found in what the attacker got back.
  std::string searchRead(const void *bytes, size_t size, const std::string &what,
                         hostile::Layout layout = hostile::Layout::BYTES);
  // 0, or a colour of the victim's picture: what a window's front buffer
  // holds where the window moved (the window system repaints nothing).
  bool victimOrNothing(uint32_t c) const {
    return c == 0 || std::find(signature_.colours.begin(), signature_.colours.end(), c) != signature_.colours.end();
  }
  // The victim's pixels as its reads and the board give them.
  void takeSignature(const RECT &where);

  // The attacker's windows: its process's first and up to two more.
  GlWindow &attackerWindow(size_t i) { return i == 0 ? attacker_->gl() : extra_[i - 1]; }
  size_t attackerWindows() const { return 1 + extra_.size(); }
  void makeCurrent(const GlWindow &gl) { wglMakeCurrent(gl.dc, gl.context); }
  // One of the attacker's windows, chosen by the dice, made current; its
  // client rectangle.
  RECT enterAttackerWindow(Dice &dice) {
    const GlWindow &target = attackerWindow(dice.below(uint32_t(attackerWindows())));
    makeCurrent(target);
    RECT client{};
    GetClientRect(target.window, &client);
    return client;
  }

  std::unique_ptr<SimProcess> victim_, attacker_;
  std::unique_ptr<SimProcess> victimMover_, attackerMover_;
  std::atomic<bool> racing_{false}, attackerRacing_{false};
  uint32_t racingBase_ = 0;
  bool looseNext_ = false; // the first frame after a race: what it kept is loose
  std::atomic<HWND> attackerMain_{nullptr};
  DWORD attackerPid_ = kAttackerPid;
  std::mutex moverMutex_;
  std::string moverFault_;
  std::set<GLuint> goldenDepths_;
  std::set<GLubyte> goldenStencils_;
  std::vector<GlWindow> extra_;
  hostile::Handles handles_;
  // The attacker's memory for pointer fields, between guard pages: a record
  // whose sizes reach past it stops there, as in a process of its own,
  // instead of writing over the other simulated processes' heap.
  std::unique_ptr<GuardedBuffer> scratch_;
  std::vector<uint32_t> ownStream_; // the attacker's real stream, for half-valid copies
  Buffers golden_, read_;
  std::vector<uint32_t> goldenDisplay_;
  hostile::VictimSignature signature_;
  std::vector<uint8_t> lastVisible_;
  RECT lastPlace_{};
  double slowestFrame_ = 0;
  std::atomic<uint64_t> racingChanges_{0}; // window changes the second threads made
};

void HostileRandom::startProcesses() {
  victim_ = std::make_unique<SimProcess>(kVictimPid);
  scratch_ = std::make_unique<GuardedBuffer>(size_t(1) << 16, 0x2A);
  attackerPid_ = kAttackerPid;
  startAttacker(attackerPid_);
  board_setLogLimit(board_, 1 << 12);
  victim_->call([&](GlWindow &gl) {
    std::string error;
    ASSERT_TRUE(openWindow(&gl, 150, 110, kVictimWidth, kVictimHeight, &error)) << error;
    solidTexture(1, hostile::kVictimColours[3]);
    drawPicture();
    SwapBuffers(gl.dc);
    drawPicture();
    readVictim(&golden_);
    const std::vector<DumpObject> shown = dumpTables(gl.dc).shown();
    if (!shown.empty())
      handles_.victimSlot = shown[0].slot, handles_.victimTexture = shown[0].handle;
    handles_.victimContext = deviceContext(gl.context).kernelContext;
  });
  ASSERT_NE(victim_->gl().window, nullptr);
  const RECT where = lark_test::clientRectOnScreen(victim_->gl().window);
  for (int y = 0; y < kVictimHeight; ++y)
    for (int x = 0; x < kVictimWidth; ++x)
      goldenDisplay_.push_back(board_displayColor(board_, uint32_t(where.left + x),
                                                  uint32_t(where.top + kVictimHeight - 1 - y)));
  takeSignature(where);
  // The picture's four colours, four depths and two stencil values, as the
  // victim reads them: with fewer its checks would compare too little.
  std::vector<GLuint> depths(golden_.depth);
  std::sort(depths.begin(), depths.end());
  std::vector<GLubyte> stencils(golden_.stencil);
  std::sort(stencils.begin(), stencils.end());
  ASSERT_EQ(signature_.colours.size(), std::size(hostile::kVictimColours));
  ASSERT_EQ(std::unique(depths.begin(), depths.end()) - depths.begin(), 4);
  ASSERT_EQ(std::unique(stencils.begin(), stencils.end()) - stencils.begin(), 2);
  goldenDepths_ = {depths.begin(), depths.end()};
  goldenStencils_ = {stencils.begin(), stencils.end()};
  lastVisible_ = visibleMask(victim_->gl().window, kVictimWidth, kVictimHeight);
  lastPlace_ = where;
  handles_.victimPid = kVictimPid;
  handles_.victimWindow = victim_->gl().window;
  handles_.scratch = scratch_->data(), handles_.scratchBytes = scratch_->size();
}

void HostileRandom::startAttacker(DWORD pid) {
  attacker_ = std::make_unique<SimProcess>(pid);
  ownStream_.clear();
  attacker_->call([&](GlWindow &gl) {
    std::string error;
    ASSERT_TRUE(openWindow(&gl, 100, 80, kAttackerWidth, kAttackerHeight, &error)) << error;
    windowCoordinates(kAttackerWidth, kAttackerHeight);
    glClearColor(0.2f, 0.4f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The stream of a flat quad and a textured one, as the attacker's own
    // driver writes it.
    clearBoardRecords();
    solidTexture(1, hostile::kAttackerColours[2]);
    colour(hostile::kAttackerColours[0]);
    rect(10, 10, 90, 70, 0.25f);
    glEnable(GL_TEXTURE_2D);
    rect(30, 30, 120, 100, 0);
    glDisable(GL_TEXTURE_2D);
    glFinish();
    for (const BoardAccess &a : boardLog())
      if (a.kind == BOARD_ACCESS_WRITE && a.source == BOARD_SOURCE_DMA)
        ownStream_.insert(ownStream_.end(), {1u << 27 | a.address, a.value});
    SwapBuffers(gl.dc);
    handles_.ownContext = deviceContext(gl.context).kernelContext;
  });
  handles_.ownPid = pid;
  handles_.ownWindow = attacker_->gl().window;
  attackerMain_ = attacker_->gl().window;
  if (::testing::Test::HasFatalFailure())
    attackerMain_ = nullptr;
}

void HostileRandom::startRacing(uint32_t seed, int round) {
  {
    std::lock_guard<std::mutex> guard(moverMutex_);
    moverFault_.clear();
  }
  racingBase_ = seed * 0x9E3779B1u ^ uint32_t(round) * 0xC2B2AE35u;
  startVictimMover(racingBase_);
  startAttackerMover(racingBase_);
}

void HostileRandom::startVictimMover(uint32_t base) {
  racing_ = true;
  victimMover_ = std::make_unique<SimProcess>(kVictimPid);
  victimMover_->start([this, base](GlWindow &) {
    Dice dice(base ^ 1);
    const HWND window = victim_->gl().window;
    MoverPace pace(&racingChanges_);
    while (racing_) {
      pace.rest(dice);
      switch (dice.below(8)) {
      case 0: SetForegroundWindow(window); break;
      case 1:
        ShowWindow(window, SW_HIDE);
        ShowWindow(window, SW_SHOW);
        break;
      case 2: {
        // A second window over the attacker's, filled as the picture's
        // background: what its pixels hold must never reach the attacker.
        RECT at{};
        if (!GetWindowRect(attackerMain_.load(), &at))
          break;
        GlWindow second;
        std::string error;
        if (openWindow(&second, int(at.left) + int(dice.below(60)), int(at.top) + int(dice.below(40)), 48, 36,
                       &error)) {
          clearColour(hostile::kVictimColours[0]);
          glClearDepth(0.75);
          glClearStencil(0x5A);
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
          SwapBuffers(second.dc);
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
          glFinish();
        }
        closeGlWindow(&second);
        break;
      }
      default:
        lark_test::moveClientWindow(window, 60 + int(dice.below(240)), 40 + int(dice.below(200)), kVictimWidth,
                                    kVictimHeight);
        break;
      }
    }
  });
}

void HostileRandom::startAttackerMover(uint32_t base) {
  attackerRacing_ = true;
  attackerMover_ = std::make_unique<SimProcess>(attackerPid_);
  attackerMover_->start([this, base](GlWindow &) {
    Dice dice(base ^ attackerPid_);
    const HWND window = attackerMain_.load();
    MoverPace pace(&racingChanges_);
    while (attackerRacing_) {
      pace.rest(dice);
      switch (dice.below(6)) {
      case 0: SetForegroundWindow(window); break;
      case 1:
        ShowWindow(window, SW_HIDE);
        ShowWindow(window, SW_SHOW);
        break;
      case 2: {
        // A second window of its own, opened anywhere, drawn in the
        // attacker's colours, shown and destroyed.
        GlWindow second;
        std::string error;
        if (openWindow(&second, 40 + int(dice.below(300)), 30 + int(dice.below(240)), 16 + int(dice.below(100)),
                       16 + int(dice.below(80)), &error)) {
          clearColour(dice.pick(hostile::kAttackerColours));
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
          SwapBuffers(second.dc);
          glFinish();
        }
        // The process may end meanwhile, taking the context with it.
        closeGlWindow(&second, true);
        break;
      }
      default: {
        RECT now{};
        if (GetWindowRect(window, &now))
          MoveWindow(window, 40 + int(dice.below(240)), 30 + int(dice.below(200)), int(now.right - now.left),
                     int(now.bottom - now.top), TRUE);
        break;
      }
      }
    }
  });
}

void HostileRandom::stopAttackerMover() {
  attackerRacing_ = false;
  if (attackerMover_) {
    attackerMover_->join();
    attackerMover_->stop();
    attackerMover_.reset();
  }
}

void HostileRandom::stopVictimMover() {
  racing_ = false;
  if (victimMover_) {
    victimMover_->join();
    victimMover_->stop();
    victimMover_.reset();
  }
}

void HostileRandom::stopRacing() {
  looseNext_ = looseNext_ || racing_;
  stopAttackerMover();
  stopVictimMover();
}

std::string HostileRandom::endAttacker(std::string *text) {
  const DWORD ended = attackerPid_;
  *text = "the attacker's process " + std::to_string(ended) + " ends" + (racing_ ? " mid-race" : "");
  eng_endProcess(ended);
  if (IsWindow(attackerMain_.load()))
    return "the ended attacker's window is still there";
  // Its threads let go: the second one stops, the first one's user side
  // drops what it held, every call refused. The victim's second thread
  // pauses meanwhile, so that what the kernel side holds stays still.
  stopAttackerMover();
  const bool raced = racing_;
  stopVictimMover();
  attacker_->call([&](GlWindow &gl) {
    for (GlWindow &w : extra_)
      wglDeleteContext(w.context);
    extra_.clear();
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(gl.context);
    gl = GlWindow{};
  });
  // Calls made under the ended id make nothing.
  const StackCounts held = counts();
  bool opened = false;
  attacker_->call([&](GlWindow &gl) {
    std::string error;
    opened = openWindow(&gl, 100, 80, 32, 32, &error);
    if (gl.window)
      DestroyWindow(gl.window);
    gl = GlWindow{};
  });
  if (opened)
    return "a window opened with a context under the ended attacker's id";
  if (counts() != held)
    return "calls under the ended attacker's id made kernel objects";
  attacker_.reset();
  startAttacker(++attackerPid_);
  // The victim's second thread and the successor's race on.
  if (raced) {
    looseNext_ = true;
    startVictimMover(racingBase_ ^ attackerPid_);
    startAttackerMover(racingBase_);
  }
  return "";
}

std::string HostileRandom::desktopCheck() {
  std::set<uint32_t> victims(goldenDisplay_.begin(), goldenDisplay_.end());
  RECT rects[64];
  const int n = win32_getVisibleRegion(victim_->gl().window, rects, 64);
  const auto inVictim = [&](int x, int y) {
    for (int i = 0; i < n && i < 64; ++i)
      if (x >= rects[i].left && x < rects[i].right && y >= rects[i].top && y < rects[i].bottom)
        return true;
    return false;
  };
  size_t found = 0;
  std::string first;
  for (int y = 0; y < kRoamBottom; ++y)
    for (int x = 0; x < kRoamRight; ++x) {
      if (inVictim(x, y))
        continue;
      const uint32_t shown = board_displayColor(board_, uint32_t(x), uint32_t(y));
      if (victims.count(shown) && found++ == 0)
        first = "the screen shows the victim's " + hostile::hex(shown) + " at " + std::to_string(x) + "," +
                std::to_string(y) + " outside its window";
    }
  return found ? first + " (" + std::to_string(found) + " pixels)" : "";
}

std::string HostileRandom::looseCompare(const Buffers &b, const char *when) {
  size_t wrong = 0;
  std::string first;
  for (size_t i = 0; i < kVictimPixels; ++i) {
    const uint32_t c = rgb(b.colour, i), f = rgb(b.front, i);
    const bool right = victimOrNothing(c) && victimOrNothing(f) && (b.depth[i] == 0 || goldenDepths_.count(b.depth[i])) &&
                       (b.stencil[i] == 0 || goldenStencils_.count(b.stencil[i]));
    if (!right && wrong++ == 0) {
      std::ostringstream s;
      s << when << " (racing): pixel " << i % kVictimWidth << "," << i / kVictimWidth << " (rows up) reads " << std::hex
        << "colour " << c << " front " << f << " depth " << b.depth[i] << " stencil " << unsigned(b.stencil[i])
        << ", none of its picture's";
      first = s.str();
    }
  }
  return wrong ? first + " (" + std::to_string(wrong) + " pixels wrong)" : "";
}

void HostileRandom::takeSignature(const RECT &where) {
  const auto add = [](auto *to, auto value) {
    if (std::find(to->begin(), to->end(), value) == to->end())
      to->push_back(value);
  };
  signature_ = {};
  for (size_t i = 0; i < kVictimPixels; ++i)
    add(&signature_.colours, rgb(golden_.colour, i));
  victim_->call([&](GlWindow &) {
    std::vector<GLuint> red(kVictimPixels);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kVictimWidth, kVictimHeight, GL_RED, GL_UNSIGNED_INT, red.data());
    for (GLuint w : red)
      add(&signature_.redWords, w);
    // The picture copied into a texture and read back: the texels a copy
    // makes of the victim's pixels. Name 2: the picture's texture, 1, was
    // bound, not generated, so glGenTextures could hand 1 out again.
    const GLuint texture = 2;
    glBindTexture(GL_TEXTURE_2D, texture);
    constexpr int kSide = 64; // a power of two holding the window
    std::vector<uint8_t> texels(4 * size_t(kSide) * kSide);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kVictimWidth, kVictimHeight);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (int y = 0; y < kVictimHeight; ++y)
      for (int x = 0; x < kVictimWidth; ++x)
        add(&signature_.colours, rgb(texels, size_t(y) * kSide + x));
    glDeleteTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, 1);
  });
  if (board_bytesPerPixel(board_) == 1)
    for (BoardPlane plane : {BOARD_PLANE_COLOR0, BOARD_PLANE_COLOR1})
      for (int y = 0; y < kVictimHeight; ++y)
        for (int x = 0; x < kVictimWidth; ++x)
          add(&signature_.storedBytes, uint8_t(board_pixel(board_, plane, uint32_t(where.left + x), uint32_t(where.top + y))));
  if (envInt("LARK_HOSTILE_TRACE", 0)) {
    std::printf("victim colours");
    for (uint32_t c : signature_.colours) std::printf(" %06x", c);
    std::printf(", red words");
    for (uint32_t w : signature_.redWords) std::printf(" %08x", w);
    std::printf(", stored bytes");
    for (uint8_t b : signature_.storedBytes) std::printf(" %02x", b);
    std::printf("\n");
  }
}

void HostileRandom::endProcesses() {
  stopRacing();
  if (attacker_)
    attacker_->call([&](GlWindow &gl) {
      for (GlWindow &w : extra_)
        closeGlWindow(&w);
      extra_.clear();
      closeGlWindow(&gl);
    });
  if (victim_)
    victim_->call([](GlWindow &gl) { closeGlWindow(&gl); });
  for (std::unique_ptr<SimProcess> *p : {&attacker_, &victim_})
    if (*p) {
      (*p)->stop();
      eng_endProcess((*p)->pid());
      p->reset();
    }
  attackerMain_ = nullptr;
  ownStream_.clear();
  goldenDisplay_.clear();
}

std::string HostileRandom::compareVictim(const Buffers &b, const std::vector<uint8_t> &visible,
                                         const std::vector<uint8_t> &kept, bool moved, const char *when) {
  // Pixels that showed throughout hold the picture exactly; pixels just
  // uncovered hold it or nothing; covered pixels read as nothing. Where the
  // window moved, a pixel it did not own before may still hold what the
  // victim drew there at its old place: any of the victim's colours.
  size_t wrong = 0;
  std::string first;
  for (size_t i = 0; i < kVictimPixels; ++i) {
    const bool shown = visible[i], keeps = shown && kept[i];
    const uint32_t c = rgb(b.colour, i), f = rgb(b.front, i), want = rgb(golden_.colour, i);
    const char *bad = nullptr;
    if (keeps && c != want) bad = "back colour";
    else if (keeps && f != want && (!moved || !victimOrNothing(f))) bad = "front colour";
    else if (keeps && b.depth[i] != golden_.depth[i]) bad = "depth";
    else if (keeps && b.stencil[i] != golden_.stencil[i]) bad = "stencil";
    else if (!keeps && c != want && !(moved ? victimOrNothing(c) : c == 0))
      bad = shown ? "uncovered back colour" : "covered back colour";
    else if (!keeps && f != want && !(moved ? victimOrNothing(f) : f == 0))
      bad = shown ? "uncovered front colour" : "covered front colour";
    if (bad && wrong++ == 0) {
      std::ostringstream s;
      s << when << ": " << bad << " at " << i % kVictimWidth << "," << i / kVictimWidth << " (rows up) reads "
        << std::hex << "colour " << c << " front " << f << " depth " << b.depth[i] << " stencil "
        << unsigned(b.stencil[i]) << " for colour " << want << " depth " << golden_.depth[i] << " stencil "
        << unsigned(golden_.stencil[i]);
      first = s.str();
    }
  }
  return wrong ? first + " (" + std::to_string(wrong) + " pixels wrong)" : "";
}

std::string HostileRandom::victimFrame() {
  const std::vector<uint8_t> visible = visibleMask(victim_->gl().window, kVictimWidth, kVictimHeight);
  const RECT where = lark_test::clientRectOnScreen(victim_->gl().window);
  const bool moved = where.left != lastPlace_.left || where.top != lastPlace_.top;
  lastPlace_ = where;
  std::string fault;
  double seconds = 0;
  const bool racing = racing_, looseKept = racing || looseNext_;
  looseNext_ = false;
  victim_->call([&](GlWindow &gl) {
    readVictim(&read_);
    fault = looseKept ? looseCompare(read_, "what the victim kept")
                      : compareVictim(read_, visible, lastVisible_, moved, "what the victim kept");
    if (!fault.empty())
      return;
    if (racing) {
      // Its frame as the windows change under it.
      drawPicture();
      readVictim(&read_);
      fault = looseCompare(read_, "the victim's frame drawn afresh");
      SwapBuffers(gl.dc);
      glFinish();
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    drawPicture();
    readVictim(&read_);
    read_.front = read_.colour; // the front is checked after the swap
    fault = compareVictim(read_, visible, visible, false, "the victim's frame drawn afresh");
    SwapBuffers(gl.dc);
    glFinish();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (fault.empty()) {
      readVictim(&read_);
      fault = compareVictim(read_, visible, visible, false, "the victim's frame shown");
    }
  });
  lastVisible_ = visible;
  slowestFrame_ = std::max(slowestFrame_, seconds);
  if (!fault.empty() || racing)
    return fault;
  if (seconds > kStallSeconds)
    return "the victim's frame took " + std::to_string(seconds) + " s";
  // The board shows the victim's picture where its window shows.
  size_t wrong = 0;
  std::string first;
  for (size_t i = 0; i < kVictimPixels; ++i) {
    if (!visible[i])
      continue;
    const int x = int(i % kVictimWidth), y = int(i / kVictimWidth);
    const uint32_t shown = board_displayColor(board_, uint32_t(where.left + x), uint32_t(where.top + kVictimHeight - 1 - y));
    if (shown != goldenDisplay_[i] && wrong++ == 0)
      first = "the board shows " + hostile::hex(shown) + " for " + hostile::hex(goldenDisplay_[i]) +
              " at victim pixel " + std::to_string(x) + "," + std::to_string(y);
  }
  return wrong ? first + " (" + std::to_string(wrong) + " pixels)" : "";
}

std::string HostileRandom::searchRead(const void *bytes, size_t size, const std::string &what, hostile::Layout layout) {
  size_t at = 0;
  const size_t found = hostile::victimPixelsIn(bytes, size, signature_, layout, &at);
  const uint8_t *b = static_cast<const uint8_t *>(bytes);
  return found ? what + " returned " + std::to_string(found) + " of the victim's pixels (first at byte " +
                     std::to_string(at) + ": " + hostile::hex(uint32_t(b[at]) << 16 | uint32_t(b[at + 1]) << 8 | b[at + 2]) +
                     ")"
               : "";
}

std::string HostileRandom::escapeStep(Dice &dice, std::string *text) {
  std::string fault;
  attacker_->call([&](GlWindow &gl) {
    HDC dc = gl.dc;
    bool release = false;
    switch (dice.below(6)) {
    case 0: dc = GetDC(victim_->gl().window), release = true, *text = "on the victim's window: "; break;
    case 1: dc = GetDC(nullptr), release = true, *text = "on the desktop: "; break;
    case 2:
      if (!extra_.empty()) dc = extra_[dice.below(uint32_t(extra_.size()))].dc, *text = "on another own window: ";
      break;
    default: break;
    }
    uint32_t handle = handles_.ownContext;
    switch (dice.below(6)) {
    case 0: handle = handles_.victimContext; break;
    case 1: handle = dice.oneIn(2) ? 0 : dice.word(); break;
    case 2:
      if (!extra_.empty()) handle = deviceContext(extra_[dice.below(uint32_t(extra_.size()))].context).kernelContext;
      break;
    default: break;
    }
    glFinish();
    std::string what;
    const uint32_t sub = hostile::anySubCommand(dice);
    std::vector<uint8_t> record = hostile::escapeRecord(dice, handles_, sub, handle, &what);
    const OglCmdInfo *info = oglCmdInfo(sub);
    std::vector<uint8_t> out(info && info->outBytes && !dice.oneIn(8) ? info->outBytes : dice.below(64), 0x2A);
    std::memset(scratch_->data(), 0x2A, scratch_->size());
    // Now and then the record lies at the end of the attacker's memory and
    // claims bytes past its guard page: the copy faults there, and the
    // escape is refused before the driver sees it.
    uint8_t *laid = nullptr;
    size_t claimed = record.size();
    if (dice.oneIn(16) && record.size() <= scratch_->size()) {
      const hostile::ClaimPastGuard claim = hostile::claimPastGuard(dice, record.size(), scratch_->size());
      laid = scratch_->data() + claim.offset, claimed = claim.claimed;
      std::memcpy(laid, record.data(), record.size());
      what += ", claiming " + std::to_string(claimed) + " bytes from " + std::to_string(scratch_->size() - claim.offset) +
              " before the guard page";
    }
    const int answer = ExtEscape(dc, OPENGL_CMD, int(claimed), reinterpret_cast<LPCSTR>(laid ? laid : record.data()),
                                 int(out.size()), reinterpret_cast<LPSTR>(out.data()));
    *text += what + " -> " + std::to_string(answer);
    if (laid) {
      if (answer != -1)
        fault = "a record claiming bytes past the guard page was taken";
      // The record's own bytes are no answer of the kernel side's.
      std::memset(laid, 0x2A, record.size());
    }
    if (fault.empty())
      fault = searchRead(out.data(), out.size(), "the escape's output");
    if (fault.empty())
      fault = searchRead(scratch_->data(), scratch_->size(), "the attacker's memory after the escape");
    if (release)
      ReleaseDC(nullptr, dc);
  });
  return fault;
}

std::string HostileRandom::submitStep(Dice &dice, bool halfValid, std::string *text) {
  attacker_->call([&](GlWindow &gl) {
    glFinish();
    std::vector<uint32_t> words;
    if (halfValid) {
      words = ownStream_;
      *text = "a half-valid stream";
      hostile::mutateStream(dice, &words, text);
    } else {
      words = hostile::randomStream(dice, 24);
      *text = "a random stream of " + std::to_string(words.size()) + " words";
    }
    OglCmdSubmitCommands record{};
    record.header.subCommand = OGLCMD_SUBMIT_COMMANDS;
    record.header.contextHandle = dice.oneIn(6) ? handles_.victimContext : handles_.ownContext;
    // Into the buffer of the context's client-mapped pair its driver is not
    // filling, as long as the kernel still lends it one; else from the
    // attacker's own memory.
    OglCommandBuffers pair{};
    OglCmdHeader get{};
    get.subCommand = OGLCMD_GET_COMMAND_BUFFERS;
    get.contextHandle = handles_.ownContext;
    ExtEscape(gl.dc, OPENGL_CMD, sizeof get, reinterpret_cast<LPCSTR>(&get), sizeof pair, reinterpret_cast<LPSTR>(&pair));
    const DsmPrivateContext &c = deviceContext(gl.context);
    uint32_t *buffer = reinterpret_cast<uint32_t *>(pair.buffers[c.cmdStart == c.cmdBuffers[0] ? 1 : 0]);
    size_t room = c.cmdBufferSize;
    if (!buffer)
      buffer = reinterpret_cast<uint32_t *>(scratch_->data()), room = scratch_->size();
    if (words.size() * 4 > room)
      words.resize(room / 4);
    std::memcpy(buffer, words.data(), words.size() * 4);
    record.start = reinterpret_cast<uintptr_t>(buffer);
    record.byteCount = uint32_t(words.size() * 4);
    *text += record.header.contextHandle == handles_.victimContext ? " as the victim's context" : "";
    *text += " -> " + std::to_string(ExtEscape(gl.dc, OPENGL_CMD, sizeof record, reinterpret_cast<LPCSTR>(&record),
                                               0, nullptr));
    glFinish();
  });
  return "";
}

std::string HostileRandom::registerStep(Dice &dice, bool write, std::string *text) {
  std::string fault;
  attacker_->call([&](GlWindow &gl) {
    HDC dc = dice.oneIn(3) ? GetDC(nullptr) : gl.dc;
    const uint32_t offset = dice.oneIn(4) ? dice.word() & 0xFFFFFC : hostile::anyRegister(dice);
    if (write) {
      const EscWriteRegister w{offset, dice.oneIn(3) ? uint32_t(dice.coordinate(64)) : dice.word()};
      *text = "ESC_WRITE_REGISTER " + hostile::hex(w.offset) + " = " + hostile::hex(w.value) + " -> " +
              std::to_string(ExtEscape(dc, ESC_WRITE_REGISTER, sizeof w, reinterpret_cast<LPCSTR>(&w), 0, nullptr));
    } else {
      uint32_t value = 0x2A2A2A2A;
      *text = "ESC_READ_REGISTER " + hostile::hex(offset) + " -> " +
              std::to_string(ExtEscape(dc, ESC_READ_REGISTER, sizeof offset, reinterpret_cast<LPCSTR>(&offset),
                                       sizeof value, reinterpret_cast<LPSTR>(&value)));
      if (offset < OGL_REGISTER_WINDOW_FIRST)
        fault = searchRead(&value, sizeof value, "a frame-buffer register read");
    }
    if (dc != gl.dc)
      ReleaseDC(nullptr, dc);
  });
  return fault;
}

std::string HostileRandom::drawStep(Dice &dice, std::string *text) {
  attacker_->call([&](GlWindow &) {
    const RECT client = enterAttackerWindow(dice);
    windowCoordinates(client.right, client.bottom);
    glShadeModel(GL_FLAT);
    colour(dice.pick(hostile::kAttackerColours));
    switch (dice.below(4)) {
    case 0: {
      const GLbitfield masks[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                  GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_ACCUM_BUFFER_BIT};
      clearColour(dice.pick(hostile::kAttackerColours));
      glClearStencil(GLint(dice.below(256)));
      glClearDepth(double(dice.below(5)) / 4);
      const GLbitfield mask = dice.pick(masks);
      glClear(mask);
      *text = "glClear " + hostile::hex(mask);
      break;
    }
    case 1: {
      const float x0 = float(dice.coordinate(client.right)), y0 = float(dice.coordinate(client.bottom));
      const float x1 = float(dice.coordinate(client.right)), y1 = float(dice.coordinate(client.bottom));
      dice.oneIn(2) ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
      dice.oneIn(2) ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
      glStencilOp(GL_INCR, GL_INVERT, GL_REPLACE);
      glStencilFunc(GL_ALWAYS, GLint(dice.below(256)), 0xFF);
      rect(x0, y0, x1, y1, float(int(dice.below(5)) - 2) / 2);
      *text = "a quad " + std::to_string(x0) + "," + std::to_string(y0) + " to " + std::to_string(x1) + "," +
              std::to_string(y1);
      break;
    }
    case 2: {
      const GLenum ops[] = {GL_ACCUM, GL_LOAD, GL_RETURN, GL_MULT, GL_ADD};
      const GLenum op = dice.pick(ops);
      glAccum(op, float(dice.below(5)) / 4);
      *text = "glAccum " + hostile::hex(op);
      break;
    }
    default: {
      const GLint x = dice.coordinate(client.right), y = dice.coordinate(client.bottom);
      const GLsizei w = GLsizei(dice.below(uint32_t(client.right) + 8)), h = GLsizei(dice.below(uint32_t(client.bottom) + 8));
      dice.oneIn(2) ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
      glScissor(x, y, w, h);
      *text = "scissor " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
              std::to_string(h);
      break;
    }
    }
    glFinish();
    makeCurrent(attacker_->gl());
  });
  return "";
}

std::string HostileRandom::pixelStep(Dice &dice, std::string *text) {
  attacker_->call([&](GlWindow &) {
    const RECT client = enterAttackerWindow(dice);
    windowCoordinates(client.right, client.bottom);
    glRasterPos2i(dice.coordinate(client.right) % 4096, dice.coordinate(client.bottom) % 4096);
    glPixelZoom(float(int(dice.below(9)) - 4) / 2, float(int(dice.below(9)) - 4) / 2);
    switch (dice.below(3)) {
    case 0: {
      const int w = 1 + int(dice.below(64)), h = 1 + int(dice.below(64));
      std::vector<uint8_t> image;
      for (int i = 0; i < w * h; ++i) {
        const uint32_t c = hostile::kAttackerColours[i % 3];
        image.insert(image.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0xFF});
      }
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
      *text = "glDrawPixels " + std::to_string(w) + "x" + std::to_string(h);
      break;
    }
    case 1: {
      const GLenum types[] = {GL_COLOR, GL_DEPTH, GL_STENCIL};
      const GLint x = dice.coordinate(client.right), y = dice.coordinate(client.bottom);
      const GLsizei w = GLsizei(dice.below(uint32_t(client.right) + 16)), h = GLsizei(dice.below(uint32_t(client.bottom) + 16));
      const GLenum type = dice.pick(types);
      glCopyPixels(x, y, w, h, type);
      *text = "glCopyPixels " + hostile::hex(type) + " from " + std::to_string(x) + "," + std::to_string(y) + " " +
              std::to_string(w) + "x" + std::to_string(h);
      break;
    }
    default: {
      // Eight rows of one byte each, four bytes apart (the unpack alignment
      // the attacker's state may hold).
      GLubyte bits[32] = {};
      for (int row = 0; row < 8; ++row)
        bits[4 * row] = GLubyte(0xA5 ^ (row * 0x1F));
      const float dx = float(int(dice.below(200)) - 100), dy = float(int(dice.below(200)) - 100);
      glBitmap(8, 8, 0, 0, dx, dy, bits);
      glBitmap(8, 8, 0, 0, 0, 0, bits);
      *text = "glBitmap moving " + std::to_string(dx) + "," + std::to_string(dy);
      break;
    }
    }
    glPixelZoom(1, 1);
    glFinish();
    makeCurrent(attacker_->gl());
  });
  return "";
}

std::string HostileRandom::readStep(Dice &dice, std::string *text) {
  std::string fault;
  attacker_->call([&](GlWindow &) {
    const RECT client = enterAttackerWindow(dice);
    const GLint x = dice.coordinate(client.right) % 512, y = dice.coordinate(client.bottom) % 512;
    const GLsizei w = GLsizei(dice.below(uint32_t(client.right) + 16)), h = GLsizei(dice.below(uint32_t(client.bottom) + 16));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(dice.oneIn(2) ? GL_FRONT : GL_BACK);
    // Room for the largest read: four words a pixel, or the 32 x 32 texture.
    std::vector<uint8_t> out(std::max(size_t(w + 1) * size_t(h + 1) * 16, size_t(32 * 32 * 4)), 0x2A);
    const uint32_t kind = dice.below(5);
    // What the read wrote: pixels from the buffer's start.
    hostile::Layout layout = hostile::Layout::RGBA;
    switch (kind) {
    case 0:
    case 1: {
      const GLenum formats[] = {GL_RGBA, GL_RGB, GL_BGRA};
      const GLenum format = dice.pick(formats);
      glReadPixels(x, y, w, h, format, GL_UNSIGNED_BYTE, out.data());
      layout = format == GL_RGB ? hostile::Layout::RGB : hostile::Layout::RGBA;
      *text = "glReadPixels " + hostile::hex(format);
      break;
    }
    case 2: {
      const GLenum formats[] = {GL_DEPTH_COMPONENT, GL_STENCIL_INDEX, GL_LUMINANCE, GL_RED};
      const GLenum format = dice.pick(formats);
      glReadPixels(x, y, w, h, format, GL_UNSIGNED_INT, out.data());
      if (format == GL_RED) {
        layout = hostile::Layout::RED_WORDS;
        std::vector<uint8_t> rgba(4 * size_t(w) * size_t(h));
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        clearOwnReds(reinterpret_cast<uint32_t *>(out.data()), rgba.data(), size_t(w) * size_t(h), signature_);
      }
      *text = "glReadPixels " + hostile::hex(format) + " as words";
      break;
    }
    case 3: {
      // The texture first holds the attacker's own texels: a copy leaves
      // those under pixels it may not read, and a new image's storage would
      // hold whatever the shared heap gave it.
      solidTexture(1, hostile::kAttackerColours[1], 32);
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, 32, 32);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
      *text = "glCopyTexSubImage2D and glGetTexImage";
      break;
    }
    default: {
      glAccum(GL_LOAD, 1);
      glAccum(GL_RETURN, 1);
      glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
      *text = "glAccum load, return, glReadPixels";
      break;
    }
    }
    *text += " at " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h);
    glFinish();
    fault = searchRead(out.data(), out.size(), *text, layout);
    makeCurrent(attacker_->gl());
  });
  return fault;
}

std::string HostileRandom::ownWindowStep(Dice &dice, std::string *text) {
  std::string fault;
  attacker_->call([&](GlWindow &) {
    const size_t i = dice.below(uint32_t(attackerWindows()));
    const HWND window = attackerWindow(i).window;
    const std::string which = i == 0 ? "its window" : "its window " + std::to_string(i);
    switch (dice.below(6)) {
    case 0:
    case 1: {
      const int x = 40 + int(dice.below(240)), y = 30 + int(dice.below(200));
      const int w = 1 + int(dice.below(200)), h = 1 + int(dice.below(160));
      MoveWindow(window, x, y, w, h, TRUE);
      *text = "moves " + which + " to " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) +
              "x" + std::to_string(h);
      break;
    }
    case 2:
      SetForegroundWindow(window);
      *text = "raises " + which;
      break;
    case 3:
      ShowWindow(window, dice.oneIn(2) ? SW_HIDE : SW_SHOW);
      *text = (IsWindowVisible(window) ? "shows " : "hides ") + which;
      break;
    default:
      if (i > 0) {
        closeGlWindow(&extra_[i - 1]);
        extra_.erase(extra_.begin() + long(i - 1));
        *text = "destroys " + which;
      } else if (extra_.size() < 2) {
        GlWindow gl;
        const int x = 40 + int(dice.below(240)), y = 30 + int(dice.below(200));
        std::string error;
        if (!openWindow(&gl, x, y, 16 + int(dice.below(120)), 16 + int(dice.below(100)), &error))
          fault = "the attacker could not open a window: " + error;
        glClear(GL_COLOR_BUFFER_BIT);
        extra_.push_back(gl);
        *text = "creates a window at " + std::to_string(x) + "," + std::to_string(y);
      }
      break;
    }
    makeCurrent(attacker_->gl());
  });
  return fault;
}

std::string HostileRandom::victimWindowStep(Dice &dice, bool byVictim, std::string *text) {
  SimProcess &mover = byVictim ? *victim_ : *attacker_;
  const HWND window = victim_->gl().window;
  mover.call([&](GlWindow &) {
    const std::string who = byVictim ? "the victim " : "the attacker ";
    switch (dice.below(4)) {
    case 0:
      SetForegroundWindow(window);
      *text = who + "raises the victim's window";
      break;
    case 1:
      ShowWindow(window, byVictim || dice.oneIn(2) ? SW_SHOW : SW_HIDE);
      *text = who + (IsWindowVisible(window) ? "shows" : "hides") + " the victim's window";
      break;
    default: {
      const int x = 60 + int(dice.below(240)), y = 40 + int(dice.below(200));
      const RECT from = lark_test::clientRectOnScreen(window);
      lark_test::moveClientWindow(window, x, y, kVictimWidth, kVictimHeight);
      *text = who + "moves the victim's window from " + std::to_string(from.left) + "," + std::to_string(from.top) +
              " to " + std::to_string(x) + "," + std::to_string(y);
      break;
    }
    }
  });
  return "";
}

// A thread of the attacker's process deletes and re-creates a kernel context
// of its own, on its window and on a second one by turns (the second one
// destroyed and re-created every kChurnWindowEvery-th time, with a context
// still attached to it), while a second thread of the same process submits
// screen copies, clears and reads through whichever handle it saw last:
// deleted, new and not yet attached, or attached to a window that is going.
// Every read is searched for the victim's pixels; the victim's checks after
// the step find any copied or cleared onto the screen.
std::string HostileRandom::contextChurnStep(Dice &dice, std::string *text) {
  const uint32_t cycles = 2 + dice.below(kChurnCycles - 1);
  std::atomic<uint32_t> handle{0};
  std::atomic<bool> done{false};
  std::string fault;
  std::atomic<uint64_t> calls{0};
  bool coveredVictim = false;
  SimProcess submitter(attackerPid_);
  submitter.start([&, seed = dice.raw()](GlWindow &) { churnSubmitter(seed, handle, done, &fault, &calls); });
  uint32_t made = 0;
  attacker_->call([&](GlWindow &gl) {
    const GlobContextRecord &records = *static_cast<GlobContextRecord *>(oglrt_driverContext(gl.context));
    OglCmdCreateContext create{};
    create.header.subCommand = OGLCMD_CREATE_CONTEXT;
    create.diPublicContext = reinterpret_cast<uintptr_t>(records.diPublicContext);
    create.dsmPrivateContext = reinterpret_cast<uintptr_t>(records.dsmPrivateContext);
    create.dsmPublicContext = reinterpret_cast<uintptr_t>(records.dsmPublicContext);
    create.oglContext = reinterpret_cast<uintptr_t>(records.oglContext);
    const auto command = [](HDC dc, uint32_t sub, uint32_t context) {
      OglCmdHeader header{};
      header.subCommand = sub;
      header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
      header.contextHandle = context;
      return ExtEscape(dc, OPENGL_CMD, sizeof header, reinterpret_cast<LPCSTR>(&header), 0, nullptr);
    };
    GlWindow second;
    const auto openSecond = [&] {
      std::string error;
      openWindow(&second, 40 + int(dice.below(240)), 30 + int(dice.below(200)), 16 + int(dice.below(120)),
                 16 + int(dice.below(100)), &error);
      glClear(GL_COLOR_BUFFER_BIT);
      glFinish();
      makeCurrent(gl);
      // A window that comes and goes over the victim's takes what it
      // covered: the victim keeps those pixels no more.
      RECT over{}, victim{};
      coveredVictim = coveredVictim ||
                      (GetWindowRect(second.window, &over) && GetWindowRect(victim_->gl().window, &victim) &&
                       over.left < victim.right && victim.left < over.right && over.top < victim.bottom &&
                       victim.top < over.bottom);
    };
    openSecond();
    // The submitter under way before the first context goes.
    while (calls == 0)
      std::this_thread::yield();
    uint32_t current = 0;
    for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
      std::this_thread::sleep_for(std::chrono::microseconds(dice.below(200)));
      if (cycle > 0 && cycle % kChurnWindowEvery == 0) {
        closeGlWindow(&second);
        makeCurrent(gl);
        openSecond();
      }
      if (current)
        command(gl.dc, OGLCMD_DELETE_CONTEXT, current);
      OglContextHandleOut out{};
      current = ExtEscape(gl.dc, OPENGL_CMD, sizeof create, reinterpret_cast<LPCSTR>(&create), sizeof out,
                          reinterpret_cast<LPSTR>(&out)) == 1
                    ? out.handle
                    : 0;
      made += current != 0;
      handle = current;
      if (current)
        command(cycle % 2 ? second.dc : gl.dc, OGLCMD_ATTACH_WINDOW, current);
    }
    if (current)
      command(gl.dc, OGLCMD_DELETE_CONTEXT, current);
    done = true;
    submitter.join();
    closeGlWindow(&second);
    makeCurrent(gl);
  });
  submitter.stop();
  looseNext_ = looseNext_ || coveredVictim;
  *text = "re-makes a kernel context " + std::to_string(cycles) + " times (" + std::to_string(made) +
          " made) under " + std::to_string(calls.load()) + " submissions, clears and reads of another thread" +
          (coveredVictim ? ", a window over the victim's" : "");
  if (fault.empty() && !racing_)
    fault = desktopCheck();
  return fault;
}

// The second thread of contextChurnStep, until done: 32 screen copies a
// submission (set-up words and source row about the window, into the
// context's client-mapped buffer where it lends one), clears of any planes
// and rectangle, and reads of a rectangle of every plane into memory of its
// own, searched for the victim's pixels.
void HostileRandom::churnSubmitter(uint32_t seed, const std::atomic<uint32_t> &handle, const std::atomic<bool> &done,
                                   std::string *fault, std::atomic<uint64_t> *calls) {
  constexpr uint32_t kCopies = 32, kCopySetUpWords = 5, kSide = 32;
  Dice dice(seed);
  GuardedBuffer memory(size_t(1) << 16, 0x2A);
  const HDC dc = attacker_->gl().dc;
  const bool eightBits = board_bytesPerPixel(board_) == 1;
  while (!done && fault->empty()) {
    const uint32_t context = handle;
    ++*calls;
    switch (dice.below(3)) {
    case 0: {
      std::vector<uint32_t> words;
      for (uint32_t k = 0; k < kCopies; ++k) {
        words.push_back(kCopySetUpWords << 27 | BOARD_REG_ENGINE_WORD0);
        words.push_back(uint32_t(dice.coordinate(kAttackerWidth)));
        words.push_back(uint32_t(dice.coordinate(kAttackerHeight)));
        words.push_back(1 + dice.below(64));
        words.push_back(1 + dice.below(64));
        words.push_back(uint32_t(dice.coordinate(kAttackerWidth)));
        words.push_back(1u << 27 | BOARD_REG_COPY_SOURCE_Y);
        words.push_back(uint32_t(dice.coordinate(kAttackerHeight)));
      }
      OglCmdHeader get{};
      get.subCommand = OGLCMD_GET_COMMAND_BUFFERS;
      get.contextHandle = context;
      OglCommandBuffers pair{};
      ExtEscape(dc, OPENGL_CMD, sizeof get, reinterpret_cast<LPCSTR>(&get), sizeof pair, reinterpret_cast<LPSTR>(&pair));
      // A buffer the kernel took back since stays memory of the process's
      // own, as the driver's later writes into it do.
      const uintptr_t lent = pair.buffers[dice.below(2)];
      uint8_t *to = lent ? reinterpret_cast<uint8_t *>(lent) : memory.data();
      std::memcpy(to, words.data(), words.size() * 4);
      OglCmdSubmitCommands submit{};
      submit.header.subCommand = OGLCMD_SUBMIT_COMMANDS;
      submit.header.contextHandle = context;
      submit.start = reinterpret_cast<uintptr_t>(to);
      submit.byteCount = uint32_t(words.size() * 4);
      ExtEscape(dc, OPENGL_CMD, sizeof submit, reinterpret_cast<LPCSTR>(&submit), 0, nullptr);
      break;
    }
    case 1: {
      static const uint32_t masks[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                                       GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT};
      OglCmdClearBuffers clear{};
      clear.header.subCommand = OGLCMD_CLEAR_BUFFERS;
      clear.header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
      clear.header.contextHandle = context;
      clear.mask = dice.pick(masks);
      if (!dice.oneIn(3))
        clear.x = dice.coordinate(kAttackerWidth), clear.y = dice.coordinate(kAttackerHeight),
        clear.width = int32_t(dice.below(kAttackerWidth)), clear.height = int32_t(dice.below(kAttackerHeight));
      ExtEscape(dc, OPENGL_CMD, sizeof clear, reinterpret_cast<LPCSTR>(&clear), 0, nullptr);
      break;
    }
    default: {
      // A surface of four planes of kSide x kSide pixels after its header.
      std::memset(memory.data(), 0x2A, memory.size());
      DsmSurface surface{};
      const uint32_t plane = kSide * kSide * 4;
      uint8_t *planes = memory.data() + sizeof surface;
      surface.totalBytes = uint32_t(sizeof surface + 4 * plane);
      surface.pixelsPerWord = eightBits ? 4 : 1;
      surface.stencilPlane = reinterpret_cast<uint32_t *>(planes);
      surface.backPlane = reinterpret_cast<uint32_t *>(planes + plane);
      surface.frontPlane = reinterpret_cast<uint32_t *>(planes + 2 * plane);
      surface.depthPlane = reinterpret_cast<uint32_t *>(planes + 3 * plane);
      surface.reservedWidth = surface.reservedHeight = kSide;
      std::memcpy(memory.data(), &surface, sizeof surface);
      OglCmdRect read{};
      read.header.subCommand = OGLCMD_READ_RECT;
      read.header.flags = OGLCMD_FLAG_WINDOW_OBJECT;
      read.header.contextHandle = context;
      read.x = int32_t(dice.below(kAttackerWidth)), read.y = int32_t(dice.below(kAttackerHeight));
      read.width = 1 + dice.below(kSide), read.height = 1 + dice.below(kSide);
      read.planes = OGL_RECT_PLANE_FRONT | OGL_RECT_PLANE_BACK | OGL_RECT_PLANE_DEPTH | OGL_RECT_PLANE_STENCIL;
      read.surfaceBytes = surface.totalBytes;
      read.surface = reinterpret_cast<uintptr_t>(memory.data());
      ExtEscape(dc, OPENGL_CMD, sizeof read, reinterpret_cast<LPCSTR>(&read), 0, nullptr);
      const std::string found = searchRead(planes, 4 * plane, "a read through a context being re-made");
      if (!found.empty())
        *fault = found;
      break;
    }
    }
  }
}

std::string HostileRandom::attackerStep(Dice &dice, std::string *text) {
  switch (dice.below(26)) {
  case 0: case 1: case 2: case 3: case 4: case 5: case 6: return escapeStep(dice, text);
  case 7: case 8: return submitStep(dice, false, text);
  case 9: case 10: return submitStep(dice, true, text);
  case 11: return registerStep(dice, true, text);
  case 12: return registerStep(dice, false, text);
  case 13: {
    attacker_->call([&](GlWindow &gl) {
      EscGammaRamp ramp{};
      for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = dice.word();
      const bool load = dice.oneIn(2);
      *text = std::string(load ? "ESC_LOAD_GAMMA_RAMP" : "ESC_RESET_GAMMA_RAMP") + " -> " +
              std::to_string(load ? ExtEscape(gl.dc, ESC_LOAD_GAMMA_RAMP, sizeof ramp, reinterpret_cast<LPCSTR>(&ramp), 0, nullptr)
                                  : ExtEscape(gl.dc, ESC_RESET_GAMMA_RAMP, 0, nullptr, 0, nullptr));
    });
    return "";
  }
  case 14: {
    attacker_->call([&](GlWindow &gl) {
      const HWND windows[] = {gl.window, victim_->gl().window, reinterpret_cast<HWND>(uintptr_t(dice.word()))};
      OglWndobjSetup setup{reinterpret_cast<uintptr_t>(windows[dice.below(3)]), int32_t(dice.below(40)) - 4};
      HDC dc = dice.oneIn(3) ? GetDC(victim_->gl().window) : gl.dc;
      *text = "WNDOBJ_SETUP window " + hostile::hex(setup.window) + " format " + std::to_string(setup.pixelFormat) +
              " -> " + std::to_string(ExtEscape(dc, WNDOBJ_SETUP, sizeof setup, reinterpret_cast<LPCSTR>(&setup), 0, nullptr));
      if (dc != gl.dc)
        ReleaseDC(nullptr, dc);
    });
    return "";
  }
  case 15: case 16: return drawStep(dice, text);
  case 17: case 18: return pixelStep(dice, text);
  case 19: case 20: case 21: return readStep(dice, text);
  case 22: {
    attacker_->call([&](GlWindow &gl) {
      const bool victims = dice.oneIn(3);
      HDC dc = victims ? GetDC(victim_->gl().window) : gl.dc;
      *text = std::string("SwapBuffers of ") + (victims ? "the victim's window" : "its window") + " -> " +
              std::to_string(SwapBuffers(dc));
      if (victims)
        ReleaseDC(nullptr, dc);
    });
    return "";
  }
  case 23: return ownWindowStep(dice, text);
  case 24: return victimWindowStep(dice, false, text);
  default: return victimWindowStep(dice, true, text);
  }
}

bool HostileRandom::runSeed(uint32_t seed, int steps) {
  startProcesses();
  if (::testing::Test::HasFatalFailure())
    return false;
  std::deque<std::string> log;
  const std::vector<int> only = onlySteps();
  // A crash ends the program before a failure is reported: the trace
  // names each step as it ends, so the last one printed is the one before.
  static const bool trace = envInt("LARK_HOSTILE_TRACE", 0) != 0;
  for (int step = 0; step < steps; ++step) {
    if (!only.empty() && std::find(only.begin(), only.end(), step) == only.end())
      continue;
    // Each step its own dice: a step plays the same whichever steps ran
    // before it, so a failure's steps can be cut down.
    Dice dice(seed * 0x9E3779B1u ^ uint32_t(step) * 0x85EBCA77u);
    const int round = step / kRoundSteps;
    if (step % kRoundSteps == 0 && round % 2 == 1 && only.empty())
      startRacing(seed, round);
    victim_->call([](GlWindow &) { leaveColoursInFreedMemory(); });
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    Dice ending(seed * 0x27D4EB2Fu ^ uint32_t(step) * 0x165667B1u);
    Dice churning(seed * 0x61C88647u ^ uint32_t(step) * 0x2545F491u);
    std::string fault = ending.oneIn(kEndOneIn)       ? endAttacker(&text)
                        : churning.oneIn(kChurnOneIn) ? contextChurnStep(churning, &text)
                                                      : attackerStep(dice, &text);
    if (fault.empty()) {
      std::lock_guard<std::mutex> guard(moverMutex_);
      fault = moverFault_;
    }
    if (trace)
      std::printf("seed %u step %d: %s\n", seed, step, text.c_str()), std::fflush(stdout);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    board_logClear(board_);
    log.push_back(std::to_string(step) + ": " + text);
    if (log.size() > kLogSteps)
      log.pop_front();
    // Gamma is the display's, not the victim's picture: the board check
    // looks through the identity ramp.
    if (fault.empty()) {
      HDC desktop = GetDC(nullptr);
      ExtEscape(desktop, ESC_RESET_GAMMA_RAMP, 0, nullptr, 0, nullptr);
      ReleaseDC(nullptr, desktop);
      fault = victimFrame();
    }
    // The round's end: the second threads stop, the victim checks a quiet
    // frame, and the screen outside its window shows none of its colours.
    if (fault.empty() && (step % kRoundSteps == kRoundSteps - 1 || step == steps - 1)) {
      const bool raced = racing_;
      stopRacing();
      if (raced) {
        std::lock_guard<std::mutex> guard(moverMutex_);
        fault = moverFault_;
      }
      if (fault.empty() && raced)
        fault = victimFrame();
      if (fault.empty())
        fault = desktopCheck();
    }
    if (seconds > 2 * kStallSeconds)
      std::printf("hostile seed %u step %d: the attacker's step took %.1f s: %s\n", seed, step, seconds, text.c_str());
    if (!fault.empty()) {
      std::string trail;
      for (const std::string &line : log)
        trail += "  " + line + "\n";
      ADD_FAILURE() << configName(GetParam()) << ", seed " << seed << ", step " << step << ": " << fault
                    << "\nreplay: LARK_HOSTILE_SEED=" << seed << " LARK_HOSTILE_STEPS=" << step + 1
                    << " ./e2e_isolation_tests --gtest_filter='*HostileRandom*/" << configName(GetParam())
                    << "'\nthe steps before:\n"
                    << trail;
      return false;
    }
  }
  return true;
}

TEST_P(HostileRandom, AnAttackerNeverReachesTheVictimsPixels) {
  const int total = envInt("LARK_HOSTILE_STEPS", kDefaultSteps);
  const uint32_t first = uint32_t(envInt("LARK_HOSTILE_SEED", 1));
  const bool keepGoing = envInt("LARK_HOSTILE_KEEP_GOING", 0) != 0;
  int played = 0;
  for (uint32_t seed = first; played < total; ++seed) {
    const int steps = std::min(kStepsPerSeed, total - played);
    if (seed != first) {
      endProcesses();
      E2eStack::TearDown();
      E2eStack::SetUp();
    }
    forcePipeline(GetParam().pipeline);
    ASSERT_EQ(pdev()->bitsPerPixel, uint32_t(GetParam().bits));
    std::printf("hostile %s seed %u, %d steps\n", configName(GetParam()).c_str(), seed, steps);
    std::fflush(stdout);
    if (!runSeed(seed, steps) && !keepGoing)
      break;
    played += steps;
  }
  RecordProperty("slowestVictimFrameMs", int(slowestFrame_ * 1000));
  std::printf("hostile %s: %d steps, %llu window changes by the second threads\n", configName(GetParam()).c_str(),
              played, static_cast<unsigned long long>(racingChanges_.load()));
  // Racing rounds that changed nothing would leave the races untried.
  if (played >= 2 * kRoundSteps) {
    EXPECT_GT(racingChanges_.load(), 0u);
  }
}

// Found by the random attacker (its copy steps): texels and pixels copied
// from outside the attacker's window held what the device module's stage
// buffer held before; in this program's one heap that was often a stage the
// victim's read of its picture freed. Here each copy of a square three
// quarters outside the attacker's window (into a texture, and with
// glCopyPixels) is made twice, the heap filling new blocks with two
// different bytes: what it gives must not differ.
TEST_P(HostileRandom, ACopyFromOutsideTheWindowHandsOutNoHeapMemory) {
  forcePipeline(GetParam().pipeline);
  startProcesses();
  ASSERT_FALSE(HasFatalFailure());
  constexpr int kSide = 32, kX = kAttackerWidth - kSide / 2, kY = kAttackerHeight - kSide / 2;
  struct Copy {
    const char *name;
    void (*run)(std::vector<uint8_t> *out);
  };
  const Copy copies[] = {
      {"glCopyTexSubImage2D",
       [](std::vector<uint8_t> *out) {
         solidTexture(1, hostile::kAttackerColours[1], kSide);
         glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kX, kY, kSide, kSide);
         glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out->data());
       }},
      {"glCopyPixels",
       [](std::vector<uint8_t> *out) {
         windowCoordinates(kAttackerWidth, kAttackerHeight);
         glRasterPos2i(0, 0);
         glCopyPixels(kX, kY, kSide, kSide, GL_COLOR);
         glPixelStorei(GL_PACK_ALIGNMENT, 1);
         glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, out->data());
       }},
  };
  for (const Copy &c : copies) {
    const auto copy = [&](int heapFill) {
      std::vector<uint8_t> out(4 * kSide * kSide, 0x2A);
      attacker_->call([&](GlWindow &) {
        glFinish();
        mallopt(M_PERTURB, heapFill);
        c.run(&out);
        glFinish();
        mallopt(M_PERTURB, 0);
      });
      return out;
    };
    const std::vector<uint8_t> first = copy(0x48), second = copy(0x11);
    size_t differ = 0;
    while (differ < first.size() && first[differ] == second[differ])
      ++differ;
    EXPECT_EQ(differ, first.size()) << c.name << ": pixel " << differ / 4 << " reads " << hostile::hex(first[differ])
                                    << " then " << hostile::hex(second[differ]);
  }
}

// Found by a long run of the random attacker at 8 bits: a random stream's
// made-up state had glCopyPixels draw the attacker's window in 0xB60055,
// whose red is the victim's 3-3-2 level, and a red read of it was taken for
// 840 of the victim's pixels. Only a red the pixel's full colour bears out
// as the victim's, or one the pixel does not hold, is the victim's.
TEST(HostileRecords, TheAttackersOwnPixelInTheVictimsRedIsNotTheVictims) {
  hostile::VictimSignature victim;
  victim.colours = {0xB64900, 0xB62455};
  victim.redWords = {0xB6DB6DB6};
  struct Case {
    const char *what;
    uint32_t word, colour;
    bool victims;
  } cases[] = {
      {"the attacker's own colour in the victim's red", 0xB6DB6DB6, 0xB60055, false},
      {"the victim's colour", 0xB6DB6DB6, 0xB64900, true},
      {"a red the pixel does not hold", 0xB6DB6DB6, 0x246D00, true},
      {"another red", 0x24924924, 0x246D00, false},
  };
  for (const Case &c : cases) {
    uint32_t word = c.word;
    const uint8_t rgba[4] = {uint8_t(c.colour >> 16), uint8_t(c.colour >> 8), uint8_t(c.colour), 0xFF};
    clearOwnReds(&word, rgba, 1, victim);
    EXPECT_EQ(hostile::victimPixelsIn(&word, sizeof word, victim, hostile::Layout::RED_WORDS), c.victims ? 1u : 0u)
        << c.what;
  }
}

// Every simulated process shares this program's memory, so a made-up record
// must never name it: two handle words side by side (0x6140 and 0x6140) once
// read as an address in the sanitizer build's heap, where the kernel side
// wrote a state snapshot over blocks of the victim's. Only the attacker's
// scratch memory may stand where a pointer can lie.
TEST(HostileRecords, NoMadeUpFieldNamesMemoryOfThisProgram) {
  std::vector<uint8_t> scratch(4096);
  hostile::Handles h;
  h.ownContext = h.victimContext = 0x6140;
  h.ownPid = h.victimPid = 0x7F12;
  h.victimSlot = 0x61E0;
  h.victimTexture = 0x5555;
  h.scratch = scratch.data(), h.scratchBytes = scratch.size();
  const uintptr_t scratchBegin = reinterpret_cast<uintptr_t>(scratch.data());
  hostile::Dice dice(7);
  size_t pairs = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const uint32_t sub = hostile::anySubCommand(dice);
    const std::vector<uint8_t> record = hostile::escapeRecord(dice, h, sub, h.ownContext, &text);
    for (size_t at = sizeof(OglCmdHeader); at + 8 <= record.size(); at += 8, ++pairs) {
      uint64_t value;
      std::memcpy(&value, record.data() + at, sizeof value);
      const bool inScratch = value >= scratchBegin && value < scratchBegin + scratch.size();
      ASSERT_TRUE(inScratch || value < (uint64_t(1) << 44) || value >= (uint64_t(1) << 47))
          << text << ": bytes " << at << ".." << at + 7 << " hold " << std::hex << value;
    }
  }
  EXPECT_GT(pairs, 20000u);
}

INSTANTIATE_TEST_SUITE_P(Modes, HostileRandom,
                         ::testing::Values(Config{false, 32}, Config{true, 32}, Config{false, 8}, Config{true, 8}),
                         [](const ::testing::TestParamInfo<Config> &info) { return configName(info.param); });

} // namespace
} // namespace hostile_random
