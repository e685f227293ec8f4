// A scripted kernel route for the runtime's tests: it answers OPENGL_GETINFO
// as the script says, records what the runtime asked, and counts the swaps
// that reach it.
#pragma once

#include "icd_interface.h"

#include <cstring>
#include <string>

namespace oglrt_test {

struct GetInfoScript {
  // The answer.
  int result = 1;
  uint32_t version = 2;
  uint32_t driverVersion = 1;
  std::u16string name = u"fakedrv"; // written from byte 8, then a NUL
  bool fillWithoutNul = false;      // fill the whole name area with 'a' instead
  // What reached the route.
  int getInfoCalls = 0;
  int lastInputSize = -1;
  uint32_t lastQuery = ~0u;
  int lastOutputSize = -1;
  int swaps = 0;
  HDC lastSwapDc = nullptr;
};

inline GetInfoScript &script() {
  static GetInfoScript current;
  return current;
}

inline int scriptedEscape(HDC, int escape, int inputSize, const void *input, int outputSize, void *output) {
  GetInfoScript &s = script();
  if (escape != OPENGL_GETINFO)
    return 0;
  ++s.getInfoCalls;
  s.lastInputSize = inputSize;
  s.lastOutputSize = outputSize;
  if (inputSize >= 4)
    std::memcpy(&s.lastQuery, input, sizeof s.lastQuery);
  if (outputSize < OPENGL_GETINFO_OUTPUT_BYTES)
    return 0;
  auto *out = static_cast<unsigned char *>(output);
  std::memcpy(out, &s.version, 4);
  std::memcpy(out + 4, &s.driverVersion, 4);
  if (s.fillWithoutNul) {
    for (int at = 8; at + 1 < outputSize; at += 2) {
      const char16_t a = u'a';
      std::memcpy(out + at, &a, 2);
    }
  } else {
    size_t bytes = (s.name.size() + 1) * sizeof(char16_t);
    if (8 + bytes > static_cast<size_t>(outputSize))
      return 0;
    std::memcpy(out + 8, s.name.c_str(), bytes);
  }
  return s.result;
}

// Every pixel format is accepted, so windows can carry one.
inline BOOL scriptedSetPixelFormat(HDC, int) { return TRUE; }

inline BOOL scriptedSwap(HDC dc) {
  ++script().swaps;
  script().lastSwapDc = dc;
  return TRUE;
}

// Installs the route with a fresh script.
inline void installScriptedRoute(const GetInfoScript &answer = {}) {
  script() = answer;
  Win32KernelRoute route{};
  route.escape = &scriptedEscape;
  route.swapBuffers = &scriptedSwap;
  route.setPixelFormat = &scriptedSetPixelFormat;
  win32_setKernelRoute(&route);
}

} // namespace oglrt_test
