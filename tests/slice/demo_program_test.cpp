// The demo program as a newcomer meets it: run as its own process, with bad
// options, display modes the driver does not offer, broken registry files,
// output paths it cannot write and windows that do not fit. Each failure is
// one line on standard error naming what is at fault, before anything is
// drawn; standard output carries only the summary.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "demo_process.h"

namespace {

using namespace demo_process;

// A registry list of names as REGEDIT4 writes it: hex(7), UTF-16 units,
// NUL after each name and one more at the end.
std::string multiString(const std::vector<std::string> &names) {
  std::string hex;
  const auto unit = [&](char c) {
    char text[8];
    std::snprintf(text, sizeof text, "%s%02x,00", hex.empty() ? "" : ",", static_cast<unsigned char>(c));
    hex += text;
  };
  for (const std::string &name : names) {
    for (char c : name) unit(c);
    unit(0);
  }
  unit(0);
  return "hex(7):" + hex;
}

TEST_F(DemoProgram, ABadOptionIsOneLineWithWhatItTakes) {
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--frames", "0"}, "--frames takes a number from 1 to 100000, not '0'"},
      {{"--frames"}, "--frames takes a number from 1 to 100000"},
      {{"--processes", "9"}, "--processes takes a number from 1 to 4, not '9'"},
      {{"--window", "10"}, "--window takes WIDTHxHEIGHT (each side 1 to 2048), not '10'"},
      {{"--display", "640x480x16"}, "BITS 8 or 32"},
      {{"--scene", "teapot"}, "--scene takes one of "},
      {{"--out", ""}, "--out takes a path"},
      {{"--bogus"}, "unknown option '--bogus'"},
      // --name=value is --name value.
      {{"--frames=0"}, "--frames takes a number from 1 to 100000, not '0'"},
      {{"--out="}, "--out takes a path, not ''"},
      {{"--bogus=3"}, "unknown option '--bogus'"},
      {{"--pipeline=yes"}, "--pipeline takes no value, not 'yes'"},
      // Two outputs on one file, however the path is written.
      {{"--trace", "a.png", "--frame-png", "./a.png"},
       "--trace and --frame-png name one file, ./a.png: each output needs a path of its own"},
      {{"--out", "o", "--window-png", "o/../o/frame.png"},
       "--frame-png and --window-png name one file, o/../o/frame.png: each output needs a path of its own"},
      {{"--out", "o", "--trace=o/registry.reg"}, "--trace and the sheet's registry copy name one file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    expectRefused(run(c.args), 2, {c.says});
  }
  // The same outputs apart, and the registry copy's path free without the
  // sheet; a value given with = runs as one given apart.
  const Outcome apart = run({"--frames=1", "--no-heidi", "--no-sheet", "--out=" + dir() + "/o", "--trace",
                             dir() + "/o/registry.reg", "--frame-png=" + dir() + "/f.png"});
  EXPECT_EQ(apart.status, 0) << apart.err;
  EXPECT_NE(apart.out.find("frames: 1 swapped"), std::string::npos) << apart.out;
  for (const char *file : {"/o/registry.reg", "/f.png", "/o/window.png"}) {
    struct stat st;
    EXPECT_EQ(stat((dir() + file).c_str(), &st), 0) << file;
  }
  const Outcome scene = run({"--scene", "teapot"});
  for (const char *name : {"complete", "lit", "arrays", "lists", "triangles", "cube", "fan"})
    EXPECT_NE(scene.err.find(name), std::string::npos) << name;
}

TEST_F(DemoProgram, AModeTheDriverDoesNotOfferIsRefusedWithItsModes) {
  for (const char *mode : {"123x45", "2048x1536", "800x601x8"}) {
    SCOPED_TRACE(mode);
    expectRefused(run({"--display", mode, "--out", dir() + "/out"}), 1,
                  {"does not offer " + std::string(mode), "640x480x8", "1024x768x32", "1600x1200x32"});
  }
  const Outcome offered = run({"--display", "640x480x8", "--frames", "1", "--out", dir() + "/out"});
  EXPECT_EQ(offered.status, 0) << offered.err;
  EXPECT_NE(offered.out.find("display: 640x480, 8 bits per pixel"), std::string::npos) << offered.out;
}

TEST_F(DemoProgram, ABrokenRegistryReportsTheFirstFailureOnTheBootPath) {
  const std::string good = lark_test::TempRegistry::readFile(scratch_.path());
  const auto replaced = [&](const std::string &from, const std::string &to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string device = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\Device0";
  const size_t cut = good.find("\"DefaultSettings.YResolution\"=dw");
  ASSERT_NE(cut, std::string::npos);
  const std::string drivers = "\"InstalledDisplayDrivers\"=" + multiString({"tolvadrv"}) + "\n";
  ASSERT_NE(good.find(drivers), std::string::npos);
  const struct {
    const char *name;
    std::string text;
    std::vector<std::string> says;
  } cases[] = {
      {"garbage", "\x01\x02 this is not a registry\n[nor this\n",
       {"registry line 1: not a value line: \\x01\\x02 this is not a registry"}},
      {"nul bytes", std::string("\0\0abc\n", 6), {"registry line 1: not a value line: \\x00\\x00abc"}},
      {"bytes from 0x80", "REGEDIT4\n\xC3\xA9t\xE9 \x80\xFF\x7F line\n",
       {"registry line 2: not a value line: \\xC3\\xA9t\\xE9 \\x80\\xFF\\x7F line"}},
      {"empty", "", {"the registry names no display driver", device + " has no \"InstalledDisplayDrivers\""}},
      {"display drivers removed", replaced(drivers, ""),
       {"the registry names no display driver", device + " has no \"InstalledDisplayDrivers\""}},
      {"display driver missing", replaced(drivers, "\"InstalledDisplayDrivers\"=" + multiString({"nosuchdrv"}) + "\n"),
       {"the registry names a module that does not exist", "\"InstalledDisplayDrivers\" is \"nosuchdrv\"",
        "nosuchdrv.so"}},
      {"one of the display drivers missing",
       replaced(drivers, "\"InstalledDisplayDrivers\"=" + multiString({"tolvadrv", "nosuchdrv"}) + "\n"),
       {"the registry names a module that does not exist", "\"InstalledDisplayDrivers\" is \"tolvadrv, nosuchdrv\"",
        "nosuchdrv.so"}},
      {"no display driver", replaced(drivers, "\"InstalledDisplayDrivers\"=" + multiString({"vtutils"}) + "\n"),
       {"the kernel side did not boot", "\"InstalledDisplayDrivers\" is \"vtutils\""}},
      {"display driver as text", replaced(drivers, "\"InstalledDisplayDrivers\"=\"tolvadrv\"\n"),
       {"\"InstalledDisplayDrivers\" is not a list of image names"}},
      {"truncated", good.substr(0, cut + 32), {"unreadable value", "\"DefaultSettings.YResolution\"=dw"}},
      {"kernel module",
       replaced("\"OpenGL.DriverName\"=\"tolvakrn\"", "\"OpenGL.DriverName\"=\"nosuchkrn\""),
       {"could not load the OpenGL kernel module", "\"OpenGL.DriverName\" is \"nosuchkrn\"", "nosuchkrn.so"}},
      {"board service",
       replaced("\"VtUtils.DriverName\"=\"vtutils\"", "\"VtUtils.DriverName\"=\"nosuchsvc\""),
       {"could not start the board service", "\"VtUtils.DriverName\" is \"nosuchsvc\""}},
      {"DirectDraw module",
       replaced("\"DirectDraw.DriverName\"=\"vtddraw\"", "\"DirectDraw.DriverName\"=\"nosuchdd\""),
       {"the registry names a module that does not exist", "\"DirectDraw.DriverName\" is \"nosuchdd\"", "nosuchdd.so"}},
      {"display module", replaced("\"Display.DriverName\"=\"tolvadrv\"", "\"Display.DriverName\"=\"nosuchdrv\""),
       {"the registry names a module that does not exist", "\"Display.DriverName\" is \"nosuchdrv\"", "nosuchdrv.so"}},
      {"client driver", replaced("\"tolvadrv\"=\"larkgl\"", "\"tolvadrv\"=\"nosuchicd\""),
       {"found no client driver", "HKEY_LOCAL_MACHINE\\SOFTWARE\\OpenGLDrivers \"tolvadrv\" is \"nosuchicd\""}},
      {"mode", replaced("\"DefaultSettings.XResolution\"=dword:00000400", "\"DefaultSettings.XResolution\"=dword:00000401"),
       {"does not offer 1025x768x32", device + " \"DefaultSettings.*\""}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = run({"--out", dir() + "/out"}, registryFile("broken.reg", c.text));
    expectRefused(o, 1, c.says);
    EXPECT_EQ(o.err.find("pixel format"), std::string::npos) << "the end symptom instead of the cause";
  }
  expectRefused(run({"--out", dir() + "/out"}, dir() + "/missing.reg"), 1, {"missing.reg does not exist"});
}

TEST_F(DemoProgram, AnOutputPathItCannotWriteIsReportedBeforeTheRun) {
  const std::string file = registryFile("plain-file", "x");
  mkdir((dir() + "/a-directory").c_str(), 0777);
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> says;
  } cases[] = {
      {{"--out", file + "/out"}, {"cannot make the output directory " + file + "/out", "Not a directory"}},
      {{"--out", dir() + "/out", "--trace", dir() + "/no/such/dir/t.txt"},
       {"cannot write " + dir() + "/no/such/dir/t.txt: No such file or directory"}},
      {{"--out", dir() + "/out", "--frame-png", dir() + "/a-directory"}, {"Is a directory"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[1]);
    expectRefused(run(c.args), 1, c.says);
  }
  // A missing output directory is made, parents included.
  const Outcome made = run({"--frames", "1", "--out", dir() + "/new/deeper"});
  EXPECT_EQ(made.status, 0) << made.err;
  struct stat st;
  EXPECT_EQ(stat((dir() + "/new/deeper/frame.png").c_str(), &st), 0);
}

// A refused run leaves nothing behind: no output directory it made (the
// default one below the caller's directory included), no registry copy; a
// directory that was there stays, without the copy.
TEST_F(DemoProgram, ARefusedRunLeavesNothingBehind) {
  mkdir((dir() + "/kept").c_str(), 0777);
  const struct {
    std::vector<std::string> args;
    const char *says, *gone;
  } cases[] = {
      {{"--display", "1000x1000"}, "does not offer 1000x1000", "/build"},
      {{"--display", "1000x1000", "--out", dir() + "/new/deeper/"}, "does not offer 1000x1000", "/new"},
      {{"--out", dir() + "/o", "--trace", dir() + "/no/such/t.txt"}, "cannot write", "/o"},
      {{"--config", "nope", "--out", dir() + "/c"}, "no configuration \"nope\"", "/c"},
      {{"--display", "1000x1000", "--out", dir() + "/kept"}, "does not offer 1000x1000", "/kept/registry.reg"},
  };
  struct stat st;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[1]);
    expectRefused(run(c.args), 1, {c.says});
    EXPECT_NE(stat((dir() + c.gone).c_str(), &st), 0) << c.gone << " was left behind";
  }
  EXPECT_EQ(stat((dir() + "/kept").c_str(), &st), 0);
}

// The peak memory, in kilobytes, of the program run with args (standard
// output and standard error thrown away); -1 when it did not end well.
long peakKilobytes(const std::vector<std::string> &args) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    // The sanitizer build keeps freed blocks aside, which would grow with the frames.
    setenv("ASAN_OPTIONS", "quarantine_size_mb=0", 1);
    std::vector<char *> argv{const_cast<char *>(LARK_DEMO_PROGRAM)};
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(LARK_DEMO_PROGRAM, argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

// Memory stays flat in the number of frames: the trace is written as it is
// made and the board's log read as it grows (a run of 220 frames once held
// about 69 MB more than one of 20). Long runs say how far they are.
TEST_F(DemoProgram, MemoryIsFlatInFramesAndLongRunsShowProgress) {
  const auto run = [&](const char *frames) {
    return peakKilobytes({"--frames", frames, "--window", "48x48", "--no-desktop", "--no-heidi", "--no-sheet", "--out",
                          dir() + "/out"});
  };
  const long few = run("20"), many = run("220");
  ASSERT_GT(few, 0);
  ASSERT_GT(many, 0);
  EXPECT_LT(many - few, 16 * 1024) << few << " KB for 20 frames, " << many << " KB for 220";
  // The trace of the long run is whole: every submission's heading and the vertices.
  const std::string trace = lark_test::TempRegistry::readFile(dir() + "/out/trace.txt");
  EXPECT_NE(trace.find("# Vertices the geometry processor emitted: "), std::string::npos);

  const Outcome quiet = DemoProgram::run({"--frames", "999", "--scene", "triangles", "--window", "16x16",
                                          "--no-desktop", "--no-heidi", "--no-sheet", "--out", dir() + "/out"});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  const Outcome o = DemoProgram::run({"--frames", "1000", "--scene", "triangles", "--window", "16x16", "--no-desktop",
                                      "--no-heidi", "--no-sheet", "--out", dir() + "/out"});
  EXPECT_EQ(o.status, 0) << o.err;
  std::string progress;
  for (int tenth = 1; tenth <= 10; ++tenth)
    progress += "lark_demo: " + std::to_string(tenth * 100) + " of 1000 frames drawn\n";
  EXPECT_EQ(o.err, progress);
  EXPECT_NE(o.out.find("frames: 1000 swapped"), std::string::npos) << o.out;
}

// Windows that cannot stand apart are a note each, and so is a window
// image holding pixels the first window does not own (black in the image);
// the run goes on. The numbers follow from the layout: each window's frame
// (a 4-pixel border, a 22-pixel title bar) round its client area, the first
// at 64,48 when it fits above the 30-pixel taskbar, the others a frame and
// gap apart in rows, or spread over the room above the taskbar; the HEIDI
// window (200 x 150) in a free place or, without one, at the lower right
// above the taskbar, 20 pixels in. The window image is the whole window's.
TEST_F(DemoProgram, WindowsThatDoNotFitAreReportedAndTheRunGoesOn) {
  const std::string image = dir() + "/out/window.png";
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> notes;
  } cases[] = {
      // 608x430 with its frame, 600x400 does not fit at 64,48: it moves to
      // 32,20 (its client area to 36,46), all on the screen; the HEIDI
      // window's 208 x 180 (from 416,254) lies over it.
      {{"--display", "640x480", "--window", "600x400"},
       {"a 600x400 window at 64,48 does not fit the 640x480 screen above the taskbar with its frame: the first lies "
        "at 36,46",
        "the 200x150 HEIDI window does not fit beside the OpenGL windows on the 640x480 screen: it lies over them "
        "at 420,280",
        "the window image " + image + " shows 37440 of 261440 pixels black that the first window does not own: "
        "37440 covered by other windows"}},
      {{"--display", "640x480", "--window", "600x400", "--no-heidi"},
       {"a 600x400 window at 64,48 does not fit the 640x480 screen above the taskbar with its frame: the first lies "
        "at 36,46"}},
      // Four that the rows cannot hold are spread over the screen above the
      // taskbar, two by two (windows of 308 x 230 from 60,22 to 332,220),
      // each over part of those before it: the second and third cover 36 x
      // 230 and 308 x 32 of the first, 36 x 32 of it both. The HEIDI window
      // finds no room and lies at the lower right.
      {{"--display", "640x480", "--window", "300x200", "--processes", "4"},
       {"4 windows of 300x200 do not fit side by side on the 640x480 screen: there is room for 1, so they are "
        "spread over the screen",
        "the 200x150 HEIDI window does not fit beside the OpenGL windows on the 640x480 screen: it lies over them "
        "at 420,280",
        "the window image " + image + " shows 16984 of 70840 pixels black that the first window does not own: "
        "16984 covered by other windows"}},
      // The default 320x240 (328 x 270 with the frame): from 60,22 to
      // 312,180, the second and third cover 76 x 270 and 328 x 112 of the
      // first, 76 x 112 of it both.
      {{"--display", "640x480", "--window", "320x240", "--processes", "4"},
       {"4 windows of 320x240 do not fit side by side on the 640x480 screen: there is room for 1, so they are "
        "spread over the screen",
        "the 200x150 HEIDI window does not fit beside the OpenGL windows on the 640x480 screen: it lies over them "
        "at 420,280",
        "the window image " + image + " shows 48744 of 88560 pixels black that the first window does not own: "
        "48744 covered by other windows"}},
      // From 64,48 to 476,326 they stand apart; the HEIDI window lies over the fourth.
      {{"--display", "800x600", "--window", "320x240", "--processes", "4"},
       {"4 windows of 320x240 do not fit side by side on the 800x600 screen: there is room for 2, so they are "
        "spread over the screen",
        "the 200x150 HEIDI window does not fit beside the OpenGL windows on the 800x600 screen: it lies over them "
        "at 580,400"}},
      // Four fit apart, the HEIDI window nowhere: over the fourth at 580,400.
      {{"--display", "800x600", "--window", "300x200", "--processes", "4"},
       {"the 200x150 HEIDI window does not fit beside the OpenGL windows on the 800x600 screen: it lies over them "
        "at 580,400"}},
      {{"--display", "800x600", "--window", "300x200", "--processes", "2"}, {}},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(args[3] + " " + args.back());
    for (const char *more : {"--frames", "1", "--no-desktop", "--out"}) args.push_back(more);
    args.push_back(dir() + "/out");
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    std::string expected;
    for (const std::string &note : c.notes) expected += "lark_demo: note: " + note + "\n";
    EXPECT_EQ(o.err, expected);
    EXPECT_EQ(o.out.rfind("registry: ", 0), 0u) << "the summary still comes";
  }
}

// Every run of a setting shows the same screen, also where the windows
// overlap: the windows open in a fixed order, each above those before it.
TEST_F(DemoProgram, EveryRunOfASettingWritesTheSameScreenImage) {
  for (const std::vector<std::string> &setting :
       {std::vector<std::string>{"--display", "640x480", "--processes", "4"},
        std::vector<std::string>{"--display", "640x480x8", "--window", "200x150", "--processes", "4"}}) {
    SCOPED_TRACE(setting[1] + " " + setting[3]);
    std::string first;
    for (int run = 0; run < 3; ++run) {
      std::vector<std::string> args = setting;
      for (const char *more : {"--frames", "2", "--out"}) args.push_back(more);
      args.push_back(dir() + "/same");
      const Outcome o = this->run(args);
      ASSERT_EQ(o.status, 0) << o.err;
      const std::string screen = lark_test::TempRegistry::readFile(dir() + "/same/frame.png");
      ASSERT_FALSE(screen.empty());
      if (run == 0) first = screen;
      else EXPECT_TRUE(screen == first) << "run " << run << " wrote another screen";
    }
  }
}

// scripts/demo gives the project's build/demo (demo_script_test.cpp).
TEST_F(DemoProgram, HelpNamesTheDefaultOutputDirectory) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  const size_t at = help.out.find("--out DIR");
  ASSERT_NE(at, std::string::npos);
  const size_t open = help.out.find("(default ", at), close = help.out.find(')', open);
  ASSERT_NE(close, std::string::npos);
  const std::string defaultDir = help.out.substr(open + 9, close - open - 9);
  EXPECT_EQ(defaultDir, "build/demo");
}

