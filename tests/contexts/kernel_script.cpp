/*
 * Stands in for the kernel side of the driver by installing a table of four functions that answer
 * from one shared script. A test changes the script, calls the driver, and then reads the recorded
 * escapes and counters. The escape, describe and swap functions take the lock before touching the
 * script, and the helpers that build answers run with it already held. Installing the route resets
 * the script first, so changes to it must come afterwards.
 */
#include "contexts/kernel_script.h"

#include "ogl_escape.h"

#include <algorithm>
#include <cstring>

namespace contexts_test {

KernelScript &kernel() {
  static KernelScript script;
  return script;
}

std::mutex &kernelLock() {
  static std::mutex lock;
  return lock;
}

namespace {

int answerName(KernelScript &s, int outputSize, void *output) {
  ++s.nameEscapes;
  // Busy answers are used up first, and they leave the output buffer untouched.
  if (s.busyAnswers > 0) {
    --s.busyAnswers;
    return int(OGL_ESCAPE_BUSY);
  }
  auto *out = static_cast<char *>(output);
  if (s.nameWithoutNul) {
    std::memset(out, 'a', size_t(outputSize));
  } else if (outputSize > 0) {
    // One byte is kept for the terminator: "recdsm" in a 4-byte reply becomes "rec" and a zero.
    const size_t n = std::min(s.moduleName.size(), size_t(outputSize) - 1);
    std::memcpy(out, s.moduleName.data(), n);
    out[n] = 0;
  }
  return s.nameResult;
}

int answerGetInfo(KernelScript &s, int outputSize, void *output) {
  if (outputSize < int(sizeof(OglGetInfoOutput))) return 0;
  OglGetInfoOutput info{};
  info.infoVersion = 2;
  info.driverVersion = 1;
  // The name is copied without a terminator; info was zeroed above, so what follows the name stays
  // zero.
  std::copy(s.driverName.begin(), s.driverName.end(), info.driverName);
  std::memcpy(output, &info, sizeof info);
  return 1;
}

int scriptedEscape(HDC dc, int escape, int inputSize, const void *input, int outputSize, void *output) {
  std::lock_guard<std::mutex> lock(kernelLock());
  KernelScript &s = kernel();
  if (escape == OPENGL_GETINFO) return answerGetInfo(s, outputSize, output);
  if (escape != OPENGL_CMD || inputSize < int(sizeof(OglCmdHeader))) return 0;
  const auto *bytes = static_cast<const unsigned char *>(input);
  // Recording comes before the dispatch, so name escapes appear in the list too, including those
  // answered busy.
  s.escapes.push_back({dc, escape, std::vector<unsigned char>(bytes, bytes + inputSize), outputSize});
  if (subCommandOf(s.escapes.back()) == OGLCMD_GET_DSM_NAME) return answerName(s, outputSize, output);
  return s.commandResult;
}

int scriptedDescribe(HDC, int format, UINT bytes, PIXELFORMATDESCRIPTOR *pfd) {
  std::lock_guard<std::mutex> lock(kernelLock());
  // Any index but 1, a null descriptor or a short buffer leaves the output unwritten; the result
  // is still 1, the highest index.
  if (format != 1 || !pfd || bytes < sizeof *pfd) return 1;
  *pfd = kernel().format;
  return 1;
}

BOOL scriptedSetFormat(HDC, int) { return TRUE; }

BOOL scriptedSwap(HDC) {
  std::lock_guard<std::mutex> lock(kernelLock());
  ++kernel().swaps;
  return TRUE;
}

} // namespace

void installKernelRoute() {
  {
    std::lock_guard<std::mutex> lock(kernelLock());
    kernel() = KernelScript{};
    kernel().format = pixelFormat(32, 24, 8, 0, true);
  }
  Win32KernelRoute route{};
  route.escape = &scriptedEscape;
  route.describePixelFormat = &scriptedDescribe;
  route.setPixelFormat = &scriptedSetFormat;
  route.swapBuffers = &scriptedSwap;
  win32_setKernelRoute(&route);
}

void removeKernelRoute() { win32_setKernelRoute(nullptr); }

PIXELFORMATDESCRIPTOR pixelFormat(int colorBits, int depthBits, int stencilBits, int accumBits, bool doubleBuffer,
                                  bool stereo, bool colorIndex) {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (doubleBuffer ? PFD_DOUBLEBUFFER : 0) |
                (stereo ? PFD_STEREO : 0);
  pfd.iPixelType = colorIndex ? PFD_TYPE_COLORINDEX : PFD_TYPE_RGBA;
  pfd.cColorBits = BYTE(colorBits);
  if (!colorIndex) {
    // 16 bits give 5 a channel, with red at shift 10, green at 5 and blue at 0; 12 bits give 4,
    // and 24 or 32 give 8.
    const int channel = colorBits >= 24 ? 8 : colorBits / 3;
    pfd.cRedBits = pfd.cGreenBits = pfd.cBlueBits = BYTE(channel);
    pfd.cRedShift = BYTE(2 * channel);
    pfd.cGreenShift = BYTE(channel);
    pfd.cBlueShift = 0;
    if (colorBits == 32) {
      pfd.cAlphaBits = 8;
      pfd.cAlphaShift = 24;
    }
  }
  pfd.cAccumBits = BYTE(accumBits);
  pfd.cAccumRedBits = pfd.cAccumGreenBits = pfd.cAccumBlueBits = pfd.cAccumAlphaBits = BYTE(accumBits / 4);
  pfd.cDepthBits = BYTE(depthBits);
  pfd.cStencilBits = BYTE(stencilBits);
  return pfd;
}

uint32_t subCommandOf(const SentEscape &sent) {
  OglCmdHeader header{};
  // The copy is bounded by the input and the header starts zeroed, so a short record is not read
  // past its end.
  std::memcpy(&header, sent.input.data(), std::min(sent.input.size(), sizeof header));
  return header.subCommand;
}

} // namespace contexts_test
