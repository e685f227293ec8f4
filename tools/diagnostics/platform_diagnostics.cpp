#include "platform_diagnostics.h"

#include <sys/stat.h>

#include <cerrno>

#include <mutex>
#include <vector>

#include "engine/boot.h"
#include "text_file.h"
#include "registry/registry.h"
#include "win32/win32.h"

namespace {

struct Diagnostics {
  std::mutex lock;
  std::vector<std::string> lines;
};
Diagnostics &diagnostics() {
  static Diagnostics *d = new Diagnostics; // the hook may run until exit
  return *d;
}

void keep(const char *text) {
  Diagnostics &d = diagnostics();
  std::lock_guard<std::mutex> guard(d.lock);
  std::string all = text;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) d.lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }
}

// A kept line is shown up to this many characters.
constexpr size_t kShownChars = 160;

} // namespace

void diagnostics_listen() { win32_setDebugOutputHook(keep); }

std::string diagnostics_first(const char *part) {
  Diagnostics &d = diagnostics();
  std::lock_guard<std::mutex> guard(d.lock);
  for (const std::string &line : d.lines) {
    if (line.find(part) == std::string::npos) continue;
    if (line.size() <= kShownChars) return line;
    // Never half of a \xNN the reporter wrote for an unprintable byte.
    size_t cut = kShownChars;
    const size_t escape = line.rfind("\\x", cut - 1);
    if (escape != std::string::npos && escape + 4 > cut) cut = escape;
    return line.substr(0, cut) + "...";
  }
  return "";
}

bool diagnostics_checkRegistryFile(const std::string &shown, std::string *error) {
  struct stat st;
  if (stat(reg_file(), &st) != 0 && errno == ENOENT) {
    *error = "the registry file " + shown + " does not exist";
    return false;
  }
  // Anything but a readable regular file is refused before it is read.
  std::string why;
  if (!text_checkRegularFile(reg_file(), &why)) {
    *error = "cannot read the registry " + shown + ": " + why;
    return false;
  }
  HKEY key = nullptr; // the first call reads the file
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ENG_DISPLAY_KEY, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS)
    RegCloseKey(key);
  const std::string problem = diagnostics_first("registry line ");
  if (!problem.empty()) {
    *error = shown + ": " + problem;
    return false;
  }
  return true;
}
