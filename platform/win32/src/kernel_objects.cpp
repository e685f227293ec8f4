// Events and threads behind handles, thread ids and simulated process ids.
// A handle is a small number that is never reused; the object behind it is
// shared, so a wait that is running keeps it alive through a CloseHandle.
#include "win32/win32.h"

#include "process_runs.h"
#include "win32/win32_process_end.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>
#include <unordered_map>

namespace {

// Keeps events and threads as one kind of object, each with a flag, a lock and a condition
// variable, behind a table of numeric handles. Calls look the handle up under the table's lock,
// then work on the object under its own lock, so a long wait never blocks the table. A thread
// signals its object when its start routine returns, which lets WaitForSingleObject treat both
// kinds alike. Thread and process identity sits in thread-local values that CreateThread hands on
// to the new thread.
enum class Kind { Event, Thread };

struct KernelObject {
  Kind kind;
  std::mutex lock;
  std::condition_variable changed;
  bool signalled = false;
  bool manualReset = true; // threads stay signalled once they end
  DWORD exitCode = STILL_ACTIVE;
  std::thread thread;
};

struct HandleTable {
  std::mutex lock;
  uintptr_t next = 0x100;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
};

HandleTable &table() {
  static HandleTable *t = new HandleTable; // lives until exit: threads may outlast statics
  return *t;
}

HANDLE addHandle(std::shared_ptr<KernelObject> object) {
  HandleTable &t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  uintptr_t value = t.next;
  // Values go 0x100, 0x104, 0x108 and so on; erasing an entry does not give its number back.
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

// A handle of the other kind counts as not found, so SetEvent on a thread handle fails. The
// returned reference keeps the object alive once the table lock is released.
std::shared_ptr<KernelObject> lookup(HANDLE handle, Kind kind) {
  HandleTable &t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end() || it->second->kind != kind)
    return nullptr;
  return it->second;
}

std::atomic<DWORD> nextThreadId{1};
thread_local DWORD currentThreadId = 0;
thread_local DWORD currentProcessId = 1;
thread_local uint32_t currentProcessRun = 0; // see process_runs.h

} // namespace

WIN32_API HANDLE CreateEventA(void *, BOOL manualReset, BOOL initialState, LPCSTR) {
  // Names are not shared: every event is a new one.
  auto event = std::make_shared<KernelObject>();
  event->kind = Kind::Event;
  event->manualReset = manualReset != FALSE;
  event->signalled = initialState != FALSE;
  return addHandle(std::move(event));
}

static BOOL setSignalled(HANDLE handle, bool signalled) {
  std::shared_ptr<KernelObject> event = lookup(handle, Kind::Event);
  if (!event)
    return FALSE;
  {
    std::lock_guard<std::mutex> guard(event->lock);
    event->signalled = signalled;
  }
  // Wakes all waiters even for an auto-reset event: the first to get the lock clears the flag, and
  // the others find it false and go on waiting.
  if (signalled)
    event->changed.notify_all();
  return TRUE;
}

WIN32_API BOOL SetEvent(HANDLE event) { return setSignalled(event, true); }

WIN32_API BOOL ResetEvent(HANDLE event) { return setSignalled(event, false); }

WIN32_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  std::shared_ptr<KernelObject> object = lookup(handle, Kind::Event);
  if (!object)
    object = lookup(handle, Kind::Thread);
  if (!object)
    return WAIT_FAILED;
  std::unique_lock<std::mutex> guard(object->lock);
  // Tested before sleeping and after each wake-up, so an earlier signal is not missed and a
  // spurious wake-up does not end the wait. With 0 milliseconds this just polls the flag.
  auto ready = [&] { return object->signalled; };
  if (milliseconds == INFINITE)
    object->changed.wait(guard, ready);
  else if (!object->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), ready))
    return WAIT_TIMEOUT;
  // Cleared under the lock the flag was seen with, so one SetEvent releases at most one waiter of
  // an auto-reset event.
  if (!object->manualReset)
    object->signalled = false;
  return WAIT_OBJECT_0;
}

WIN32_API HANDLE CreateThread(void *, size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD, DWORD *threadId) {
  if (!start)
    return nullptr;
  auto object = std::make_shared<KernelObject>();
  object->kind = Kind::Thread;
  DWORD id = nextThreadId.fetch_add(1);
  DWORD pid = GetCurrentProcessId();
  // Copied from the creating thread instead of looked up by pid: a thread started by an ended
  // instance stays with that instance even when the id has a new run.
  uint32_t run = currentProcessRun;
  // The thread holds its own reference: it may outlive its handle.
  object->thread = std::thread([object, start, parameter, id, pid, run] {
    currentThreadId = id;
    currentProcessId = pid;
    currentProcessRun = run;
    DWORD code = start(parameter);
    {
      // The exit code is stored before the flag under one lock, so whoever sees the thread
      // signalled also reads its final code, not STILL_ACTIVE.
      std::lock_guard<std::mutex> guard(object->lock);
      object->exitCode = code;
      object->signalled = true;
    }
    object->changed.notify_all();
  });
  HANDLE handle = addHandle(std::move(object));
  if (threadId)
    *threadId = id;
  return handle;
}

WIN32_API BOOL GetExitCodeThread(HANDLE thread, DWORD *exitCode) {
  std::shared_ptr<KernelObject> object = lookup(thread, Kind::Thread);
  if (!object || !exitCode)
    return FALSE;
  std::lock_guard<std::mutex> guard(object->lock);
  *exitCode = object->exitCode;
  return TRUE;
}

WIN32_API BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  {
    HandleTable &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end())
      return FALSE;
    // Moved out so that the object survives the erase and the table lock is free before the object
    // is locked or joined.
    object = std::move(it->second);
    t.objects.erase(it);
  }
  if (object->kind == Kind::Thread) {
    // A finished thread is joined (it has only its last steps left); a
    // running one goes on by itself, as a Win32 thread outlives its handle.
    bool finished;
    {
      std::lock_guard<std::mutex> guard(object->lock);
      finished = object->signalled;
    }
    // A thread cannot join itself, so closing its own handle takes the detach branch.
    if (finished && object->thread.get_id() != std::this_thread::get_id())
      object->thread.join();
    else
      object->thread.detach();
  }
  return TRUE;
}

WIN32_API void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Threads not started by CreateThread draw an id on their first call here; 0 marks "none yet", as
// the counter starts at 1.
WIN32_API DWORD GetCurrentThreadId(void) {
  if (currentThreadId == 0)
    currentThreadId = nextThreadId.fetch_add(1);
  return currentThreadId;
}

WIN32_API DWORD GetCurrentProcessId(void) { return currentProcessId; }

// Affects the calling thread alone, and fixes the run as it is now.
WIN32_API void win32_setCurrentProcessId(DWORD pid) {
  currentProcessId = pid;
  currentProcessRun = win32::processRun(pid);
}

// Run 2 of process 5 gives 0x200000005, so two runs of one id differ.
WIN32_API uint64_t win32_currentProcessInstance(void) { return uint64_t(currentProcessRun) << 32 | currentProcessId; }

WIN32_API BOOL win32_callerProcessEnded(void) {
  return win32::processRunLive(currentProcessId, currentProcessRun) ? FALSE : TRUE;
}
