// The sheet runner run as its own program on its three fixtures and on
// broken scripts.
#include <gtest/gtest.h>

#include "support/program_run.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using SheetRun = lark_test::ProgramRun;

// The tests read status as the exit code: 0 for a completed run, 1 for a script, registry or
// configuration that is refused, 2 for bad arguments. The out text is what the program printed.
SheetRun runSheet(const std::string &arguments) { return lark_test::runProgram(TOLVA_SHEET_RUNNER, arguments); }

std::string fixture(const char *name) { return std::string(LARK_SOURCE_DIR) + "/tools/sheet_runner/fixtures/" + name; }

} // namespace

TEST(SheetRunner, ListsTheOfferedTabsOfEachFixture) {
  // Each text runs from the indent to the line end, so "  tabs: About\n" cannot match a longer
  // list that merely ends in About.
  const struct {
    const char *file;
    const char *tabs;
  } cases[] = {
      {"administrator.sheet", "  tabs: Options, Gamma Correction, About, Administrator\n"},
      {"plain_user.sheet", "  tabs: About\n"},
      {"developer.sheet", "  tabs: Gamma Correction, Development Only, About\n"},
      {"options.sheet", "  tabs: Options, Gamma Correction, About, Administrator\n"},
      {"gamma.sheet", "  tabs: Options, Gamma Correction, About, Administrator\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const SheetRun run = runSheet(fixture(c.file));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(c.tabs), std::string::npos) << run.out;
    // Opening the sheet re-applies the colour settings on the kernel side.
    EXPECT_NE(run.out.find("> open\n  escape OPENGL_CMD OGLCMD_APPLY_COLOR_SETTINGS (31) -> 1\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  sheet closed\n"), std::string::npos) << run.out;
  }
}

TEST(SheetRunner, PrintsTheRegistryChangesOfACommand) {
  const SheetRun run = runSheet(fixture("developer.sheet"));
  // The text runs on to the next command, so it also proves that the set command changed this one
  // value and printed nothing else.
  EXPECT_NE(run.out.find("> set ShowDevPages TRUE\n  registry: "
                         "[HKEY_CURRENT_USER\\Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig] + "
                         "\"ShowDevPages\"=\"TRUE\"\n> open"),
            std::string::npos)
      << run.out;
}

TEST(SheetRunner, TheOptionsFixtureSavesAppliesAndDeletesAConfiguration) {
  const SheetRun run = runSheet(fixture("options.sheet"));
  EXPECT_EQ(run.status, 0) << run.out;
  // The steps in order: a change to Fast Swaps lands in *Custom, is saved as My Colours and
  // applied. Deleting My Colours first points Config back to *Custom and only then removes the
  // key, so Config does not name a missing configuration.
  const char *const expected[] = {
      "> choose 1003 Fast Swaps\n  control 1003: [*Compatibility Mode, *Custom, Fast Swaps (selected), Stereo]\n",
      "> show 1013\n  control 1013: checked \"Fast Buffer Swaps\"\n",
      "Configs\\*Custom] + \"ColorRecovery\"=\"TRUE\"\n",
      "  dialog 139 \"Save Configuration\"\n    type 1029 My Colours: control 1029: \"My Colours\"\n    ok\n",
      "Configs\\My Colours] + \"FastBufferSwaps\"=\"TRUE\"\n",
      "> apply\n  escape OPENGL_CMD OGLCMD_APPLY_COLOR_SETTINGS (31) -> 1\n"
      "  escape OPENGL_CMD OGLCMD_APPLY_STEREO_SETTINGS (35) -> 0\n  applied Options: accepted\n",
      "DriverConfig] + \"Config\"=\"My Colours\"\n",
      "  dialog 144 \"Delete Configuration\"\n    ok\n",
      "DriverConfig] + \"Config\"=\"*Custom\"\n",
      "  registry: key removed [HKEY_CURRENT_USER\\Software\\Vantrel\\VtLumoraQL\\OpenGL\\Configs\\My Colours]\n",
  };
  size_t at = 0;
  for (const char *text : expected) {
    SCOPED_TRACE(text);
    const size_t found = run.out.find(text, at);
    // This must stop the test: npos as the next starting point would make every later search fail
    // as well.
    ASSERT_NE(found, std::string::npos) << run.out;
    // The next search starts where this match begins, so the texts must appear in the listed
    // order, with other output allowed between them.
    at = found;
  }
}

TEST(SheetRunner, AppliesAConfigurationAndGammasFromTheCommandLine) {
  const std::string saved = ::testing::TempDir() + "sheet_runner_saved.reg";
  // A file left by an earlier run could otherwise pass for the one this run should write.
  std::remove(saved.c_str());
  // The name is given in lower case but stored as "Stereo", so it is matched without regard to
  // case and saved in the registry's spelling.
  const SheetRun run = runSheet("--apply-config stereo --gamma 1.8,2,2.25 --save " + saved);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  escape OPENGL_CMD OGLCMD_APPLY_COLOR_SETTINGS (31) -> 1\n"
                         "  escape OPENGL_CMD OGLCMD_APPLY_STEREO_SETTINGS (35) -> 0\n"),
            std::string::npos)
      << run.out;
  std::ifstream in(saved);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string registry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Gammas are stored as hundredths in hexadecimal: 1.8 is 180 or b4, 2 is 200 or c8, and 2.25 is
  // 225 or e1.
  for (const char *line : {"\"Config\"=\"Stereo\"", "\"StereoSyncEnabled\"=\"TRUE\"", "\"GammaRed\"=dword:000000b4",
                           "\"GammaGreen\"=dword:000000c8", "\"GammaBlue\"=dword:000000e1",
                           "\"LockSliders\"=\"FALSE\""})
    EXPECT_NE(registry.find(line), std::string::npos) << line << "\n" << registry;

  // One value below the range, one list of two parts where only one or three are taken, and one
  // number with a letter after it.
  const struct {
    const char *arguments, *message;
  } refused[] = {{"--gamma 0.9", "--gamma takes G or R,G,B"},
                 {"--gamma 1,2", "--gamma takes G or R,G,B"},
                 {"--gamma 2.2x", "--gamma takes G or R,G,B"}};
  for (const auto &c : refused) {
    const SheetRun bad = runSheet(c.arguments);
    EXPECT_EQ(bad.status, 2) << c.arguments;
    EXPECT_NE(bad.out.find(c.message), std::string::npos) << bad.out;
  }
}

