// Where the demo program writes, as a newcomer meets it: an output never
// replaces a file the run reads, nor a file of the checkout the program was
// built from; a module the run would load later is named before it starts;
// an interrupted run leaves no outputs that could pass for a finished
// run's; options the run would not use are refused; and the summary and
// notes say where the windows stand.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_process.h"

namespace {

using namespace demo_process;
namespace fs = std::filesystem;

bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string read(const std::string &path) { return lark_test::TempRegistry::readFile(path); }

// The run's quickest form.
const std::vector<std::string> kQuick = {"--frames", "1", "--no-desktop", "--window", "32x32"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string> &more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// An output naming a file the run reads (the HEIDI scene, the registry
// file: by path, through "..", a symbolic or a hard link) is refused before
// anything runs, and the file stays as it was.
TEST_F(DemoProgram, AnOutputThatNamesAnInputIsRefused) {
  const std::string scene = dir() + "/s.scene";
  fs::copy_file(LARK_SOURCE_DIR "/tools/demo/heidi_window.scene", scene);
  const std::string registry = registryFile("x.reg", read(scratch_.path()));
  fs::create_symlink(scene, dir() + "/linked.scene");
  ASSERT_EQ(link(registry.c_str(), (dir() + "/hard.reg").c_str()), 0);
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--heidi-scene", scene, "--frame-png", scene}, "--frame-png names the HEIDI scene " + scene},
      {{"--heidi-scene", "s.scene", "--window-png", "./o/../s.scene"}, "--window-png names the HEIDI scene s.scene"},
      {{"--heidi-scene", scene, "--trace", "linked.scene"}, "--trace names the HEIDI scene " + scene},
      {{"--no-sheet", "--trace", registry}, "--trace names the registry file (LARK_REGISTRY_FILE) " + registry},
      {{"--no-sheet", "--frame-png", "hard.reg"}, "--frame-png names the registry file (LARK_REGISTRY_FILE)"},
  };
  const std::string sceneBefore = read(scene), registryBefore = read(registry);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    expectRefused(run(with(c.args, {"--frames", "1", "--out", dir() + "/out"}), registry), 2, {c.says, "an output may not replace a file the run reads"});
    EXPECT_EQ(read(scene), sceneBefore);
    EXPECT_EQ(read(registry), registryBefore);
    EXPECT_FALSE(exists(dir() + "/out"));
  }
  // The sheet's copy in the output directory would be the file it copies.
  expectRefused(run({"--frames", "1", "--out", dir()}, scratch_.path()), 2,
                {"the sheet's registry copy names the registry file (LARK_REGISTRY_FILE) " + scratch_.path()});
  // Without the HEIDI window the scene is no input.
  const Outcome apart = run(with(kQuick, {"--no-heidi", "--no-sheet", "--out", dir() + "/out", "--trace", dir() + "/t.scene"}));
  EXPECT_EQ(apart.status, 0) << apart.err;
}

