// The default registry the build assembles holds the fragments of the
// modules that own them and nothing a run left in the tree: a checkout
// (links to this one's entries) whose results/ holds a run's registry copy
// is configured apart and its default registry assembled, whatever run
// outputs lie in the checkout it is taken from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_run.h"
#include "support/temp_registry.h"

namespace {

namespace fs = std::filesystem;

TEST(BuildRegistry, ARunsRegistryCopyInTheTreeIsNoFragment) {
  lark_test::TempRegistry scratch;
  const std::string checkout = scratch.directory() + "/checkout", build = scratch.directory() + "/build";
  fs::create_directories(checkout + "/results");
  // The checkout's sources: no build tree, and no run's outputs (a
  // directory a run marked, such as the README's results), whatever the
  // checkout this test runs from holds.
  for (const fs::directory_entry &entry : fs::directory_iterator(LARK_SOURCE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("build", 0) == 0 || name[0] == '.' || fs::exists(entry.path() / ".lark-run-outputs") ||
        fs::exists(checkout + "/" + name))
      continue;
    fs::create_symlink(entry.path(), checkout + "/" + name);
  }
  std::ofstream(checkout + "/results/registry.reg") << "[HKEY_CURRENT_USER\\Software\\LeftByARun]\n\"Run\"=\"results\"\n";
  const std::string log = scratch.directory() + "/log";
  const std::string command = lark_test::shellQuoted(LARK_CMAKE_COMMAND) + " -S " + lark_test::shellQuoted(checkout) +
                              " -B " + lark_test::shellQuoted(build) + " -DLARK_BENCH=OFF >" + lark_test::shellQuoted(log) +
                              " 2>&1 && " + lark_test::shellQuoted(LARK_CMAKE_COMMAND) + " --build " +
                              lark_test::shellQuoted(build) + " --target pf_registry_default >>" +
                              lark_test::shellQuoted(log) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << lark_test::TempRegistry::readFile(log);
  const std::string assembled = lark_test::TempRegistry::readFile(build + "/etc/registry.reg");
  EXPECT_EQ(assembled.find("LeftByARun"), std::string::npos) << "a run's copy became part of the default registry";
  EXPECT_EQ(assembled.find("results/registry.reg"), std::string::npos);
  for (const char *fragment : {"display", "platform/heidi", "platform/miniport", "platform/oglrt", "proptab"})
    EXPECT_NE(assembled.find(std::string("\n; ") + fragment + "/registry.reg\n"), std::string::npos) << fragment;
}

} // namespace