// --gamma takes plain decimals in range and nothing else: an empty part,
// another number syntax or more decimals than the sliders hold is one line.
TEST(SheetRunner, GammaTakesOnlyPlainDecimalsInRange) {
  // Several of these, such as "0x2", "2e0", " 2", "+2", "inf" and "nan", are numbers to strtod and
  // must still be refused. 4.999 and 5.004 would both round to 5.00, so the decimals have to be
  // counted before any rounding.
  for (const char *value : {"2,", ",2", "2,,2,2", "0x2", "2e0", " 2", "+2", "2.", ".5", "4.999", "5.004", "5.01",
                            "inf", "nan", "1,2,3,4", "10", "2 "}) {
    SCOPED_TRACE(value);
    // The single quotes keep a leading or trailing space inside the one argument; the message
    // shows the value without them.
    const SheetRun bad = runSheet(std::string("'--gamma=") + value + "'");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, std::string("tolva_sheet_runner: --gamma takes G or R,G,B, each a decimal from 1.00 to 5.00 of "
                                   "at most two decimals, not '") + value + "'\n");
  }
  const std::string saved = ::testing::TempDir() + "sheet_runner_gamma.reg";
  // A single G is taken for every colour, and green is the one checked: 5.00 is 500 or 1f4, 1 is
  // 100 or 64, 02.5 is 250 or fa, 4.99 is 499 or 1f3. Both ends of the range are included, and a
  // leading zero is allowed.
  for (const auto &c : std::initializer_list<std::pair<const char *, const char *>>{
           {"5.00", "000001f4"}, {"1", "00000064"}, {"02.5", "000000fa"}, {"4.99", "000001f3"}}) {
    SCOPED_TRACE(c.first);
    std::remove(saved.c_str());
    const SheetRun good = runSheet(std::string("--gamma ") + c.first + " --save " + saved);
    ASSERT_EQ(good.status, 0) << good.out;
    std::ifstream in(saved);
    const std::string registry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(registry.find(std::string("\"GammaGreen\"=dword:") + c.second), std::string::npos) << registry;
  }
  // A configuration the registry does not hold is refused as the main
  // program refuses it: one line with the registry's configurations, before
  // the sheet opens or anything is saved.
  std::remove(saved.c_str());
  const SheetRun missing = runSheet("--apply-config Nowhere --save " + saved);
  // The argument is well formed and only the registry lacks the name, hence status 1 and not the 2
  // of a malformed option.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "tolva_sheet_runner: the registry holds no configuration \"Nowhere\"; its configurations: "
                      "\"*Compatibility Mode\", \"Fast Swaps\", \"Stereo\"\n");
  // The file was removed just before the run, so finding it here could only mean that this run
  // wrote it.
  EXPECT_FALSE(std::ifstream(saved).good()) << "the refused run saved the registry";
}

