// A heap for the client driver's allocator that counts its calls, remembers
// the blocks it freed and fails on request. Installed for the lifetime of the
// object; the previous heap comes back afterwards.
#pragma once

#include "glob/glob_heap.h"

#include <cstddef>
#include <set>
#include <vector>

class TestHeap {
 public:
  TestHeap();
  ~TestHeap();
  TestHeap(const TestHeap &) = delete;
  TestHeap &operator=(const TestHeap &) = delete;

  int allocCalls = 0;   // alloc and calloc
  int reallocCalls = 0;
  std::vector<void *> freed;
  bool failAllocs = false;
  bool failReallocs = false;
  size_t failSize = 0; // when nonzero, allocations of exactly this size fail
  int failAt = 0;       // when nonzero, the alloc or calloc whose allocCalls count reaches it fails
  std::vector<size_t> allocSizes; // byte size of every alloc and calloc, in order
  std::set<void *> live;          // blocks this heap handed out and has not freed

  bool wasFreed(const void *block) const;

 private:
  GlobHeap previous_;
};
