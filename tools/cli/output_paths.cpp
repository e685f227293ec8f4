#include "output_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#ifndef LARK_CHECKOUT_DIR
#error "the build names the checkout"
#endif

namespace fs = std::filesystem;

namespace {

// The path as the file system resolves it: absolute, links and "." and
// ".." followed where the path exists.
fs::path resolved(const std::string &path) {
  std::error_code failed;
  const fs::path absolute = fs::absolute(path, failed);
  fs::path whole = failed ? fs::path(path).lexically_normal() : fs::weakly_canonical(absolute, failed);
  if (failed) whole = absolute.lexically_normal();
  if (whole.filename().empty() && whole.has_relative_path()) whole = whole.parent_path(); // "results/"
  return whole;
}

const fs::path &checkout() {
  static const fs::path dir = resolved(LARK_CHECKOUT_DIR);
  return dir;
}

// The path below the checkout (empty when it is no part of it; "." for the
// checkout itself).
fs::path belowCheckout(const fs::path &p) {
  const fs::path relative = p.lexically_relative(checkout());
  if (relative.empty() || *relative.begin() == "..") return {};
  return relative;
}

// In the checkout, outside the build directories at its top.
bool amongSources(const fs::path &p) {
  const fs::path relative = belowCheckout(p);
  if (relative.empty()) return false;
  const std::string top = relative.begin()->string();
  return top.rfind("build", 0) != 0;
}

bool isDirectory(const fs::path &p) {
  std::error_code failed;
  return fs::is_directory(p, failed);
}

bool marked(const fs::path &directory) {
  struct stat st;
  return lstat((directory / kCliRunMark).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string refusal(const std::string &given, const fs::path &directory) {
  const fs::path relative = belowCheckout(directory);
  const std::string where = relative == "." ? "the top of the checkout " + checkout().string()
                                            : "the checkout's directory " + relative.string();
  return given + " lies in " + where +
         ", which holds the project's own files: a run writes in the checkout only below build/ or into a "
         "directory a run made (a new one at the checkout's top, such as results)";
}

} // namespace

bool cli_sameFile(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return resolved(a) == resolved(b);
}

std::string cli_outputOverInput(const std::vector<CliPath> &outputs, const std::vector<CliPath> &inputs) {
  for (const CliPath &out : outputs)
    for (const CliPath &in : inputs)
      if (!out.path.empty() && !in.path.empty() && cli_sameFile(out.path, in.path))
        return out.what + " names the " + in.what + " " + in.path + ": an output may not replace a file the run reads";
  return "";
}

bool cli_needsRunMark(const std::string &directory) { return amongSources(resolved(directory)); }

std::string cli_outputDirectoryProblem(const std::string &directory) {
  const fs::path p = resolved(directory);
  if (!amongSources(p)) return "";
  // The nearest directory that is there: the one itself, or where the run
  // would start making it. New directories may start at the checkout's top.
  fs::path there = p;
  while (!isDirectory(there) && there != there.parent_path()) there = there.parent_path();
  if (there == p ? marked(p) : (there == checkout() || marked(there))) return "";
  return refusal(directory, there);
}

std::string cli_outputFileProblem(const std::string &path) {
  const fs::path p = resolved(path);
  const fs::path directory = p.parent_path();
  if (!amongSources(directory) || marked(directory)) return "";
  fs::path there = directory;
  while (!isDirectory(there) && there != there.parent_path()) there = there.parent_path();
  return refusal(path, there);
}
