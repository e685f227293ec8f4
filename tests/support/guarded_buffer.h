// A client buffer of `bytes` between two pages that cannot be touched, its
// last byte right before the second: a kernel that reads or writes past
// either end of it faults on the guard page (which the engine's secured
// access reports) instead of reaching other memory of the test process.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

class GuardedBuffer {
public:
  explicit GuardedBuffer(size_t bytes, uint8_t fill = 0xCD) : bytes_(bytes) {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    pages_ = (bytes + page_ - 1) / page_ + 2;
    base_ = static_cast<uint8_t *>(mmap(nullptr, pages_ * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_, page_, PROT_NONE);
    mprotect(base_ + (pages_ - 1) * page_, page_, PROT_NONE);
    data_ = base_ + (pages_ - 1) * page_ - bytes;
    std::memset(data_, fill, bytes);
  }
  ~GuardedBuffer() { munmap(base_, pages_ * page_); }
  GuardedBuffer(const GuardedBuffer &) = delete;
  GuardedBuffer &operator=(const GuardedBuffer &) = delete;
  uint8_t *data() const { return data_; }
  size_t size() const { return bytes_; }

private:
  size_t bytes_, page_, pages_;
  uint8_t *base_, *data_;
};
