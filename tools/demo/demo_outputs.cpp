#include "demo_outputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "output_paths.h"

namespace {

// Opens path for writing without truncating it; a file made only for the
// test is removed again.
bool writable(const std::string &path, std::string *error) {
  const bool existed = access(path.c_str(), F_OK) == 0;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0666);
  if (fd < 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  if (!existed) unlink(path.c_str());
  return true;
}

} // namespace

bool demo_prepareOutputs(const DemoOptions &options, std::string *error, DemoMade *made) {
  // Nothing is written among the checkout's own files: checked before
  // anything is made.
  *error = cli_outputDirectoryProblem(options.outDir);
  for (const std::string &path : demo_outputPaths(options)) {
    if (!error->empty()) return false;
    std::string directory = std::filesystem::path(path).parent_path().string();
    if (directory.empty()) directory = ".";
    if (!cli_sameFile(directory, options.outDir)) *error = cli_outputFileProblem(path);
  }
  if (!error->empty()) return false;
  std::error_code failed;
  // The directories that are not there yet, deepest first.
  std::vector<std::string> missing;
  std::filesystem::path out = std::filesystem::path(options.outDir).lexically_normal();
  if (out.filename().empty()) out = out.parent_path(); // "results/"
  for (std::filesystem::path p = out; !p.empty(); p = p.parent_path()) {
    if (std::filesystem::exists(p, failed) || p == p.parent_path()) break;
    missing.push_back(p.string());
  }
  std::filesystem::create_directories(options.outDir, failed);
  for (const std::string &directory : missing)
    if (std::filesystem::is_directory(directory)) made->directories.push_back(directory);
  if (failed) {
    *error = "cannot make the output directory " + options.outDir + ": " + failed.message();
    return false;
  }
  // A directory made in the checkout is marked as a run's, so that later
  // runs may write into it again.
  for (const std::string &directory : made->directories) {
    if (!cli_needsRunMark(directory)) continue;
    const std::string mark = directory + "/" + kCliRunMark;
    std::ofstream(mark) << "Made by lark_demo: a directory of run outputs, no part of the checkout's sources.\n";
    made->files.push_back(mark);
  }
  for (const std::string &path : {demo_tracePath(options), demo_framePath(options), demo_windowPath(options)})
    if (!writable(path, error)) return false;
  return true;
}

void demo_removeMade(const DemoMade &made) {
  for (const std::string &file : made.files) unlink(file.c_str());
  for (const std::string &directory : made.directories) rmdir(directory.c_str());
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
