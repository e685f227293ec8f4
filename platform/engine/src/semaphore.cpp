// Semaphores: recursive locks behind 32-bit handles.
#include "engine_internal.h"

namespace {

// The mutex is recursive: a thread that holds it can acquire it again without blocking, and must
// release it as many times before another thread gets in.
struct Semaphore {
  std::recursive_mutex mutex;
};

eng::HandleTable<Semaphore> &semaphores() {
  static eng::HandleTable<Semaphore> table;
  return table;
}

} // namespace

namespace eng {
ULONG semaphoreCount() { return static_cast<ULONG>(semaphores().size()); }
} // namespace eng

ENG_API HSEMAPHORE EngCreateSemaphore(void) {
  if (eng::failHere(ENG_FAIL_CREATE_SEMAPHORE))
    return nullptr;
  return eng::makeHandle<HSEMAPHORE>(semaphores().add(new Semaphore));
}

ENG_API void EngAcquireSemaphore(HSEMAPHORE hsem) {
  if (Semaphore *s = semaphores().find(eng::handleValue(hsem)))
    s->mutex.lock();
  else
    eng::countViolation();
}

ENG_API void EngReleaseSemaphore(HSEMAPHORE hsem) {
  if (Semaphore *s = semaphores().find(eng::handleValue(hsem)))
    s->mutex.unlock();
  else
    eng::countViolation();
}

// A null handle is ignored, while an unknown one counts as a bad free. No thread may still hold
// the lock, because destroying a held mutex is undefined behaviour.
ENG_API void EngDeleteSemaphore(HSEMAPHORE hsem) {
  if (!hsem)
    return;
  if (Semaphore *s = semaphores().remove(eng::handleValue(hsem)))
    delete s;
  else
    eng::countBadFree();
}
