// Swaps and layer-plane calls: through the current context's driver when the
// device context shows its window, else straight to the route (swaps) or the
// driver the device context names (layer planes).
#include "oglrt/runtime_fixture.h"

namespace oglrt_test {
namespace {

using RuntimeSwapsAndLayers = RuntimeTest;

// The driver's log and the route's swap counter are watched side by side through five states: no
// context, current, driver failing, another window, and released again. A swap sent the wrong way
// or both ways shows in one of them.
TEST_F(RuntimeSwapsAndLayers, SwapBuffersGoesThroughTheDriverOnlyForTheCurrentContextsWindow) {
  HWND otherWindow = win32_createWindow("other", 100, 0, 32, 32, TRUE);
  HDC otherDc = GetDC(otherWindow);
  // A second device context of the same window, to show that the window decides and not the handle
  // passed to wglMakeCurrent.
  HDC sameWindowDc = GetDC(window_);

  EXPECT_TRUE(SwapBuffers(dc_)); // no context: the route
  EXPECT_EQ(script().swaps, 1);
  EXPECT_EQ(script().lastSwapDc, dc_);

  HGLRC context = newContext();
  ASSERT_TRUE(wglMakeCurrent(dc_, context));
  // Drops the lines wglMakeCurrent logged, so the comparison below sees swaps alone.
  fakeicd_reset();
  EXPECT_TRUE(SwapBuffers(dc_));
  EXPECT_TRUE(SwapBuffers(sameWindowDc));
  EXPECT_EQ(fakeicd_log(), (Log{"SwapLayerBuffers 1", "SwapLayerBuffers 1"}));
  EXPECT_EQ(script().swaps, 1);

  FakeIcdAnswers failing;
  failing.swap = FALSE;
  fakeicd_reset(failing);
  EXPECT_FALSE(SwapBuffers(dc_)); // the driver's answer comes back
  EXPECT_EQ(fakeicd_log(), Log{"SwapLayerBuffers 1"});

  fakeicd_reset();
  EXPECT_TRUE(SwapBuffers(otherDc)); // another window: the route
  // Exactly one more than before, which also proves that the swap the driver refused was not
  // retried through the route.
  EXPECT_EQ(script().swaps, 2);
  EXPECT_EQ(script().lastSwapDc, otherDc);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  fakeicd_reset();
  EXPECT_TRUE(SwapBuffers(dc_));
  EXPECT_EQ(script().swaps, 3);
  EXPECT_EQ(fakeicd_log(), Log{});

  EXPECT_TRUE(wglDeleteContext(context));
  ReleaseDC(window_, sameWindowDc);
  ReleaseDC(otherWindow, otherDc);
  DestroyWindow(otherWindow);
}

// Every call returns int, so BOOL answers and palette counts fit one table; the lambdas capture
// nothing and so convert to plain function pointers.
struct LayerCall {
  const char *logged;
  int (*call)(HDC dc);
  int answer;
};

TEST_F(RuntimeSwapsAndLayers, LayerPlaneCallsPassTheirArgumentsAndAnswers) {
  const LayerCall calls[] = {
      {"SwapLayerBuffers 6", [](HDC dc) { return wglSwapLayerBuffers(dc, 6); }, TRUE},
      {"DescribeLayerPlane 3 1 32",
       [](HDC dc) {
         LAYERPLANEDESCRIPTOR plane{};
         // The size passed is the 32 at the end of the expected log line.
         return wglDescribeLayerPlane(dc, 3, 1, sizeof plane, &plane);
       },
       TRUE},
      {"SetLayerPaletteEntries 1 2 3",
       [](HDC dc) {
         COLORREF entries[3] = {};
         return wglSetLayerPaletteEntries(dc, 1, 2, 3, entries);
       },
       7},
      {"GetLayerPaletteEntries 1 4 2",
       [](HDC dc) {
         COLORREF entries[2] = {};
         return wglGetLayerPaletteEntries(dc, 1, 4, 2, entries);
       },
       7},
      {"RealizeLayerPalette 1 1", [](HDC dc) { return wglRealizeLayerPalette(dc, 1, TRUE); }, TRUE},
  };
  HGLRC context = newContext();
  // First with no current context, where the driver is found from dc_, then with one. Log and
  // answers must be the same both ways.
  for (bool current : {false, true}) {
    ASSERT_TRUE(wglMakeCurrent(dc_, current ? context : nullptr));
    for (const LayerCall &layer : calls) {
      SCOPED_TRACE(layer.logged);
      fakeicd_reset();
      EXPECT_EQ(layer.call(dc_), layer.answer);
      EXPECT_EQ(fakeicd_log(), Log{layer.logged});
    }
  }
  // wglSwapLayerBuffers ran twice above, and neither call reached the route.
  EXPECT_EQ(script().swaps, 0);

  // A device context that names no driver: nothing is called.
  installScriptedRoute({.result = 0});
  // With nothing current, the device context is the only way left to a driver, and the script now
  // answers 0 for it.
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  for (const LayerCall &layer : calls) {
    fakeicd_reset();
    EXPECT_EQ(layer.call(dc_), 0) << layer.logged;
    EXPECT_EQ(fakeicd_log(), Log{});
  }
  EXPECT_TRUE(wglDeleteContext(context));
}

} // namespace
} // namespace oglrt_test
