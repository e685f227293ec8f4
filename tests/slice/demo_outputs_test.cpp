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

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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
// a library directory without one is named with the missing file, one that
// is there but does not load with the loader's reason, and the run prints
// nothing and leaves nothing. A module the options leave out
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
    // There but no module: cut short (the loader would map it past its end
    // and die of a bus error) or no ELF file at all; named with the reason.
    const std::string image = lib + "/" + c.image;
    const std::string whole = read(built + "/" + c.image);
    for (const std::string &broken : {whole.substr(0, 4096), std::string("not a module\n")}) {
      SCOPED_TRACE(broken.size());
      std::ofstream(image, std::ios::binary | std::ios::trunc) << broken;
      const Outcome corrupt = run(with(kQuick, {"--out", dir() + "/out"}), "", program);
      expectRefused(corrupt, 1, {image + ", " + c.says, ", does not load: ",
                                 broken.size() == 4096 ? "the file is cut short: it holds 4096 bytes" : "file too short"});
      EXPECT_FALSE(exists(dir() + "/out")) << "the refused run left its output directory";
    }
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
  std::ofstream(unmarked + "/notes.txt") << "a file of the project's\n";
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
  // again, into new directories below it too; an empty directory (one a
  // run was stopped in before it could mark it) is taken and marked. Git
  // leaves a run's directories out (a .gitignore in each).
  const std::string results = atTop("demo-test-results"), empty = atTop("demo-test-empty");
  fs::create_directories(empty);
  for (const std::string &out : {results, results, results + "/deeper", empty}) {
    SCOPED_TRACE(out);
    const Outcome o = run(with(kQuick, {"--no-heidi", "--out", out}));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(exists(out + "/frame.png"));
    EXPECT_TRUE(exists(out + "/.lark-run-outputs"));
    EXPECT_NE(read(out + "/.gitignore").find("\n*\n"), std::string::npos) << read(out + "/.gitignore");
  }
  // Where the checkout is a git work tree, git sees none of their files.
  if (std::system(("git -C " + quoted(checkout) + " rev-parse --git-dir >/dev/null 2>&1").c_str()) == 0) {
    const int status = std::system(("git -C " + quoted(checkout) + " status --porcelain --untracked-files=all -- " +
                                    quoted(results) + " " + quoted(empty) + " >" + quoted(dir() + "/git-status")).c_str());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(dir() + "/git-status"), "") << "git sees a run's outputs";
  }
}

// Nothing a run writes replaces what a build made or goes among a build's
// files: the tree the program was built in refuses every output outside
// build/demo and the directories runs made, in one line before anything
// runs, and every file there stays as it was (the default registry, a
// module). A run's own directory in the build tree takes outputs.
TEST_F(DemoInCheckout, ARunNeverWritesAmongABuildsFiles) {
  const std::string tree = fs::path(LARK_DEMO_PROGRAM).parent_path().parent_path().string();
  const std::string registry = read(tree + "/etc/registry.reg"), module = read(tree + "/lib/tolvadsm.so"),
                    stamp = read(tree + "/demo-built.stamp");
  const std::string copy = registryFile("copy.reg", registry);
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--out", tree + "/etc", "--config", "Stereo"}, tree + "/etc lies in "},
      {{"--out", tree + "/lib"}, "/lib, a directory a build made"},
      {{"--out", tree + "/etc/new"}, "/etc, a directory a build made"},
      {{"--out", dir() + "/out", "--frame-png", tree + "/lib/tolvadsm.so"}, "/lib, a directory a build made"},
      {{"--out", dir() + "/out", "--window-png", tree + "/lib/vtddraw.so"}, "/lib, a directory a build made"},
      {{"--out", dir() + "/out", "--trace", tree + "/demo-built.stamp"},
       "/" + fs::path(tree).filename().string() + ", a directory a build made"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    expectRefused(run(with(kQuick, c.args), copy), 1, {c.says, "a run writes there only into build/demo or a directory a run made"});
    EXPECT_FALSE(exists(dir() + "/out"));
    EXPECT_FALSE(exists(tree + "/etc/new"));
  }
  EXPECT_EQ(read(tree + "/etc/registry.reg"), registry);
  EXPECT_EQ(read(tree + "/lib/tolvadsm.so"), module);
  EXPECT_EQ(read(tree + "/demo-built.stamp"), stamp);

  const std::string own = tree + "/demo-test-run-" + std::to_string(getpid());
  made_.push_back(own);
  fs::create_directories(own);
  std::ofstream(own + "/.lark-run-outputs") << "made by a run\n";
  const Outcome o = run(with(kQuick, {"--no-heidi", "--out", own}));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(exists(own + "/trace.txt"));
}

