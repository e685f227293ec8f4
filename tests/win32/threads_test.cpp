/*
 * Tests the threading, process identity, environment and diagnostic calls of the Win32 layer. Most
 * tests start real threads with CreateThread and pass them a pointer to a local struct, so the
 * test has to wait for the thread, or for its last use of the struct, before that struct goes out
 * of scope. Results come back through the struct, the exit code or an event. Process ids,
 * environment variables and the message box count outlive a single test, so tests restore them or
 * compare against a starting value.
 */
#include "win32/win32.h"
#include "win32/win32_process_end.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// ---- critical sections ----

struct Shared {
  CRITICAL_SECTION cs;
  long counter = 0; // deliberately not atomic: only the critical section protects it
  int rounds = 0;
};

// The counter is read inside the nested section and written after the inner leave. If that inner
// leave gave up the section, the other thread could update the counter in between and one
// increment would be lost.
DWORD incrementMany(LPVOID p) {
  auto *s = static_cast<Shared *>(p);
  for (int i = 0; i < s->rounds; ++i) {
    EnterCriticalSection(&s->cs);
    EnterCriticalSection(&s->cs); // recursion on the same thread
    long seen = s->counter;
    LeaveCriticalSection(&s->cs);
    s->counter = seen + 1;
    LeaveCriticalSection(&s->cs);
  }
  return 0;
}

TEST(CriticalSection, ExcludesAnotherThreadAndNests) {
  Shared s;
  s.rounds = 20000;
  InitializeCriticalSection(&s.cs);
  HANDLE a = CreateThread(nullptr, 0, incrementMany, &s, 0, nullptr);
  HANDLE b = CreateThread(nullptr, 0, incrementMany, &s, 0, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both threads use the struct on this stack, so they must have ended before it is checked and
  // its section deleted.
  EXPECT_EQ(WaitForSingleObject(a, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, INFINITE), WAIT_OBJECT_0);
  // Two threads of 20000 rounds each give 40000. A smaller total means that updates were lost.
  EXPECT_EQ(s.counter, 2L * s.rounds);
  CloseHandle(a);
  CloseHandle(b);
  DeleteCriticalSection(&s.cs);
}

// Leaves the section again after a successful try, so the probe does not change who holds it. The
// exit code is 1 if it got in and 0 if not.
DWORD tryEnterOnce(LPVOID p) {
  auto *cs = static_cast<CRITICAL_SECTION *>(p);
  if (!TryEnterCriticalSection(cs))
    return 0;
  LeaveCriticalSection(cs);
  return 1;
}

// Runs the try on a new thread, because the calling thread may own the section and would then get
// in by recursion.
DWORD tryEnterResult(CRITICAL_SECTION *cs) {
  HANDLE t = CreateThread(nullptr, 0, tryEnterOnce, cs, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  // A value the thread never returns, so a failed read of the exit code cannot pass for 0 or 1.
  DWORD code = 99;
  GetExitCodeThread(t, &code);
  CloseHandle(t);
  return code;
}

TEST(CriticalSection, StaysHeldUntilEveryEnterIsLeft) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs)); // the owner may enter again
  LeaveCriticalSection(&cs);
  // Two enters and one leave so far, so the section still belongs to this thread.
  EXPECT_EQ(tryEnterResult(&cs), 0u) << "held once more: another thread must not get in";
  LeaveCriticalSection(&cs);
  EXPECT_EQ(tryEnterResult(&cs), 1u);
  DeleteCriticalSection(&cs);
}

// ---- events and waits ----

TEST(Event, AutoResetReleasesOneWaitManualResetStaysSignalled) {
  HANDLE autoEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE manualEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  // A timeout of 0 polls the event without blocking. This one was created unsignalled, the manual
  // one below signalled.
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(autoEvent));
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT) << "the first wait consumed the signal";

  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(manualEvent));
  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(autoEvent));
  EXPECT_TRUE(CloseHandle(manualEvent));
}

TEST(Event, TimedWaitLastsItsTime) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
  // The steady clock is not moved by changes to the system time. Only the lower bound is checked,
  // since a loaded machine may wake the thread late.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  CloseHandle(event);
}

// The two events pass value back and forth. The worker touches it only between request and done,
// so a plain int is enough.
struct PingPong {
  HANDLE request, done;
  int value = 0;
};

