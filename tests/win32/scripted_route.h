// A kernel route for tests: a list of pixel formats to describe, answers to
// give, and a record of every call that reached it.
#pragma once

#include "win32/win32.h"

#include <vector>

namespace scripted_route {

struct EscapeCall {
  HDC dc;
  int escape;
  int inputSize;
  const void *input;
  int outputSize;
  void *output;
};

struct Script {
  std::vector<PIXELFORMATDESCRIPTOR> formats; // format n is formats[n - 1]
  BOOL acceptSetPixelFormat = TRUE;
  int escapeAnswer = 1;
  BOOL swapAnswer = TRUE;

  std::vector<int> setCalls; // formats asked for
  std::vector<EscapeCall> escapes;
  std::vector<HDC> swaps;
  int describeCalls = 0;
};

inline Script *active = nullptr;

inline int describe(HDC, int format, UINT bytes, PIXELFORMATDESCRIPTOR *pfd) {
  ++active->describeCalls;
  int count = static_cast<int>(active->formats.size());
  if (format < 1 || format > count)
    return 0;
  if (pfd && bytes >= sizeof *pfd)
    *pfd = active->formats[format - 1];
  return count;
}

inline BOOL setPixelFormat(HDC, int format) {
  active->setCalls.push_back(format);
  return active->acceptSetPixelFormat;
}

inline int escape(HDC dc, int code, int inputSize, const void *input, int outputSize, void *output) {
  active->escapes.push_back({dc, code, inputSize, input, outputSize, output});
  return active->escapeAnswer;
}

inline BOOL swapBuffers(HDC dc) {
  active->swaps.push_back(dc);
  return active->swapAnswer;
}

// Installs the script's route for the lifetime of the object.
class Installed {
public:
  explicit Installed(Script &script) {
    active = &script;
    Win32KernelRoute route{escape, describe, setPixelFormat, swapBuffers};
    previous_ = win32_setKernelRoute(&route);
  }
  ~Installed() {
    win32_setKernelRoute(&previous_);
    active = nullptr;
  }
  Installed(const Installed &) = delete;
  Installed &operator=(const Installed &) = delete;

private:
  Win32KernelRoute previous_;
};

} // namespace scripted_route
