// The process lock records: a critical section with a reader count and a
// waiting-writer count each. Counters are atomic and every wait yields.
#include "ogl_lock.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>

OglLockRecord vtogl_locks[OGL_LOCK_COUNT];

namespace {
void waitUntilZero(const std::atomic<uint32_t> &count) {
  while (count.load() != 0) std::this_thread::yield();
}

void initRecords(OglLockRecord *records) {
  for (int i = 0; i < OGL_LOCK_COUNT; ++i) {
    InitializeCriticalSection(&records[i].section);
    records[i].busyCount = 0;
    records[i].waiterCount = 0;
  }
}

// A type of this file only, so that the map's code stays inside the library.
struct ProcessLocks {
  OglLockRecord records[OGL_LOCK_COUNT];
};

struct LockTable {
  std::mutex mutex;
  uint64_t loader = 0; // the process instance vtogl_locks belong to
  // Kept after a process's end: a thread of it may still hold or let go of one.
  std::map<uint64_t, std::unique_ptr<ProcessLocks>> others;
};

LockTable &lockTable() {
  // Destroyed when the library is unloaded, with the records it hands out.
  static LockTable table;
  return table;
}
} // namespace

void vtOgl_initLocks(void) {
  initRecords(vtogl_locks);
  LockTable &table = lockTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  table.loader = win32_currentProcessInstance();
}

OglLockRecord *vtOgl_processLocks(void) {
  const uint64_t process = win32_currentProcessInstance();
  LockTable &table = lockTable();
  std::lock_guard<std::mutex> guard(table.mutex);
  if (process == table.loader) return vtogl_locks;
  std::unique_ptr<ProcessLocks> &own = table.others[process];
  if (!own) {
    own = std::make_unique<ProcessLocks>();
    initRecords(own->records);
  }
  return own->records;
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
