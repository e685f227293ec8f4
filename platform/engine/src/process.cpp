// Simulated processes on the kernel side: the caller's process id, and the
// clean-up when a process ends.
#include <algorithm>
#include <vector>

#include "engine_internal.h"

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

ENG_API void eng_endProcess(ULONG pid) {
  eng_lock();
  eng::deleteWindowObjects(false, pid);
  eng::deleteDriverObjects(false, pid);
  eng::runProcessExitProcs(pid);
  eng::releaseClientPages(pid);
  eng_unlock();
}
