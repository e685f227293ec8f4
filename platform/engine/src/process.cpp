// Simulated processes on the kernel side: the caller's process id, and the
// clean-up when a process ends.
#include <algorithm>
#include <set>
#include <vector>

#include "engine_internal.h"
#include "registry/registry.h"
#include "win32/win32_process_end.h"
#include "win32/win32_windows.h"

namespace {

struct ExitProc {
  EngProcessExitProc proc;
  PVOID context;
};

struct ExitProcs {
  std::mutex mutex;
  std::vector<ExitProc> list;
};

ExitProcs &exitProcs() {
  static ExitProcs p;
  return p;
}

struct EndedProcesses {
  std::mutex mutex;
  std::set<ULONG> ids;
};

EndedProcesses &endedProcesses() {
  static EndedProcesses e;
  return e;
}

} // namespace

namespace eng {

void markProcessEnded(ULONG pid) {
  if (pid == 0)
    return;
  EndedProcesses &e = endedProcesses();
  std::lock_guard<std::mutex> guard(e.mutex);
  e.ids.insert(pid);
}

bool processEnded(ULONG pid) {
  EndedProcesses &e = endedProcesses();
  std::lock_guard<std::mutex> guard(e.mutex);
  return e.ids.count(pid) != 0;
}

void forgetEndedProcess(ULONG pid) {
  EndedProcesses &e = endedProcesses();
  std::lock_guard<std::mutex> guard(e.mutex);
  e.ids.erase(pid);
}

void forgetEndedProcesses() {
  EndedProcesses &e = endedProcesses();
  std::lock_guard<std::mutex> guard(e.mutex);
  e.ids.clear();
}

void runProcessExitProcs(ULONG pid) {
  std::vector<ExitProc> procs;
  {
    ExitProcs &p = exitProcs();
    std::lock_guard<std::mutex> guard(p.mutex);
    procs = p.list;
  }
  for (const ExitProc &e : procs)
    e.proc(pid, e.context);
}

} // namespace eng

ENG_API ULONG EngGetCurrentProcessId(void) { return GetCurrentProcessId(); }

ENG_API BOOL EngRegisterProcessExit(EngProcessExitProc proc, PVOID context) {
  if (!proc)
    return FALSE;
  ExitProcs &p = exitProcs();
  std::lock_guard<std::mutex> guard(p.mutex);
  p.list.push_back(ExitProc{proc, context});
  return TRUE;
}

ENG_API void EngUnregisterProcessExit(EngProcessExitProc proc, PVOID context) {
  ExitProcs &p = exitProcs();
  std::lock_guard<std::mutex> guard(p.mutex);
  p.list.erase(std::remove_if(p.list.begin(), p.list.end(),
                              [&](const ExitProc &e) { return e.proc == proc && e.context == context; }),
               p.list.end());
}

ENG_API void eng_startProcess(ULONG pid) {
  eng::forgetEndedProcess(pid);
  reg_startProcess(pid);
}

ENG_API void eng_endProcess(ULONG pid) {
  eng_lock();
  // Nothing more is served under the id, and the process's windows go as
  // the window system takes an ended process's windows: their window
  // objects are told WOC_DELETE, the windows below gain their pixels and
  // the desktop newly shown is erased.
  eng::markProcessEnded(pid);
  win32_destroyProcessWindows(pid);
  eng::deleteWindowObjects(false, pid);
  eng::deleteDriverObjects(false, pid);
  eng::runProcessExitProcs(pid);
  eng::markClientPagesEnded(pid);
  // Its registry keys close as its handle table goes.
  reg_closeProcessKeys(pid);
  eng_unlock();
  // The user side's records of the process go last, outside the engine
  // lock: the runtime holds its own lock across calls that take this one.
  win32_endProcess(pid);
}
