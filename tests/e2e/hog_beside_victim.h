// A busy process beside a quiet one on the booted stack: the hog's threads
// keep the board busy (reading their windows, clearing them, or submitting
// triangles) while the victim times its own no-op escapes and one-frame
// draws. Each of the victim's waits is measured in milliseconds and in the
// hog's calls that ended meanwhile, so a figure stays comparable on a
// loaded machine. Shared by the fairness test and its benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win32/win32.h"

namespace hog_victim {

enum class HogWork { NONE, READ, CLEAR, SUBMIT };
const char *hogWorkName(HogWork work);

// The hog's window: each of its threads reads, clears or draws one of these.
inline constexpr int kHogWidth = 150, kHogHeight = 300;

// Samples of one kind of wait.
struct Waits {
  std::vector<double> milliseconds;
  std::vector<uint64_t> hogCalls; // the hog's calls that ended within each wait
  double medianMs() const;
  double percentileMs(double fraction) const; // 0.99: the wait 99 in 100 stay under
  double worstMs() const;
  uint64_t worstHogCalls() const;
  size_t count() const { return milliseconds.size(); }
};

struct Figures {
  Waits hogCall;   // the hog's own calls (milliseconds only)
  Waits noOp;      // the victim's OGLCMD_NOP escapes
  Waits frame;     // the victim's frames: clear, a quad, SwapBuffers, glFinish
};

struct Setup {
  HogWork work = HogWork::READ;
  int hogThreads = 1;
  double seconds = 1.0;  // the victim's timed run
  size_t leastWaits = 0; // no-ops it makes at least (within a minute), on a slow build
  DWORD hogPid = 901, victimPid = 902;
};

// Runs the hog and the victim on the booted stack (the kernel side up, the
// calling thread free) and ends both processes. False with error when a
// window could not be opened.
bool run(const Setup &setup, Figures *figures, std::string *error);

} // namespace hog_victim
