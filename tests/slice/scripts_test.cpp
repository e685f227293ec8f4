// The scripts as a newcomer runs them, in a project of their own whose
// set-up, build and test tools are stand-ins that log how they were called
// and succeed: --help answers without setting up or building, LARK_JOBS caps
// the parallel steps, measuring leaves the tracked files alone, and a long
// attacker run shares its seeds out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo_process.h"

namespace {

using namespace demo_process;

class Scripts : public DemoProgram {
protected:
  void SetUp() override {
    root_ = dir() + "/project";
    tools_ = dir() + "/tools";
    for (const std::string &sub : {root_ + "/scripts", root_ + "/docs", root_ + "/build/release/bin", tools_})
      std::filesystem::create_directories(sub);
    std::filesystem::create_directories(root_ + "/scripts/lib");
    for (const char *script : {"demo", "setup", "build", "test", "bench", "hostile", "lib/jobs.sh"})
      std::filesystem::copy_file(std::string(LARK_SOURCE_DIR "/scripts/") + script, root_ + "/scripts/" + script);
    // dpkg-query answers every package installed; the others only log.
    tool("dpkg-query", "for p in \"$@\"; do case \"$p\" in -*) ;; *) echo \"$p ii\" ;; esac; done");
    for (const char *name : {"cmake", "ctest", "apt-get", "sudo"}) tool(name, "");
  }
  void tool(const std::string &name, const std::string &body) { executable(tools_ + "/" + name, body, name); }
  // A shell program at path that logs "name arguments" to the log, then runs body.
  void executable(const std::string &path, const std::string &body, const std::string &name) {
    std::ofstream(path) << "#!/bin/sh\necho " << name << " \"$@\" >>" << quoted(log()) << "\n" << body << "\n";
    chmod(path.c_str(), 0755);
  }
  // Runs the project's script with args and the variables, from the project's parent.
  Outcome script(const std::string &name, const std::vector<std::string> &args, const std::string &variables = "") {
    const char *path = std::getenv("PATH");
    return run(args, "",
               "env PATH=" + quoted(tools_ + ":" + (path ? path : "/usr/bin:/bin")) + " " + variables + " " +
                   quoted(root_ + "/scripts/" + name));
  }
  std::string log() const { return dir() + "/log"; }
  std::string logged() const { return lark_test::TempRegistry::readFile(log()); }

  std::string root_, tools_;
};

TEST_F(Scripts, EveryScriptAnswersHelpWithoutSettingUpOrBuilding) {
  for (const char *name : {"build", "test", "setup", "bench", "demo", "hostile"})
    for (const char *help : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(name) + " " + help);
      const Outcome o = script(name, {help});
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.out.rfind(std::string("usage: scripts/") + name, 0), 0u) << o.out;
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(logged(), "") << "set up, built or tested for --help";
    }
  // A word the script does not take is one line and no work.
  for (const char *name : {"test", "setup", "bench"}) {
    SCOPED_TRACE(name);
    const Outcome o = script(name, {"--bogus"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, std::string("scripts/") + name + ": takes no arguments, not '--bogus' (--help for the usage)\n");
  }
  EXPECT_EQ(script("build", {"--bogus"}).err,
            "scripts/build: unknown build type '--bogus' (release, asan or tsan; --help for the usage)\n");
  EXPECT_EQ(script("hostile", {"tsan"}).err,
            "scripts/hostile: unknown build type 'tsan' (release or asan; --help for the usage)\n");
  EXPECT_EQ(script("hostile", {"release", "1e6"}).err, "scripts/hostile: steps must be a whole number above 0, not '1e6'\n");
  EXPECT_EQ(logged(), "");
}

// LARK_JOBS caps the compile jobs and the tests run at once.
TEST_F(Scripts, LarkJobsCapsTheBuildsAndTheTestRuns) {
  const Outcome o = script("test", {}, "LARK_JOBS=2");
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char *type : {"release", "asan"}) {
    SCOPED_TRACE(type);
    EXPECT_NE(logged().find(std::string("cmake --build build/") + type + " -j 2\n"), std::string::npos) << logged();
    EXPECT_NE(logged().find(std::string("ctest --test-dir build/") + type + " --output-on-failure -j 2\n"),
              std::string::npos)
        << logged();
  }
}