// The properties sheet works on a copy of the registry in the output
// directory, never on the file the run started from, and the summary shows
// what it and the HEIDI window did.
TEST_F(DemoProgram, TheSheetAndTheHeidiWindowRunOnACopyOfTheRegistry) {
  const std::string given = registryFile("given.reg", lark_test::TempRegistry::readFile(scratch_.path()));
  const std::string before = lark_test::TempRegistry::readFile(given);
  const Outcome o = run({"--frames", "1", "--gamma", "2", "--out", dir() + "/out"}, given);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  for (const std::string &part :
       {"registry: " + dir() + "/out/registry.reg\n",
        std::string("sheet: configuration \"Fast Swaps\" applied on the Options page: "),
        std::string("DriverConfig] + \"FastBufferSwaps\"=\"TRUE\"\n"),
        std::string("sheet: gamma 2.00, 2.00, 2.00 (red, green, blue) applied on the Gamma Correction page: 4 registry "
                    "values written; escapes sent: OGLCMD_APPLY_COLOR_SETTINGS x"),
        std::string("heidi: process 3: window 200x150 at "), std::string("12 draw actions drawn, 1 swaps, 0 fall-backs"),
        std::string("texture objects of process 3"), std::string("every count is back where it started\n")})
    EXPECT_NE(o.out.find(part), std::string::npos) << part << "\n" << o.out;
  EXPECT_EQ(lark_test::TempRegistry::readFile(given), before);
  const std::string copy = lark_test::TempRegistry::readFile(dir() + "/out/registry.reg");
  EXPECT_NE(copy.find("\"GammaRed\"=dword:000000c8"), std::string::npos);

  const Outcome plain = run({"--frames", "1", "--no-sheet", "--no-heidi", "--out", dir() + "/plain"}, given);
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const std::string &part : {"registry: " + given + "\n", std::string("sheet: not applied (--no-sheet)\n"),
                                  std::string("heidi: no HEIDI window (--no-heidi)\n")})
    EXPECT_NE(plain.out.find(part), std::string::npos) << part << "\n" << plain.out;

  // A scene the run cannot play stops it before it draws: one that is no
  // readable regular file, or whose window the screen cannot hold (as the
  // HEIDI host refuses it).
  const std::string huge = registryFile("huge.scene", "window 2000000000 2000000000\n");
  const struct {
    std::string scene, says;
  } scenes[] = {
      {dir() + "/none.scene", "cannot read the HEIDI scene " + dir() + "/none.scene: No such file or directory"},
      {dir(), "cannot read the HEIDI scene " + dir() + ": Is a directory"},
      {"/dev/null", "cannot read the HEIDI scene /dev/null: not a regular file"},
      {huge, huge + ": window 2000000000 x 2000000000 is larger than the 1024 x 768 screen"},
  };
  for (const auto &c : scenes) {
    SCOPED_TRACE(c.scene);
    expectRefused(run({"--heidi-scene", c.scene, "--out", dir() + "/refused"}), 1, {c.says});
    struct stat st;
    EXPECT_NE(stat((dir() + "/refused/frame.png").c_str(), &st), 0) << "drawn before the refusal";
  }
}

