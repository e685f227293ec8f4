/*
 * Tests how pixel formats are set, read back, described and chosen on top of a scripted kernel
 * route. The fixture fills a Script with seven formats and creates a window, but leaves installing
 * the route to each test, so the case without a route can be tried too. Setting and reading
 * concern state kept for the window or the windowless context, while describing and choosing draw
 * on the script's list. Formats are numbered from 1, and 0 means none or failure.
 */
#include "scripted_route.h"

#include <gtest/gtest.h>

namespace {

using scripted_route::Installed;
using scripted_route::Script;

// Builds a descriptor both for the script's list and for the requests in the choose test. Fields
// not named here stay zero.
PIXELFORMATDESCRIPTOR format(DWORD flags, BYTE type, BYTE colour, BYTE alpha, BYTE depth, BYTE stencil, BYTE accum) {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = flags;
  pfd.iPixelType = type;
  pfd.cColorBits = colour;
  pfd.cAlphaBits = alpha;
  pfd.cDepthBits = depth;
  pfd.cStencilBits = stencil;
  pfd.cAccumBits = accum;
  return pfd;
}

constexpr DWORD kWindowGl = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
constexpr DWORD kDouble = kWindowGl | PFD_DOUBLEBUFFER;

class PixelFormats : public ::testing::Test {
protected:
  void SetUp() override {
    // The position in this list is the format number that the tests expect, so inserting or
    // reordering entries changes their results. The count of seven is also checked, as the return
    // value of DescribePixelFormat.
    script.formats = {
        format(kWindowGl, PFD_TYPE_RGBA, 32, 8, 24, 8, 0),                           // 1 single
        format(kDouble, PFD_TYPE_RGBA, 32, 8, 24, 8, 64),                            // 2 double, accumulation
        format(kDouble, PFD_TYPE_RGBA, 16, 0, 16, 0, 0),                             // 3 double, 16-bit
        format(kDouble | PFD_STEREO, PFD_TYPE_RGBA, 32, 8, 24, 8, 0),                // 4 stereo
        format(kDouble, PFD_TYPE_COLORINDEX, 8, 0, 24, 0, 0),                        // 5 colour index
        format(kDouble, PFD_TYPE_RGBA, 32, 0, 24, 8, 0),                             // 6 double, no alpha
        format(PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI, PFD_TYPE_RGBA, 32, 0, 0, 0, 0), // 7 bitmap only
    };
    window = win32_createWindow("gl", 0, 0, 64, 64, TRUE);
  }
  void TearDown() override { DestroyWindow(window); }
  Script script;
  HWND window = nullptr;
};

TEST_F(PixelFormats, WindowHoldsOneFormatForAllItsContexts) {
  Installed route(script);
  HDC dc = GetDC(window);
  HDC second = GetDC(window);
  EXPECT_EQ(GetPixelFormat(dc), 0);
  EXPECT_TRUE(SetPixelFormat(dc, 2, nullptr));
  EXPECT_EQ(script.setCalls, std::vector<int>{2});
  EXPECT_EQ(GetPixelFormat(second), 2) << "the format belongs to the window";

  EXPECT_TRUE(SetPixelFormat(second, 2, nullptr)) << "the same format again";
  EXPECT_FALSE(SetPixelFormat(second, 3, nullptr)) << "a different one later";
  // The window already holds format 2, so the repeat succeeds and the change to 3 fails without
  // asking the route. The list therefore still has its single entry.
  EXPECT_EQ(script.setCalls, std::vector<int>{2}) << "neither reached the kernel side";
  EXPECT_EQ(GetPixelFormat(dc), 2);

  ReleaseDC(window, dc);
  // A context obtained after the first one was released still reports 2, so the format is not
  // stored in the context that set it.
  HDC third = GetDC(window);
  EXPECT_EQ(GetPixelFormat(third), 2) << "outlives its device contexts";
  ReleaseDC(window, second);
  ReleaseDC(window, third);
}

TEST_F(PixelFormats, RefusalsAndBadArgumentsRecordNothing) {
  HDC dc = GetDC(window);
  EXPECT_FALSE(SetPixelFormat(dc, 1, nullptr)) << "no route";
  EXPECT_EQ(DescribePixelFormat(dc, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr), 0);
  {
    // The inner scope limits the route's lifetime, so the calls above it run with no route at all.
    Installed route(script);
    script.acceptSetPixelFormat = FALSE;
    EXPECT_FALSE(SetPixelFormat(dc, 1, nullptr));
    EXPECT_EQ(GetPixelFormat(dc), 0);
    script.acceptSetPixelFormat = TRUE;
    EXPECT_FALSE(SetPixelFormat(dc, 0, nullptr));
    EXPECT_FALSE(SetPixelFormat(dc, -3, nullptr));
    EXPECT_FALSE(SetPixelFormat(nullptr, 1, nullptr));
    // Only the refused request for format 1 got through. The numbers 0 and -3 and the null context
    // were turned away before the route.
    EXPECT_EQ(script.setCalls, std::vector<int>{1});
    EXPECT_TRUE(SetPixelFormat(dc, 1, nullptr)) << "a refusal leaves the window free";
    EXPECT_EQ(GetPixelFormat(nullptr), 0);
  }
  ReleaseDC(window, dc);
}

TEST_F(PixelFormats, WindowlessContextKeepsItsOwnFormat) {
  Installed route(script);
  HDC memory = win32_createWindowlessDC();
  HDC windowDc = GetDC(window);
  // A context without a window has no window to share a format with, so formats 7 and 3 can stand
  // side by side.
  EXPECT_TRUE(SetPixelFormat(memory, 7, nullptr));
  EXPECT_EQ(GetPixelFormat(memory), 7);
  EXPECT_EQ(GetPixelFormat(windowDc), 0);
  EXPECT_TRUE(SetPixelFormat(windowDc, 3, nullptr));
  EXPECT_EQ(GetPixelFormat(memory), 7);
  DeleteDC(memory);
  ReleaseDC(window, windowDc);
}

TEST_F(PixelFormats, DescribeGoesToTheRoute) {
  Installed route(script);
  HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR pfd{};
  // Success returns the number of formats, 7, not the index that was asked for.
  EXPECT_EQ(DescribePixelFormat(dc, 3, sizeof pfd, &pfd), 7);
  EXPECT_EQ(pfd.cColorBits, 16);
  // With no descriptor to fill, the call still reports the count.
  EXPECT_EQ(DescribePixelFormat(dc, 1, 0, nullptr), 7);
  // One past the last format: the route answers 0 and the caller sees it.
  EXPECT_EQ(DescribePixelFormat(dc, 8, sizeof pfd, &pfd), 0);
  ReleaseDC(window, dc);
}

TEST_F(PixelFormats, ChooseMatchesTypeAndFlagsThenClosestSizes) {
  Installed route(script);
  HDC dc = GetDC(window);
  // Pixel type and flags must match, or the result is 0, as for single-buffered stereo, which no
  // entry offers. Among the matches the sizes decide. A request for 32 colour bits without alpha
  // gets 6 rather than 2, which has 8 alpha bits. A request for 48 colour bits exceeds every
  // format and still gets 6, with 32 bits, rather than 3, with 16. With the buffering left open, a
  // 16-bit request gets the double-buffered 3 over the single-buffered 1.
  struct Case {
    const char *what;
    PIXELFORMATDESCRIPTOR request;
    int expected;
  } cases[] = {
      {"single-buffered RGBA", format(kWindowGl, PFD_TYPE_RGBA, 24, 0, 16, 0, 0), 1},
      {"double with accumulation", format(kDouble, PFD_TYPE_RGBA, 32, 8, 24, 8, 32), 2},
      {"double 16-bit", format(kDouble, PFD_TYPE_RGBA, 16, 0, 16, 0, 0), 3},
      {"double 32-bit without alpha", format(kDouble, PFD_TYPE_RGBA, 32, 0, 24, 8, 0), 6},
      {"double with alpha, no accumulation", format(kDouble, PFD_TYPE_RGBA, 32, 8, 24, 8, 0), 2},
      {"stereo", format(kDouble | PFD_STEREO, PFD_TYPE_RGBA, 32, 8, 24, 8, 0), 4},
      {"colour index", format(kDouble, PFD_TYPE_COLORINDEX, 8, 0, 16, 0, 0), 5},
      {"stereo when not available as single buffer", format(kWindowGl | PFD_STEREO, PFD_TYPE_RGBA, 32, 0, 0, 0, 0), 0},
      {"double buffer left open", format(kWindowGl | PFD_DOUBLEBUFFER_DONTCARE, PFD_TYPE_RGBA, 16, 0, 16, 0, 0), 3},
      {"depth left open", format(kDouble | PFD_DEPTH_DONTCARE, PFD_TYPE_RGBA, 32, 0, 0, 8, 0), 6},
      {"bitmap and GDI", format(PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI, PFD_TYPE_RGBA, 24, 0, 0, 0, 0), 7},
      {"more colour than any format has", format(kDouble, PFD_TYPE_RGBA, 48, 0, 24, 0, 0), 6},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ChoosePixelFormat(dc, &c.request), c.expected) << c.what;
  EXPECT_EQ(ChoosePixelFormat(dc, nullptr), 0);
  ReleaseDC(window, dc);
}

} // namespace
