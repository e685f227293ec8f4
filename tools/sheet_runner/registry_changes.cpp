/*
 * Compares two registry file texts by reducing each to a map from key line to its set of value
 * lines. Line order and repeated lines therefore never count as changes. A value whose data
 * changed shows as a "+" line with the new text and a "-" line with the old.
 */
#include "registry_changes.h"

#include <map>
#include <set>
#include <sstream>

namespace {
using Keys = std::map<std::string, std::set<std::string>>;

Keys parse(const std::string &text) {
  Keys keys;
  std::istringstream in(text);
  std::string line, key;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // A value may run over several lines, each but the last ending in '\'.
    std::string next;
    // Joining drops the backslash and the next line's indent, so a value wrapped at another column
    // still compares equal.
    while (!line.empty() && line.back() == '\\' && std::getline(in, next)) {
      line.pop_back();
      const size_t start = next.find_first_not_of(" \t");
      line += start == std::string::npos ? "" : next.substr(start);
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
    }
    // Comments are the file's own, not values.
    if (line.empty() || line == "REGEDIT4" || line.front() == ';')
      continue;
    if (line.front() == '[') {
      key = line;
      keys[key];
    } else {
      keys[key].insert(line);
    }
  }
  return keys;
}
} // namespace

std::vector<std::string> registryChanges(const std::string &before, const std::string &after) {
  const Keys old = parse(before), now = parse(after);
  std::vector<std::string> out;
  for (const auto &[key, lines] : now) {
    auto was = old.find(key);
    if (was == old.end())
      out.push_back("registry: new key " + key);
    for (const std::string &line : lines)
      if (was == old.end() || !was->second.count(line))
        out.push_back("registry: " + key + " + " + line);
    if (was != old.end())
      for (const std::string &line : was->second)
        if (!lines.count(line))
          out.push_back("registry: " + key + " - " + line);
  }
  // A removed key is one line; its values are not listed.
  for (const auto &[key, lines] : old)
    if (!now.count(key))
      out.push_back("registry: key removed " + key);
  return out;
}