TEST(SheetRunner, RefusesBrokenScriptsAndUnknownTabs) {
  const std::string path = ::testing::TempDir() + "sheet_runner_test.sheet";
  const struct {
    const char *script;
    // Script lines are counted from 1, and the message names the line that failed, not the last
    // one read correctly.
    const char *message;
  } cases[] = {
      {"open\nfly away\n", "line 2: unknown command 'fly'"},
      {"select\n", "line 1: 'select' needs 1 argument(s)"},
      {"select About\n", "line 1: no sheet is open"},
      {"user\nopen\nselect Options\n", "line 3: no tab 'Options'"},
      {"administrator\nopen\nselect About\nclick 1234\n", "line 4: page About has no control 1234"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    // The temporary stream is destroyed at the end of this statement, so the script is flushed and
    // closed before the runner opens it. Opening it also empties the file of the previous case.
    std::ofstream(path) << c.script;
    const SheetRun run = runSheet(path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
  }
  // With neither a script nor an option there is nothing to run, which counts as a usage error.
  EXPECT_EQ(runSheet("").status, 2);
}

// A registry file that is missing or holds a line the store cannot read
// stops the run before the boot, in one line naming the file.
TEST(SheetRunner, RefusesAMissingOrBrokenRegistryInOneLine) {
  const std::string broken = ::testing::TempDir() + "sheet_runner_broken.reg";
  std::ofstream(broken) << "this is no key\n";
  // Bytes outside printable ASCII, control bytes and bytes from 0x80 up
  // alike, are quoted as \xNN.
  const std::string unprintable = ::testing::TempDir() + "sheet_runner_unprintable.reg";
  // Binary mode writes the bytes unchanged. The space after \x1B is needed, because a following
  // "e" would be read as one more hex digit of the escape.
  std::ofstream(unprintable, std::ios::binary) << "REGEDIT4\n\xC3\xA9t\xE9 \x80\xFF\x7F\x1B end\n";
  const struct {
    std::string file, says;
  } cases[] = {
      {::testing::TempDir() + "sheet_runner_nowhere.reg", "does not exist"},
      {broken, "registry line 1: not a value line: this is no key\n"},
      {unprintable, "registry line 2: not a value line: \\xC3\\xA9t\\xE9 \\x80\\xFF\\x7F\\x1B end\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const SheetRun run = runSheet("--registry " + c.file + " " + fixture("plain_user.sheet"));
    EXPECT_EQ(run.status, 1);
    // A single line also shows that the script never started, since a command that runs prints its
    // own "> " line.
    EXPECT_EQ(lark_test::lineCount(run.out), 1u) << run.out;
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with check.
    EXPECT_EQ(run.out.rfind("tolva_sheet_runner: ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(c.file), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
}
