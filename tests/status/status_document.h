// The rows of the status table at the end of docs/architecture.md: each
// status program checks its own rows against the tables it links, or, with
// LARK_WRITE_STATUS=1, rewrites them.
#pragma once

#include <string>
#include <vector>

namespace status_document {

struct Row {
  std::string what; // the first cell, which finds the row
  std::vector<std::string> names;
};

// The row as the table holds it: | what | count | `name`, `name` |.
std::string render(const Row &row);

// Checks (or rewrites) each row in the section; a failure names the row.
void checkRows(const std::vector<Row> &rows);

} // namespace status_document