// Answers exactly three requests, matching the loop in the test. The exit code 7 marks a full run
// and 1 a wait that failed or timed out, so a lost wake-up ends the thread instead of blocking it
// forever.
DWORD answerRequests(LPVOID p) {
  auto *pp = static_cast<PingPong *>(p);
  for (int i = 0; i < 3; ++i) {
    if (WaitForSingleObject(pp->request, 5000) != WAIT_OBJECT_0)
      return 1;
    pp->value *= 2;
    SetEvent(pp->done);
  }
  return 7;
}

TEST(Event, WakesAThreadWaitingWithoutTimeout) {
  PingPong pp{CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr), 1};
  HANDLE worker = CreateThread(nullptr, 0, answerRequests, &pp, 0, nullptr);
  for (int i = 0; i < 3; ++i) {
    SetEvent(pp.request);
    ASSERT_EQ(WaitForSingleObject(pp.done, INFINITE), WAIT_OBJECT_0);
  }
  // Doubled once for each request: 1, 2, 4, 8.
  EXPECT_EQ(pp.value, 8);
  EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(worker, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
  for (HANDLE h : {worker, pp.request, pp.done})
    EXPECT_TRUE(CloseHandle(h));
}

// Exit code 5 stands for a successful wait and 6 for any other result.
DWORD waitForEvent(LPVOID p) { return WaitForSingleObject(static_cast<HANDLE>(p), INFINITE) == WAIT_OBJECT_0 ? 5 : 6; }

TEST(Thread, ReportsStillActiveUntilItEnds) {
  HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, waitForEvent, gate, 0, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  // The thread cannot end before the gate opens, so this reading does not depend on timing.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 10), WAIT_TIMEOUT);
  SetEvent(gate);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 5u);
  CloseHandle(t);
  CloseHandle(gate);
}

TEST(Handles, BadOrClosedHandlesFail) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(event));
  // The second close must fail, and the calls below must report the stale handle as an error too.
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_FALSE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  DWORD code;
  EXPECT_FALSE(GetExitCodeThread(nullptr, &code));
  // Without a start function there is nothing to run, so no thread handle is returned.
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Handles, AThreadOutlivesItsClosedHandle) {
  HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  struct Pair {
    HANDLE gate, finished;
  } pair{gate, finished};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto *pr = static_cast<Pair *>(p);
        WaitForSingleObject(pr->gate, INFINITE);
        SetEvent(pr->finished);
        return 0;
      },
      &pair, 0, nullptr);
  // The thread is still held at the gate when its only handle is closed. It must go on running,
  // which the finished event proves.
  EXPECT_TRUE(CloseHandle(t));
  SetEvent(gate);
  // With the thread handle gone, this event is the only sign that the thread has done with the
  // pair on this stack.
  EXPECT_EQ(WaitForSingleObject(finished, 5000), WAIT_OBJECT_0);
  CloseHandle(gate);
  CloseHandle(finished);
}

// ---- thread and process ids ----

struct Ids {
  DWORD threadId = 0, processId = 0, processIdAfterSet = 0;
};

// The inherited id is read before it is replaced, so the struct shows both the value taken from
// the creator and the thread's own.
DWORD recordIds(LPVOID p) {
  auto *ids = static_cast<Ids *>(p);
  ids->threadId = GetCurrentThreadId();
  ids->processId = GetCurrentProcessId();
  win32_setCurrentProcessId(900); // this thread only
  ids->processIdAfterSet = GetCurrentProcessId();
  return 0;
}

TEST(Ids, ThreadIdsAreSmallUniqueAndNonzero) {
  DWORD mine = GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(GetCurrentThreadId(), mine);
  // The test's own thread id goes in first, so a new thread that was given the same id is caught
  // as well.
  std::set<DWORD> seen{mine};
  for (int i = 0; i < 4; ++i) {
    Ids ids;
    DWORD reported = 0;
    HANDLE t = CreateThread(nullptr, 0, recordIds, &ids, 0, &reported);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_EQ(ids.threadId, reported);
    // The threads run one after another, so this also checks that the id of an ended thread is not
    // handed out again at once.
    EXPECT_TRUE(seen.insert(reported).second) << "id " << reported << " given twice";
    EXPECT_LT(reported, 0x10000u);
  }
}

