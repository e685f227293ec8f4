#include "demo_outputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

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
