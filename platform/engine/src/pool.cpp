// Pool memory and the registry of kernel memory: what no client range may
// touch.
#include <cstdlib>
#include <cstring>
#include <map>

#include "engine_internal.h"
#ifdef ENG_HAVE_BOARD
#include "board/board.h"
#endif

namespace {

struct Block {
  size_t size;
  ULONG tag;
};

struct Pool {
  std::mutex mutex;
  std::map<uintptr_t, Block> blocks; // by start address
  size_t bytes = 0;
  std::map<uintptr_t, size_t> kernelRanges;
};

Pool &pool() {
  static Pool p;
  return p;
}

// True when a block of the map (start -> block, blocks not overlapping each
// other) overlaps [a, a + size): only the last block starting before the end
// can, because every earlier one ends before that one starts.
bool overlapsBlock(const std::map<uintptr_t, Block> &blocks, uintptr_t a, size_t size) {
  uintptr_t end = a + (size ? size : 1);
  if (end < a)
    end = UINTPTR_MAX;
  auto it = blocks.lower_bound(end);
  if (it == blocks.begin())
    return false;
  --it;
  return it->first + it->second.size > a;
}

// Not-zeroed pool memory starts with a pattern, so reads of uninitialised
// fields show in tests.
constexpr unsigned char kFreshPattern = 0xA5;
// Freed pool memory is overwritten before it goes back to the heap, which
// the simulated processes share: what the kernel side kept there (another
// process's pixels) must not turn up in a process's next allocation.
constexpr unsigned char kFreedPattern = 0xDD;

} // namespace

namespace eng {

ULONG poolBlockCount() {
  Pool &p = pool();
  std::lock_guard<std::mutex> guard(p.mutex);
  return static_cast<ULONG>(p.blocks.size());
}

} // namespace eng

ENG_API PVOID EngAllocMem(ULONG fl, ULONG cj, ULONG tag) {
  if (eng::failHere(ENG_FAIL_ALLOC_MEM))
    return nullptr;
  size_t size = cj ? cj : 1;
  void *block = std::malloc(size);
  if (!block)
    return nullptr;
  std::memset(block, (fl & FL_ZERO_MEMORY) ? 0 : kFreshPattern, size);
  Pool &p = pool();
  std::lock_guard<std::mutex> guard(p.mutex);
  p.blocks[reinterpret_cast<uintptr_t>(block)] = Block{size, tag};
  p.bytes += size;
  return block;
}

ENG_API void EngFreeMem(PVOID pv) {
  if (!pv)
    return;
  Pool &p = pool();
  {
    std::lock_guard<std::mutex> guard(p.mutex);
    auto it = p.blocks.find(reinterpret_cast<uintptr_t>(pv));
    if (it == p.blocks.end()) {
      eng::countBadFree();
      return;
    }
    p.bytes -= it->second.size;
    std::memset(pv, kFreedPattern, it->second.size);
    p.blocks.erase(it);
  }
  std::free(pv);
}

ENG_API ULONG EngPoolTag(PVOID pv) {
  Pool &p = pool();
  std::lock_guard<std::mutex> guard(p.mutex);
  auto it = p.blocks.find(reinterpret_cast<uintptr_t>(pv));
  return it == p.blocks.end() ? 0 : it->second.tag;
}

ENG_API SIZE_T eng_poolBytesInUse(void) {
  Pool &p = pool();
  std::lock_guard<std::mutex> guard(p.mutex);
  return p.bytes;
}

ENG_API void EngRegisterKernelMemory(const void *base, SIZE_T size) {
  if (!base || !size)
    return;
  Pool &p = pool();
  std::lock_guard<std::mutex> guard(p.mutex);
  p.kernelRanges[reinterpret_cast<uintptr_t>(base)] = size;
}

ENG_API void EngUnregisterKernelMemory(const void *base) {
  Pool &p = pool();
  std::lock_guard<std::mutex> guard(p.mutex);
  p.kernelRanges.erase(reinterpret_cast<uintptr_t>(base));
}

ENG_API BOOL EngIsKernelMemory(const void *address, SIZE_T size) {
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  {
    Pool &p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    if (overlapsBlock(p.blocks, a, size))
      return TRUE;
    // Registered ranges may be large and overlap each other's neighbours:
    // look at every one that starts before the end.
    uintptr_t end = a + (size ? size : 1);
    if (end < a)
      end = UINTPTR_MAX;
    for (auto it = p.kernelRanges.begin(); it != p.kernelRanges.end() && it->first < end; ++it)
      if (it->first + it->second > a)
        return TRUE;
    if (eng::inImageMemory(a, end))
      return TRUE;
  }
#ifdef ENG_HAVE_BOARD
  if (board_isBoardMemory(address, size ? size : 1))
    return TRUE;
#endif
  return FALSE;
}

namespace eng {

void *kernelAlloc(size_t size) {
  void *block = std::calloc(1, size ? size : 1);
  if (block)
    EngRegisterKernelMemory(block, size ? size : 1);
  return block;
}

void kernelFree(void *block) {
  if (!block)
    return;
  EngUnregisterKernelMemory(block);
  std::free(block);
}

} // namespace eng