// The modules the run loads after the boot are checked before it starts:
// a library directory without one is named with the missing file, and the
// run prints nothing and leaves nothing. A module the options leave out
// (--no-heidi, --no-sheet) may be missing.
TEST_F(DemoProgram, AMissingModuleIsNamedBeforeTheRun) {
  const std::string built = fs::path(LARK_DEMO_PROGRAM).parent_path().parent_path().string() + "/lib";
  const struct {
    const char *image;
    std::string says;
    std::vector<std::string> without; // options under which the run goes on without it
  } cases[] = {
      {"tolvadsm.so", "the device module the client driver loads", {}},
      {"varnhd.so", "the HEIDI plug-in", {"--no-heidi"}},
      {"tolvatab.so", "the display-properties extension", {"--no-sheet"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.image);
    const std::string lib = dir() + "/lib-without-" + c.image;
    fs::create_directories(lib);
    for (const fs::directory_entry &entry : fs::directory_iterator(built))
      if (entry.path().filename() != c.image) fs::create_symlink(entry.path(), lib / entry.path().filename());
    const std::string program = "env LARK_LIB_DIR=" + quoted(lib) + " " + quoted(LARK_DEMO_PROGRAM);
    const Outcome o = run(with(kQuick, {"--out", dir() + "/out"}), "", program);
    expectRefused(o, 1, {"LARK_LIB_DIR names " + lib + ", which holds no " + lib + "/" + c.image + ", " + c.says});
    EXPECT_FALSE(exists(dir() + "/out")) << "the refused run left its output directory";
    if (c.without.empty()) continue;
    const Outcome without = run(with(kQuick, with(c.without, {"--out", dir() + "/ran"})), "", program);
    EXPECT_EQ(without.status, 0) << without.err;
  }
}

// A sheet that cannot apply its configuration (a value the store cannot
// read) is a refused run: one line, nothing on standard output, no output
// directory or registry copy left.
TEST_F(DemoProgram, ASheetThatFailsIsARefusedRun) {
  const std::string registry = registryFile(
      "odd.reg", read(scratch_.path()) +
                     "\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\OpenGL\\Configs\\Odd]\n\"" +
                     std::string(300, 'n') + "\"=\"TRUE\"\n");
  const Outcome o = run(with(kQuick, {"--config", "Odd", "--out", dir() + "/out"}), registry);
  expectRefused(o, 1, {"the properties sheet could not apply the configuration \"Odd\""});
  EXPECT_FALSE(exists(dir() + "/out"));
}

// Inside the checkout the program was built from, a run writes only below
// its build directories or into a directory a run made (marked as such):
// never into the checkout's own directories, where it would replace
// tracked files (display/registry.reg) or add files among the sources.
class DemoInCheckout : public DemoProgram {
protected:
  void TearDown() override {
    std::error_code ignored;
    for (const std::string &path : made_) fs::remove_all(path, ignored);
  }
  // A name at the checkout's top of this test's own, removed at the end.
  std::string atTop(const std::string &name) {
    made_.push_back(std::string(LARK_SOURCE_DIR "/") + name + "-" + std::to_string(getpid()));
    return made_.back();
  }
  std::vector<std::string> made_;
};

TEST_F(DemoInCheckout, ARunNeverWritesAmongTheCheckoutsFiles) {
  const std::string checkout = LARK_SOURCE_DIR, fragment = checkout + "/display/registry.reg";
  const std::string fragmentBefore = read(fragment), readmeBefore = read(checkout + "/README.md");
  const std::string unmarked = atTop("demo-test-unmarked");
  fs::create_directories(unmarked);
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--out", checkout + "/display"}, "lies in the checkout's directory display, which holds the project's own files"},
      {{"--out", checkout}, "lies in the top of the checkout"},
      {{"--out", checkout + "/display/new"}, "lies in the checkout's directory display,"},
      {{"--out", checkout + "/tools/../display/"}, "lies in the checkout's directory display,"},
      {{"--out", dir() + "/out", "--trace", checkout + "/README.md"}, checkout + "/README.md lies in the top of the checkout"},
      {{"--out", unmarked}, "lies in the checkout's directory " + fs::path(unmarked).filename().string()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    expectRefused(run(with(kQuick, c.args)), 1, {c.says, "a run writes in the checkout only below build/ or into a directory a run made"});
    EXPECT_FALSE(exists(checkout + "/display/trace.txt"));
    EXPECT_FALSE(exists(checkout + "/display/new"));
    EXPECT_FALSE(exists(dir() + "/out"));
  }
  EXPECT_EQ(read(fragment), fragmentBefore);
  EXPECT_EQ(read(checkout + "/README.md"), readmeBefore);
  EXPECT_FALSE(exists(unmarked + "/registry.reg"));

  // A new directory at the top is the run's, and later runs write there
  // again, into new directories below it too.
  const std::string results = atTop("demo-test-results");
  for (const std::string &out : {results, results, results + "/deeper"}) {
    SCOPED_TRACE(out);
    const Outcome o = run(with(kQuick, {"--no-heidi", "--out", out}));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(exists(out + "/frame.png"));
    EXPECT_TRUE(exists(out + "/.lark-run-outputs"));
  }
}

// A long run started apart, with both streams in files of the
// scratch directory; its pid.
pid_t startLong(const std::string &scratch, const std::vector<std::string> &args) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(scratch.c_str()) != 0) _exit(127);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL); // not ignored as the caller's may be
    const int out = open("long.out", O_WRONLY | O_CREAT | O_TRUNC, 0666), err = open("long.err", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char *> argv{const_cast<char *>(LARK_DEMO_PROGRAM)};
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(LARK_DEMO_PROGRAM, argv.data());
    _exit(127);
  }
  return child;
}

