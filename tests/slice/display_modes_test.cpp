// The main program's session in every display mode the display driver
// offers, in device-direct and pipeline mode: the OpenGL window, and in
// device-direct mode the HEIDI window beside it, show their scenes as they
// look at 1024x768x32, reduced to the mode's colour format;
// outside the windows the window-ID plane stays 0 and the monitor shows
// what GDI drew through GDI's own colour map, whatever the processes
// (the HEIDI plug-in's hardware probe on the desktop among them) did.
//
// Tolerance: a channel may differ from the reference by 2 levels at 8-8-8,
// by one 4-bit step plus 2 (19 levels) at 4-4-4, and at 3-3-2 by one step
// plus 2 (38 for red and green, 87 for blue): fragments, images and clears
// all take the nearest step, so a value the reference holds near the middle
// between two steps may land on either. Pixels on primitive edges (a 3x3 neighbourhood that is
// not uniform in both images) may differ more, as in the device-direct and
// pipeline comparison.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_session.h"
#include "display_modes.h"
#include "slice_fixture.h"
#include "taskbar_reference.h"
#include "window_image.h"

namespace {

using Image = WindowImage;

struct ModeRun {
  Image window;
  Image heidiWindow; // empty when the plug-in made no device
  bool heidiMade = false;
  std::string error;
  bool ran = false;
};

// The reference colour as a 4-4-4 buffer keeps it: four bits a channel.
uint32_t reduce444(uint32_t c) {
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) out |= uint32_t(((imageChannel(c, shift) * 15 + 127) / 255) * 17) << shift;
  return out;
}

// The reference colour as the monitor shows a 3-3-2 pixel through colour
// recovery and an identity ramp: each channel rounded to three (blue two)
// bits, widened again by repeating them.
uint32_t reduce332(uint32_t c) {
  const uint32_t r = (imageChannel(c, 16) * 7 + 127) / 255, g = (imageChannel(c, 8) * 7 + 127) / 255,
                 b = (imageChannel(c, 0) * 3 + 127) / 255;
  return (r << 5 | r << 2 | r >> 1) << 16 | (g << 5 | g << 2 | g >> 1) << 8 | b * 0x55u;
}

// Within the mode's slack of the reference, channel by channel.
bool withinStep(uint32_t want, uint32_t got, const int slack[3]) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(imageChannel(want, 16 - 8 * k) - imageChannel(got, 16 - 8 * k)) > slack[k]) return false;
  return true;
}

// The frame round a window (title bar and border) lies within this margin.
constexpr int kFrameMargin = 28;

// What the monitor shows inside a rectangle of the screen.
Image shownPixels(const Workstation &ws, const RECT &r) {
  Image image;
  image.width = uint32_t(r.right - r.left);
  image.height = uint32_t(r.bottom - r.top);
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x)
      image.pixels.push_back(board_displayColor(ws.board, uint32_t(x), uint32_t(y)));
  return image;
}

// A window at the mode against the same window at 1024x768x32, reduced to
// the mode's format: pixels off beyond the mode's slack (away from edges),
// the first of them, and pixels whose green the mode lost.
struct Difference {
  uint32_t off = 0, greenLost = 0;
  std::string first;
};

Difference compareWithReference(const Image &reference, const Image &got, const DemoDisplayMode &mode) {
  const bool fourBits = mode.bits == 32 && mode.width == 1600; // the double-buffered format there is 4-4-4
  const bool threeBits = mode.bits == 8;
  const int slack888[3] = {2, 2, 2}, slack444[3] = {19, 19, 19}, slack332[3] = {38, 38, 87};
  const int *slack = threeBits ? slack332 : fourBits ? slack444 : slack888;
  Difference d;
  for (uint32_t y = 0; y < got.height; ++y)
    for (uint32_t x = 0; x < got.width; ++x) {
      const uint32_t seen = reference.at(x, y);
      const uint32_t want = threeBits ? reduce332(seen) : fourBits ? reduce444(seen) : seen;
      const uint32_t pixel = got.at(x, y);
      d.greenLost += imageChannel(want, 8) > 80 && imageChannel(pixel, 8) == 0;
      if (!withinStep(want, pixel, slack) && !(imageOnEdge(got, x, y) && imageOnEdge(reference, x, y)))
        if (d.off++ == 0) d.first = std::to_string(x) + "," + std::to_string(y);
    }
  return d;
}

bool outsideWindows(const std::vector<RECT> &framed, uint32_t x, uint32_t y) {
  for (const RECT &r : framed)
    if (int(x) >= r.left - kFrameMargin && int(x) < r.right + kFrameMargin && int(y) >= r.top - kFrameMargin &&
        int(y) < r.bottom + kFrameMargin)
      return false;
  return true;
}

class DisplayModes : public ::testing::Test {
protected:
  void TearDown() override { workstation_forcePipeline(false); }