// A long run started apart, with both streams in files of the scratch
// directory (named after `name`) and the file-size limit `limit` (0: none);
// its pid.
pid_t startLong(const std::string &scratch, const std::vector<std::string> &args, const std::string &name = "long",
                rlim_t limit = 0) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(scratch.c_str()) != 0) _exit(127);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) std::signal(signal, SIG_DFL); // not ignored as the caller's may be
    const int out = open((name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666),
              err = open((name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, 1);
    dup2(err, 2);
    if (limit) {
      const struct rlimit size = {limit, limit};
      setrlimit(RLIMIT_FSIZE, &size);
    }
    std::vector<char *> argv{const_cast<char *>(LARK_DEMO_PROGRAM)};
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(LARK_DEMO_PROGRAM, argv.data());
    _exit(127);
  }
  return child;
}

// Waits until done() holds, at most 60 seconds.
bool waitFor(const std::function<bool()> &done) {
  for (int tries = 0; tries < 6000; ++tries) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The temporary file a run writes `name` under in directory, "" when none.
std::string writing(const std::string &directory, const std::string &name) {
  std::error_code failed;
  for (fs::directory_iterator it(directory, failed), end; !failed && it != end; it.increment(failed))
    if (it->path().filename().string().rfind("." + name + ".tmp", 0) == 0) return it->path().string();
  return "";
}

// Waits until the file holds more than `bytes`; false after 60 seconds.
bool grows(const std::function<std::string()> &path, off_t bytes) {
  return waitFor([&] {
    struct stat st;
    const std::string p = path();
    return !p.empty() && stat(p.c_str(), &st) == 0 && st.st_size > bytes;
  });
}

// Every entry below directory with its contents ("/" for a directory).
std::map<std::string, std::string> snapshot(const std::string &directory) {
  std::map<std::string, std::string> files;
  std::error_code failed;
  for (fs::recursive_directory_iterator it(directory, failed), end; !failed && it != end; it.increment(failed))
    files[fs::relative(it->path(), directory).string()] = it->is_directory() ? "/" : read(it->path().string());
  return files;
}

std::vector<std::string> names(const std::map<std::string, std::string> &files) {
  std::vector<std::string> out;
  for (const auto &[name, text] : files) out.push_back(name);
  return out;
}

// An interrupted run removes what it made (the directories, their marks,
// every temporary file, the registry store's own), says so in one line and
// ends as the signal asks, wherever it is stopped: as soon as its output
// directory appears, or while it draws; and an earlier run's outputs in the
// directory stay byte for byte as they were. A file-size limit (ulimit -f)
// is met alike. The next run into the place is never refused.
TEST_F(DemoInCheckout, AnInterruptedRunLeavesWhatWasThere) {
  const std::vector<std::string> long_ = {"--frames", "100000", "--no-desktop", "--window", "16x16", "--scene", "triangles"};
  const std::string earlier = dir() + "/earlier";
  ASSERT_EQ(run(with(kQuick, {"--out", earlier})).status, 0);
  const std::string atTheTop = atTop("demo-test-resint");
  enum Stop { kDirectoryMade, kDrawing };
  const struct {
    int signal;
    Stop stop;
    std::string out, made; // made: the first directory the run makes, "" when none
    rlim_t limit = 0;
  } cases[] = {
      {SIGTERM, kDirectoryMade, atTheTop + "/a", atTheTop},
      {SIGINT, kDirectoryMade, dir() + "/fresh/deeper", dir() + "/fresh"},
      {SIGINT, kDrawing, dir() + "/fresh/deeper", dir() + "/fresh"},
      {SIGTERM, kDrawing, earlier, ""},
      {SIGHUP, kDrawing, atTheTop + "/b", atTheTop},
      {SIGXFSZ, kDrawing, earlier, "", 1 << 20}, // sent by the kernel at the limit
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.out + " " + std::to_string(c.signal) + (c.stop == kDirectoryMade ? " made" : " drawing"));
    const auto before = snapshot(c.out);
    const pid_t child = startLong(dir(), with(long_, {"--out", c.out}), "long", c.limit);
    ASSERT_GT(child, 0);
    bool reached = true;
    if (c.stop == kDirectoryMade) reached = waitFor([&] { return exists(c.out); });
    else if (!c.limit) reached = grows([&] { return writing(c.out, "trace.txt"); }, 4096);
    if (!c.limit) kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string err = read(dir() + "/long.err");
    ASSERT_TRUE(reached) << err;
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << err;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    // One line besides the note on the trace's size.
    EXPECT_EQ(lines(err) - (err.rfind("lark_demo: note: the trace will take", 0) == 0), 1u) << err;
    EXPECT_NE(err.find(c.signal == SIGXFSZ ? "lark_demo: an output reached the file-size limit (ulimit -f)"
                                           : std::string("lark_demo: stopped by SIG") + sigabbrev_np(c.signal)),
              std::string::npos)
        << err;
    if (c.made.empty()) {
      EXPECT_EQ(names(snapshot(c.out)), names(before));
      EXPECT_TRUE(snapshot(c.out) == before) << "an earlier run's outputs changed";
    } else {
      EXPECT_FALSE(exists(c.made)) << "a directory it made was left";
    }
    // The next run into the place is not refused.
    const Outcome next = run(with(kQuick, {"--no-heidi", "--out", c.out}));
    EXPECT_EQ(next.status, 0) << next.err;
    if (c.made.empty()) continue;
    fs::remove_all(c.made);
  }
}

