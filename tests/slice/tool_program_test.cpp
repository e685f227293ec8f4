// The tools as a newcomer meets them, each run as its own process: lark_demo,
// heidi_host and tolva_sheet_runner read their command lines alike (--help
// on standard output with status 0, one line for a bad option, --name=value,
// files that are no readable regular file refused, errors on standard error
// after the program's name), and refuse a registry whose boot values have
// the wrong type, are missing or out of range, or a library directory
// without the modules, in one line naming what is at fault.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_registry.h"

namespace {

using Outcome = lark_test::ProgramOutcome;
using lark_test::lineCount;
using lark_test::shellQuoted;

class ToolProgram : public ::testing::Test {
protected:
  // Runs program with args (words put before it, such as variables, in
  // environment) in the scratch directory, standard output and standard
  // error apart.
  Outcome run(const std::string &program, const std::vector<std::string> &args, const std::string &environment = "") {
    std::string command = "cd " + shellQuoted(dir()) + " && " + environment + " " + shellQuoted(program);
    for (const std::string &arg : args) command += " " + shellQuoted(arg);
    return lark_test::runApart(command, dir());
  }
  std::string dir() const { return scratch_.directory(); }
  std::string file(const std::string &name, const std::string &text) {
    const std::string path = dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The default registry with one value's line replaced (or removed).
  std::string registryWith(const std::string &from, const std::string &to) {
    std::string text = lark_test::TempRegistry::readFile(scratch_.path());
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return file("changed.reg", text);
  }

  lark_test::TempRegistry scratch_;
};

// One line on standard error, after the program's name, holding every part;
// nothing on standard output.
void expectOneLine(const Outcome &o, int status, const std::string &program, const std::vector<std::string> &parts) {
  EXPECT_EQ(o.status, status) << o.err;
  EXPECT_EQ(lineCount(o.err), 1u) << o.err;
  EXPECT_EQ(o.err.rfind(program + ": ", 0), 0u) << o.err;
  for (const std::string &part : parts) EXPECT_NE(o.err.find(part), std::string::npos) << part << "\n" << o.err;
  EXPECT_EQ(o.out, "") << "a refusal prints nothing on standard output";
}

const struct Tool {
  const char *name, *path;
} kTools[] = {{"heidi_host", HEIDI_HOST_PROGRAM}, {"tolva_sheet_runner", TOLVA_SHEET_RUNNER}};

TEST_F(ToolProgram, HelpUnknownOptionsAndMissingValuesReadAlike) {
  for (const Tool &tool : kTools) {
    SCOPED_TRACE(tool.name);
    const Outcome help = run(tool.path, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + tool.name, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(run(tool.path, {"-h"}).out, help.out);

    expectOneLine(run(tool.path, {"--bogus"}), 2, tool.name, {"unknown option '--bogus' (--help lists the options)"});
    expectOneLine(run(tool.path, {"--bogus=1"}), 2, tool.name, {"unknown option '--bogus'"});
    expectOneLine(run(tool.path, {std::string("--\x1B[2J")}), 2, tool.name, {"unknown option '--\\x1B[2J'"});
    expectOneLine(run(tool.path, {}), 2, tool.name, {"(--help lists the options)"});
  }
  expectOneLine(run(HEIDI_HOST_PROGRAM, {"scene", "--png"}), 2, "heidi_host", {"--png needs a value"});
  expectOneLine(run(HEIDI_HOST_PROGRAM, {"scene", "--pipeline=1"}), 2, "heidi_host", {"--pipeline takes no value"});
  expectOneLine(run(TOLVA_SHEET_RUNNER, {"--save"}), 2, "tolva_sheet_runner", {"--save needs a value"});
}

TEST_F(ToolProgram, DirectoriesAndUnreadableFilesAreRefused) {
  const std::string missing = dir() + "/none";
  for (const Tool &tool : kTools) {
    SCOPED_TRACE(tool.name);
    expectOneLine(run(tool.path, {dir()}), 1, tool.name, {"cannot read " + dir() + ": Is a directory"});
    expectOneLine(run(tool.path, {"/dev/null"}), 1, tool.name, {"cannot read /dev/null: not a regular file"});
    expectOneLine(run(tool.path, {missing}), 1, tool.name, {"cannot read " + missing + ": No such file or directory"});
  }
  const std::string script = file("plain.sheet", "user\nopen\nclose\n");
  expectOneLine(run(TOLVA_SHEET_RUNNER, {"--registry", dir(), script}), 1, "tolva_sheet_runner",
                {"cannot read the registry " + dir() + ": Is a directory"});
}

// A registry path that is no readable regular file (a device that never
// ends, a FIFO nobody writes, a directory) is refused at once by every
// program, before anything reads it, with or without the sheet.
TEST_F(ToolProgram, ARegistryThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string fifo = dir() + "/registry.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string scene = file("one.scene", "window 16 16\ndot 4,4,1\n");
  const struct {
    std::string path, why;
  } cases[] = {{"/dev/zero", "not a regular file"}, {fifo, "not a regular file"}, {dir(), "Is a directory"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    const std::string says = "cannot read the registry " + c.path + ": " + c.why;
    // A program that reads the file hangs or runs away: timeout ends it.
    const std::string environment = "LARK_REGISTRY_FILE=" + shellQuoted(c.path) + " timeout 60";
    expectOneLine(run(LARK_DEMO_PROGRAM, {"--out", dir() + "/out"}, environment), 1, "lark_demo", {says});
    expectOneLine(run(LARK_DEMO_PROGRAM, {"--no-sheet", "--out", dir() + "/out"}, environment), 1, "lark_demo", {says});
    expectOneLine(run(HEIDI_HOST_PROGRAM, {scene}, environment), 1, "heidi_host", {says});
    expectOneLine(run(TOLVA_SHEET_RUNNER, {"--registry", c.path, "--apply-config", "Stereo"}, "timeout 60"), 1,
                  "tolva_sheet_runner", {says});
  }
}

// A configuration is applied whole or not at all: a value longer than the
// store's data buffer is copied whole; a value that cannot be read (its name
// longer than any the store reads) applies nothing, leaves Config and the
// Options page's boxes as they were, and fails the run.
TEST_F(ToolProgram, AConfigurationIsAppliedWholeOrReportedAsNotApplied) {
  const std::string base = lark_test::TempRegistry::readFile(scratch_.path()) +
                           "\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\OpenGL\\Configs\\Odd]\n"
                           "\"AFirst\"=\"TRUE\"\n";
  const std::string rest = "\"Count\"=dword:00000007\n\"NoTearing\"=\"TRUE\"\n";
  const std::string big(300, 'b');
  const std::string longValue = file("long.reg", base + "\"Big\"=\"" + big + "\"\n" + rest);
  const std::string saved = dir() + "/saved.reg";
  const Outcome applied = run(TOLVA_SHEET_RUNNER, {"--registry", longValue, "--apply-config", "Odd", "--save", saved});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_NE(applied.out.find("applied Options: accepted"), std::string::npos) << applied.out;
  const std::string user = "[HKEY_CURRENT_USER\\Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig]\n";
  std::string text = lark_test::TempRegistry::readFile(saved);
  const std::string written = text.substr(std::min(text.find(user), text.size()));
  for (const std::string &line : std::vector<std::string>{"\"Config\"=\"Odd\"", "\"AFirst\"=\"TRUE\"",
                                                          "\"Big\"=\"" + big + "\"", "\"Count\"=dword:00000007",
                                                          "\"NoTearing\"=\"TRUE\""})
    EXPECT_NE(written.find(line + "\n"), std::string::npos) << line << "\n" << written;

  // Stereo first, then Odd with a value the store cannot read.
  const std::string unreadable =
      file("unreadable.reg", base + "\"" + std::string(300, 'n') + "\"=\"TRUE\"\n" + rest);
  const Outcome refused = run(TOLVA_SHEET_RUNNER, {"--registry", unreadable, "--apply-config", "Stereo",
                                                   "--apply-config", "Odd", "--save", saved});
  expectOneLine({refused.status, "", refused.err}, 1, "tolva_sheet_runner",
                {"the Options page refused to apply its settings"});
  EXPECT_NE(refused.out.find("applied Options: refused"), std::string::npos) << refused.out;
  const std::string script = file("odd.sheet", "open\nselect Options\nchoose 1003 Odd\napply\nshow 1003\nshow 1007\nclose\n");
  const Outcome page = run(TOLVA_SHEET_RUNNER, {"--registry", unreadable, "--apply-config", "Fast Swaps", script});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_NE(page.out.find("applied Options: refused\n> show 1003\n  control 1003: [*Compatibility Mode, *Custom, "
                          "Fast Swaps (selected), Odd, Stereo]\n> show 1007\n  control 1007: cleared \"No Tearing\"\n"),
            std::string::npos)
      << page.out;
  EXPECT_EQ(page.out.find("+ \"Config\"=\"Odd\""), std::string::npos) << page.out;
}

// The helpers check their output paths before they run, and a write that
// fails after the run (a full device) is one line and status 1.
TEST_F(ToolProgram, HelpersCheckTheirOutputsFirstAndReportAFailedWrite) {
  const std::string scene = file("one.scene", "window 16 16\ndot 4,4,1\n");
  expectOneLine(run(HEIDI_HOST_PROGRAM, {scene, "--png", dir()}), 1, "heidi_host",
                {"cannot write " + dir() + ": Is a directory"});
  expectOneLine(run(TOLVA_SHEET_RUNNER, {"--apply-config", "Stereo", "--save", dir()}), 1, "tolva_sheet_runner",
                {"cannot write " + dir() + ": Is a directory"});
  expectOneLine(run(TOLVA_SHEET_RUNNER, {"--apply-config", "Stereo", "--save", dir() + "/no/such.reg"}), 1,
                "tolva_sheet_runner", {"cannot write " + dir() + "/no/such.reg: No such file or directory"});
  // Standard output on a full device; the program is started by a shell
  // that sends its standard output there.
  const std::string toFull = "exec \"$0\" \"$@\" >/dev/full";
  const struct {
    const char *name;
    std::vector<std::string> args;
  } full[] = {{"heidi_host", {"-c", toFull, HEIDI_HOST_PROGRAM, scene}},
              {"tolva_sheet_runner", {"-c", toFull, TOLVA_SHEET_RUNNER, "--apply-config", "Stereo"}}};
  for (const auto &c : full) {
    SCOPED_TRACE(c.name);
    expectOneLine(run("sh", c.args), 1, c.name, {"cannot write to standard output: No space left on device"});
  }
  const Outcome png = run(HEIDI_HOST_PROGRAM, {scene, "--png", "/dev/full"});
  EXPECT_EQ(png.status, 1);
  EXPECT_EQ(png.err, "heidi_host: cannot write the window image /dev/full: No space left on device\n");
}

// An output never replaces a file the helper reads (by path or through a
// link) nor a file of the checkout, refused before anything runs; a module
// the helper loads that the library directory lacks is named first.
TEST_F(ToolProgram, HelpersNeverWriteOverTheirInputsAndNameAMissingModule) {
  const std::string scene = file("s.scene", "window 16 16\ndot 4,4,1\n");
  const std::string script = file("one.script", "open\n");
  const std::string registry = file("given.reg", lark_test::TempRegistry::readFile(scratch_.path()));
  std::filesystem::create_symlink(scene, dir() + "/linked.scene");
  const std::string inRegistry = "LARK_REGISTRY_FILE=" + shellQuoted(registry);
  const struct {
    const Tool &tool;
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {kTools[0], {scene, "--png", scene}, 2, "--png names the scene " + scene + ": an output may not replace a file the run reads"},
      {kTools[0], {scene, "--png=linked.scene"}, 2, "--png names the scene " + scene},
      {kTools[0], {scene, "--png", registry}, 2, "--png names the registry file " + registry},
      {kTools[0], {scene, "--png", LARK_SOURCE_DIR "/README.md"}, 1, "README.md lies in the top of the checkout"},
      {kTools[1], {"--registry", registry, "--apply-config", "Stereo", "--save", registry}, 2, "--save names the registry " + registry},
      {kTools[1], {script, "--save", script}, 2, "--save names the script " + script},
      {kTools[1], {"--apply-config", "Stereo", "--save", LARK_SOURCE_DIR "/display/registry.reg"}, 1,
       "lies in the checkout's directory display, which holds the project's own files"},
  };
  const std::string before = lark_test::TempRegistry::readFile(LARK_SOURCE_DIR "/display/registry.reg");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back());
    expectOneLine(run(c.tool.path, c.args, inRegistry), c.status, c.tool.name, {c.says});
  }
  EXPECT_EQ(lark_test::TempRegistry::readFile(scene), "window 16 16\ndot 4,4,1\n");
  EXPECT_EQ(lark_test::TempRegistry::readFile(script), "open\n");
  EXPECT_EQ(lark_test::TempRegistry::readFile(registry), lark_test::TempRegistry::readFile(scratch_.path()));
  EXPECT_EQ(lark_test::TempRegistry::readFile(LARK_SOURCE_DIR "/display/registry.reg"), before);

  const std::string built = std::filesystem::path(HEIDI_HOST_PROGRAM).parent_path().parent_path().string() + "/lib";
  const struct {
    const Tool &tool;
    const char *image, *role;
    std::vector<std::string> args;
  } modules[] = {{kTools[0], "varnhd.so", "the HEIDI plug-in", {scene}},
                 {kTools[1], "tolvatab.so", "the display-properties extension", {"--apply-config", "Stereo"}}};
  for (const auto &m : modules) {
    SCOPED_TRACE(m.image);
    const std::string lib = dir() + "/lib-without-" + m.image;
    std::filesystem::create_directories(lib);
    for (const auto &entry : std::filesystem::directory_iterator(built))
      if (entry.path().filename() != m.image) std::filesystem::create_symlink(entry.path(), lib / entry.path().filename());
    expectOneLine(run(m.tool.path, m.args, "LARK_LIB_DIR=" + shellQuoted(lib)), 1, m.tool.name,
                  {"LARK_LIB_DIR names " + lib + ", which holds no " + lib + "/" + m.image + ", " + m.role});
  }
}

// --name=value is the same as --name value.
TEST_F(ToolProgram, AnOptionsValueMayFollowAnEqualsSign) {
  const std::string scene = file("one.scene", "window 16 16\ncolor FF0000\ndot 4,4,1\n");
  const Outcome host = run(HEIDI_HOST_PROGRAM, {scene, "--png=" + dir() + "/window.png"});
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_TRUE(std::ifstream(dir() + "/window.png").good());

  const Outcome sheet = run(TOLVA_SHEET_RUNNER, {"--apply-config=Stereo", "--save=" + dir() + "/saved.reg"});
  EXPECT_EQ(sheet.status, 0) << sheet.err;
  EXPECT_NE(lark_test::TempRegistry::readFile(dir() + "/saved.reg").find("\"Config\"=\"Stereo\""), std::string::npos);
}

// A script's error and a scene's error are one line on standard error naming
// the file and the line; the transcript on standard output stops there.
TEST_F(ToolProgram, ScriptAndSceneErrorsGoToStandardErrorWithTheFileAndLine) {
  const std::string script = file("broken.sheet", "user\nopen\nselect Options\n");
  const Outcome sheet = run(TOLVA_SHEET_RUNNER, {script});
  EXPECT_EQ(sheet.status, 1);
  EXPECT_EQ(sheet.err, "tolva_sheet_runner: " + script + ": line 3: no tab 'Options'\n");
  EXPECT_NE(sheet.out.find("> select Options\n"), std::string::npos) << sheet.out;
  EXPECT_EQ(sheet.out.find("error"), std::string::npos) << sheet.out;

  const std::string binary = file("binary.sheet", std::string("\x7F" "ELF\x02\x01\x00\x00", 8) + "\n");
  expectOneLine(run(TOLVA_SHEET_RUNNER, {binary}), 1, "tolva_sheet_runner",
                {binary + ": line 1: unknown command '\\x7FELF\\x02\\x01\\x00\\x00'"});

  const std::string scene = file("bad.scene", "window 16 16\npolyline 1,1,1\n");
  expectOneLine(run(HEIDI_HOST_PROGRAM, {scene}), 1, "heidi_host",
                {scene + ": line 2: polyline needs at least 2 points, not 1"});
}

// A scene or script of one runaway line is refused at once, without its
// text in the message.
TEST_F(ToolProgram, ARunawayLineIsRefusedQuickly) {
  const std::string scene = dir() + "/runaway.scene";
  {
    std::ofstream out(scene, std::ios::binary);
    out << "polyline";
    const std::string block(1 << 20, ' ');
    for (int i = 0; i < 64; ++i) out << block; // 64 MB on one line
  }
  const Outcome host = run(HEIDI_HOST_PROGRAM, {scene});
  std::remove(scene.c_str());
  expectOneLine(host, 1, "heidi_host", {scene + ": line 1: longer than the "});
  EXPECT_LT(host.err.size(), 300u);

  const std::string script = file("runaway.sheet", "open\ntype 1 " + std::string(100'000, 'x') + "\n");
  const Outcome sheet = run(TOLVA_SHEET_RUNNER, {script});
  expectOneLine(sheet, 1, "tolva_sheet_runner", {script + ": line 2: longer than the 4096 characters"});
}

// Registry values the boot reads, of the wrong type, missing or out of
// range: one line naming the value, the type it must have and the file,
// from the demo and from both tools.
TEST_F(ToolProgram, BootValuesOfTheWrongTypeMissingOrOutOfRangeAreNamed) {
  const std::string device = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\Device0";
  const struct {
    const char *what;
    std::string from, to;
    std::vector<std::string> says;
  } cases[] = {
      {"width as text", "\"DefaultSettings.XResolution\"=dword:00000400", "\"DefaultSettings.XResolution\"=\"1024\"",
       {"\"DefaultSettings.XResolution\" is text (\"1024\"), not a dword (dword:NNNNNNNN)"}},
      {"no width", "\"DefaultSettings.XResolution\"=dword:00000400\n", "",
       {device + " has no \"DefaultSettings.XResolution\", a dword"}},
      {"kernel module as a dword", "\"OpenGL.DriverName\"=\"tolvakrn\"", "\"OpenGL.DriverName\"=dword:5",
       {"\"OpenGL.DriverName\" is dword:00000005 (5), not text"}},
      {"display module as a dword", "\"Display.DriverName\"=\"tolvadrv\"", "\"Display.DriverName\"=dword:5",
       {"\"Display.DriverName\" is dword:00000005 (5), not text"}},
      {"DirectDraw module as a dword", "\"DirectDraw.DriverName\"=\"vtddraw\"", "\"DirectDraw.DriverName\"=dword:1",
       {"\"DirectDraw.DriverName\" is dword:00000001 (1), not text"}},
      {"no board service", "\"VtUtils.DriverName\"=\"vtutils\"\n", "", {"has no \"VtUtils.DriverName\", text"}},
      {"texture banks out of range", "\"Board.TextureBanks\"=dword:00000002", "\"Board.TextureBanks\"=dword:ffffffff",
       {"\"Board.TextureBanks\" is dword:ffffffff (4294967295), not a dword from 0 to 2 (the board's texture banks)"}},
      {"client driver as a dword", "\"tolvadrv\"=\"larkgl\"", "\"tolvadrv\"=dword:00000001",
       {"HKEY_LOCAL_MACHINE\\SOFTWARE\\OpenGLDrivers \"tolvadrv\" is dword:00000001 (1), not text (\"...\") (the "
        "client driver"}},
      {"a name longer than the driver keeps", "\"OpenGL.DriverName\"=\"tolvakrn\"",
       "\"OpenGL.DriverName\"=\"tolvakrn_with_a_long_name\"",
       {"\"OpenGL.DriverName\" is \"tolvakrn_with_a_long_name\" (25 characters), not text of at most 15 characters"}},
  };
  const std::string scene = file("one.scene", "window 16 16\ndot 4,4,1\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string registry = registryWith(c.from, c.to);
    std::vector<std::string> says = c.says;
    says.push_back(registry + ": ");
    const std::string environment = "LARK_REGISTRY_FILE=" + shellQuoted(registry);
    expectOneLine(run(LARK_DEMO_PROGRAM, {"--out", dir() + "/out"}, environment), 1, "lark_demo", says);
    expectOneLine(run(HEIDI_HOST_PROGRAM, {scene}, environment), 1, "heidi_host", says);
    expectOneLine(run(TOLVA_SHEET_RUNNER, {"--registry", registry, "--apply-config", "Stereo"}), 1,
                  "tolva_sheet_runner", says);
  }
  // Without any of the boot mode's values the driver's own mode is taken.
  std::string noMode = lark_test::TempRegistry::readFile(scratch_.path());
  for (const char *value : {"XResolution", "YResolution", "BitsPerPel", "VRefresh"}) {
    const size_t at = noMode.find(std::string("\"DefaultSettings.") + value);
    ASSERT_NE(at, std::string::npos);
    noMode.erase(at, noMode.find('\n', at) + 1 - at);
  }
  const Outcome own = run(HEIDI_HOST_PROGRAM, {scene}, "LARK_REGISTRY_FILE=" + shellQuoted(file("nomode.reg", noMode)));
  EXPECT_EQ(own.status, 0) << own.err;
}

// A library directory that is missing or holds no modules is reported as
// what it is, not as the registry naming modules that do not exist.
TEST_F(ToolProgram, AWrongLibraryDirectoryIsNamed) {
  const struct {
    std::string directory, says;
  } cases[] = {
      {dir() + "/nowhere", "LARK_LIB_DIR names " + dir() + "/nowhere, which is not a directory"},
      {dir(), "LARK_LIB_DIR names " + dir() + ", which holds no " + dir() + "/pf_miniport.so"},
  };
  const std::string scene = file("one.scene", "window 16 16\ndot 4,4,1\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.directory);
    const std::string environment = "LARK_LIB_DIR=" + shellQuoted(c.directory);
    const Outcome demo = run(LARK_DEMO_PROGRAM, {"--out", dir() + "/out"}, environment);
    expectOneLine(demo, 1, "lark_demo", {c.says});
    EXPECT_EQ(demo.err.find("the registry names"), std::string::npos) << demo.err;
    expectOneLine(run(HEIDI_HOST_PROGRAM, {scene}, environment), 1, "heidi_host", {c.says});
    expectOneLine(run(TOLVA_SHEET_RUNNER, {"--apply-config", "Stereo"}, environment), 1, "tolva_sheet_runner",
                  {c.says});
  }
}

// A mode whose double-buffered format needs another setting names it, with
// the configuration the value came from, for every shipped configuration;
// without the sheet the registry's settings offer the mode.
TEST_F(ToolProgram, AModeThatNeedsASettingNamesIt) {
  for (const char *config : {"Fast Swaps", "Stereo", "*Compatibility Mode"}) {
    SCOPED_TRACE(config);
    const Outcome o = run(LARK_DEMO_PROGRAM, {"--display", "1600x1200x32", "--frames", "1", "--no-heidi", "--config",
                                              config, "--out", dir() + "/out"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("lark_demo: process 2: this display mode offers OpenGL no double-buffered RGBA pixel "
                         "format with a depth buffer (1 format: single-buffered RGBA 32-bit); at 1600x1200x32 the "
                         "double-buffered format is 4-4-4 colour, offered only with the setting \"ColorRecovery\" "
                         "on (the Options page's \"Color Recovery\"), which DriverConfig has \"FALSE\" from the "
                         "configuration \"*Compatibility Mode\""),
              std::string::npos)
        << o.err;
    if (std::string(config) != "*Compatibility Mode") {
      EXPECT_NE(o.err.find(std::string("applied before \"") + config + "\""), std::string::npos) << o.err;
    }
    // The way to the mode: no shipped configuration turns the setting on.
    EXPECT_NE(o.err.find("; no configuration of the registry turns it on: run with --no-sheet (the registry "
                         "file's own DriverConfig: on when it holds no \"ColorRecovery\")\n"),
              std::string::npos)
        << o.err;
  }
  // A configuration that turns it on is named as the way.
  const std::string recovering = registryWith(
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\OpenGL\\Configs\\Stereo]",
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\OpenGL\\Configs\\Recovering]\n"
      "\"ColorRecovery\"=\"TRUE\"\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\OpenGL\\Configs\\Stereo]");
  const Outcome named = run(LARK_DEMO_PROGRAM, {"--display", "1600x1200x32", "--frames", "1", "--no-heidi", "--out",
                                                dir() + "/out"},
                            "LARK_REGISTRY_FILE=" + shellQuoted(recovering));
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find("; run with --config \"Recovering\", or with --no-sheet"), std::string::npos) << named.err;
  const Outcome recovered = run(LARK_DEMO_PROGRAM, {"--display", "1600x1200x32", "--frames", "1", "--no-heidi",
                                                    "--config", "Recovering", "--out", dir() + "/out"},
                                "LARK_REGISTRY_FILE=" + shellQuoted(recovering));
  EXPECT_EQ(recovered.status, 0) << recovered.err;
  const Outcome plain =
      run(LARK_DEMO_PROGRAM, {"--display", "1600x1200x32", "--frames", "1", "--no-sheet", "--out", dir() + "/out"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err.find("ColorRecovery"), std::string::npos) << plain.err;
}



// Each program's output option, with the arguments of a run that writes it.
struct OutputOption {
  const char *name, *path;
  std::vector<std::string> before; // arguments ahead of the output option
  const char *option;
};

std::vector<OutputOption> outputOptions(const std::string &scene, const std::string &out) {
  return {{"lark_demo", LARK_DEMO_PROGRAM, {"--frames", "1", "--no-heidi", "--out", out}, "--frame-png"},
          {"lark_demo", LARK_DEMO_PROGRAM, {"--frames", "1", "--no-heidi", "--out", out}, "--trace"},
          {"heidi_host", HEIDI_HOST_PROGRAM, {scene}, "--png"},
          {"tolva_sheet_runner", TOLVA_SHEET_RUNNER, {"--apply-config", "Stereo"}, "--save"}};
}

// No output goes among a build's own files (its modules, its registry, its
// programs: anywhere in a build tree outside build/demo and directories a
// run made), and none is a FIFO, which would hold the run until a reader
// came: each is refused in one line before anything runs, and the file
// stays as it was. A directory a run made in the build tree takes outputs.
TEST_F(ToolProgram, AnOutputAmongABuildsFilesOrOnAFifoIsRefusedFirst) {
  const std::string tree = std::filesystem::path(LARK_DEMO_PROGRAM).parent_path().parent_path().string();
  const std::string scene = file("s.scene", "window 16 16\ndot 4,4,1\n"), fifo = dir() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const std::string module = tree + "/lib/vtddraw.so", moduleBefore = lark_test::TempRegistry::readFile(module);
  const struct {
    std::string path, says;
  } cases[] = {
      {module, "/lib, a directory a build made"},
      {tree + "/etc/new.reg", "/etc, a directory a build made, which holds the build's own files"},
      {tree + "/bin/x.png", "/bin, a directory a build made"},
      {tree + "/newdir/x.png", "/" + std::filesystem::path(tree).filename().string() + ", a directory a build made"},
      {fifo, fifo + " is a FIFO: an output is written to a regular file (or a character device such as /dev/null)"},
  };
  for (const OutputOption &program : outputOptions(scene, dir() + "/out"))
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(program.option) + " " + c.path);
      std::vector<std::string> args = program.before;
      args.insert(args.end(), {program.option, c.path});
      const Outcome o = run(program.path, args, "timeout 60"); // a FIFO opened would wait for a reader
      expectOneLine(o, o.status == 2 ? 2 : 1, program.name, {c.says});
      EXPECT_NE(o.status, 124) << "waited on the FIFO";
    }
  EXPECT_EQ(lark_test::TempRegistry::readFile(module), moduleBefore);
  for (const char *made : {"/etc/new.reg", "/bin/x.png", "/newdir"})
    EXPECT_FALSE(std::filesystem::exists(tree + made)) << made;
  EXPECT_FALSE(std::filesystem::exists(dir() + "/out"));