  // One session at the mode: one process drawing the complete scene for a
  // frame in a small window, the HEIDI window beside it, no sheet (the
  // registry's colour settings). The first window's image is kept, and
  // every pixel outside the windows checked while they are open.
  ModeRun run(const DemoDisplayMode &mode, bool pipeline) {
    ModeRun out;
    Workstation ws;
    if (!workstation_boot(&ws, &out.error, mode.width, mode.height, mode.bits)) return out;
    workstation_forcePipeline(pipeline);
    HeidiScene heidi;
    DemoOptions options;
    options.frames = 1;
    options.windowWidth = 96;
    options.windowHeight = 72;
    options.sheet = false;
    options.pipeline = pipeline;
    if (!demo_loadHeidiScene(demo_heidiScenePath(options), &heidi, &out.error)) {
      workstation_shutdown(&ws);
      return out;
    }
    DemoSession session;
    const auto whileDrawn = [&](const std::vector<HWND> &windows) {
      Workstation first = ws;
      first.window = windows.empty() ? nullptr : windows.front();
      if (first.window) out.window.pixels = demo_windowPixels(first, &out.window.width, &out.window.height);
      if (session.heidi.deviceMade) out.heidiWindow = shownPixels(ws, session.heidi.window);
      std::vector<RECT> framed;
      for (const DemoProcessResult &p : session.processes) framed.push_back(p.window);
      framed.push_back(session.heidi.window);
      checkOutside(ws, framed, mode);
    };
    out.ran = demo_runSession(&ws, options, *demo_findScene("complete"), &session, whileDrawn, &out.error, &heidi);
    out.heidiMade = session.heidi.deviceMade;
    workstation_shutdown(&ws);
    return out;
  }

  // Outside every window (frames included) the window-ID plane holds 0,
  // the monitor shows the stored pixel through GDI's colour map, and the
  // desktop is what GDI painted: painting it again (the taskbar aside,
  // whose progress bars moved) changes nothing.
  void checkOutside(const Workstation &ws, const std::vector<RECT> &framed, const DemoDisplayMode &mode) {
    const RECT taskbar = desktop_taskbar();
    std::vector<uint32_t> before;
    for (uint32_t y = 0; y < uint32_t(taskbar.top); ++y)
      for (uint32_t x = 0; x < ws.screenWidth; ++x)
        before.push_back(outsideWindows(framed, x, y) ? board_pixel(ws.board, BOARD_PLANE_COLOR0, x, y) : 0);
    ASSERT_TRUE(desktop_paint(framed.size()));
    uint32_t changed = 0, changedX = 0, changedY = 0;
    for (uint32_t y = 0, i = 0; y < uint32_t(taskbar.top); ++y)
      for (uint32_t x = 0; x < ws.screenWidth; ++x, ++i)
        if (outsideWindows(framed, x, y) && board_pixel(ws.board, BOARD_PLANE_COLOR0, x, y) != before[i] &&
            changed++ == 0)
          changedX = x, changedY = y;
    EXPECT_EQ(changed, 0u) << "desktop pixels a process drew, the first at " << changedX << "," << changedY;

    uint32_t marked = 0, miscoloured = 0, firstX = 0, firstY = 0;
    for (uint32_t y = 0; y < ws.screenHeight; y += 2)
      for (uint32_t x = 0; x < ws.screenWidth; x += 2) {
        if (!outsideWindows(framed, x, y)) continue;
        if (board_pixel(ws.board, BOARD_PLANE_WINDOW_ID, x, y) != 0 && marked++ == 0) firstX = x, firstY = y;
        const uint32_t stored = board_pixel(ws.board, BOARD_PLANE_COLOR0, x, y);
        const uint32_t shown = board_displayColor(ws.board, x, y);
        uint32_t expected = 0;
        if (mode.bits == 8) {
          expected = board_colorMap(ws.board, 0, stored & 0xFF);
        } else {
          for (int shift : {0, 8, 16})
            expected |= board_colorMap(ws.board, 0, (stored >> shift) & 0xFF) & (0xFFu << shift);
        }
        miscoloured += shown != expected;
      }
    EXPECT_EQ(marked, 0u) << "window IDs outside the windows, the first at " << firstX << "," << firstY;
    EXPECT_EQ(miscoloured, 0u) << "desktop pixels not shown through GDI's colour map";
  }
};

