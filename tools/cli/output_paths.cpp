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

// Holds nothing: a directory a run made and left before it could mark it
// (killed outright), or one made by hand for the outputs.
bool empty(const fs::path &directory) {
  std::error_code failed;
  return fs::is_directory(directory, failed) && fs::directory_iterator(directory, failed) == fs::directory_iterator();
}

// The build tree p lies in (the nearest directory up from p holding a
// CMake cache), empty when none.
fs::path buildTreeOf(const fs::path &p) {
  for (fs::path at = p;; at = at.parent_path()) {
    struct stat st;
    if (stat((at / "CMakeCache.txt").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return at;
    if (at == at.parent_path()) return {};
  }
}

// Where runs write among a build's files: build/demo, the outputs
// scripts/demo names, and the directories runs made (marked).
bool runOutputs(const fs::path &directory) { return marked(directory) || directory == checkout() / "build" / "demo"; }

// The nearest directory that is there: p itself, or where a run would
// start making it.
fs::path nearestThere(const fs::path &p) {
  fs::path there = p;
  while (!isDirectory(there) && there != there.parent_path()) there = there.parent_path();
  return there;
}

// The path as a refusal names it: below the checkout relative to it.
std::string shown(const fs::path &p) {
  const fs::path relative = belowCheckout(p);
  return relative.empty() || relative == "." ? p.string() : relative.string();
}

// A directory a build made (a build tree or one inside it) that no run
// made: the refusal for given, which lies in it; empty otherwise.
std::string buildsOwn(const std::string &given, const fs::path &there) {
  const fs::path tree = buildTreeOf(there);
  if (tree.empty() || runOutputs(there)) return "";
  return given + " lies in " + shown(there) +
         ", a directory a build made, which holds the build's own files (its modules, its registry): a run writes "
         "there only into build/demo or a directory a run made";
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
  const fs::path there = nearestThere(p);
  if (std::string built = buildsOwn(directory, there); !built.empty()) return built;
  if (!amongSources(p)) return "";
  // New directories may start at the checkout's top; one that is there is
  // a run's when marked, or when it holds nothing at all.
  if (there == p ? marked(p) || empty(p) : (there == checkout() || marked(there))) return "";
  return refusal(directory, there);
}

std::string cli_outputFileProblem(const std::string &path) {
  const fs::path directory = resolved(path).parent_path();
  const fs::path there = nearestThere(directory);
  if (std::string built = buildsOwn(path, there); !built.empty()) return built;
  if (!amongSources(directory) || marked(directory)) return "";
  return refusal(path, there);
}

bool cli_isRunOutputDirectory(const std::string &directory) { return runOutputs(resolved(directory)); }
