/*
 * Runs a busy "hog" process beside a quiet "victim" process and measures how long the victim's
 * small requests take. run() starts both simulated processes, gives each hog thread its own
 * window, and starts the victim only once every hog thread has reported in. The victim thread then
 * times no-op escapes and frames in turn, while the hog threads loop over one kind of work and
 * bump a shared counter. Each victim wait takes the difference of that counter, which gives its
 * length in hog calls as well as milliseconds. The samples are safe to read once run() has joined
 * the threads.
 */
#include "hog_beside_victim.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/boot.h"
#include "ogl_escape.h"
#include "oglrt/oglrt.h"
#include "workstation.h"

namespace hog_victim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kVictimWidth = 64, kVictimHeight = 48;
// Triangles of one submitting call: a few command-buffer flushes' worth.
constexpr int kHogTriangles = 400;
// However few waits the victim has made, it stops after this long.
constexpr double kLongestRunMs = 60000;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void windowCoordinates(int width, int height) {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one window pixel with the origin at the lower left, so vertices can be given in
  // pixels.
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// One call of the hog's work on its current context.
void hogCall(HogWork work, std::vector<uint8_t> *pixels) {
  switch (work) {
  case HogWork::READ:
    glReadPixels(0, 0, kHogWidth, kHogHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    break;
  case HogWork::CLEAR:
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Waits for the clear to complete, so a counted call stands for finished work and not merely
    // queued commands.
    glFinish();
    break;
  case HogWork::SUBMIT:
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < kHogTriangles; ++i) {
      // Spreads the triangles over the window: number 149 starts at (149, 149), number 150 at (0,
      // 150), and number 300 is back at (0, 0).
      const float x = float(i % kHogWidth), y = float(i % kHogHeight);
      glColor3ub(GLubyte(i), 0x40, 0x80);
      glVertex2f(x, y), glVertex2f(x + 8, y), glVertex2f(x, y + 8);
    }
    glEnd();
    glFinish();
    break;
  case HogWork::NONE: break;
  }
}

// What the threads share while they run.
struct Shared {
  std::atomic<bool> stop{false};
  std::atomic<int> ready{0};
  std::atomic<uint64_t> hogCalls{0};
  std::mutex lock;
  std::string error;
  void fail(const std::string &e) {
    std::lock_guard<std::mutex> guard(lock);
    // Keeps the first failure; later ones from other threads are dropped.
    if (error.empty())
      error = e;
  }
};

void hogThread(const Setup &setup, int index, Shared *shared, Waits *calls) {
  win32_setCurrentProcessId(setup.hogPid);
  Workstation w; // its window, device context and rendering context
  std::string error;
  if (!workstation_openRgbaWindow("hog", 300 + index * (kHogWidth + 10), 20, kHogWidth, kHogHeight, &w.window, &w.dc,
                                  &w.context, &error)) {
    shared->fail("the hog's window: " + error);
    // Counted on failure too, since run() waits until every hog thread has reported and would
    // otherwise never go on.
    shared->ready++;
    workstation_closeWindow(&w);
    return;
  }
  windowCoordinates(kHogWidth, kHogHeight);
  glClearColor(0.1f, 0.2f, 0.3f, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // 4 * 150 * 300 = 180000 bytes, one whole RGBA read of the window.
  std::vector<uint8_t> pixels(4 * size_t(kHogWidth) * kHogHeight);
  shared->ready++;
  while (!shared->stop) {
    const auto start = Clock::now();
    hogCall(setup.work, &pixels);
    const double ms = millisecondsSince(start);
    shared->hogCalls++;
    // Only the first thread records times, so the vector has one writer and needs no lock; the
    // shared counter takes the calls of all threads.
    if (index == 0)
      calls->milliseconds.push_back(ms);
  }
  workstation_closeWindow(&w);
}

void victimFrame(HDC dc) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor3ub(0xC3, 0x5A, 0x1D);
  glBegin(GL_QUADS);
  glVertex2f(4, 4), glVertex2f(kVictimWidth - 4, 4), glVertex2f(kVictimWidth - 4, kVictimHeight - 4),
      glVertex2f(4, kVictimHeight - 4);
  glEnd();
  SwapBuffers(dc);
  glFinish();
}

// Times one wait of the victim: milliseconds and the hog's calls that ended.
template <typename F> void timed(Waits *waits, const Shared &shared, F &&what) {
  // A hog call already under way here counts if it ends during the wait, so a count of 1 need not
  // mean a whole call fitted inside.
  const uint64_t before = shared.hogCalls;
  const auto start = Clock::now();
  what();
  waits->milliseconds.push_back(millisecondsSince(start));
  waits->hogCalls.push_back(shared.hogCalls - before);
}

void victimThread(const Setup &setup, Shared *shared, Figures *figures) {
  win32_setCurrentProcessId(setup.victimPid);
  Workstation w; // its window, device context and rendering context
  std::string error;
  if (!workstation_openRgbaWindow("victim", 20, 20, kVictimWidth, kVictimHeight, &w.window, &w.dc, &w.context,
                                  &error)) {
    shared->fail("the victim's window: " + error);
    workstation_closeWindow(&w);
    return;
  }
  windowCoordinates(kVictimWidth, kVictimHeight);
  glClearColor(0.76f, 0.11f, 0.35f, 1);
  victimFrame(w.dc); // the first frame sets up what later ones reuse
  OglCmdHeader nop{};
  nop.subCommand = OGLCMD_NOP;
  const auto start = Clock::now();
  const auto going = [&] {
    const double ms = millisecondsSince(start);
    // Runs for the set time, then goes on only while no-ops are short of leastWaits and the cap is
    // not reached. It is checked between pairs, so the last no-op and frame always complete.
    return ms < setup.seconds * 1000 || (figures->noOp.count() < setup.leastWaits && ms < kLongestRunMs);
  };
  while (going()) {
    timed(&figures->noOp, *shared, [&] {
      ExtEscape(w.dc, OPENGL_CMD, sizeof nop, reinterpret_cast<LPCSTR>(&nop), 0, nullptr);
    });
    timed(&figures->frame, *shared, [&] { victimFrame(w.dc); });
  }
  workstation_closeWindow(&w);
}

// Takes a copy because nth_element reorders it; the caller's samples stay in the order they were
// measured.
double percentile(std::vector<double> v, double fraction) {
  if (v.empty())
    return 0;
  // Four samples at 0.5 give index 2, the upper of the middle two; a fraction of 1 would give 4
  // and is held to the last index, 3.
  const size_t at = std::min(v.size() - 1, size_t(fraction * double(v.size())));
  std::nth_element(v.begin(), v.begin() + long(at), v.end());
  return v[at];
}

} // namespace

