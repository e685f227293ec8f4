// Pages lent to a process: a client mapping of shared memory, and what is
// left at its address once the kernel side takes it back. A real kernel
// unmaps such pages from the owner only, and the owner's later writes there
// fault in the owner alone. Here every simulated process shares one address
// space, so a freed range could be handed to another process's memory and
// the owner's late writes would land in it; instead the range becomes fresh
// zero pages reserved to the owner (its writes land in dead memory of its
// own). A real process's threads are stopped before its memory goes; a
// simulated one's may still run after its process ended (they only find
// every call refused), so the range stays reserved after the owner's end
// too, until the engine shuts down, and only then is the address given back.
#include <sys/mman.h>

#include <mutex>
#include <vector>

#include "engine_internal.h"

namespace {

struct Lent {
  uintptr_t base;
  size_t bytes;
  ULONG owner;
  bool live;       // still the shared pages; else the owner's dead pages
  bool ownerEnded; // its owner ended (its threads may still run)
};

struct LentPages {
  std::mutex mutex;
  std::vector<Lent> list;
};

LentPages &lentPages() {
  static LentPages *pages = new LentPages; // outlives static destructors
  return *pages;
}

} // namespace

namespace eng {

void markClientPagesEnded(ULONG pid) {
  LentPages &p = lentPages();
  std::lock_guard<std::mutex> guard(p.mutex);
  for (Lent &l : p.list)
    if (l.owner == pid)
      l.ownerEnded = true;
}

void releaseEndedClientPages() {
  LentPages &p = lentPages();
  std::lock_guard<std::mutex> guard(p.mutex);
  std::vector<Lent> kept;
  for (Lent &l : p.list) {
    if (l.ownerEnded && !l.live)
      munmap(reinterpret_cast<void *>(l.base), l.bytes);
    else
      kept.push_back(l);
  }
  p.list.swap(kept);
}

} // namespace eng

ENG_API PVOID EngMapClientPages(int fd, SIZE_T size) {
  if (fd < 0 || size == 0)
    return nullptr;
  void *client = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (client == MAP_FAILED)
    return nullptr;
  LentPages &p = lentPages();
  std::lock_guard<std::mutex> guard(p.mutex);
  p.list.push_back(Lent{reinterpret_cast<uintptr_t>(client), size, EngGetCurrentProcessId(), true, false});
  return client;
}

ENG_API void EngUnmapClientPages(PVOID clientAddress) {
  LentPages &p = lentPages();
  std::lock_guard<std::mutex> guard(p.mutex);
  for (auto it = p.list.begin(); it != p.list.end(); ++it) {
    if (it->base != reinterpret_cast<uintptr_t>(clientAddress) || !it->live)
      continue;
    void *base = reinterpret_cast<void *>(it->base);
    // One call swaps the shared pages for private zero ones, so the range
    // is never free for another mapping in between.
    if (mmap(base, it->bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
      munmap(base, it->bytes);
      p.list.erase(it);
      return;
    }
    it->live = false;
    return;
  }
  eng::countBadFree();
}