// --help answers from the script without setting anything up or building:
// the set-up and the build tools are replaced by ones that leave a mark.
TEST_F(DemoProgram, TheScriptAnswersHelpWithoutSetUpOrBuild) {
  const std::string tools = dir() + "/tools", mark = dir() + "/ran";
  mkdir(tools.c_str(), 0777);
  for (const char *tool : {"cmake", "dpkg-query", "apt-get", "sudo"}) {
    const std::string path = tools + "/" + tool;
    std::ofstream(path) << "#!/bin/sh\necho " << tool << " >>" << quoted(mark) << "\nexit 1\n";
    chmod(path.c_str(), 0755);
  }
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  const Outcome help = run({"--help"}, "", "env PATH=" + quoted(tools + ":" + path) + " " + quoted(LARK_SOURCE_DIR "/scripts/demo"));
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(lark_test::TempRegistry::readFile(mark), "") << "the script set up or built for --help";
  for (const char *part : {"usage: ", "--config", "\"Fast Swaps\"", "--frame-png"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
  // The README tells a newcomer how to cap the build's jobs, as the build
  // script reads them.
  EXPECT_NE(lark_test::TempRegistry::readFile(LARK_SOURCE_DIR "/README.md").find("LARK_JOBS="), std::string::npos);
  EXPECT_NE(lark_test::TempRegistry::readFile(LARK_SOURCE_DIR "/scripts/build").find("LARK_JOBS"), std::string::npos);
}

// --config takes the registry's configuration names: --help lists them, and
// a name the registry does not hold is refused with the list before
// anything is made: no summary, no output directory, no registry copy.
TEST_F(DemoProgram, AConfigurationNameIsCheckedAndTheNamesListed) {
  const std::string names = "\"*Compatibility Mode\", \"Fast Swaps\", \"Stereo\"";
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("registry's configurations: " + names), std::string::npos) << help.out;

  const std::string given = registryFile("given.reg", lark_test::TempRegistry::readFile(scratch_.path()));
  const Outcome refused = run({"--config", "Compatibility Mode", "--frames", "1", "--out", dir() + "/out"}, given);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(lines(refused.err), 1u) << refused.err;
  EXPECT_NE(refused.err.find("the registry holds no configuration \"Compatibility Mode\"; its configurations: " + names),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.out, "");
  struct stat st;
  EXPECT_NE(stat((dir() + "/out").c_str(), &st), 0) << "the refused run left its output directory";
  // Names compare as the registry's keys do, without regard to case.
  const Outcome stereo = run({"--config", "stereo", "--frames", "1", "--no-heidi", "--out", dir() + "/stereo"}, given);
  EXPECT_EQ(stereo.status, 0) << stereo.err;
  EXPECT_NE(stereo.out.find("+ \"Config\"=\"Stereo\""), std::string::npos) << stereo.out;
}

// Each output that cannot be written after the run is one line on standard
// error, and the status says the run did not do all it was asked.
TEST_F(DemoProgram, AnOutputThatCannotBeWrittenIsReported) {
  const std::vector<std::string> quick = {"--frames", "1", "--no-desktop", "--no-heidi", "--no-sheet"};
  std::vector<std::string> args = quick;
  for (const char *option : {"--frame-png", "--window-png", "--trace"}) {
    args.push_back(option);
    args.push_back("/dev/full");
  }
  args.push_back("--out");
  args.push_back(dir() + "/out");
  const Outcome full = run(args);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(lines(full.err), 3u) << full.err;
  for (const char *what : {"the screen image", "the window image", "the trace"})
    EXPECT_NE(full.err.find(std::string("lark_demo: cannot write ") + what + " /dev/full: No space left on device\n"),
              std::string::npos)
        << what << "\n" << full.err;

  args = quick;
  args.push_back("--out");
  args.push_back(dir() + "/summary");
  const Outcome summary = run(args, "", quoted(LARK_DEMO_PROGRAM), "/dev/full");
  EXPECT_EQ(summary.status, 1);
  EXPECT_EQ(summary.err, "lark_demo: cannot write the summary to standard output: No space left on device\n");
  const Outcome help = run({"--help"}, "", quoted(LARK_DEMO_PROGRAM), "/dev/full");
  EXPECT_EQ(help.status, 1);
  EXPECT_EQ(lines(help.err), 1u) << help.err;
}

// The summary says what its lines mean: the register table's columns and
// its two rows outside the register blocks (the pixel port, where most CPU
// writes go, and the rest), what "exact" means in the pixel round trip and
// why it is not at 4 bits a channel, and that pipeline mode is why the HEIDI
// plug-in refuses its device, whatever its message box says.
TEST_F(DemoProgram, TheSummaryExplainsItsLines) {
  const Outcome direct = run({"--frames", "1", "--out", dir() + "/direct"});
  ASSERT_EQ(direct.status, 0) << direct.err;
  for (const char *part :
       {"register writes by group (by the CPU: the kernel side and the display driver writing them; by DMA: the "
        "board reading them from command buffers):\n",
        "\n  pixel port: pixels written into the frame buffer ", "\n  other: texture chips, registers outside these blocks ",
        "(exact: glReadPixels returned every pixel as glDrawPixels drew it)\n",
        "board-owner switches: ", " (the board passing between GDI and the rendering contexts)\n",
        "escapes by sub-command (the client side's requests to the kernel side):\n",
        " (what the device modules handed the kernel module)\n"})
    EXPECT_NE(direct.out.find(part), std::string::npos) << part << "\n" << direct.out;
  EXPECT_EQ(direct.out.find("other registers"), std::string::npos) << direct.out;
  EXPECT_EQ(direct.out.find("pipeline mode is why"), std::string::npos);

  const Outcome pipeline = run({"--pipeline", "--frames", "1", "--out", dir() + "/pipeline"});
  ASSERT_EQ(pipeline.status, 0) << pipeline.err;
  const std::string reason = "pipeline mode is why: the client driver keeps the depth buffer in software, so the "
                             "board has no hardware buffer for HEIDI (not the resolution the plug-in's message box "
                             "names)";
  EXPECT_NE(pipeline.out.find("varnhd made no device: HD_Device refused the device (no hardware buffer); " + reason +
                              "; ended\n"),
            std::string::npos)
      << pipeline.out;
  EXPECT_NE(pipeline.err.find("lark_demo: note: the HEIDI plug-in refused its device: " + reason + "\n"),
            std::string::npos)
      << pipeline.err;

  // 1600x1200x32 with the registry's settings offers a double-buffered
  // format of 4 bits a channel.
  const Outcome narrow =
      run({"--display", "1600x1200x32", "--no-sheet", "--no-heidi", "--frames", "1", "--out", dir() + "/narrow"});
  ASSERT_EQ(narrow.status, 0) << narrow.err;
  EXPECT_NE(narrow.out.find("pixel round trip (glDrawPixels, then glReadPixels): NOT exact in 1 of 1 frames, "),
            std::string::npos)
      << narrow.out;
  EXPECT_NE(narrow.out.find(" (the window keeps 4 bits a channel, so the image's 8 come back rounded)\n"),
            std::string::npos)
      << narrow.out;
}

} // namespace
