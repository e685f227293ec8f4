// The scripts as a newcomer runs them, in a project of their own whose
// set-up, build and test tools are stand-ins that log how they were called
// and succeed: --help answers without setting up or building, LARK_JOBS caps
// the parallel steps, measuring leaves the tracked files alone, and a long
// attacker run shares its seeds out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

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
    for (const char *script : {"demo", "setup", "build", "test", "bench", "hostile"})
      std::filesystem::copy_file(std::string(LARK_SOURCE_DIR "/scripts/") + script, root_ + "/scripts/" + script);
    std::filesystem::copy(LARK_SOURCE_DIR "/scripts/lib", root_ + "/scripts/lib");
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
  // --help or -h wherever it stands among the arguments.
  const struct {
    const char *name;
    std::vector<std::string> before; // arguments ahead of it
  } scripts[] = {{"build", {}},   {"build", {"asan"}}, {"build", {"release", "lark_demo"}}, {"test", {}},
                 {"test", {"x"}}, {"setup", {}},       {"bench", {"x"}},                    {"demo", {}},
                 {"demo", {"--frames", "1"}}, {"hostile", {}}, {"hostile", {"asan", "10"}}};
  for (const auto &c : scripts)
    for (const char *help : {"--help", "-h"}) {
      std::vector<std::string> args = c.before;
      args.push_back(help);
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(args.size()) + " " + help);
      const Outcome o = script(c.name, args);
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.out.rfind(std::string("usage: scripts/") + c.name, 0), 0u) << o.out;
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(logged(), "") << "set up, built or tested for --help";
    }
  // A word the script does not take is one line and no work, the word
  // shown with its control characters escaped and cut.
  const struct {
    const char *name;
    std::vector<std::string> args;
    std::string says;
  } refused[] = {
      {"test", {"--bogus"}, "scripts/test: takes no arguments, not '--bogus' (--help for the usage)"},
      {"setup", {"--bogus"}, "scripts/setup: takes no arguments, not '--bogus' (--help for the usage)"},
      {"bench", {"--bogus"}, "scripts/bench: takes no arguments, not '--bogus' (--help for the usage)"},
      {"test", {"a\nb\x1b[2J"}, "scripts/test: takes no arguments, not 'a\\x0Ab\\x1B[2J' (--help for the usage)"},
      {"build", {"--bogus"}, "scripts/build: unknown build type '--bogus' (release, asan or tsan; --help for the usage)"},
      {"build", {std::string(5000, 'r')}, "scripts/build: unknown build type '" + std::string(100, 'r') + "...' (release"},
      {"hostile", {"tsan"}, "scripts/hostile: unknown build type 'tsan' (release or asan; --help for the usage)"},
      {"hostile", {"release", "1e6"}, "scripts/hostile: steps must be a whole number from 1 to 1000000000, not '1e6'"},
      {"hostile", {"release", "99999999999999999999"}, "scripts/hostile: steps must be a whole number from 1 to 1000000000"},
      {"hostile", {"release", "10", "more"},
       "scripts/hostile: takes a build type and a number of steps, not also 'more' (--help for the usage)"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.back().substr(0, 20));
    const Outcome o = script(c.name, c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(lines(o.err), 1u) << o.err;
    EXPECT_EQ(o.err.find(c.says), 0u) << o.err;
    EXPECT_LT(o.err.size(), 300u);
  }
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
  const struct {
    std::string value, shown;
  } values[] = {{"0", "0"}, {"abc", "abc"}, {"-2", "-2"}, {"00", "00"}, {"4097", "4097"},
                // Too long for the shell's arithmetic, which would wrap it round.
                {"99999999999999999999", "99999999999999999999"}, {"18446744073709551619", "18446744073709551619"},
                {"3\n4", "3\\x0A4"}};
  for (const char *name : {"build", "test", "bench", "hostile", "demo"})
    for (const auto &v : values) {
      SCOPED_TRACE(std::string(name) + " " + v.shown);
      const Outcome o = script(name, {}, "LARK_JOBS=" + quoted(v.value));
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.err, std::string("scripts/") + name + ": LARK_JOBS must be a whole number from 1 to 4096, not '" +
                           v.shown + "'\n");
      EXPECT_EQ(o.out, "");
    }
  EXPECT_EQ(logged(), "") << "set up, built or tested with a bad LARK_JOBS";
}

// Every build of a tree takes its one lock (build/TYPE.lock): a build
// started while another holds it says so in one line and starts only when
// the other has ended, so two builds never write one tree at once.
TEST_F(Scripts, ABuildWaitsForAnotherBuildOfItsTree) {
  std::filesystem::create_directories(root_ + "/build");
  const int held = open((root_ + "/build/release.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const char *path = std::getenv("PATH");
  const std::string status = dir() + "/status", err = dir() + "/err";
  const std::string command = "(env PATH=" + quoted(tools_ + ":" + (path ? path : "/usr/bin:/bin")) + " " +
                              quoted(root_ + "/scripts/build") + " release lark_demo >/dev/null 2>" + quoted(err) +
                              "; echo $? >" + quoted(status) + ") &";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Bounded waits: 10 seconds for each step.
  const auto waitFor = [](const std::function<bool()> &done) {
    for (int tries = 0; tries < 1000 && !done(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  const bool said = waitFor([&] { return lines(lark_test::TempRegistry::readFile(err)) == 1; });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string beforeRelease = logged();
  close(held);
  ASSERT_TRUE(waitFor([&] { return !lark_test::TempRegistry::readFile(status).empty(); })) << "the build never ended";
  EXPECT_TRUE(said);
  EXPECT_EQ(lark_test::TempRegistry::readFile(err), "scripts/build: waiting for another build of build/release to end ...\n");
  EXPECT_EQ(beforeRelease.find("cmake"), std::string::npos) << "built while the other build held the tree";
  EXPECT_EQ(lark_test::TempRegistry::readFile(status), "0\n");
  EXPECT_NE(logged().find("cmake --build build/release"), std::string::npos) << logged();
}

// A tree configured in another place (the checkout moved or renamed since)
// is made anew rather than refused by CMake or left naming the old paths; a
// tree configured here is kept.
TEST_F(Scripts, ATreeConfiguredElsewhereIsMadeAnew) {
  const std::string tree = root_ + "/build/release";
  for (const std::string &home : {std::string("/nowhere/old-checkout"), root_}) {
    SCOPED_TRACE(home);
    std::filesystem::create_directories(tree);
    std::ofstream(tree + "/CMakeCache.txt") << "CMAKE_HOME_DIRECTORY:INTERNAL=" << home << "\n";
    std::ofstream(tree + "/Makefile") << "# made by the configure step\n";
    std::ofstream(tree + "/old.o") << "built\n";
    const Outcome o = script("build", {"release", "lark_demo"});
    EXPECT_EQ(o.status, 0) << o.err;
    const bool moved = home != root_;
    EXPECT_EQ(std::filesystem::exists(tree + "/old.o"), !moved);
    EXPECT_EQ(o.err, moved ? "scripts/build: build/release was configured in " + home + ", not here: making it anew\n" : "");
    EXPECT_NE(logged().find("cmake -S . -B build/release"), std::string::npos) << logged();
    std::filesystem::remove(log());
  }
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
