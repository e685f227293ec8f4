// The session's options and the layout of its windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "demo_options.h"
#include "demo_session.h"

namespace {

DemoParse parse(std::vector<const char *> args, DemoOptions *options, std::string *error) {
  args.insert(args.begin(), "lark_demo");
  return demo_parseOptions(int(args.size()), args.data(), options, error);
}

// Options for windows of width x height, and a case's name.
DemoOptions windowsOf(int width, int height) {
  DemoOptions options;
  options.windowWidth = width;
  options.windowHeight = height;
  return options;
}
std::string layoutCase(uint32_t processes, int width, int height, uint32_t screenWidth, uint32_t screenHeight) {
  return std::to_string(processes) + " x " + std::to_string(width) + "x" + std::to_string(height) + " on " +
         std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
}

TEST(SessionOptions, ProcessesAndDesktopAreReadAndBadValuesRefused) {
  DemoOptions o;
  std::string error;
  ASSERT_EQ(parse({}, &o, &error), DEMO_RUN);
  EXPECT_EQ(o.processes, 1u);
  EXPECT_TRUE(o.desktop);
  EXPECT_EQ(o.scene, "complete");
  ASSERT_EQ(parse({"--processes", "4", "--no-desktop", "--scene", "lists"}, &o, &error), DEMO_RUN) << error;
  EXPECT_EQ(o.processes, 4u);
  EXPECT_FALSE(o.desktop);
  EXPECT_EQ(o.scene, "lists");
  for (const char *bad : {"0", "5", "-1", "2x", ""}) {
    EXPECT_EQ(parse({"--processes", bad}, &o, &error), DEMO_BAD) << bad;
    EXPECT_NE(error.find("--processes"), std::string::npos) << error;
  }
  EXPECT_EQ(parse({"--processes"}, &o, &error), DEMO_BAD);
  const std::string help = demo_usage();
  for (const char *word : {"--processes", "--no-desktop", "lit", "arrays", "lists", "complete", "glDrawElements",
                           "display list", "window IDs", "open registry keys"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST(SessionLayout, WindowsAndTheirFramesStayApartAndOnTheScreen) {
  struct Case {
    int width, height;
    uint32_t screenWidth, screenHeight;
  } cases[] = {{320, 240, 1024, 768}, {96, 72, 1024, 768}, {200, 150, 640, 480}, {400, 300, 1280, 1024}};
  for (const Case &c : cases) {
    DemoOptions options;
    options.windowWidth = c.width;
    options.windowHeight = c.height;
    std::vector<RECT> rects;
    for (uint32_t i = 0; i < kDemoMaxProcesses; ++i)
      rects.push_back(demo_windowRect(options, i, kDemoMaxProcesses, c.screenWidth, c.screenHeight));
    for (size_t i = 0; i < rects.size(); ++i) {
      const RECT &r = rects[i];
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.screenWidth << " window " << i);
      EXPECT_EQ(r.right - r.left, c.width);
      EXPECT_EQ(r.bottom - r.top, c.height);
      EXPECT_LE(r.right + 4, LONG(c.screenWidth));
      EXPECT_LE(r.bottom + 4, LONG(c.screenHeight) - 30) << "over the taskbar";
      for (size_t j = 0; j < i; ++j) {
        // With the frame (4 pixels) and the title bar (22 above) around both.
        const RECT &q = rects[j];
        const bool apart = r.left - 4 >= q.right + 4 || q.left - 4 >= r.right + 4 || r.top - 26 >= q.bottom + 4 ||
                           q.top - 26 >= r.bottom + 4;
        EXPECT_TRUE(apart) << "overlaps window " << j;
      }
    }
  }
}

// Windows the rows cannot hold are spread over the screen above the
// taskbar, each over part of those before it (the later a window opens,
// the higher it lies): every window keeps its top-left corner and a share
// of its pixels in view.
TEST(SessionLayout, WindowsTheRowsCannotHoldAreSpreadSoEachShows) {
  constexpr LONG kTaskbar = 30;
  struct Case {
    uint32_t screenWidth, screenHeight;
    int width, height;
    uint32_t processes;
    int leastShownPercent; // of each window's client area
  } cases[] = {
      {640, 480, 320, 240, 4, 40},  {800, 600, 320, 240, 4, 100}, {640, 480, 300, 200, 3, 55},
      {640, 480, 560, 200, 2, 85},  {640, 480, 200, 380, 4, 55},  {1024, 768, 600, 500, 4, 10},
      {640, 480, 572, 398, 2, 5},   // the room holds one: the second goes past the right edge
      {640, 480, 600, 440, 4, 5},   // taller than the room above the taskbar
      {640, 480, 600, 440, 1, 100}, // one such window moves up and left to show
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(layoutCase(c.processes, c.width, c.height, c.screenWidth, c.screenHeight));
    const DemoOptions options = windowsOf(c.width, c.height);
    ASSERT_NE(demo_layoutProblem(options, c.processes, c.screenWidth, c.screenHeight).find(
                  c.processes > 1 ? "spread over the screen" : "does not fit"),
              std::string::npos)
        << "the case's premise: the rows do not hold them";
    const LONG room = LONG(c.screenHeight) - kTaskbar; // above the taskbar
    std::vector<RECT> clients, wholes;
    for (uint32_t i = 0; i < c.processes; ++i) {
      const RECT r = demo_windowRect(options, i, c.processes, c.screenWidth, c.screenHeight);
      clients.push_back(r);
      RECT whole = r;
      AdjustWindowRect(&whole, WS_OVERLAPPEDWINDOW, FALSE);
      wholes.push_back(whole);
    }
    for (size_t i = 0; i < clients.size(); ++i) {
      const RECT &r = clients[i], &whole = wholes[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(r.right - r.left, c.width);
      EXPECT_EQ(r.bottom - r.top, c.height);
      EXPECT_GE(whole.left, 0);
      EXPECT_GE(whole.top, 0);
      // Over the taskbar only as far as the window's height forces it.
      EXPECT_LE(whole.bottom, std::max(room, whole.bottom - whole.top));
      // Shown: on the screen and under no later window, frame included.
      const auto shown = [&](LONG x, LONG y) {
        if (x < 0 || y < 0 || x >= LONG(c.screenWidth) || y >= LONG(c.screenHeight)) return false;
        for (size_t j = i + 1; j < wholes.size(); ++j)
          if (x >= wholes[j].left && x < wholes[j].right && y >= wholes[j].top && y < wholes[j].bottom) return false;
        return true;
      };
      EXPECT_TRUE(shown(r.left, r.top)) << "the client area's top-left corner is covered";
      // The title bar's row through its middle: at least its first 40 pixels show.
      const LONG titleRow = r.top - 11;
      for (LONG x = r.left; x < r.left + 40; ++x) ASSERT_TRUE(shown(x, titleRow)) << "the title bar at " << x;
      long count = 0;
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) count += shown(x, y);
      EXPECT_GE(count * 100, long(c.leastShownPercent) * c.width * c.height) << count << " pixels shown";
    }
  }
}

// The HEIDI window beside the OpenGL windows: wherever the screen has room
// for it (on the screen above the taskbar, frames included, a gap from every
// OpenGL window's frame) it takes such a place, the next OpenGL window's
// when that is free; only without room does it lie over them, with a note.
TEST(SessionLayout, TheHeidiWindowTakesAFreePlaceWheneverThereIsOne) {
  constexpr LONG kFrame = 4, kTitle = 26, kGap = 16, kTaskbar = 30;
  const auto apart = [&](const RECT &a, const RECT &b) {
    return a.right + kFrame + kGap <= b.left - kFrame || b.right + kFrame + kGap <= a.left - kFrame ||
           a.bottom + kFrame + kGap <= b.top - kTitle || b.bottom + kFrame + kGap <= a.top - kTitle;
  };
  struct Case {
    uint32_t screenWidth, screenHeight;
    int width, height; // the OpenGL windows'
    uint32_t processes;
    int heidiWidth, heidiHeight;
    bool room;
  } cases[] = {
      {1024, 768, 96, 72, 1, 200, 150, true},
      {640, 480, 200, 150, 2, 200, 150, true},  // the next OpenGL window's place
      {800, 600, 500, 400, 1, 200, 150, true},  // that place is taken, but the right side is free
      {640, 480, 320, 240, 4, 200, 150, false}, // four windows spread over the screen
      {1024, 768, 320, 240, 4, 200, 150, true},
      {640, 480, 200, 150, 4, 200, 150, false}, // the four fill the screen
      {640, 480, 600, 400, 1, 200, 150, false},
      {1024, 768, 96, 72, 4, 1024, 768, false}, // as large as the screen
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(layoutCase(c.processes, c.width, c.height, c.screenWidth, c.screenHeight));
    const DemoOptions options = windowsOf(c.width, c.height);
    HeidiScene scene;
    scene.width = c.heidiWidth;
    scene.height = c.heidiHeight;
    std::vector<RECT> gl;
    for (uint32_t i = 0; i < c.processes; ++i)
      gl.push_back(demo_windowRect(options, i, c.processes, c.screenWidth, c.screenHeight));
    const auto freeAt = [&](const RECT &r) {
      if (r.left - kFrame < 0 || r.top - kTitle < 0 || r.right + kFrame > LONG(c.screenWidth) ||
          r.bottom + kFrame > LONG(c.screenHeight) - kTaskbar)
        return false;
      for (const RECT &w : gl)
        if (!apart(r, w)) return false;
      return true;
    };
    // Every place on the screen, one pixel apart.
    bool room = false;
    for (LONG top = 0; !room && top + c.heidiHeight <= LONG(c.screenHeight); ++top)
      for (LONG left = 0; !room && left + c.heidiWidth <= LONG(c.screenWidth); ++left)
        room = freeAt(RECT{left, top, left + c.heidiWidth, top + c.heidiHeight});
    ASSERT_EQ(room, c.room) << "the case's premise";

    bool free = !c.room;
    const RECT r = demo_heidiRect(options, c.processes, scene, c.screenWidth, c.screenHeight, &free);
    EXPECT_EQ(r.right - r.left, c.heidiWidth);
    EXPECT_EQ(r.bottom - r.top, c.heidiHeight);
    EXPECT_EQ(free, c.room);
    const std::string note = demo_heidiLayoutProblem(options, c.processes, scene, c.screenWidth, c.screenHeight);
    if (c.room) {
      EXPECT_TRUE(freeAt(r)) << r.left << "," << r.top;
      EXPECT_EQ(note, "");
    } else {
      EXPECT_GE(r.left, 0);
      EXPECT_GE(r.top, 0);
      EXPECT_NE(note.find(std::to_string(c.heidiWidth) + "x" + std::to_string(c.heidiHeight) +
                          " HEIDI window does not fit beside the OpenGL windows"),
                std::string::npos)
          << note;
      EXPECT_NE(note.find("lies over them at " + std::to_string(r.left) + "," + std::to_string(r.top)),
                std::string::npos)
          << note;
    }
  }
  // Where the next OpenGL window would go is taken first when free.
  DemoOptions options;
  options.windowWidth = 200;
  options.windowHeight = 150;
  HeidiScene scene;
  scene.width = 200;
  scene.height = 150;
  const RECT next = demo_windowRect(options, 2, 3, 640, 480);
  const RECT heidi = demo_heidiRect(options, 2, scene, 640, 480);
  EXPECT_EQ(heidi.left, next.left);
  EXPECT_EQ(heidi.top, next.top);
}

} // namespace
