// The route to the kernel side: escapes and swaps.
#include "window_system.h"

#include <atomic>

namespace {
// Forwards escapes and buffer swaps to callbacks installed at run time. The route is replaced and
// copied as a whole under routeLock; callers then use their copy with the lock released, so a
// callback may itself call win32_setKernelRoute.
std::mutex routeLock;
Win32KernelRoute route{};
} // namespace

namespace win32_detail {
Win32KernelRoute kernelRoute() {
  std::lock_guard<std::mutex> guard(routeLock);
  return route;
}
} // namespace win32_detail

WIN32_API Win32KernelRoute win32_setKernelRoute(const Win32KernelRoute *newRoute) {
  std::lock_guard<std::mutex> guard(routeLock);
  Win32KernelRoute previous = route;
  // Null clears every callback; the returned old route lets the caller put it back.
  route = newRoute ? *newRoute : Win32KernelRoute{};
  return previous;
}

WIN32_API int ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
  if (inputSize < 0 || outputSize < 0 || (inputSize > 0 && !input) || (outputSize > 0 && !output))
    return -1;
  if (!win32_detail::isValidDc(dc))
    return -1;
  Win32KernelRoute r = win32_detail::kernelRoute();
  // No escape callback gives 0, while bad arguments or an invalid dc give -1.
  if (!r.escape)
    return 0;
  return r.escape(dc, escape, inputSize, input, outputSize, output);
}

namespace {
std::atomic<Win32SwapHook> swapHook{nullptr};
} // namespace

WIN32_API Win32SwapHook win32_setSwapHook(Win32SwapHook hook) { return swapHook.exchange(hook); }

WIN32_API BOOL SwapBuffers(HDC dc) {
  if (!win32_detail::isValidDc(dc))
    return FALSE;
  BOOL hooked = FALSE;
  // A hook that returns true settles the swap, even with FALSE in hooked; otherwise the route gets
  // it.
  if (Win32SwapHook hook = swapHook.load(); hook && hook(dc, &hooked))
    return hooked;
  Win32KernelRoute r = win32_detail::kernelRoute();
  return r.swapBuffers ? r.swapBuffers(dc) : FALSE;
}