// Waits until the file holds more than `bytes` (the run is drawing); false
// after 60 seconds.
bool grows(const std::string &path, off_t bytes) {
  for (int tries = 0; tries < 6000; ++tries) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// An interrupted run removes every output it was writing, an earlier run's
// file at such a path too (so no earlier image stays beside a cut trace),
// and the directories it made, and ends as the signal asks.
TEST_F(DemoProgram, AnInterruptedRunLeavesNoOutputs) {
  const std::vector<std::string> long_ = {"--frames", "100000", "--no-desktop", "--window", "16x16", "--scene", "triangles"};
  const std::string earlier = dir() + "/earlier";
  const Outcome first = run(with(kQuick, {"--out", earlier}));
  ASSERT_EQ(first.status, 0) << first.err;
  const struct {
    int signal;
    std::string out;
    std::string made; // the first directory the run made, "" when it made none
  } cases[] = {{SIGINT, dir() + "/fresh/deeper", dir() + "/fresh"}, {SIGTERM, earlier, ""}, {SIGHUP, dir() + "/hup", dir() + "/hup"}};
  // The earlier trace goes, so that the trace seen growing is the new run's.
  ASSERT_TRUE(fs::remove(earlier + "/trace.txt"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.out);
    const pid_t child = startLong(dir(), with(long_, {"--out", c.out}));
    ASSERT_GT(child, 0);
    const bool drawing = grows(c.out + "/trace.txt", 4096);
    kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(drawing) << read(dir() + "/long.err");
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << read(dir() + "/long.err");
    EXPECT_EQ(WTERMSIG(status), c.signal);
    for (const char *file : {"/trace.txt", "/frame.png", "/window.png", "/registry.reg"})
      EXPECT_FALSE(exists(c.out + file)) << file << " was left";
    if (c.made.empty()) EXPECT_TRUE(exists(c.out));
    else EXPECT_FALSE(exists(c.made)) << "a directory it made was left";
  }
}

// An option the run would not use is refused rather than dropped unseen.
TEST_F(DemoProgram, AnOptionTheRunWouldNotUseIsRefused) {
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--no-sheet", "--gamma", "2"}, "--gamma '2' has no use with --no-sheet, which applies no gamma: leave one of them out"},
      {{"--config=Nope", "--no-sheet"}, "--config 'Nope' has no use with --no-sheet, which applies no configuration"},
      {{"--heidi-scene", "a.scene", "--no-heidi"}, "--heidi-scene 'a.scene' has no use with --no-heidi, which plays no HEIDI scene"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    expectRefused(run(with(c.args, {"--out", dir() + "/out"})), 2, {c.says});
  }
}

// Without the sheet, a mode the registry's own DriverConfig keeps from a
// double-buffered format names the value in the registry file, and the
// ways to the mode are those open without --no-sheet's help.
TEST_F(DemoProgram, AModeRefusedWithoutTheSheetNamesTheRegistrysOwnValue) {
  std::string text = read(scratch_.path());
  text += "\n[HKEY_CURRENT_USER\\Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig]\n"
          "\"Config\"=\"Fast Swaps\"\n\"ColorRecovery\"=\"FALSE\"\n";
  const std::string registry = registryFile("off.reg", text);
  const Outcome o = run({"--display", "1600x1200x32", "--no-sheet", "--no-heidi", "--frames", "1", "--out", dir() + "/out"},
                        registry);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("which DriverConfig has \"FALSE\" in the registry file " + registry +
                       " itself (HKEY_CURRENT_USER\\Software\\Vantrel\\VtLumoraQL\\OpenGL\\DriverConfig; --no-sheet "
                       "keeps its settings as they are); run with a registry file whose DriverConfig has it on or "
                       "holds no \"ColorRecovery\" (no configuration of the registry turns it on)\n"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("applied before"), std::string::npos) << o.err;
}

// The summary's first line and each process's line say where the first
// window stands, which is not where asked when the screen cannot hold it
// there; in pipeline mode the HEIDI window never opens, so no note places
// it and the summary says it has none.
TEST_F(DemoProgram, TheSummaryAndNotesSayWhereTheWindowsStand) {
  const Outcome moved = run({"--display", "640x480", "--window", "600x440", "--processes", "4", "--frames", "1",
                             "--no-desktop", "--no-heidi", "--no-sheet", "--out", dir() + "/moved"});
  ASSERT_EQ(moved.status, 0) << moved.err;
  EXPECT_NE(moved.out.find("\ndisplay: 640x480, 32 bits per pixel; window 600x440 at 36,26\n"), std::string::npos)
      << moved.out;
  EXPECT_NE(moved.out.find("\nprocess 2: window 600x440 at 36,26;"), std::string::npos) << moved.out;

  const std::vector<std::string> crowded = {"--display", "640x480", "--window", "300x200", "--processes", "4",
                                            "--frames", "1", "--no-sheet"};
  const Outcome direct = run(with(crowded, {"--out", dir() + "/direct"}));
  ASSERT_EQ(direct.status, 0) << direct.err;
  EXPECT_NE(direct.err.find("HEIDI window does not fit beside the OpenGL windows"), std::string::npos) << direct.err;
  const Outcome pipeline = run(with(crowded, {"--pipeline", "--out", dir() + "/pipeline"}));
  ASSERT_EQ(pipeline.status, 0) << pipeline.err;
  EXPECT_EQ(pipeline.err.find("HEIDI window"), std::string::npos) << pipeline.err;
  EXPECT_NE(pipeline.out.find("\nheidi: process 6: no window; varnhd made no device: "), std::string::npos)
      << pipeline.out;
}

} // namespace
