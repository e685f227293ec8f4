// The process lock records: exclusion, nesting through the depth words and
// the readers-writer protocol with writer preference, under real threads.
#include "doubles/icd/runtime_double.h"
#include "glob/glob_process_state.h"
#include "glob_entry_points.h"
#include "ogl_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits up to two seconds for pred.
bool eventually(const std::function<bool()> &pred) {
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}
// pred stays false for a short while: the other thread is blocked.
bool staysFalse(const std::function<bool()> &pred) {
  const auto until = std::chrono::steady_clock::now() + 30ms;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A thread that takes a lock when told and lets it go when told.
struct Holder {
  enum Mode { Exclusive, Shared };
  Holder(OglLockRecord *lock, Mode mode) : lock(lock), mode(mode) {
    thread = std::thread([this] {
      this->mode == Exclusive ? vtOgl_lockExclusive(this->lock, &depth) : vtOgl_lockShared(this->lock, &depth);
      acquired = true;
      while (!release) std::this_thread::yield();
      this->mode == Exclusive ? vtOgl_unlockExclusive(this->lock, &depth) : vtOgl_unlockShared(this->lock, &depth);
      released = true;
    });
  }
  ~Holder() {
    release = true;
    thread.join();
  }
  OglLockRecord *lock;
  Mode mode;
  uint32_t depth = 0;
  std::atomic<bool> acquired{false}, release{false}, released{false};
  std::thread thread;
};

TEST(IcdLockRecords, ExclusiveHoldIsLeftOnlyByTheOutermostRelease) {
  OglLockRecord *lock = &vtogl_locks[OGL_LOCK_CONTEXT];
  uint32_t depth = 0;
  vtOgl_lockExclusive(lock, &depth);
  vtOgl_lockExclusive(lock, &depth); // nested: no blocking
  EXPECT_EQ(depth, 2u);

  Holder other(lock, Holder::Exclusive);
  EXPECT_TRUE(staysFalse([&] { return other.acquired.load(); }));
  vtOgl_unlockExclusive(lock, &depth);
  EXPECT_TRUE(staysFalse([&] { return other.acquired.load(); }));
  vtOgl_unlockExclusive(lock, &depth);
  EXPECT_EQ(depth, 0u);
  EXPECT_TRUE(eventually([&] { return other.acquired.load(); }));
  // An unmatched release is ignored.
  vtOgl_unlockExclusive(lock, &depth);
  EXPECT_EQ(depth, 0u);
}

TEST(IcdLockRecords, ReadersShareAndAWaitingWriterGoesBeforeNewReaders) {
  OglLockRecord *lock = &vtogl_locks[OGL_LOCK_LISTS];
  uint32_t readDepth = 0;
  vtOgl_lockShared(lock, &readDepth);
  auto reader = std::make_unique<Holder>(lock, Holder::Shared);
  ASSERT_TRUE(eventually([&] { return reader->acquired.load(); }));
  EXPECT_EQ(lock->busyCount.load(), 2u);

  Holder writer(lock, Holder::Exclusive);
  // Expectations from here on: the holds below must be let go for the threads to end.
  EXPECT_TRUE(eventually([&] { return lock->waiterCount.load() == 1; }));
  EXPECT_FALSE(writer.acquired.load());
  // Nested reads of a reader inside do not wait for the writer.
  vtOgl_lockShared(lock, &readDepth);
  EXPECT_EQ(readDepth, 2u);

  auto lateReader = std::make_unique<Holder>(lock, Holder::Shared);
  EXPECT_TRUE(staysFalse([&] { return lateReader->acquired.load(); }));

  vtOgl_unlockShared(lock, &readDepth);
  vtOgl_unlockShared(lock, &readDepth);
  reader.reset();
  EXPECT_TRUE(eventually([&] { return writer.acquired.load(); }));
  EXPECT_EQ(lock->busyCount.load(), 0u);
  EXPECT_EQ(lock->waiterCount.load(), 0u);
  EXPECT_TRUE(staysFalse([&] { return lateReader->acquired.load(); }));

  writer.release = true;
  EXPECT_TRUE(eventually([&] { return lateReader->acquired.load(); }));
  lateReader.reset();
  EXPECT_EQ(lock->busyCount.load(), 0u);
}

TEST(IcdLockRecords, ProcessAttachClearsTheCurrentValueAndInitialisesTheRecords) {
  int marker = 0;
  DrvSetCallbackProcs(3, runtime_double::callbacks());
  runtime_double::setCurrentValue(&marker);
  vtGlob_processAttach();
  EXPECT_EQ(runtime_double::getCurrentValue(), nullptr);
  for (OglLockRecord &lock : vtogl_locks) {
    EXPECT_EQ(lock.busyCount.load(), 0u);
    EXPECT_EQ(lock.waiterCount.load(), 0u);
    // Initialised critical sections are recursive.
    ASSERT_TRUE(TryEnterCriticalSection(&lock.section));
    EXPECT_TRUE(TryEnterCriticalSection(&lock.section));
    LeaveCriticalSection(&lock.section);
    LeaveCriticalSection(&lock.section);
  }
}

// Each simulated process has its own records: a thread of one process
// holding its context lock blocks no thread of another, and the process
// that loaded the library keeps vtogl_locks.
TEST(IcdLockRecords, EachSimulatedProcessHoldsItsOwnRecords) {
  const DWORD loader = GetCurrentProcessId();
  vtGlob_processAttach();
  EXPECT_EQ(vtOgl_processLocks(), vtogl_locks);
  OglLockRecord *first = nullptr, *second = nullptr;
  std::thread([&] {
    win32_setCurrentProcessId(loader + 301);
    first = vtOgl_processLocks();
  }).join();
  std::thread([&] {
    win32_setCurrentProcessId(loader + 302);
    second = vtOgl_processLocks();
  }).join();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, vtogl_locks);
  EXPECT_NE(first, second);

  // A thread of process 301 holds its context lock; one of 302 takes its own.
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    win32_setCurrentProcessId(loader + 301);
    uint32_t depth = 0;
    vtOgl_lockExclusive(&vtOgl_processLocks()[OGL_LOCK_CONTEXT], &depth);
    held = true;
    while (!release) std::this_thread::yield();
    vtOgl_unlockExclusive(&vtOgl_processLocks()[OGL_LOCK_CONTEXT], &depth);
  });
  ASSERT_TRUE(eventually([&] { return held.load(); }));
  std::atomic<bool> otherGotIt{false}, sameGotIt{false};
  std::thread other([&] {
    win32_setCurrentProcessId(loader + 302);
    uint32_t depth = 0;
    vtOgl_lockExclusive(&vtOgl_processLocks()[OGL_LOCK_CONTEXT], &depth);
    otherGotIt = true;
    vtOgl_unlockExclusive(&vtOgl_processLocks()[OGL_LOCK_CONTEXT], &depth);
  });
  std::thread same([&] {
    win32_setCurrentProcessId(loader + 301);
    uint32_t depth = 0;
    vtOgl_lockExclusive(&vtOgl_processLocks()[OGL_LOCK_CONTEXT], &depth);
    sameGotIt = true;
    vtOgl_unlockExclusive(&vtOgl_processLocks()[OGL_LOCK_CONTEXT], &depth);
  });
  EXPECT_TRUE(eventually([&] { return otherGotIt.load(); }));
  EXPECT_TRUE(staysFalse([&] { return sameGotIt.load(); }));
  release = true;
  holder.join();
  other.join();
  same.join();
  EXPECT_TRUE(sameGotIt.load());
}

} // namespace