// A run that is refused or fails, wherever it stops (before it writes, at
// the boot, at the sheet, on the HEIDI window, on an output), leaves an
// earlier run's directory byte for byte as it was: each output is written
// under a temporary name and put in place only when the run ends well.
TEST_F(DemoProgram, ARefusedRunLeavesAnEarlierRunsOutputsAsTheyWere) {
  const std::string out = dir() + "/x";
  ASSERT_EQ(run({"--frames", "1", "--no-desktop", "--config", "Stereo", "--out", out}).status, 0);
  const auto before = snapshot(out);
  ASSERT_NE(before.at("registry.reg").find("\"Config\"=\"Stereo\""), std::string::npos);
  const std::string fifo = dir() + "/fifo", big = dir() + "/big.scene";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  std::ofstream(big) << "window 2000 2000\ndot 4,4,1\n";
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--display", "641x480"}, "641x480"},                           // at the boot, after the registry copy
      {{"--config", "Nope"}, "the registry holds no configuration"},   // before anything is written
      {{"--heidi-scene", big}, big + ": "},                            // after the boot
      {{"--trace", fifo}, "is a FIFO"},                                // an output that is no file
      {{"--window-png", dir() + "/no/such/w.png"}, "cannot write " + dir() + "/no/such/w.png"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Outcome o = run(with(with(kQuick, c.args), {"--out", out}));
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(lines(o.err), 1u) << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_EQ(names(snapshot(out)), names(before));
    EXPECT_TRUE(snapshot(out) == before) << "the earlier run's outputs changed";
  }
  // A run that fails after drawing (an output on a full device) puts none
  // of its files in place either.
  const Outcome full = run(with(kQuick, {"--trace", "/dev/full", "--out", out}));
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.out.find("screen image: " + out + "/frame.png (not kept: the run failed)"), std::string::npos) << full.out;
  EXPECT_TRUE(snapshot(out) == before) << "the earlier run's outputs changed";
  // A run without the sheet removes the earlier registry copy, which would
  // otherwise pass for its own.
  const Outcome plain = run(with(kQuick, {"--no-sheet", "--out", out}));
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(exists(out + "/registry.reg"));
  EXPECT_NE(read(out + "/frame.png"), before.at("frame.png"));
}

