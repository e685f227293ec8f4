#include "run_outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "output_paths.h"

namespace {

// What the handler removes, in a table it reads without allocating: a slot
// is written whole before the count takes it in.
struct Made {
  char path[PATH_MAX];
  bool directory;
};
constexpr size_t kMaxMade = 64;
Made made[kMaxMade];
std::atomic<size_t> madeCount{0};
// False once the outputs are kept: a signal then ends the program as usual.
std::atomic<bool> removing{true};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
// The handler's line per signal, made when the handlers are armed.
char lines[4][256];
size_t lineLengths[4];

sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

// Holds the handled signals back for its lifetime, so that a thing made and
// its note are one step for the handler.
class SignalsHeld {
public:
  SignalsHeld() {
    const sigset_t set = handledSignals();
    pthread_sigmask(SIG_BLOCK, &set, &was_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &was_, nullptr); }

private:
  sigset_t was_;
};

void note(const std::string &path, bool directory) {
  const size_t at = madeCount.load();
  if (at >= kMaxMade || path.size() >= PATH_MAX) return; // never more than a run's few outputs
  std::memcpy(made[at].path, path.c_str(), path.size() + 1);
  made[at].directory = directory;
  madeCount.store(at + 1);
}

// Files first, then directories, the latest made first: only a regular
// file goes, and only a directory left empty.
void removeAll() {
  if (!removing.exchange(false)) return;
  const size_t count = madeCount.load();
  for (size_t i = count; i-- > 0;) {
    struct stat st;
    if (!made[i].directory && lstat(made[i].path, &st) == 0 && S_ISREG(st.st_mode)) unlink(made[i].path);
  }
  for (size_t i = count; i-- > 0;)
    if (made[i].directory) rmdir(made[i].path);
}

void onSignal(int signal) {
  const int saved = errno;
  removeAll();
  for (size_t i = 0; i < std::size(kSignals); ++i)
    if (kSignals[i] == signal && write(STDERR_FILENO, lines[i], lineLengths[i]) < 0) break;
  errno = saved;
  // Ended as the signal asks, without a core file for the size limit.
  if (signal == SIGXFSZ) {
    const struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

// The process's umask (read by setting it, so set back at once).
mode_t creationMask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool marked(const std::string &directory) {
  struct stat st;
  return lstat((directory + "/" + kCliRunMark).c_str(), &st) == 0;
}

bool emptyDirectory(const std::string &directory) {
  DIR *dir = opendir(directory.c_str());
  if (!dir) return false;
  bool empty = true;
  while (const dirent *entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
  closedir(dir);
  return empty;
}

// The mark and a .gitignore that keeps every file of the directory out of
// git (itself included), each noted.
void mark(const std::string &directory) {
  const struct {
    const char *name, *text;
  } files[] = {
      {kCliRunMark, "Made by a run of the suite's programs: a directory of run outputs, no part of the sources.\n"},
      {".gitignore", "# Run outputs: none of them is a source.\n*\n"},
  };
  for (const auto &file : files) {
    const std::string path = directory + "/" + file.name;
    SignalsHeld held;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) continue; // there already: not the run's to remove
    note(path, false);
    const ssize_t written = write(fd, file.text, std::strlen(file.text));
    (void)written;
    close(fd);
  }
}

} // namespace

void cli_armRunCleanup(const char *program) {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    const int length =
        kSignals[i] == SIGXFSZ
            ? std::snprintf(lines[i], sizeof lines[i],
                            "%s: an output reached the file-size limit (ulimit -f): stopped, and what the run "
                            "wrote is removed\n",
                            program)
            : std::snprintf(lines[i], sizeof lines[i], "%s: stopped by SIG%s: what the run wrote is removed\n", program,
                            sigabbrev_np(kSignals[i]));
    lineLengths[i] = length > 0 ? std::min(size_t(length), sizeof lines[i] - 1) : 0;
  }
  struct sigaction handler {};
  handler.sa_handler = onSignal;
  handler.sa_mask = handledSignals();
  for (int signal : kSignals) {
    struct sigaction was {};
    if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaction(signal, &handler, nullptr);
  }
}

void cli_noteRunFile(const std::string &path) {
  SignalsHeld held;
  note(path, false);
}

bool cli_makeTemporaryDirectory(std::string *pattern) {
  SignalsHeld held;
  if (!mkdtemp(pattern->data())) return false;
  note(*pattern, true);
  return true;
}

std::string cli_outputKindProblem(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "cannot write " + path + ": " + std::strerror(EISDIR);
  const char *kind = S_ISFIFO(st.st_mode) ? "a FIFO" : S_ISSOCK(st.st_mode) ? "a socket" : S_ISBLK(st.st_mode) ? "a block device" : "no regular file";
  return path + " is " + kind + ": an output is written to a regular file (or a character device such as /dev/null)";
}

bool cli_prepareOutput(const std::string &path, CliOutput *out, std::string *error) {
  *out = CliOutput{path, path, false};
  if (!(*error = cli_outputKindProblem(path)).empty()) return false;
  struct stat st;
  const bool there = stat(path.c_str(), &st) == 0;
  if (there && S_ISCHR(st.st_mode)) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    close(fd);
    out->inPlace = true;
    return true;
  }
  // A file there that this user may not write is not replaced either.
  if (there && access(path.c_str(), W_OK) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::filesystem::path place(path);
  const std::string directory = place.has_parent_path() ? place.parent_path().string() : ".";
  std::string name = directory + "/." + place.filename().string() + ".tmpXXXXXX";
  SignalsHeld held;
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    const int saved = errno;
    // The reason the file itself would give ("No such file or directory"
    // for a missing directory), not the temporary name's.
    *error = "cannot write " + path + ": " + std::strerror(saved);
    return false;
  }
  note(name, false);
  // mkstemp makes the file for its owner alone; an output is made as any
  // other file would be.
  fchmod(fd, 0666 & ~creationMask());
  close(fd);
  out->writing = name;
  return true;
}

bool cli_makeOutputDirectory(const std::string &directory, std::string *error) {
  // The directories that are not there yet, outermost first.
  std::vector<std::string> missing;
  std::filesystem::path p = std::filesystem::path(directory).lexically_normal();
  if (p.filename().empty()) p = p.parent_path(); // "results/"
  for (; !p.empty(); p = p.parent_path()) {
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 || p == p.parent_path()) break;
    missing.insert(missing.begin(), p.string());
  }
  for (const std::string &dir : missing) {
    SignalsHeld held;
    if (mkdir(dir.c_str(), 0777) != 0) {
      if (errno == EEXIST) continue; // made meanwhile by another: not the run's
      *error = "cannot make the output directory " + directory + ": " + std::strerror(errno);
      return false;
    }
    note(dir, true);
    mark(dir);
  }
  struct stat st;
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "cannot make the output directory " + directory + ": " + std::strerror(errno ? errno : ENOTDIR);
    return false;
  }
  if (missing.empty() && !marked(directory) && cli_needsRunMark(directory) && emptyDirectory(directory)) mark(directory);
  return true;
}

bool cli_keepOutputs(const std::vector<CliOutput> &outputs, const std::vector<std::string> &drop, std::string *error) {
  SignalsHeld held;
  // Dropped first: an output put in place at such a path stays.
  for (const std::string &path : drop) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
  for (const CliOutput &out : outputs) {
    if (out.inPlace || std::rename(out.writing.c_str(), out.path.c_str()) == 0) continue;
    *error = "cannot put " + out.path + " in place: " + std::strerror(errno);
    removeAll();
    return false;
  }
  removing = false;
  return true;
}

void cli_removeRunOutputs() { removeAll(); }