TEST_F(DisplayModes, EveryOfferedModeShowsTheSceneAndLeavesTheDesktopAlone) {
  std::vector<DemoDisplayMode> modes;
  {
    Workstation ws;
    std::string error;
    ASSERT_TRUE(workstation_boot(&ws, &error)) << error;
    modes = demo_displayModes();
    workstation_shutdown(&ws);
  }
  ASSERT_EQ(modes.size(), 10u) << demo_describeModes(modes);
  // The sanitizer build runs a reduced table (the smallest and the widest
  // modes) to keep its test time.
#ifdef __SANITIZE_ADDRESS__
  const bool reduced = true;
#else
  const bool reduced = false;
#endif
  for (bool pipeline : {false, true}) {
    const ModeRun reference = run({1024, 768, 32}, pipeline);
    ASSERT_TRUE(reference.ran) << reference.error;
    ASSERT_EQ(reference.window.pixels.size(), size_t(96 * 72));
    for (const DemoDisplayMode &mode : modes) {
      if (reduced && mode.width != 640 && mode.width != 1600) continue;
      SCOPED_TRACE(demo_describeModes({mode}) + (pipeline ? " pipeline" : " device-direct"));
      const ModeRun r = run(mode, pipeline);
      ASSERT_TRUE(r.ran) << r.error;
      EXPECT_EQ(r.heidiMade, !pipeline); // the plug-in refuses the device in pipeline mode
      ASSERT_EQ(r.window.width, reference.window.width);
      ASSERT_EQ(r.window.height, reference.window.height);
      const Difference gl = compareWithReference(reference.window, r.window, mode);
      EXPECT_EQ(gl.greenLost, 0u);
      EXPECT_EQ(gl.off, 0u) << "pixels off the reference beyond the tolerance, away from edges, the first at "
                            << gl.first;
      // The HEIDI window, drawn through varnhd beside it, by the same rules.
      if (pipeline) continue;
      ASSERT_EQ(r.heidiWindow.width, reference.heidiWindow.width);
      ASSERT_EQ(r.heidiWindow.height, reference.heidiWindow.height);
      ASSERT_FALSE(r.heidiWindow.pixels.empty());
      const Difference heidi = compareWithReference(reference.heidiWindow, r.heidiWindow, mode);
      EXPECT_EQ(heidi.greenLost, 0u) << "in the HEIDI window";
      EXPECT_EQ(heidi.off, 0u) << "HEIDI window pixels off the reference beyond the tolerance, away from edges, "
                                  "the first at "
                               << heidi.first;
    }
  }
}

// At 1600x1200x32 without colour recovery the one pixel format is
// single-buffered: the OpenGL process says so in one line, the HEIDI
// plug-in refuses its device, and nothing of either reaches the desktop.
TEST_F(DisplayModes, ModeWithoutDoubleBufferedFormatRefusesAndDrawsNothing) {
  lark_test::TempRegistry registry;
  ASSERT_TRUE(registry.setDriverSetting("ColorRecovery", "FALSE"));
  const ModeRun r = run({1600, 1200, 32}, false);
  EXPECT_FALSE(r.ran);
  EXPECT_NE(r.error.find("offers OpenGL no double-buffered RGBA pixel format"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("1 format: single-buffered RGBA 32-bit"), std::string::npos) << r.error;
  EXPECT_FALSE(r.heidiMade);
}

// A window larger than the screen lies below the taskbar, which is a
// window of its own above every other: in both modes and both depths the
// OpenGL window draws nothing over it, the taskbar shows as it does alone
// (its progress bar run to the end), and the progress bar GDI moves after
// every frame stays out of the window's pixels beside it.
TEST_F(DisplayModes, AWindowLargerThanTheScreenLiesBelowTheTaskbar) {
  for (const bool pipeline : {false, true})
    for (uint32_t bits : {8u, 32u}) {
      SCOPED_TRACE(testing::Message() << (pipeline ? "pipeline, " : "device-direct, ") << bits << " bits");
      const std::vector<uint32_t> alone = taskbarAlone(1024, 768, bits, 1, 1);
      Workstation ws;
      std::string error;
      ASSERT_TRUE(workstation_boot(&ws, &error, 1024, 768, bits)) << error;
      workstation_forcePipeline(pipeline);
      DemoOptions options;
      options.frames = 2;
      options.windowWidth = 1100;
      options.windowHeight = 800;
      options.sheet = false;
      options.heidi = false;
      options.pipeline = pipeline;
      options.scene = "cube";
      DemoSession session;
      std::vector<uint32_t> shown;
      uint32_t changed = 1;
      const auto whileDrawn = [&](const std::vector<HWND> &) {
        shown = shownTaskbar(ws);
        // The window's pixels in the row above the taskbar in a colour of
        // their own, then a tick: none of them may change.
        const RECT bar = desktop_taskbar();
        const uint32_t marker = bits == 8 ? 0x5Au : 0x00123456u, y = uint32_t(bar.top - 1);
        for (uint32_t x = 0; x < ws.screenWidth; ++x) board_setPixel(ws.board, BOARD_PLANE_COLOR0, x, y, marker);
        EXPECT_TRUE(desktop_tick(0, 0, 1));
        changed = 0;
        for (uint32_t x = 0; x < ws.screenWidth; ++x) changed += board_pixel(ws.board, BOARD_PLANE_COLOR0, x, y) != marker;
      };
      EXPECT_TRUE(demo_runSession(&ws, options, *demo_findScene("cube"), &session, whileDrawn, &error)) << error;
      EXPECT_GT(session.processes[0].window.bottom, desktop_taskbar().top) << "the window reaches under the taskbar";
      std::string first;
      EXPECT_EQ(taskbarDifference(alone, shown, ws.screenWidth, &first), 0u)
          << "taskbar pixels not the taskbar's, the first at " << first;
      EXPECT_EQ(changed, 0u) << "pixels of the window the progress bar painted";
      workstation_shutdown(&ws);
      workstation_forcePipeline(false);
    }
}

} // namespace
