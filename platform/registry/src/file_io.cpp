/*
 * Reads a whole file into a string and replaces a whole file's content through plain POSIX calls.
 * Both functions report trouble by return value and close their descriptor on every path. The
 * reader keeps a missing file apart from an unreadable one, so that its caller can take the first
 * as empty.
 */
#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reg_detail {

ReadResult readWholeFile(const std::string &path, std::string &text) {
  text.clear();
  // Not blocking: a FIFO must not hold the open; only a regular file is
  // read (a device such as /dev/zero would never end).
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ReadResult::Failed;
  }
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      close(fd);
      return ReadResult::Failed;
    }
    if (n == 0)
      break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ReadResult::Read;
}

static bool writeAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool replaceFile(const std::string &path, const std::string &text) {
  size_t slash = path.rfind('/');
  // For "/a/b.reg" and process 12 the temporary is "/a/.b.reg.tmp12"; sharing the directory keeps
  // it on the same file system, which rename needs.
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = dir + "/." + base + ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  bool ok = writeAll(fd, text) && fsync(fd) == 0;
  // close stands first so that it runs even after a failed write.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures here do not change the result: the new file is already in place.
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

} // namespace reg_detail
