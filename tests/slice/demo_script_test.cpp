// scripts/demo as a newcomer runs it, from a directory of their own: the
// script of the checkout in a project of its own whose built program is
// the real one, with the set-up and build tools replaced by ones that
// leave a mark, so the tests see whether the script set up or built.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo_process.h"

namespace {

using namespace demo_process;

class DemoScript : public DemoProgram {
protected:
  void SetUp() override {
    root_ = dir() + "/project";
    caller_ = dir() + "/caller";
    for (const char *sub : {"/scripts", "/build/release/bin", "/tools/demo", "/tools/sheet_runner", "/icd"})
      std::filesystem::create_directories(root_ + sub);
    std::filesystem::create_directories(caller_);
    for (const char *script : {"demo", "setup", "build"})
      std::filesystem::copy_file(std::string(LARK_SOURCE_DIR "/scripts/") + script, root_ + "/scripts/" + script);
    std::filesystem::copy(LARK_SOURCE_DIR "/scripts/lib", root_ + "/scripts/lib");
    std::filesystem::create_symlink(LARK_DEMO_PROGRAM, root_ + "/build/release/bin/lark_demo");
    // Sources built before the last build the script made.
    for (const char *source : {"/tools/demo/options.cpp", "/icd/context.cpp", "/CMakeLists.txt", "/icd/CMakeLists.txt",
                               "/tools/CMakeLists.txt"}) {
      std::ofstream(root_ + source) << "// built\n";
      age(root_ + source, 100);
    }
    for (const char *sub : {"/tools/demo", "/tools/sheet_runner", "/tools", "/icd", "/scripts/lib", "/scripts", "/build", ""})
      age(root_ + sub, 100);
    std::ofstream(root_ + "/build/release/demo-built.stamp").flush();
    age(root_ + "/build/release/demo-built.stamp", 50);

    tools_ = dir() + "/tools";
    std::filesystem::create_directories(tools_);
    for (const char *tool : {"cmake", "dpkg-query", "apt-get", "sudo"}) {
      const std::string path = tools_ + "/" + tool;
      std::ofstream(path) << "#!/bin/sh\necho " << tool << " >>" << demo_process::quoted(mark()) << "\nexit 1\n";
      chmod(path.c_str(), 0755);
    }
  }
  // Sets path's times to `seconds` ago.
  static void age(const std::string &path, int seconds) {
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
  }
  // Runs the project's scripts/demo from the caller's directory.
  Outcome script(const std::vector<std::string> &args) {
    const char *path = std::getenv("PATH");
    return run(args, "",
               "cd " + demo_process::quoted(caller_) + " && env PATH=" + demo_process::quoted(tools_ + ":" + (path ? path : "/usr/bin:/bin")) +
                   " " + demo_process::quoted(root_ + "/scripts/demo"));
  }
  std::string mark() const { return dir() + "/ran"; }
  std::string marks() const { return lark_test::TempRegistry::readFile(mark()); }
  static bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }

  std::string root_, caller_, tools_;
};

// A relative path (outputs, the HEIDI scene) is the caller's, not the
// project's; without --out the outputs go to the project's build/demo
// wherever the caller stands.
TEST_F(DemoScript, RelativePathsAreTakenFromTheCallersDirectory) {
  std::filesystem::copy_file(LARK_SOURCE_DIR "/tools/demo/heidi_window.scene", caller_ + "/my.scene");
  const Outcome relative = script({"--frames", "1", "--heidi-scene", "my.scene", "--out", "results", "--trace=t.txt",
                                   "--frame-png", "f.png"});
  ASSERT_EQ(relative.status, 0) << relative.err;
  EXPECT_EQ(marks(), "") << "set up or built with nothing changed";
  for (const char *file : {"/results/window.png", "/results/registry.reg", "/t.txt", "/f.png"})
    EXPECT_TRUE(exists(caller_ + file)) << file;
  for (const char *file : {"/results", "/t.txt", "/f.png", "/build/demo"})
    EXPECT_FALSE(exists(root_ + file)) << file;
  EXPECT_NE(relative.out.find("trace: t.txt\n"), std::string::npos) << relative.out;
  EXPECT_NE(relative.out.find("12 draw actions drawn"), std::string::npos) << "the caller's scene\n" << relative.out;

  const Outcome fallback = script({"--frames", "1", "--no-heidi"});
  ASSERT_EQ(fallback.status, 0) << fallback.err;
  for (const char *file : {"/frame.png", "/window.png", "/trace.txt", "/registry.reg"})
    EXPECT_TRUE(exists(root_ + "/build/demo" + file)) << file;
  EXPECT_NE(fallback.out.find("screen image: " + root_ + "/build/demo/frame.png\n"), std::string::npos)
      << fallback.out;
  EXPECT_FALSE(exists(caller_ + "/build"));
}