const char *hogWorkName(HogWork work) {
  switch (work) {
  case HogWork::READ: return "read";
  case HogWork::CLEAR: return "clear";
  case HogWork::SUBMIT: return "submit";
  case HogWork::NONE: break;
  }
  return "alone";
}

double Waits::medianMs() const { return percentile(milliseconds, 0.5); }
double Waits::percentileMs(double fraction) const { return percentile(milliseconds, fraction); }
double Waits::worstMs() const { return milliseconds.empty() ? 0 : *std::max_element(milliseconds.begin(), milliseconds.end()); }
// Stays 0 for the hog's own samples, which carry milliseconds only.
uint64_t Waits::worstHogCalls() const { return hogCalls.empty() ? 0 : *std::max_element(hogCalls.begin(), hogCalls.end()); }

bool run(const Setup &setup, Figures *figures, std::string *error) {
  *figures = Figures{};
  eng_startProcess(setup.hogPid);
  eng_startProcess(setup.victimPid);
  Shared shared;
  // With NONE no thread starts whatever hogThreads says, and the wait below passes at once: the
  // victim's figures alone, as a baseline.
  const int hogs = setup.work == HogWork::NONE ? 0 : setup.hogThreads;
  std::vector<std::thread> threads;
  for (int i = 0; i < hogs; ++i)
    threads.emplace_back(hogThread, std::cref(setup), i, &shared, &figures->hogCall);
  while (shared.ready < hogs)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread victim(victimThread, std::cref(setup), &shared, figures);
  victim.join();
  // Set only after the victim has finished, so the hog stays busy through the whole timed run. The
  // processes end after the joins, when no thread still has a window open in them.
  shared.stop = true;
  for (std::thread &t : threads)
    t.join();
  eng_endProcess(setup.hogPid);
  eng_endProcess(setup.victimPid);
  *error = shared.error;
  return shared.error.empty();
}

} // namespace hog_victim
