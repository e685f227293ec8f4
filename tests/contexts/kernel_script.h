// A scripted kernel side for the client driver's tests: the route answers
// the device-module name escape as the script says, records every OPENGL_CMD
// record it receives, answers the other sub-commands with a set result, and
// describes one pixel format for every index.
#pragma once

#include "icd_interface.h"

#include <mutex>
#include <string>
#include <vector>

namespace contexts_test {

struct SentEscape {
  HDC dc;
  int escape;
  std::vector<unsigned char> input;
  int outputSize;
};

struct KernelScript {
  // The name escape.
  std::string moduleName = "recdsm";
  bool nameWithoutNul = false; // fill the whole reply without a terminating zero
  int nameResult = 1;
  int busyAnswers = 0;         // answered busy this many times first
  int nameEscapes = 0;
  // Every other OPENGL_CMD sub-command.
  int commandResult = 1;
  // OPENGL_GETINFO names this driver.
  std::u16string driverName = u"tolvadrv";
  // The pixel format of every index.
  PIXELFORMATDESCRIPTOR format{};
  // What reached the route.
  std::vector<SentEscape> escapes; // OPENGL_CMD, in order
  int swaps = 0;
};

// The script, and the lock the route holds while it reads or writes it.
KernelScript &kernel();
std::mutex &kernelLock();
// Installs the route with a fresh script, or removes it.
void installKernelRoute();
void removeKernelRoute();

// A pixel-format descriptor: RGBA unless colorIndex.
PIXELFORMATDESCRIPTOR pixelFormat(int colorBits, int depthBits, int stencilBits, int accumBits, bool doubleBuffer,
                                  bool stereo = false, bool colorIndex = false);

// The sub-command of a sent OPENGL_CMD record.
uint32_t subCommandOf(const SentEscape &sent);

} // namespace contexts_test