// A LARK_JOBS that is no whole number above 0 is one line naming the
// variable, from every script that reads it, before any work.
TEST_F(Scripts, ALarkJobsThatIsNoCountIsOneLine) {
  for (const char *name : {"build", "test", "bench", "hostile", "demo"})
    for (const char *value : {"0", "abc", "-2", "00"}) {
      SCOPED_TRACE(std::string(name) + " " + value);
      const Outcome o = script(name, {}, std::string("LARK_JOBS=") + value);
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.err, std::string("scripts/") + name + ": LARK_JOBS must be a whole number above 0, not '" + value + "'\n");
      EXPECT_EQ(o.out, "");
    }
  EXPECT_EQ(logged(), "") << "set up, built or tested with a bad LARK_JOBS";
}

// scripts/bench prints its table and writes docs/performance.md only when
// LARK_BENCH_DOC=1 asks for it.
TEST_F(Scripts, MeasuringLeavesTheTrackedDocumentAloneUnlessAsked) {
  const std::string doc = root_ + "/docs/performance.md";
  const std::string before = "# Performance\n\nfigures of an earlier run\n";
  std::ofstream(doc) << before;
  executable(root_ + "/build/release/bin/bench_stack", "echo 'vertex3f-full 20.0'", "bench_stack");
  executable(root_ + "/build/release/bin/bench_mesa_reference", "echo 'vertex3f-full 40.0'", "bench_mesa_reference");
  const std::string variables = "LARK_BENCH_ROUNDS=1 LARK_BENCH_MILLIS=1 LARK_BENCH_CORES=0";

  const Outcome measured = script("bench", {}, variables);
  ASSERT_EQ(measured.status, 0) << measured.err;
  EXPECT_NE(measured.out.find("| vertex3f-full | 20.0 | 40.0 | 2.00 |\n"), std::string::npos) << measured.out;
  EXPECT_EQ(lark_test::TempRegistry::readFile(doc), before);

  const Outcome written = script("bench", {}, variables + " LARK_BENCH_DOC=1");
  ASSERT_EQ(written.status, 0) << written.err;
  const std::string after = lark_test::TempRegistry::readFile(doc);
  EXPECT_EQ(after.rfind(before, 0), 0u) << after;
  EXPECT_NE(after.find("## Side by side with Mesa"), std::string::npos) << after;
  EXPECT_NE(after.find("| vertex3f-full | 20.0 | 40.0 | 2.00 |\n"), std::string::npos) << after;
}

// scripts/hostile shares whole seeds of 200 steps out over the four
// configurations and LARK_JOBS programs, each run from the e2e directory,
// and fails when one program fails.
TEST_F(Scripts, TheLongAttackerRunSharesItsSeedsOut) {
  std::filesystem::create_directories(root_ + "/build/release/tests/e2e");
  const std::string program = root_ + "/build/release/bin/e2e_isolation_tests";
  // Logs its seed, steps and filter; the seeds from 3 on fail.
  executable(program,
             "echo \"hostile x: $LARK_HOSTILE_STEPS steps, 0 window changes\"\n"
             "echo \"$(basename \"$PWD\") seed $LARK_HOSTILE_SEED steps $LARK_HOSTILE_STEPS $1\" >>" +
                 quoted(log()) + "\n[ \"$LARK_HOSTILE_SEED\" -lt 3 ]",
             "e2e_isolation_tests");
  const Outcome o = script("hostile", {"release", "2000"}, "LARK_JOBS=8");
  EXPECT_EQ(o.status, 1) << o.out;
  for (const char *config : {"DeviceDirect32", "Pipeline32", "DeviceDirect8", "Pipeline8"}) {
    SCOPED_TRACE(config);
    const std::string filter = std::string(" --gtest_filter=*HostileRandom.AnAttacker*/") + config + "\n";
    EXPECT_NE(logged().find("e2e seed 1 steps 400" + filter), std::string::npos) << logged();
    EXPECT_NE(logged().find("e2e seed 3 steps 200" + filter), std::string::npos) << logged();
    EXPECT_NE(o.out.find(std::string("FAILED: ") + config + "-seed3"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find(std::string("FAILED: ") + config + "-seed1"), std::string::npos) << o.out;
  }
  EXPECT_NE(o.out.find("scripts/hostile: 2400 steps played"), std::string::npos) << o.out;
}

} // namespace
