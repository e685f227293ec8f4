// Layer-plane calls and swaps, and the hook through which SwapBuffers of the
// window-system stand-in reaches the current context's driver.
#include "runtime_state.h"

namespace oglrt {

bool currentContextShows(HDC dc) {
  if (!thread.context || !dc)
    return false;
  if (dc == thread.dc)
    return true;
  HWND window = WindowFromDC(dc);
  return window && window == WindowFromDC(thread.dc);
}

Driver *driverForLayerCall(HDC dc) { return currentContextShows(dc) ? thread.context->driver : driverForDC(dc); }

namespace {

BOOL swapHook(HDC dc, BOOL *result) {
  if (!currentContextShows(dc))
    return FALSE; // the window system sends the swap to the kernel route
  DrvSwapLayerBuffersFn swap = thread.context->driver->procs.DrvSwapLayerBuffers;
  *result = swap ? swap(dc, WGL_SWAP_MAIN_PLANE) : FALSE;
  return TRUE;
}

// Installed as the runtime is loaded; pf_win32 is loaded before it.
[[gnu::constructor]] void installSwapHook() { win32_setSwapHook(&swapHook); }

} // namespace
} // namespace oglrt

using namespace oglrt;

namespace {

// Passes a layer-plane call to the driver entry of dc; 0 when there is none.
template <class R, class... P, class... A>
R toDriver(HDC dc, R (*OglrtDriverProcs::*entry)(HDC, P...), A... args) {
  Driver *driver = driverForLayerCall(dc);
  if (!driver || !(driver->procs.*entry))
    return R();
  return (driver->procs.*entry)(dc, args...);
}

} // namespace

LARK_EXPORT_C BOOL wglSwapLayerBuffers(HDC dc, UINT planes) {
  return toDriver(dc, &OglrtDriverProcs::DrvSwapLayerBuffers, planes);
}

LARK_EXPORT_C BOOL wglDescribeLayerPlane(HDC dc, int pixelFormat, int layerPlane, UINT bytes,
                                         LAYERPLANEDESCRIPTOR *descriptor) {
  return toDriver(dc, &OglrtDriverProcs::DrvDescribeLayerPlane, pixelFormat, layerPlane, bytes, descriptor);
}

LARK_EXPORT_C int wglSetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, const COLORREF *entries) {
  return toDriver(dc, &OglrtDriverProcs::DrvSetLayerPaletteEntries, layerPlane, first, count, entries);
}

LARK_EXPORT_C int wglGetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, COLORREF *entries) {
  return toDriver(dc, &OglrtDriverProcs::DrvGetLayerPaletteEntries, layerPlane, first, count, entries);
}

LARK_EXPORT_C BOOL wglRealizeLayerPalette(HDC dc, int layerPlane, BOOL realize) {
  return toDriver(dc, &OglrtDriverProcs::DrvRealizeLayerPalette, layerPlane, realize);
}
