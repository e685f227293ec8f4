#include "demo_outputs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "command_line.h"
#include "output_paths.h"

namespace {

// The directory an output file goes into.
std::string directoryOf(const std::string &path) {
  const std::string directory = std::filesystem::path(path).parent_path().string();
  return directory.empty() ? "." : directory;
}

// Whether path and the open directory fd are one directory still (a run
// that held it and failed removes a directory it made).
bool stillThere(const std::string &path, int fd) {
  struct stat named, held;
  return stat(path.c_str(), &named) == 0 && fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

// Makes the output directory and holds it until the program ends (the lock
// goes with the process): a run that finds it held waits for the other.
bool holdDirectory(const std::string &directory, std::string *error) {
  constexpr int kTries = 8; // each a directory another run removed while this one waited
  for (int tries = 0; tries < kTries; ++tries) {
    if (!cli_makeOutputDirectory(directory, error)) return false;
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *error = "cannot open the output directory " + directory + ": " + std::strerror(errno);
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      demo_say("waiting for the other run writing into " + directory + " to end ...");
      while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
    if (stillThere(directory, fd)) return true; // held until the program ends
    close(fd);
  }
  *error = "cannot hold the output directory " + directory + ": other runs keep removing it";
  return false;
}

} // namespace

std::vector<CliOutput> DemoOutputs::all(const DemoOptions &options) const {
  std::vector<CliOutput> outputs = {trace, frame, window};
  if (options.sheet) outputs.push_back(registry);
  return outputs;
}

bool demo_checkOutputs(const DemoOptions &options, std::string *error) {
  *error = cli_outputDirectoryProblem(options.outDir);
  for (const std::string &path : demo_outputPaths(options)) {
    if (!error->empty()) return false;
    if (!cli_sameFile(directoryOf(path), options.outDir)) *error = cli_outputFileProblem(path);
    if (error->empty()) *error = cli_outputKindProblem(path);
  }
  return error->empty();
}

bool demo_prepareOutputs(const DemoOptions &options, DemoOutputs *outputs, std::string *error) {
  if (!holdDirectory(options.outDir, error)) return false;
  if (!cli_prepareOutput(demo_tracePath(options), &outputs->trace, error) ||
      !cli_prepareOutput(demo_framePath(options), &outputs->frame, error) ||
      !cli_prepareOutput(demo_windowPath(options), &outputs->window, error))
    return false;
  if (!options.sheet) return true;
  if (!cli_prepareOutput(demo_registryCopyPath(options), &outputs->registry, error)) return false;
  // The registry store replaces its file through a temporary file of its
  // own beside it: an interrupt removes that too.
  const std::filesystem::path copy(outputs->registry.writing);
  cli_noteRunFile((copy.parent_path() / ("." + copy.filename().string() + ".tmp" + std::to_string(getpid()))).string());
  return true;
}

bool demo_keepOutputs(const DemoOptions &options, const DemoOutputs &outputs, std::string *error) {
  std::vector<std::string> drop;
  if (!options.sheet && cli_isRunOutputDirectory(options.outDir)) drop.push_back(demo_registryCopyPath(options));
  return cli_keepOutputs(outputs.all(options), drop, error);
}

std::string demo_writeFailure(const std::string &what, const std::string &path, int savedErrno) {
  return "cannot write " + what + " " + path + ": " +
         (savedErrno ? std::string(std::strerror(savedErrno)) : std::string("nothing to write"));
}

std::string demo_summaryFailure(FILE *out) {
  errno = 0;
  const bool flushed = std::fflush(out) == 0;
  const int saved = errno;
  if (flushed && !std::ferror(out)) return "";
  return "cannot write the summary to standard output: " +
         std::string(saved ? std::strerror(saved) : "a write failed");
}

void demo_say(const std::string &message) { cli_error("lark_demo", message); }
