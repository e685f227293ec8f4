// The session's options and the layout of its windows.
#include <gtest/gtest.h>

#include <vector>

#include "demo_options.h"
#include "demo_session.h"

namespace {

DemoParse parse(std::vector<const char *> args, DemoOptions *options, std::string *error) {
  args.insert(args.begin(), "lark_demo");
  return demo_parseOptions(int(args.size()), args.data(), options, error);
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
      rects.push_back(demo_windowRect(options, i, c.screenWidth, c.screenHeight));
    for (size_t i = 0; i < rects.size(); ++i) {
      const RECT &r = rects[i];
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.screenWidth << " window " << i);
      EXPECT_EQ(r.right - r.left, c.width);
      EXPECT_EQ(r.bottom - r.top, c.height);
      EXPECT_LE(r.right + 4, LONG(c.screenWidth));
      EXPECT_LE(r.bottom + 4, LONG(c.screenHeight));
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

} // namespace
