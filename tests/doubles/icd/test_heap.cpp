/*
 * Puts counting versions of the four allocator functions into vtGlob_heap while a TestHeap exists.
 * They receive no object, so they reach its counters and failure switches through active, which
 * the constructor sets before installing them.
 */
#include "doubles/icd/test_heap.h"

#include <algorithm>
#include <cstdlib>

namespace {
TestHeap *active = nullptr;

// Callers count the call first, so failAt = 1 fails the first alloc or calloc after installation.
bool fails(size_t size) {
  return active->failAllocs || (active->failSize != 0 && size == active->failSize) ||
         (active->failAt != 0 && active->allocCalls == active->failAt);
}

void *handedOut(void *block) {
  if (block) active->live.insert(block);
  return block;
}

void *testAlloc(size_t size) {
  ++active->allocCalls;
  active->allocSizes.push_back(size);
  return fails(size) ? nullptr : handedOut(std::malloc(size));
}
void *testCalloc(size_t count, size_t size) {
  ++active->allocCalls;
  active->allocSizes.push_back(count * size);
  return fails(count * size) ? nullptr : handedOut(std::calloc(count, size));
}
void *testRealloc(void *block, size_t size) {
  ++active->reallocCalls;
  if (active->failReallocs) return nullptr;
  void *moved = std::realloc(block, size);
  // A failed realloc leaves the old block valid, so live changes only on success; the old address
  // is not added to freed.
  if (moved) {
    active->live.erase(block);
    active->live.insert(moved);
  }
  return moved;
}
void testFree(void *block) {
  active->freed.push_back(block);
  active->live.erase(block);
  std::free(block);
}
} // namespace

TestHeap::TestHeap() : previous_(vtGlob_heap) {
  active = this;
  vtGlob_heap = {testAlloc, testCalloc, testRealloc, testFree};
}

TestHeap::~TestHeap() {
  vtGlob_heap = previous_;
  active = nullptr;
}

bool TestHeap::wasFreed(const void *block) const {
  return std::find(freed.begin(), freed.end(), block) != freed.end();
}