TEST(Ids, ProcessIdIsPerThreadAndInherited) {
  // The starting value is 1. Tests that change the id on this thread set it back to 1 at the end,
  // which this check relies on when they share a process.
  EXPECT_EQ(GetCurrentProcessId(), 1u);
  win32_setCurrentProcessId(42);
  Ids ids;
  HANDLE t = CreateThread(nullptr, 0, recordIds, &ids, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(ids.processId, 42u) << "a new thread runs for its creator's process";
  EXPECT_EQ(ids.processIdAfterSet, 900u);
  EXPECT_EQ(GetCurrentProcessId(), 42u) << "the other thread's setting stays its own";
  win32_setCurrentProcessId(1);
}

// An id served again after its end is another process instance: a thread
// that took the id before the end keeps the ended instance, a thread
// taking it afterwards (or started by one that did) joins the new one.
TEST(Ids, AProcessServedAnEndedIdIsAnotherInstance) {
  constexpr DWORD kPid = 4242;
  win32_setCurrentProcessId(kPid);
  const uint64_t before = win32_currentProcessInstance();
  // The lower 32 bits of the instance value are the process id. The whole value is what tells two
  // uses of one id apart.
  EXPECT_EQ(DWORD(before), kPid);
  uint64_t inherited = 0;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        *static_cast<uint64_t *>(p) = win32_currentProcessInstance();
        return 0;
      },
      &inherited, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(inherited, before) << "a started thread runs in its creator's instance";

  win32_endProcess(kPid);
  EXPECT_EQ(win32_currentProcessInstance(), before) << "the ended instance's thread keeps it";
  EXPECT_EQ(GetCurrentProcessId(), kPid);
  // Ending the process does not move this thread to the new instance. Taking the same id again
  // does, which is why the value read next differs while its lower half stays 4242.
  win32_setCurrentProcessId(kPid);
  const uint64_t after = win32_currentProcessInstance();
  EXPECT_NE(after, before);
  EXPECT_EQ(DWORD(after), kPid);
  win32_setCurrentProcessId(kPid + 1);
  EXPECT_EQ(DWORD(win32_currentProcessInstance()), kPid + 1) << "another id is its own instance";
  win32_setCurrentProcessId(1);
}

// ---- environment and diagnostics ----

TEST(Environment, ReportsLengthOrNeededSize) {
  setenv("LARK_TEST_VALUE", "hello", 1);
  unsetenv("LARK_TEST_UNSET");
  char buffer[16] = "xxxxxxxxxxxxxxx";
  // On success the length excludes the terminator, 5 for "hello". When the buffer is too small the
  // result includes it, 6, so a caller can tell the cases apart by comparing with the buffer size.
  EXPECT_EQ(GetEnvironmentVariableA("LARK_TEST_VALUE", buffer, sizeof buffer), 5u);
  EXPECT_STREQ(buffer, "hello");
  char small[5] = "abcd";
  EXPECT_EQ(GetEnvironmentVariableA("LARK_TEST_VALUE", small, sizeof small), 6u) << "size needed with terminator";
  EXPECT_STREQ(small, "abcd") << "a short buffer is left alone";
  // A null buffer of size 0 is the way to ask for the size first.
  EXPECT_EQ(GetEnvironmentVariableA("LARK_TEST_VALUE", nullptr, 0), 6u);
  EXPECT_EQ(GetEnvironmentVariableA("LARK_TEST_UNSET", buffer, sizeof buffer), 0u);
}

TEST(Diagnostics, MessageBoxesAreCountedAndKept) {
  // The count covers the whole process, so only the difference is checked.
  int before = win32_messageBoxCount();
  EXPECT_EQ(MessageBoxA(nullptr, "first text", "Caption", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "second text", nullptr, MB_OK), IDOK);
  EXPECT_EQ(win32_messageBoxCount(), before + 2);
  EXPECT_STREQ(win32_lastMessageBoxText(), "second text");
}

TEST(Diagnostics, DebugOutputReachesStandardErrorOnlyWhenAskedFor) {
  unsetenv("LARK_DEBUG_OUTPUT");
  testing::internal::CaptureStderr();
  OutputDebugStringA("quiet\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  setenv("LARK_DEBUG_OUTPUT", "1", 1);
  // A capture ends when its text is fetched, so the second message needs a new one.
  testing::internal::CaptureStderr();
  OutputDebugStringA("loud\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "loud\n");
  unsetenv("LARK_DEBUG_OUTPUT");
}

} // namespace