// One run at a time writes into a directory: a second run into it waits,
// saying so in one line, until the first has ended, and then writes its
// own outputs whole; the two never mix in one trace.
TEST_F(DemoProgram, TwoRunsIntoOneDirectoryTakeTurns) {
  const std::string out = dir() + "/shared";
  const pid_t first = startLong(dir(), {"--frames", "100000", "--no-desktop", "--window", "16x16", "--scene", "triangles",
                                        "--no-heidi", "--out", out}, "first");
  ASSERT_TRUE(grows([&] { return writing(out, "trace.txt"); }, 4096)) << read(dir() + "/first.err");
  const pid_t second = startLong(dir(), with(kQuick, {"--no-heidi", "--out", out}), "second");
  const bool waits = waitFor([&] { return lines(read(dir() + "/second.err")) == 1; });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  const bool secondEnded = waitpid(second, &status, WNOHANG) == second;
  kill(first, SIGTERM);
  ASSERT_EQ(waitpid(first, &status, 0), first);
  if (!secondEnded) {
    ASSERT_EQ(waitpid(second, &status, 0), second);
  }
  EXPECT_TRUE(waits);
  EXPECT_FALSE(secondEnded) << "the second run did not wait";
  EXPECT_EQ(read(dir() + "/second.err"), "lark_demo: waiting for the other run writing into " + out + " to end ...\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string trace = read(out + "/trace.txt");
  EXPECT_NE(trace.find("# Vertices the geometry processor emitted"), std::string::npos);
  EXPECT_EQ(trace.find("# submission 0:"), trace.rfind("# submission 0:")) << "two runs in one trace";
  EXPECT_EQ(writing(out, "trace.txt"), "");
}

// A run whose trace will be large says so as it starts: the size it
// expects and how to leave the trace out; a short run, or one without the
// trace, says nothing of it.
TEST_F(DemoProgram, ALargeTraceIsNewsAtTheStart) {
  const std::vector<std::string> long_ = {"--frames", "100000", "--no-desktop", "--window", "16x16", "--no-heidi", "--no-sheet"};
  const pid_t child = startLong(dir(), with(long_, {"--out", dir() + "/big"}));
  const bool said = waitFor([&] { return read(dir() + "/long.err").find('\n') != std::string::npos; });
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string err = read(dir() + "/long.err");
  ASSERT_TRUE(said);
  EXPECT_EQ(err.rfind("lark_demo: note: the trace will take about ", 0), 0u) << err;
  EXPECT_NE(err.find(" GB (100000 frames of about "), std::string::npos) << err;
  EXPECT_NE(err.find("; --trace /dev/null leaves it out\n"), std::string::npos) << err;
  for (const std::vector<std::string> &quiet : {with(kQuick, {"--no-heidi"}), std::vector<std::string>{"--frames", "2000", "--no-desktop", "--window", "16x16", "--no-heidi", "--no-sheet", "--trace", "/dev/null"}}) {
    const Outcome o = run(with(quiet, {"--out", dir() + "/quiet"}));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err.find("the trace will take"), std::string::npos) << o.err;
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
