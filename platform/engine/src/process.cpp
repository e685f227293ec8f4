// Simulated processes on the kernel side: the caller's process id, and the
// clean-up when a process ends.
#include <algorithm>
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

} // namespace

namespace eng {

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

// The id's ended instance is another process's than the one served now:
// its threads stay refused (win32_callerProcessEnded).
ENG_API void eng_startProcess(ULONG pid) { win32_serveProcessId(pid); }

ENG_API void eng_endProcess(ULONG pid) {
  eng_lock();
  // The instance ends first, under the lock: from here on its threads are
  // served nothing, and a process served the id again waits until the
  // user side's records of this one are gone (win32_finishProcessEnd).
  win32_beginProcessEnd(pid);
  // The process's windows go as the window system takes an ended process's
  // windows: their window objects are told WOC_DELETE, the windows below
  // gain their pixels and the desktop newly shown is erased.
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
  win32_finishProcessEnd(pid);
}
