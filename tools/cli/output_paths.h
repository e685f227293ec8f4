// Where the tools may write. An output never names a file the run reads
// (by path or, through a link, by identity); a run never writes among the
// files of the checkout it was built from: there, outside the build
// directories (build* at its top), it writes only into directories a run
// made, each of which holds the mark file kCliRunMark (or an empty one);
// and it never writes among a build's files: in a build tree (a directory
// holding a CMake cache, and everything below it) it writes only into
// build/demo or a directory a run made.
#pragma once

#include <string>
#include <vector>

// Whether a and b name one file: the same file on disk (hard or symbolic
// links included), or, where neither exists yet, the same resolved path.
bool cli_sameFile(const std::string &a, const std::string &b);

// A file the run reads, named by what named it ("--heidi-scene",
// "LARK_REGISTRY_FILE", ...), and one it writes.
struct CliPath {
  std::string what, path;
};
// Empty when no output names an input; else the refusal: "<output> names
// the <input> <path>: an output may not replace a file the run reads".
std::string cli_outputOverInput(const std::vector<CliPath> &outputs, const std::vector<CliPath> &inputs);

// The mark a run leaves in each directory it makes inside the checkout.
inline constexpr const char *kCliRunMark = ".lark-run-outputs";

// Empty when a run may make or write into directory; else why not (a
// directory of the checkout or of a build no run made, or a new one inside
// such).
std::string cli_outputDirectoryProblem(const std::string &directory);
// The same for a file the run writes into a directory that is there: in
// the checkout, outside build*, or in a build tree, that directory must
// hold the mark.
std::string cli_outputFileProblem(const std::string &path);
// Whether directory lies in the checkout outside its build directories,
// where a directory the run makes gets the mark.
bool cli_needsRunMark(const std::string &directory);
// Whether directory holds runs' outputs only: marked as a run's, or the
// checkout's build/demo (scripts/demo's outputs).
bool cli_isRunOutputDirectory(const std::string &directory);
