// The three process-wide lock records of the client driver, exported as
// vtogl_locks: the context lock, the display-list namespace's readers-writer
// lock and a third record that is initialised and never taken.
#pragma once

#include "lark_export.h"
#include "win32/win32.h"

#include <atomic>
#include <cstdint>

struct OglLockRecord {
  CRITICAL_SECTION section;
  std::atomic<uint32_t> busyCount;   // readers inside (never raised for the context lock)
  std::atomic<uint32_t> waiterCount; // writers waiting for the readers to leave
};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
static_assert(std::atomic<uint32_t>::is_always_lock_free);

enum : int {
  OGL_LOCK_CONTEXT = 0, // GlobContextLock
  OGL_LOCK_LISTS = 1,   // DlmListLock
  OGL_LOCK_SPARE = 2,
  OGL_LOCK_COUNT = 3,
};

LARK_EXPORT_C OglLockRecord vtogl_locks[OGL_LOCK_COUNT];

// Initialises the critical sections and zeroes the counts (process attach).
void vtOgl_initLocks(void);

// The calling process's lock records. Every simulated process shares this
// one loaded library, where a real process maps its own copy: a thread of
// one process stopped or ended while holding a lock must not block
// another's calls, nor a later process served its id. vtogl_locks are the
// records of the process instance that loaded the library; each other
// instance gets its own, kept for the library's life (an ended process's
// threads may still let theirs go).
OglLockRecord *vtOgl_processLocks(void);

// The acquire and release calls count nested use in a depth word of the
// context they act for: only the outermost acquire takes the lock and only
// the matching outermost release lets it go, so a routine that already holds
// it for the context takes it again without blocking.
// Exclusive: the writer waits for the readers inside to leave; while it
// waits, new readers wait for it.
void vtOgl_lockExclusive(OglLockRecord *lock, uint32_t *depth);
void vtOgl_unlockExclusive(OglLockRecord *lock, uint32_t *depth);
// Shared: readers enter together; a reader waits while a writer waits.
void vtOgl_lockShared(OglLockRecord *lock, uint32_t *depth);
void vtOgl_unlockShared(OglLockRecord *lock, uint32_t *depth);
