// Reading and rewriting the rows of the "## Status" section.
#include "status/status_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace status_document {

namespace {

const char *const kDocument = LARK_SOURCE_DIR "/docs/architecture.md";

// A file that cannot be opened reads as an empty string, which checkRows turns into a failure.
// Binary mode keeps the line ends, so a rewrite leaves the rest of the document alone.
std::string readFile(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool writing() {
  const char *write = std::getenv("LARK_WRITE_STATUS");
  return write && std::string(write) == "1";
}

} // namespace

// Names {a, b} under "x" give "| x | 2 | `a`, `b` |", and no names give "| x | 0 | none |". No
// line end is added, since checkRows compares and replaces without it.
std::string render(const Row &row) {
  std::string line = "| " + row.what + " | " + std::to_string(row.names.size()) + " | ";
  for (size_t i = 0; i < row.names.size(); ++i) line += (i ? ", `" : "`") + row.names[i] + "`";
  return line + (row.names.empty() ? "none |" : " |");
}

void checkRows(const std::vector<Row> &rows) {
  std::string text = readFile(kDocument);
  ASSERT_FALSE(text.empty()) << kDocument;
  const size_t begin = text.find("\n## Status\n");
  ASSERT_NE(begin, std::string::npos) << "no \"## Status\" section in " << kDocument;
  // Searching from begin would find the section's own heading again.
  size_t end = text.find("\n## ", begin + 1);
  if (end == std::string::npos) end = text.size();
  bool rewrote = false;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    const size_t at = text.find("\n| " + row.what + " |", begin);
    ASSERT_TRUE(at != std::string::npos && at < end) << "the status table has no row for this";
    const size_t lineEnd = text.find('\n', at + 1);
    const std::string line = text.substr(at + 1, lineEnd - at - 1), expected = render(row);
    if (writing()) {
      text.replace(at + 1, line.size(), expected);
      // The row's length may change, so the section's end moves with it; a shorter row wraps the
      // unsigned difference, and the addition wraps back.
      end += expected.size() - line.size();
      rewrote = true;
    } else {
      EXPECT_EQ(line, expected)
          << "the status table is out of date: LARK_WRITE_STATUS=1 on the status programs rewrites it";
    }
  }
  // A missing row has already returned from the function, so a partly rewritten text does not
  // reach the file.
  if (rewrote) std::ofstream(kDocument, std::ios::binary) << text;
}

} // namespace status_document
