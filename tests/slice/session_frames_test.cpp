// The demo's windows keep their frames: each window's border and title bar
// lie in its own window rectangle, so neither GDI's desktop nor another
// process's OpenGL pixels reach them, and the layout leaves every title bar
// in view where the screen allows, also for windows the screen cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_heidi.h"
#include "demo_session.h"
#include "support/client_window.h"
#include "support/temp_registry.h"
#include "taskbar_reference.h"
#include "workstation.h"

namespace {

constexpr uint32_t kBorder = 0xC8CCD4;

bool inside(const RECT &r, LONG x, LONG y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// One window's frame as the monitor shows it where no window above covers
// it: the title bar (its close box aside) in the title colour, the left
// border in the border colour. Returns how many title bar pixels showed.
uint64_t checkFrame(const Workstation &ws, const RECT &whole, const RECT &client, const std::vector<RECT> &above,
                    uint32_t title, uint32_t border, const std::string &what) {
  SCOPED_TRACE(what);
  const auto visible = [&](LONG x, LONG y) {
    if (x < 0 || y < 0 || x >= LONG(ws.screenWidth) || y >= LONG(ws.screenHeight)) return false;
    for (const RECT &a : above)
      if (inside(a, x, y)) return false;
    return true;
  };
  uint64_t shown = 0, wrong = 0;
  std::string first;
  const auto expect = [&](LONG x, LONG y, uint32_t want) {
    if (!visible(x, y)) return;
    const uint32_t got = board_displayColor(ws.board, uint32_t(x), uint32_t(y));
    if (got != want && wrong++ == 0)
      first = std::to_string(x) + "," + std::to_string(y) + " shows " + std::to_string(got);
  };
  for (LONG y = whole.top + WIN32_FRAME_BORDER; y < client.top; ++y)
    for (LONG x = client.left; x < client.right - 22; ++x) {
      shown += visible(x, y);
      expect(x, y, title);
    }
  for (LONG y = whole.top; y < whole.bottom; ++y)
    for (LONG x = whole.left; x < client.left; ++x) expect(x, y, border);
  EXPECT_EQ(wrong, 0u) << "frame pixels not the frame's colour, the first at " << first;
  return shown;
}

// At 640x480 four OpenGL windows and the HEIDI window overlap: with the
// windows of the default size, and with windows the screen cannot hold even
// one of above the taskbar (600x440, as `lark_demo --display 640x480
// --window 600x440 --processes 4` lays them out). While they all draw,
// every window's title bar shows wherever no window opened after it lies
// (at least 40 pixels of its first row), and the whole taskbar shows as it
// does alone with a button per window that opened: it stays above every
// window; in both modes, at 8 and 32 bits.
TEST(SessionFrames, EveryWindowShowsItsTitleBarWhereNoLaterWindowCoversIt) {
  HeidiScene heidi;
  std::string error;
  ASSERT_TRUE(demo_loadHeidiScene(demo_heidiScenePath(DemoOptions{}), &heidi, &error)) << error;
  struct Layout {
    uint32_t bits;
    int width, height;
  } layouts[] = {{32, 320, 240}, {8, 320, 240}, {32, 600, 440}, {8, 600, 440}};
  // Pipeline mode last: once the plug-in has been refused its device there,
  // varnhd finds no hardware buffer for the rest of the process.
  for (const bool pipeline : {false, true}) {
    for (const Layout &layout : layouts) {
      SCOPED_TRACE(testing::Message() << (pipeline ? "pipeline, " : "device-direct, ") << "640x480x" << layout.bits
                                      << ", 4 windows of " << layout.width << "x" << layout.height);
      lark_test::TempRegistry registry;
      Workstation ws;
      ASSERT_TRUE(workstation_boot(&ws, &error, 640, 480, layout.bits)) << error;
      workstation_forcePipeline(pipeline);
      DemoOptions options;
      options.processes = 4;
      options.frames = 2;
      options.windowWidth = layout.width;
      options.windowHeight = layout.height;
      options.pipeline = pipeline;
      DemoSession session;
      std::vector<uint32_t> taskbar;
      const auto look = [&](const std::vector<HWND> &windows) {
        ASSERT_EQ(windows.size(), 4u);
        // The windows from the top down: the HEIDI window (when the plug-in
        // made its device), then the OpenGL windows from the last opened.
        struct Framed {
          RECT whole, client;
          std::string what;
        };
        std::vector<Framed> order;
        if (session.heidi.deviceMade) {
          const RECT &h = session.heidi.window;
          order.push_back({lark_test::windowRectAround(h.left, h.top, h.right - h.left, h.bottom - h.top), h,
                           "the HEIDI window"});
        }
        for (size_t i = windows.size(); i-- > 0;) {
          RECT whole{};
          ASSERT_TRUE(GetWindowRect(windows[i], &whole));
          order.push_back({whole, lark_test::clientRectOnScreen(windows[i]), "window " + std::to_string(i)});
        }
        // The colours GDI paints the frames in, as the monitor shows them: at
        // 8 bits their palette entries, read off the topmost window's frame.
        const RECT &top = order.front().client;
        const uint32_t title = layout.bits == 8 ? board_displayColor(ws.board, uint32_t(top.left), uint32_t(top.top - 1))
                                                : kDesktopTitle;
        const uint32_t border = layout.bits == 8 ? board_displayColor(ws.board, uint32_t(top.left - 1), uint32_t(top.top))
                                                 : kBorder;
        EXPECT_NE(title, border);
        std::vector<RECT> above{desktop_taskbar()}; // the taskbar lies above every window
        for (const Framed &f : order) {
          EXPECT_GE(checkFrame(ws, f.whole, f.client, above, title, border, f.what), 40u * 22u)
              << f.what << ": too little of its title bar shows";
          above.push_back(f.whole);
        }
        taskbar = shownTaskbar(ws);
      };
      // The HEIDI window is checked when the plug-in made its device: never
      // in pipeline mode, nor after a refusal there earlier in the process.
      ASSERT_TRUE(demo_runSession(&ws, options, *demo_findScene("complete"), &session, look, &error, &heidi))
          << error;
      const uint32_t width = ws.screenWidth;
      workstation_shutdown(&ws);
      workstation_forcePipeline(false);
      // A button per window that opened, each progress run to the end: none
      // for the HEIDI window where the plug-in refused its device.
      const size_t windows = session.heidi.deviceMade ? 5 : 4;
      const std::vector<uint32_t> alone = taskbarAlone(640, 480, layout.bits, windows, windows);
      std::string first;
      EXPECT_EQ(taskbarDifference(alone, taskbar, width, &first), 0u)
          << "taskbar pixels not the taskbar's, the first at " << first;
    }
  }
}

} // namespace
