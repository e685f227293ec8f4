/*
 * Checks which calls on a device context reach the installed kernel route, which ones stop
 * earlier, and whose answer the caller sees. Most tests build a Script and an Installed route,
 * call ExtEscape or SwapBuffers, then compare the calls the Script recorded with what was passed
 * in. The route and the swap hook are process-wide settings, so a test that changes them by hand
 * has to put them back before it ends.
 */
#include "scripted_route.h"

#include <gtest/gtest.h>

namespace {

using scripted_route::Installed;
using scripted_route::Script;

class Escapes : public ::testing::Test {
protected:
  void SetUp() override {
    window = win32_createWindow("gl", 0, 0, 8, 8, TRUE);
    dc = GetDC(window);
  }
  void TearDown() override { DestroyWindow(window); }
  HWND window = nullptr;
  HDC dc = nullptr;
};

TEST_F(Escapes, PassEverythingToTheRouteAndItsAnswerBack) {
  Script script;
  Installed route(script);
  char input[12] = "request";
  char output[4] = {};
  // An answer that is neither 0 nor 1 shows that the route's full int comes back, not a success
  // flag.
  script.escapeAnswer = 0x11223344;
  EXPECT_EQ(ExtEscape(dc, 4352, sizeof input, input, sizeof output, output), 0x11223344);
  int query = 4353;
  script.escapeAnswer = 1;
  EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, sizeof query, reinterpret_cast<LPCSTR>(&query), 0, nullptr), 1);
  ASSERT_EQ(script.escapes.size(), 2u);
  const auto &first = script.escapes[0];
  EXPECT_EQ(first.dc, dc);
  EXPECT_EQ(first.escape, 4352);
  EXPECT_EQ(first.inputSize, 12);
  EXPECT_EQ(first.input, input);
  EXPECT_EQ(first.outputSize, 4);
  EXPECT_EQ(first.output, output);
  EXPECT_EQ(script.escapes[1].escape, QUERYESCSUPPORT);
  EXPECT_EQ(script.escapes[1].input, &query);

  EXPECT_TRUE(SwapBuffers(dc));
  script.swapAnswer = FALSE;
  EXPECT_FALSE(SwapBuffers(dc));
  // Both swaps are recorded, including the second one that the route answered with FALSE.
  EXPECT_EQ(script.swaps, (std::vector<HDC>{dc, dc}));
}

TEST_F(Escapes, BadArgumentsFailBeforeTheRoute) {
  Script script;
  Installed route(script);
  char buffer[8] = {};
  struct Case {
    const char *what;
    HDC dc;
    int inputSize;
    const char *input;
    int outputSize;
    char *output;
  } cases[] = {
      {"negative input size", dc, -1, buffer, 0, nullptr},
      {"negative output size", dc, 0, nullptr, -4, buffer},
      {"null input with a size", dc, 4, nullptr, 0, nullptr},
      {"null output with a size", dc, 0, nullptr, 4, nullptr},
      {"no device context", nullptr, 0, nullptr, 0, nullptr},
      {"a released device context", reinterpret_cast<HDC>(uintptr_t{0x7FFFFFF0}), 0, nullptr, 0, nullptr},
  };
  // Each row spoils one argument. The script would answer 1, so -1 can only come from the checks
  // made before the route is asked.
  for (const Case &c : cases)
    EXPECT_EQ(ExtEscape(c.dc, 4352, c.inputSize, c.input, c.outputSize, c.output), -1) << c.what;
  EXPECT_TRUE(script.escapes.empty());
  EXPECT_EQ(ExtEscape(dc, 4352, 0, nullptr, 0, nullptr), 1) << "empty buffers may be null";
  EXPECT_FALSE(SwapBuffers(nullptr));
  EXPECT_TRUE(script.swaps.empty());
}

TEST_F(Escapes, WithoutARouteNothingIsAnswered) {
  char buffer[4] = {};
  EXPECT_EQ(ExtEscape(dc, 4352, 4, buffer, 4, buffer), 0);
  EXPECT_FALSE(SwapBuffers(dc));
  // A route with empty members answers nothing either.
  Win32KernelRoute empty{};
  // No Installed object is alive here, so the route handed back has no escape function. The new
  // route is present but has null members, a separate case from having no route.
  Win32KernelRoute before = win32_setKernelRoute(&empty);
  EXPECT_EQ(before.escape, nullptr);
  EXPECT_EQ(ExtEscape(dc, 4352, 4, buffer, 4, buffer), 0);
  EXPECT_EQ(DescribePixelFormat(dc, 1, 0, nullptr), 0);
  win32_setKernelRoute(nullptr);
}

// The runtime's swap hook: asked first, it either does the swap or lets it
// pass to the route.
struct HookState {
  std::vector<HDC> asked;
  HDC takes = nullptr;
} hookState;

// Returning TRUE means the hook handled the swap and its answer is in *result. On FALSE, *result
// is left unwritten and the route is asked next.
BOOL recordingHook(HDC dc, BOOL *result) {
  hookState.asked.push_back(dc);
  if (dc != hookState.takes)
    return FALSE;
  *result = TRUE;
  return TRUE;
}

TEST_F(Escapes, SwapHookComesBeforeTheRoute) {
  Script script;
  Installed route(script);
  script.swapAnswer = FALSE;
  HDC other = GetDC(window);
  // The state is global because the hook is a plain function pointer, so it is cleared before use.
  hookState = {};
  hookState.takes = dc;
  Win32SwapHook before = win32_setSwapHook(&recordingHook);
  EXPECT_TRUE(SwapBuffers(dc)) << "the hook's answer";
  EXPECT_FALSE(SwapBuffers(other)) << "the route's answer";
  EXPECT_FALSE(SwapBuffers(nullptr));
  // The null context is missing from this list, so it was refused before the hook was asked.
  EXPECT_EQ(hookState.asked, (std::vector<HDC>{dc, other}));
  EXPECT_EQ(script.swaps, std::vector<HDC>{other});
  EXPECT_EQ(win32_setSwapHook(before), &recordingHook);
  ReleaseDC(window, other);
}

TEST_F(Escapes, SettingARouteReturnsThePreviousOne) {
  Script script;
  Win32KernelRoute previous;
  {
    Installed route(script);
    previous = win32_setKernelRoute(nullptr);
    EXPECT_EQ(previous.escape, &scripted_route::escape);
    EXPECT_EQ(previous.swapBuffers, &scripted_route::swapBuffers);
    EXPECT_EQ(ExtEscape(dc, 1, 0, nullptr, 0, nullptr), 0);
    // With the saved copy put back, the script's default answer of 1 is seen again in place of 0.
    win32_setKernelRoute(&previous);
    EXPECT_EQ(ExtEscape(dc, 1, 0, nullptr, 0, nullptr), 1);
  }
  EXPECT_EQ(ExtEscape(dc, 1, 0, nullptr, 0, nullptr), 0) << "the test's route is gone again";
}

} // namespace
