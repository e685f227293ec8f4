// Whether a range of the process is mapped with an access, so guard pages,
// unmapped holes and read-only pages are told apart from usable client
// memory. The common answer comes from one page-table request per access;
// anything it does not accept is decided by the kernel's list of the
// process's mappings, so the answers are the list's answers.
#include <fcntl.h>
#include <sys/mman.h>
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

// Older C libraries lack the names; an older kernel answers EINVAL and the
// list decides.
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// True only when every page of [begin, end) lies in a mapping with the
// access: populating the page tables for reading or writing fails on a hole
// or a mapping without read (or write) permission, and never touches the
// bytes. A refusal here is not final (the page-table request also fails on
// odd mappings the list accepts), so the caller asks the list then.
bool populateAccepts(uintptr_t begin, uintptr_t end, ULONG access) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t first = begin & ~(page - 1);
  uintptr_t last = (end + page - 1) & ~(page - 1);
  if (last < end)
    return false;
  void *base = reinterpret_cast<void *>(first);
  size_t length = last - first;
  if ((access & ENG_SECURE_READ) && madvise(base, length, MADV_POPULATE_READ) != 0)
    return false;
  if ((access & ENG_SECURE_WRITE) && madvise(base, length, MADV_POPULATE_WRITE) != 0)
    return false;
  return (access & (ENG_SECURE_READ | ENG_SECURE_WRITE)) != 0;
}

} // namespace

namespace eng {

bool rangeMapped(const void *address, size_t size, ULONG access) {
  uintptr_t cursor = reinterpret_cast<uintptr_t>(address);
  uintptr_t end = cursor + size;
  if (size == 0 || end < cursor)
    return false;
  if (populateAccepts(cursor, end, access))
    return true;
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