// A run's outputs in the project (the README's --out results, from the
// project's root) are no sources: the next run builds nothing. A configure
// step's script is one.
TEST_F(DemoScript, RunOutputsAreNoSourcesAndConfigureScriptsAre) {
  std::filesystem::create_directories(root_ + "/cmake");
  std::ofstream(root_ + "/cmake/tables.py") << "# a configure step\n";
  age(root_ + "/cmake/tables.py", 100);
  age(root_ + "/cmake", 100);
  age(root_, 100);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const Outcome o = script({"--frames", "1", "--no-heidi", "--out", root_ + "/results"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(marks(), "") << "set up or built after a run's outputs";
  }
  EXPECT_TRUE(exists(root_ + "/results/registry.reg"));

  age(root_ + "/cmake/tables.py", 0);
  const Outcome o = script({"--frames", "1"});
  EXPECT_NE(o.status, 0);
  EXPECT_NE(marks().find("dpkg-query"), std::string::npos) << "a changed configure script was not counted";
}

// With nothing changed since the script's last build, it neither sets up
// nor builds; a mistyped option is refused before any of that, also when
// sources the options do not come from changed. When the program's own
// option reading changed, its old verdict is not trusted: the script sets
// up and builds first.
TEST_F(DemoScript, NoSetUpOrBuildWhenNothingChangedAndOptionsCheckedFirst) {
  const std::string refusal = "lark_demo: --frames takes a number from 1 to 100000, not 'x'\n";
  Outcome o = script({"--frames=x"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, refusal);
  EXPECT_EQ(marks(), "");

  age(root_ + "/icd/context.cpp", 0);
  o = script({"--no-heidi", "--frames=x"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, refusal);
  EXPECT_EQ(marks(), "") << "set up or built before refusing the option";

  // A changed source outside the option reading: a good option list goes on
  // to the set-up (here refused by the stand-in tools).
  o = script({"--frames=1"});
  EXPECT_NE(o.status, 0);
  EXPECT_NE(marks().find("dpkg-query"), std::string::npos) << marks();
  std::filesystem::remove(mark());

  age(root_ + "/icd/context.cpp", 100);
  age(root_ + "/icd", 100);
  age(root_ + "/tools/demo/options.cpp", 0);
  o = script({"--frames=x"});
  EXPECT_NE(o.status, 0);
  EXPECT_NE(marks().find("dpkg-query"), std::string::npos) << "the old program's verdict was trusted";
}

// What the last build made that the program loads (a module, the default
// registry), and the checkout it was built in, are part of "nothing
// changed": a file of them deleted, or the checkout moved since, builds
// anew instead of running a program that fails on the missing file or the
// old paths.
TEST_F(DemoScript, ADeletedModuleOrAMovedCheckoutBuildsAnew) {
  const std::string stamp = root_ + "/build/release/demo-built.stamp";
  const struct {
    std::string stampedRoot, deleted;
    bool builds;
  } cases[] = {{root_, "", false},
               {root_, "lib/tolvadsm.so", true},
               {root_, "etc/registry.reg", true},
               {dir() + "/old-place", "", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stampedRoot + " " + c.deleted);
    for (const char *sub : {"/build/release/lib", "/build/release/etc"}) std::filesystem::create_directories(root_ + sub);
    for (const char *file : {"lib/tolvadsm.so", "etc/registry.reg"})
      std::ofstream(root_ + "/build/release/" + file) << "built\n";
    std::ofstream(stamp) << c.stampedRoot << "\netc/registry.reg\nlib/tolvadsm.so\n";
    age(stamp, 50);
    if (!c.deleted.empty()) std::filesystem::remove(root_ + "/build/release/" + c.deleted);
    const Outcome o = script({"--frames", "1", "--no-heidi", "--no-sheet", "--out", dir() + "/out"});
    if (c.builds) {
      EXPECT_NE(o.status, 0);
      EXPECT_NE(marks().find("dpkg-query"), std::string::npos) << "ran without building";
    } else {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(marks(), "");
    }
    std::filesystem::remove(mark());
  }
}

// Two runs at once after a source change both run the program: one builds
// while the other waits for that build, after which nothing is left to
// build. The stand-in build takes a second and succeeds.
TEST_F(DemoScript, TwoRunsAtOnceAfterAChangeBothRun) {
  const auto tool = [&](const char *name, const std::string &body) {
    const std::string path = tools_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
  };
  tool("dpkg-query", "for p in \"$@\"; do case \"$p\" in -*) ;; *) echo \"$p ii\" ;; esac; done");
  tool("cmake", "echo cmake \"$@\" >>" + demo_process::quoted(mark()) + "\nsleep 1");
  age(root_ + "/icd/context.cpp", 0);
  const char *path = std::getenv("PATH");
  std::string command = "cd " + demo_process::quoted(caller_) + " && { ";
  for (const char *name : {"a", "b"})
    command += "(env PATH=" + demo_process::quoted(tools_ + ":" + (path ? path : "/usr/bin:/bin")) + " " + demo_process::quoted(root_ + "/scripts/demo") +
               " --frames 1 --no-heidi --no-sheet --out " + name + " >" + name + ".out 2>" + name + ".err; echo $? >" +
               name + ".status) & ";
  ASSERT_EQ(std::system((command + "wait; }").c_str()), 0);
  for (const char *name : {"a", "b"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(lark_test::TempRegistry::readFile(caller_ + "/" + name + ".status"), "0\n")
        << lark_test::TempRegistry::readFile(caller_ + "/" + name + ".err");
    EXPECT_NE(lark_test::TempRegistry::readFile(caller_ + "/" + name + ".out").find("frames: 1 swapped"), std::string::npos);
  }
  size_t builds = 0;
  for (size_t at = marks().find("--build"); at != std::string::npos; at = marks().find("--build", at + 1)) ++builds;
  EXPECT_EQ(builds, 1u) << marks();
  for (const char *sub : {"/build", "/build/release"})
    for (const auto &entry : std::filesystem::directory_iterator(root_ + sub))
      EXPECT_EQ(entry.path().filename().string().rfind("demo-built.stamp.", 0), std::string::npos) << entry.path();
}

// The first run of a fresh clone: no build tree yet (no build/ at all, or
// an empty one). The script sets up, configures, builds and runs; the
// stand-in cmake makes the tree as the real one does, so nothing of
// build/release is there before the script makes it. A second run finds
// nothing changed and builds nothing.
TEST_F(DemoScript, AFreshCloneBuildsAndRunsAtTheFirstTry) {
  const auto tool = [&](const char *name, const std::string &body) {
    const std::string path = tools_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
  };
  tool("dpkg-query", "for p in \"$@\"; do case \"$p\" in -*) ;; *) echo \"$p ii\" ;; esac; done");
  tool("cmake", "echo cmake \"$@\" >>" + demo_process::quoted(mark()) +
                    "\ncase \"$1\" in\n"
                    "  -S) mkdir -p \"$4\" && touch \"$4/Makefile\" ;;\n"
                    "  --build) mkdir -p \"$2/bin\" && ln -sf " + demo_process::quoted(LARK_DEMO_PROGRAM) +
                    " \"$2/bin/lark_demo\" ;;\n"
                    "esac");
  for (const bool emptyBuild : {false, true}) {
    SCOPED_TRACE(emptyBuild ? "empty build/" : "no build/");
    std::filesystem::remove_all(root_ + "/build");
    if (emptyBuild) std::filesystem::create_directories(root_ + "/build");
    std::filesystem::remove(mark());

    const Outcome first = script({"--frames", "1", "--no-heidi"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(marks().find("-B build/release"), std::string::npos) << "not configured: " << marks();
    EXPECT_NE(marks().find("--build build/release"), std::string::npos) << "not built: " << marks();
    EXPECT_NE(first.out.find("frames: 1 swapped"), std::string::npos) << first.out;
    for (const char *file : {"/frame.png", "/window.png", "/trace.txt", "/registry.reg"})
      EXPECT_TRUE(exists(root_ + "/build/demo" + file)) << file;
    EXPECT_TRUE(exists(root_ + "/build/release/demo-built.stamp"));
    for (const auto &entry : std::filesystem::directory_iterator(root_ + "/build"))
      EXPECT_EQ(entry.path().filename().string().rfind("demo-built.stamp.", 0), std::string::npos) << entry.path();

    std::filesystem::remove(mark());
    const Outcome second = script({"--frames", "1", "--no-heidi"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(marks(), "") << "set up or built again with nothing changed";
  }
}

} // namespace
