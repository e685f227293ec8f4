/*
 * Checks and reads files by path, answering with a bool and, only on failure, a reason in *why,
 * which must therefore not be null. text_readRegularFile runs text_checkRegularFile before opening
 * anything, so a FIFO is refused instead of blocking in fopen.
 */
#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <string_view>

bool text_checkRegularFile(const std::string &path, std::string *why) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *why = std::strerror(EISDIR);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    return false;
  }
  if (access(path.c_str(), R_OK) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  return true;
}

bool text_checkWritableFile(const std::string &path, std::string *why) {
  // This must come before the open, since O_CREAT would make a missing file look as if it had been
  // there.
  const bool existed = access(path.c_str(), F_OK) == 0;
  // O_NONBLOCK keeps the open from waiting for a reader when path is a FIFO.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  close(fd);
  if (!existed) unlink(path.c_str());
  return true;
}

bool text_readRegularFile(const std::string &path, std::string *text, std::string *why, size_t maxLine) {
  text->clear();
  if (!text_checkRegularFile(path, why))
    return false;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *why = std::strerror(errno);
    return false;
  }
  // Read in place, not grown by copies (up to the bound's worth past the
  // last line break when a line may not be longer).
  text->reserve(maxLine ? std::min(size_t(st.st_size), size_t(1) << 24) : size_t(st.st_size));
  char chunk[65536];
  size_t got = 0, lineStart = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    text->append(chunk, got);
    if (!maxLine) continue;
    const size_t lastBreak = std::string_view(chunk, got).rfind('\n');
    // The offset in text just past the last line break: with 110 bytes in all, 10 of them new and
    // a break at index 3, it is 104. A chunk without a break leaves it alone, so a line spanning
    // chunks is measured from its start.
    if (lastBreak != std::string_view::npos) lineStart = text->size() - got + lastBreak + 1;
    if (text->size() - lineStart > maxLine) break; // a line longer than any a reader takes
  }
  const bool failed = std::ferror(file) != 0;
  // Saved at once because fclose may change errno.
  const int readErrno = errno;
  std::fclose(file);
  if (failed) *why = std::strerror(readErrno);
  return !failed;
}
