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

bool demo_prepareOutputs(const DemoOptions &options, std::string *error) {
  std::error_code failed;
  std::filesystem::create_directories(options.outDir, failed);
  if (failed) {
    *error = "cannot make the output directory " + options.outDir + ": " + failed.message();
    return false;
  }
  for (const std::string &path : {demo_tracePath(options), demo_framePath(options), demo_windowPath(options)})
    if (!writable(path, error)) return false;
  return true;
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
