// A kernel route that records every escape (number, input bytes, sizes, the
// device context's window) and answers from a script: a result, and an
// output word written when the output has room for it.
#pragma once

#include "win32/win32.h"

#include <cstdint>
#include <cstring>
#include <vector>

struct RecordedEscape {
  int escape;
  std::vector<uint8_t> input;
  int outputSize;
  HWND window;
  HDC dc;
};

class EscapeRoute {
public:
  EscapeRoute() {
    current_ = this;
    Win32KernelRoute route{};
    route.escape = &EscapeRoute::escape;
    previous_ = win32_setKernelRoute(&route);
  }
  ~EscapeRoute() {
    win32_setKernelRoute(&previous_);
    current_ = nullptr;
  }
  EscapeRoute(const EscapeRoute &) = delete;
  EscapeRoute &operator=(const EscapeRoute &) = delete;

  int result = 1;
  // When set, answers in place of `result` (escape number, OPENGL_CMD
  // sub-command or 0).
  int (*answer)(int escape, uint32_t subCommand) = nullptr;
  bool writeOutput = true;
  uint32_t outputWord = 0;
  std::vector<RecordedEscape> escapes;
  // The OPENGL_CMD sub-commands sent, other escapes as their number.
  std::vector<uint32_t> commands() const {
    std::vector<uint32_t> out;
    for (const RecordedEscape &e : escapes) {
      uint32_t sub = uint32_t(e.escape);
      if (e.escape == 4352 && e.input.size() >= 4)
        std::memcpy(&sub, e.input.data(), 4);
      out.push_back(sub);
    }
    return out;
  }

private:
  static int escape(HDC dc, int number, int inputSize, const void *input, int outputSize, void *output) {
    EscapeRoute &self = *current_;
    const uint8_t *bytes = static_cast<const uint8_t *>(input);
    self.escapes.push_back({number, std::vector<uint8_t>(bytes, bytes + inputSize), outputSize, WindowFromDC(dc), dc});
    if (self.writeOutput && output && outputSize >= 4)
      std::memcpy(output, &self.outputWord, 4);
    uint32_t sub = 0;
    if (number == 4352 && inputSize >= 4)
      std::memcpy(&sub, input, 4);
    return self.answer ? self.answer(number, sub) : self.result;
  }
  static inline EscapeRoute *current_ = nullptr;
  Win32KernelRoute previous_{};
};
