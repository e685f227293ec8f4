// Whether a range of the process is mapped with an access, so guard pages,
// unmapped holes and read-only pages are told apart from usable client
// memory. The pages of a small range are touched first (client_copy.cpp): a
// page that faults cannot be used by the kernel side either, so that refusal
// is final and costs no system call. A touch that succeeds proves a write
// permission but not a read one (this processor reads write-only and
// execute-only pages), so read access is confirmed by one page-table
// request, and the kernel's list of the process's mappings decides only what
// that request refuses. A large range is judged by the list alone: touching
// every page would commit memory the range merely reserves (a client may
// name any of its address space), where the platform only checks the
// range's protections.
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

// Older C libraries lack the name; an older kernel answers EINVAL and the
// list decides.
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

// True when every page of [begin, end) lies in a mapping with read
// permission: populating the page tables for reading fails on a mapping
// without it and never touches the bytes. A refusal here is not final (the
// request also fails on odd mappings the list accepts, and on older
// kernels), so the caller asks the list then.
bool populateAcceptsRead(uintptr_t begin, uintptr_t end) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t first = begin & ~(page - 1);
  uintptr_t last = (end + page - 1) & ~(page - 1);
  if (last < end)
    return false;
  return madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_READ) == 0;
}

// Past this many bytes a range is not touched.
constexpr size_t kTouchedRangeBytes = 64 * 1024;

// True when the kernel's list of mappings shows [cursor, end) mapped
// without a hole and with the access asked for.
bool listAccepts(uintptr_t cursor, uintptr_t end, ULONG access) {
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

} // namespace

namespace eng {

bool rangeMapped(const void *address, size_t size, ULONG access) {
  const uintptr_t begin = reinterpret_cast<uintptr_t>(address);
  const uintptr_t end = begin + size;
  if (size == 0 || end < begin || inSanitizerMemory(begin, end))
    return false;
  if (size > kTouchedRangeBytes)
    return listAccepts(begin, end, access);
  if (!probeClient(address, size, access))
    return false;
  if (!(access & ENG_SECURE_READ) || populateAcceptsRead(begin, end))
    return true;
  return listAccepts(begin, end, access);
}

} // namespace eng
