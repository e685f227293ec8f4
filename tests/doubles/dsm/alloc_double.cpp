/*
 * Serves the allocator table from malloc while one shared record notes what was asked. Plain and
 * zeroed allocations meet in one function that logs the request before deciding whether it fails,
 * and successful blocks enter the live map. Both ways of freeing consult that map, so a block
 * leaves it when its memory goes back.
 */
#include "doubles/dsm/alloc_double.h"

#include <cstdlib>
#include <cstring>

namespace dsm_test {
namespace {

AllocDouble *allocState = new AllocDouble;

void *allocate(size_t size, int32_t cls) {
  AllocDouble &a = *allocState;
  const int index = int(a.allocations.size());
  a.allocations.push_back({size, cls});
  // The attempt is already logged, so failFrom = 2 lets indexes 0 and 1 succeed and fails the
  // third attempt and those after it.
  if (a.failFrom >= 0 && index >= a.failFrom) return nullptr;
  // malloc(0) may return null, which would read as a failure; the record still keeps size 0.
  void *block = std::malloc(size ? size : 1);
  if (block) a.live[block] = {size, cls};
  return block;
}

void *callocService(size_t count, size_t size, int32_t cls) {
  // An overflowing product returns before allocate, so it is neither logged nor counted towards
  // failFrom.
  if (size && count > SIZE_MAX / size) return nullptr;
  void *block = allocate(count * size, cls);
  if (block) std::memset(block, 0, count * size);
  return block;
}
void *allocService(size_t size, int32_t cls) { return allocate(size, cls); }
void *reallocService(void *, size_t, int32_t) { return nullptr; }
void freeService(void *block, int32_t cls) {
  allocState->frees.push_back({block, cls});
  // erase returns 0 for a null, unknown or already freed block, which is then logged but not
  // freed.
  if (allocState->live.erase(block)) std::free(block);
}
void freeClassService(int32_t cls) {
  for (auto it = allocState->live.begin(); it != allocState->live.end();) {
    if (it->second.cls != cls) {
      ++it;
      continue;
    }
    std::free(it->first);
    it = allocState->live.erase(it);
  }
}
void setErrorService(uint32_t code) { allocState->errors.push_back(code); }

} // namespace

const AllocDouble::Block *AllocDouble::holding(const void *address, void **start) const {
  for (const auto &[block, info] : live) {
    const auto *begin = static_cast<const unsigned char *>(block);
    if (address >= begin && address < begin + info.size) {
      if (start) *start = block;
      return &info;
    }
  }
  return nullptr;
}

AllocDouble &allocations() { return *allocState; }

void resetAllocations() {
  // Must come first: the assignment below replaces the live map and would lose its pointers.
  releaseAllocations();
  *allocState = AllocDouble{};
}

void releaseAllocations() {
  for (auto &[block, info] : allocState->live) std::free(block);
  allocState->live.clear();
}

DiAllocServices allocServices() {
  return {callocService, allocService, reallocService, freeService, freeClassService, setErrorService};
}

} // namespace dsm_test