  // A directory a run made (marked) in the build tree takes outputs.
  const std::string marked = tree + "/tool-test-run-" + std::to_string(getpid());
  std::filesystem::create_directories(marked);
  std::ofstream(marked + "/.lark-run-outputs") << "made by a run\n";
  for (const OutputOption &program : outputOptions(scene, marked)) {
    SCOPED_TRACE(program.option);
    std::vector<std::string> args = program.before;
    args.insert(args.end(), {program.option, marked + "/" + program.name + program.option});
    const Outcome o = run(program.path, args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(std::filesystem::exists(marked + "/" + program.name + program.option));
  }
  std::filesystem::remove_all(marked);
}

// A value a program echoes in its refusal (an option's value, a name, a
// path) cannot split the line, reach the terminal as an escape sequence or
// make a line of any length: one line, control characters as \xNN, bounded.
TEST_F(ToolProgram, AnEchoedValueIsOneBoundedLine) {
  const std::string values[] = {"4\n5", "\x1b[2J\x1b[31mred", std::string(100000, '7'), "a\rb\x7f" + std::string(3000, ' ') + "c"};
  const struct {
    const char *name, *path;
    std::vector<std::string> before;
    std::string option; // "" for an operand; ending in '=' for a value joined to it
  } shapes[] = {
      {"lark_demo", LARK_DEMO_PROGRAM, {}, "--frames"},
      {"lark_demo", LARK_DEMO_PROGRAM, {}, "--display="},
      {"lark_demo", LARK_DEMO_PROGRAM, {"--out", "o"}, "--config"},
      {"lark_demo", LARK_DEMO_PROGRAM, {}, "--unknown-"},
      {"lark_demo", LARK_DEMO_PROGRAM, {"--no-sheet"}, "--gamma"},
      {"heidi_host", HEIDI_HOST_PROGRAM, {}, ""},
      {"heidi_host", HEIDI_HOST_PROGRAM, {}, "--unknown-"},
      {"tolva_sheet_runner", TOLVA_SHEET_RUNNER, {}, "--gamma"},
      {"tolva_sheet_runner", TOLVA_SHEET_RUNNER, {}, "--apply-config"},
  };
  for (const auto &shape : shapes)
    for (const std::string &value : values) {
      SCOPED_TRACE(shape.name + (" " + shape.option) + " " + std::to_string(value.size()));
      std::vector<std::string> args = shape.before;
      if (shape.option.empty()) args.push_back(value);
      else if (shape.option.back() == '=' || shape.option.back() == '-') args.push_back(shape.option + value);
      else args.insert(args.end(), {shape.option, value});
      const Outcome o = run(shape.path, args);
      EXPECT_NE(o.status, 0);
      EXPECT_EQ(lineCount(o.err), 1u) << o.err.substr(0, 300);
      EXPECT_EQ(o.err.rfind(std::string(shape.name) + ": ", 0), 0u) << o.err.substr(0, 300);
      EXPECT_LE(o.err.size(), 2100u);
      EXPECT_EQ(std::count_if(o.err.begin(), o.err.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; }), 1)
          << "a control character besides the line's end\n" << o.err.substr(0, 300);
      EXPECT_FALSE(std::filesystem::exists(dir() + "/o"));
    }
}

// An interrupted sheet runner removes its private copy of the registry (as
// large as the registry it was given) and the directory holding it, says
// so in one line and ends as the signal asks.
TEST_F(ToolProgram, AnInterruptedSheetRunnerLeavesNoRegistryCopy) {
  std::string big = lark_test::TempRegistry::readFile(scratch_.path()) + "\n[HKEY_CURRENT_USER\\Software\\Big]\n";
  for (int i = 0; big.size() < (48u << 20); ++i) big += "\"v" + std::to_string(i) + "\"=\"" + std::string(200, 'x') + "\"\n";
  const std::string registry = file("big.reg", big), temp = dir() + "/tmp";
  big.clear();
  std::filesystem::create_directories(temp);
  const std::string command = "cd " + shellQuoted(dir()) + " && exec env TMPDIR=" + shellQuoted(temp) + " " +
                              shellQuoted(TOLVA_SHEET_RUNNER) + " --registry " + shellQuoted(registry) +
                              " --apply-config Stereo >out 2>err";
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGTERM, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  // Sent once the copy is being written (at most 60 seconds on).
  bool copying = false;
  for (int tries = 0; tries < 60000 && !copying; ++tries) {
    std::error_code failed;
    for (std::filesystem::recursive_directory_iterator it(temp, failed), end; !failed && it != end; it.increment(failed))
      copying = copying || (it->path().filename() == "registry.reg" && it->is_regular_file(failed) && it->file_size(failed) > 0);
    if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(copying);
  const std::string err = lark_test::TempRegistry::readFile(dir() + "/err");
  if (WIFSIGNALED(status)) { // else it had ended by itself first, which removes the copy too
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(err, "tolva_sheet_runner: stopped by SIGTERM: what the run wrote is removed\n");
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp)) << "the copy was left";
}

} // namespace
