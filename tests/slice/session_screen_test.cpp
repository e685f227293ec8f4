// Every run of a setting shows one screen, also where windows overlap: the
// windows open one at a time, the OpenGL windows by index and the HEIDI
// window last, each above those before it, so the screen depends on the
// setting alone and never on which thread made its window first. Layouts
// of the small display, where the windows cannot all stand apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "demo_heidi.h"
#include "demo_session.h"
#include "support/client_window.h"
#include "support/temp_registry.h"
#include "workstation.h"

namespace {

// Runs of each layout: a few in the normal suite, more under LARK_REPEAT.
int repeatedRuns() {
  const char *value = std::getenv("LARK_REPEAT");
  const int runs = value ? std::atoi(value) : 0;
  return runs > 0 ? runs : 4;
}

// The pixels of rect on the screen that no rectangle of above covers.
uint64_t uncovered(const RECT &rect, const std::vector<RECT> &above, uint32_t screenWidth, uint32_t screenHeight) {
  uint64_t count = 0;
  for (LONG y = std::max<LONG>(rect.top, 0); y < rect.bottom && y < LONG(screenHeight); ++y)
    for (LONG x = std::max<LONG>(rect.left, 0); x < rect.right && x < LONG(screenWidth); ++x) {
      bool hidden = false;
      for (const RECT &a : above) hidden = hidden || (x >= a.left && x < a.right && y >= a.top && y < a.bottom);
      count += !hidden;
    }
  return count;
}

uint64_t visiblePixels(HWND window) {
  std::vector<RECT> rects(256);
  const int count = win32_getVisibleRegion(window, rects.data(), int(rects.size()));
  uint64_t pixels = 0;
  for (int i = 0; i < count && i < int(rects.size()); ++i)
    pixels += uint64_t(rects[i].right - rects[i].left) * uint64_t(rects[i].bottom - rects[i].top);
  return pixels;
}

TEST(SessionScreen, EveryRunOfALayoutShowsTheSameScreenWithTheWindowsStackedInOrder) {
  struct Layout {
    uint32_t bits;
    int width, height;
  } layouts[] = {
      {32, 320, 240}, // four windows over each other; the HEIDI window beside them
      {8, 200, 150},  // four windows fill the screen; the HEIDI window over the last
      {32, 200, 150},
  };
  HeidiScene heidi;
  std::string error;
  ASSERT_TRUE(demo_loadHeidiScene(demo_heidiScenePath(DemoOptions{}), &heidi, &error)) << error;
  const int runs = repeatedRuns();
  // Pipeline mode last: once the plug-in has been refused its device there,
  // varnhd finds no hardware buffer for the rest of the process.
  for (const bool pipeline : {false, true}) {
    for (const Layout &layout : layouts) {
      SCOPED_TRACE(testing::Message() << (pipeline ? "pipeline, " : "device-direct, ") << "640x480x" << layout.bits
                                      << ", 4 windows of " << layout.width << "x" << layout.height);
      lark_test::TempRegistry registry; // nothing the run writes reaches the build's file
      Workstation ws;
      ASSERT_TRUE(workstation_boot(&ws, &error, 640, 480, layout.bits)) << error;
      workstation_forcePipeline(pipeline);
      DemoOptions options;
      options.processes = 4;
      options.frames = 2;
      options.windowWidth = layout.width;
      options.windowHeight = layout.height;
      options.pipeline = pipeline;
      std::vector<uint32_t> first;
      for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        DemoSession session;
        std::vector<uint32_t> screen;
        const auto look = [&](const std::vector<HWND> &windows) {
          screen = demo_screenPixels(ws);
          ASSERT_EQ(windows.size(), 4u);
          // Each OpenGL window shows what the windows opened after it (the
          // later OpenGL windows and the HEIDI window, when the plug-in made
          // its device: in pipeline mode it refuses it) leave of it.
          // What a window above covers is its whole rectangle, frame included.
          std::vector<RECT> above;
          const RECT &h = session.heidi.window;
          if (session.heidi.deviceMade)
            above.push_back(lark_test::windowRectAround(h.left, h.top, h.right - h.left, h.bottom - h.top));
          for (size_t i = windows.size(); i-- > 0;) {
            RECT whole{};
            ASSERT_TRUE(GetWindowRect(windows[i], &whole));
            const RECT client = lark_test::clientRectOnScreen(windows[i]);
            EXPECT_EQ(visiblePixels(windows[i]), uncovered(client, above, ws.screenWidth, ws.screenHeight))
                << "window " << i << " is not below the windows opened after it";
            above.push_back(whole);
          }
        };
        ASSERT_TRUE(demo_runSession(&ws, options, *demo_findScene("complete"), &session, look, &error, &heidi))
            << error;
        ASSERT_EQ(session.heidi.deviceMade, !pipeline) << session.heidi.error;
        ASSERT_FALSE(screen.empty());
        if (run == 0) {
          first = screen;
          continue;
        }
        size_t differing = 0;
        for (size_t p = 0; p < screen.size(); ++p) differing += screen[p] != first[p];
        EXPECT_EQ(differing, 0u) << "pixels that differ from the first run's screen";
      }
      workstation_shutdown(&ws);
      workstation_forcePipeline(false);
    }
  }
}

} // namespace
