// The sheet runner run as its own program on its three fixtures and on
// broken scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct SheetRun {
  int status;
  std::string out;
};

SheetRun runSheet(const std::string &arguments) {
  const std::string command = std::string(TOLVA_SHEET_RUNNER) + " " + arguments + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  SheetRun run{-1, {}};
  if (!pipe)
    return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string fixture(const char *name) { return std::string(LARK_SOURCE_DIR) + "/tools/sheet_runner/fixtures/" + name; }

} // namespace

TEST(SheetRunner, ListsTheOfferedTabsOfEachFixture) {
  const struct {
    const char *file;
    const char *tabs;
  } cases[] = {
      {"administrator.sheet", "  tabs: Options, Gamma Correction, About, Administrator\n"},
      {"plain_user.sheet", "  tabs: About\n"},
      {"developer.sheet", "  tabs: Gamma Correction, Development Only, About\n"},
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
  EXPECT_NE(run.out.find("> set ShowDevPages TRUE\n  registry: "
                         "[HKEY_CURRENT_USER\\Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig] + "
                         "\"ShowDevPages\"=\"TRUE\"\n> open"),
            std::string::npos)
      << run.out;
}

TEST(SheetRunner, RefusesBrokenScriptsAndUnknownTabs) {
  const std::string path = ::testing::TempDir() + "sheet_runner_test.sheet";
  const struct {
    const char *script;
    const char *message;
  } cases[] = {
      {"open\nfly away\n", "line 2: unknown command 'fly'"},
      {"select\n", "line 1: 'select' needs 1 argument(s)"},
      {"select About\n", "error: no sheet is open"},
      {"user\nopen\nselect Options\n", "error: no tab 'Options'"},
      {"administrator\nopen\nselect About\nclick 1234\n", "error: page About has no control 1234"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    std::ofstream(path) << c.script;
    const SheetRun run = runSheet(path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
  }
  EXPECT_EQ(runSheet("").status, 2);
}
