// HT_Object's allocator, counted objects and the global object.
#include "heidi/heidi_objects.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> liveObjects{0};
std::atomic<int> failingAllocations{0};

// The global critical section exists before any plug-in is loaded.
struct GlobalInit {
  GlobalInit() { InitializeCriticalSection(&HEIDI.critical_section); }
} globalInit;
} // namespace

Heidi_Global HEIDI;

// Being noexcept, a null return makes the new expression yield null without running the
// constructor.
void *HT_Object::operator new(std::size_t bytes) noexcept {
  // A failed exchange reloads n and the loop tests it again, so concurrent callers use up each
  // planned failure once. After heidi_failAllocations(2), two allocations return null and the
  // third goes through.
  for (int n = failingAllocations.load(); n > 0;)
    if (failingAllocations.compare_exchange_weak(n, n - 1))
      return nullptr;
  void *block = std::malloc(bytes);
  if (block)
    ++liveObjects;
  return block;
}

void HT_Object::operator delete(void *block) noexcept {
  if (!block)
    return;
  --liveObjects;
  std::free(block);
}

HT_Counted_Object::~HT_Counted_Object() = default;

void heidi_acquire(HT_Counted_Object *object) {
  if (!object)
    return;
  EnterCriticalSection(&HEIDI.critical_section);
  ++object->reference_count;
  LeaveCriticalSection(&HEIDI.critical_section);
}

void heidi_release(HT_Counted_Object *object) {
  if (!object)
    return;
  EnterCriticalSection(&HEIDI.critical_section);
  // Decrement and test share one lock, so only one caller sees zero. The delete follows outside
  // it, as a destructor may release further objects, as a texture does its image.
  bool last = --object->reference_count == 0;
  LeaveCriticalSection(&HEIDI.critical_section);
  if (last)
    delete object;
}

int heidi_liveObjects(void) { return liveObjects.load(); }
void heidi_failAllocations(int n) { failingAllocations.store(n); }
