// Pixel-format calls: the descriptions come from the kernel side, the choice
// of the window's one format is kept here.
#include "window_system.h"
#include "win32/win32_process_end.h"

#include <array>
#include <climits>

WIN32_API int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR *pfd) {
  if (!win32_detail::isValidDc(dc))
    return 0;
  Win32KernelRoute r = win32_detail::kernelRoute();
  return r.describePixelFormat ? r.describePixelFormat(dc, format, bytes, pfd) : 0;
}

WIN32_API int GetPixelFormat(HDC dc) {
  int format = win32_detail::pixelFormatOf(dc);
  return format < 0 ? 0 : format;
}

WIN32_API BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR *) {
  // One setting at a time, so that the kernel side never accepts two
  // formats for one window of which only one is kept.
  static std::mutex settingLock;
  std::lock_guard<std::mutex> guard(settingLock);
  int current = win32_detail::pixelFormatOf(dc);
  // Only the window's own process chooses its format.
  if (current < 0 || format <= 0 || win32_detail::foreignWindow(dc) || win32_callerProcessEnded())
    return FALSE;
  if (current != 0)
    return current == format ? TRUE : FALSE;
  // The route is called without the window lock: the kernel side may look
  // at windows while it answers.
  Win32KernelRoute r = win32_detail::kernelRoute();
  if (!r.setPixelFormat || !r.setPixelFormat(dc, format))
    return FALSE;
  return win32_detail::recordPixelFormat(dc, format) ? TRUE : FALSE;
}

namespace {

// Flags a candidate must have whenever the request has them.
constexpr DWORD kRequiredFlags = PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL;

bool flagMatches(DWORD wanted, DWORD have, DWORD flag, DWORD dontCare) {
  return (wanted & dontCare) || ((wanted & flag) == (have & flag));
}

bool acceptable(const PIXELFORMATDESCRIPTOR &want, const PIXELFORMATDESCRIPTOR &have) {
  return have.iPixelType == want.iPixelType &&
         (have.dwFlags & want.dwFlags & kRequiredFlags) == (want.dwFlags & kRequiredFlags) &&
         flagMatches(want.dwFlags, have.dwFlags, PFD_DOUBLEBUFFER, PFD_DOUBLEBUFFER_DONTCARE) &&
         flagMatches(want.dwFlags, have.dwFlags, PFD_STEREO, PFD_STEREO_DONTCARE);
}

// How far a size is from the request: meeting it costs the excess, falling
// short costs more than any excess.
int distance(int wanted, int have) { return have >= wanted ? have - wanted : 256 + (wanted - have); }

using Score = std::array<int, 5>; // colour, alpha, depth, stencil, accumulation

Score scoreOf(const PIXELFORMATDESCRIPTOR &want, const PIXELFORMATDESCRIPTOR &have) {
  bool anyDepth = want.dwFlags & PFD_DEPTH_DONTCARE;
  return {distance(want.cColorBits, have.cColorBits), distance(want.cAlphaBits, have.cAlphaBits),
          anyDepth ? 0 : distance(want.cDepthBits, have.cDepthBits), distance(want.cStencilBits, have.cStencilBits),
          distance(want.cAccumBits, have.cAccumBits)};
}

} // namespace

WIN32_API int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR *pfd) {
  if (!pfd)
    return 0;
  int count = DescribePixelFormat(dc, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr);
  int best = 0;
  Score bestScore{};
  for (int format = 1; format <= count; ++format) {
    PIXELFORMATDESCRIPTOR have{};
    if (DescribePixelFormat(dc, format, sizeof have, &have) == 0 || !acceptable(*pfd, have))
      continue;
    Score score = scoreOf(*pfd, have);
    if (best == 0 || score < bestScore) {
      best = format;
      bestScore = score;
    }
  }
  return best;
}
