// Whether a range of the process is mapped with an access: read from the
// kernel's list of the process's mappings, so guard pages, unmapped holes
// and read-only pages are told apart from usable client memory.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine_internal.h"

namespace {

bool readMaps(std::string &text) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0)
      break;
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

} // namespace

namespace eng {

bool rangeMapped(const void *address, size_t size, ULONG access) {
  uintptr_t cursor = reinterpret_cast<uintptr_t>(address);
  uintptr_t end = cursor + size;
  if (size == 0 || end < cursor)
    return false;
  std::string text;
  if (!readMaps(text))
    return false;
  const char *p = text.c_str();
  while (*p) {
    char *next = nullptr;
    uintptr_t start = std::strtoull(p, &next, 16);
    if (*next != '-')
      return false;
    uintptr_t stop = std::strtoull(next + 1, &next, 16);
    const char *perms = next + 1;
    // Lines come in address order.
    if (stop > cursor) {
      if (start > cursor)
        return false; // a hole
      if (((access & ENG_SECURE_READ) && perms[0] != 'r') || ((access & ENG_SECURE_WRITE) && perms[1] != 'w'))
        return false;
      cursor = stop;
      if (cursor >= end)
        return true;
    }
    const char *eol = std::strchr(perms, '\n');
    if (!eol)
      break;
    p = eol + 1;
  }
  return false;
}

} // namespace eng
