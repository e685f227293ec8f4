// Reads of several windows from one state of the window system: a window
// changed by another thread between two reads would have two windows'
// regions (or a client rectangle's size and place) disagree, and a driver
// would let two windows draw on the same pixels.
#pragma once

#include "win32/win32_windows.h"

namespace eng {

// Every other thread's window changes held back for the life of the
// object, so a read that throws lets them go all the same.
class HeldWindowChanges {
public:
  HeldWindowChanges() { win32_holdWindowChanges(); }
  ~HeldWindowChanges() { win32_releaseWindowChanges(); }
  HeldWindowChanges(const HeldWindowChanges &) = delete;
  HeldWindowChanges &operator=(const HeldWindowChanges &) = delete;
};

// Reads tried while other threads' changes run free before they are held
// back.
constexpr int kFreeWindowReads = 8;

// What read returns, read from one state of the windows: read runs again
// while a change landed as it ran, a few times (a thread that changed a
// window waits for the engine lock to tell of it, so each changes at most
// once meanwhile); then once more with every other thread's changes held
// back, which no change can tear.
template <typename Read> auto atOneWindowState(Read read) {
  for (int attempt = 0; attempt < kFreeWindowReads; ++attempt) {
    const DWORD before = win32_windowChanges();
    auto result = read();
    if (win32_windowChanges() == before)
      return result;
  }
  const HeldWindowChanges held;
  return read();
}

} // namespace eng
