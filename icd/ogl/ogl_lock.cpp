// The process lock records: a critical section with a reader count and a
// waiting-writer count each. Counters are atomic and every wait yields.
#include "ogl_lock.h"

#include <thread>

OglLockRecord vtogl_locks[OGL_LOCK_COUNT];

namespace {
void waitUntilZero(const std::atomic<uint32_t> &count) {
  while (count.load() != 0) std::this_thread::yield();
}
} // namespace

void vtOgl_initLocks(void) {
  for (OglLockRecord &lock : vtogl_locks) {
    InitializeCriticalSection(&lock.section);
    lock.busyCount = 0;
    lock.waiterCount = 0;
  }
}

void vtOgl_lockExclusive(OglLockRecord *lock, uint32_t *depth) {
  if ((*depth)++ != 0) return;
  EnterCriticalSection(&lock->section);
  while (lock->busyCount.load() != 0) {
    ++lock->waiterCount;
    LeaveCriticalSection(&lock->section);
    waitUntilZero(lock->busyCount);
    EnterCriticalSection(&lock->section);
    --lock->waiterCount;
  }
}

// A release without a matching acquire is ignored.
void vtOgl_unlockExclusive(OglLockRecord *lock, uint32_t *depth) {
  if (*depth == 0) return;
  if (--*depth == 0) LeaveCriticalSection(&lock->section);
}

void vtOgl_lockShared(OglLockRecord *lock, uint32_t *depth) {
  if ((*depth)++ != 0) return;
  waitUntilZero(lock->waiterCount);
  EnterCriticalSection(&lock->section);
  ++lock->busyCount;
  LeaveCriticalSection(&lock->section);
}

void vtOgl_unlockShared(OglLockRecord *lock, uint32_t *depth) {
  if (*depth == 0 || --*depth != 0) return;
  EnterCriticalSection(&lock->section);
  --lock->busyCount;
  LeaveCriticalSection(&lock->section);
}
