// The demo's command line.
#include <gtest/gtest.h>

#include <vector>

#include "demo_options.h"

namespace {

// Checks how the demo's argument list becomes a DemoOptions, a status and an error text, without
// starting the demo. The tests reach demo_parseOptions through this helper, which puts a program
// name in front because the parser gets a whole argv, and then compare the filled options and the
// paths derived from them. Refused lists must give DEMO_BAD and a message. The usage text is
// searched separately for the words it has to mention.
DemoParse parse(std::vector<const char *> args, DemoOptions *options, std::string *error) {
  args.insert(args.begin(), "lark_demo");
  return demo_parseOptions(int(args.size()), args.data(), options, error);
}

TEST(DemoOptions, ReadsEveryOption) {
  DemoOptions o;
  std::string error;
  ASSERT_EQ(parse({"--display", "1280x1024x8", "--window", "200x100", "--frames", "3", "--scene", "cube",
                   "--pipeline", "--out", "dir", "--trace", "t.txt"},
                  &o, &error),
            DEMO_RUN)
      << error;
  EXPECT_EQ(o.displayWidth, 1280u);
  EXPECT_EQ(o.displayHeight, 1024u);
  EXPECT_EQ(o.displayBits, 8u);
  EXPECT_EQ(o.windowWidth, 200);
  EXPECT_EQ(o.windowHeight, 100);
  EXPECT_EQ(o.frames, 3u);
  EXPECT_EQ(o.scene, "cube");
  EXPECT_TRUE(o.pipeline);
  // A path given with --trace stands as it is, while the two images, given no path of their own,
  // get their default names below "dir".
  EXPECT_EQ(demo_tracePath(o), "t.txt");
  EXPECT_EQ(demo_framePath(o), "dir/frame.png");
  EXPECT_EQ(demo_windowPath(o), "dir/window.png");

  ASSERT_EQ(parse({"--gamma", "1.8,2,2.25", "--config", "Stereo", "--heidi-scene", "s.scene"}, &o, &error), DEMO_RUN)
      << error;
  EXPECT_EQ(o.gamma, "1.8,2,2.25");
  EXPECT_EQ(o.config, "Stereo");
  EXPECT_EQ(demo_heidiScenePath(o), "s.scene");
  // --name=value, and a value that holds another =.
  ASSERT_EQ(parse({"--frames=5", "--scene=pick", "--out=a=b", "--display=640x480x8"}, &o, &error), DEMO_RUN) << error;
  EXPECT_EQ(o.frames, 5u);
  EXPECT_EQ(o.scene, "pick");
  // The split is at the first =, so --out=a=b gives the directory "a=b".
  EXPECT_EQ(demo_framePath(o), "a=b/frame.png");
  EXPECT_EQ(o.displayBits, 8u);
  ASSERT_EQ(parse({"--no-sheet", "--no-heidi"}, &o, &error), DEMO_RUN);
  EXPECT_FALSE(o.sheet);
  EXPECT_FALSE(o.heidi);

  // o still has sheet and heidi false from the parse before, so the checks below hold only if
  // parsing resets the options to their defaults.
  ASSERT_EQ(parse({}, &o, &error), DEMO_RUN);
  EXPECT_EQ(o.displayWidth, 0u) << "the registry's mode by default";
  EXPECT_FALSE(o.pipeline);
  EXPECT_TRUE(o.sheet);
  EXPECT_TRUE(o.heidi);
  EXPECT_EQ(parse({"--frames", "2", "--help"}, &o, &error), DEMO_HELP);
}

TEST(DemoOptions, RefusesBadArguments) {
  // Each row is one whole argument list. The last two rows make two outputs share a file:
  // "d/./trace.txt" is the default trace path "d/trace.txt" spelled differently.
  const std::vector<std::vector<const char *>> bad = {
      {"--frames"},           {"--frames", "0"},        {"--frames", "-3"},     {"--frames", "12x"},
      {"--frames", "100001"}, {"--window", "200"},      {"--window", "0x10"},   {"--window", "10x10x32"},
      {"--display", "1x1x16"}, {"--display", "3000x10"}, {"--scene", "teapot"}, {"--out", ""},
      {"--colour"},           {"stray"},                {"--gamma", "0.9"},     {"--gamma", "1,2"},
      {"--gamma", "2x"},      {"--gamma"},              {"--config"},           {"--heidi-scene", ""},
      {"--frames="},          {"--frames=0"},           {"--no-heidi=1"},       {"--trace", "x", "--window-png", "x"},
      {"--out", "d", "--frame-png", "d/./trace.txt"},
  };
  for (const auto &args : bad) {
    // Fresh for each row, so a message left by an earlier row can't satisfy the check on error.
    DemoOptions o;
    std::string error;
    EXPECT_EQ(parse(args, &o, &error), DEMO_BAD) << args[0] << (args.size() > 1 ? args[1] : "");
    EXPECT_FALSE(error.empty());
  }
}

TEST(DemoOptions, HelpNamesEveryOptionAndScene) {
  const std::string help = demo_usage();
  for (const char *word : {"--display", "--window", "--frames", "--scene", "--pipeline", "--out", "--trace",
                           "--frame-png", "--window-png", "--help", "triangles", "cube", "fan", "--gamma",
                           "--config", "--no-sheet", "--heidi-scene", "--no-heidi",
                           "VTOGLINT_DSM_DISABLE_ACCELERATION"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace
