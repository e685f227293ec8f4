// The procedures the user-side modules run at a simulated process's end.
#include "win32/win32_process_end.h"

#include "process_runs.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct ProcessEndProcs {
  std::mutex lock;
  std::vector<Win32ProcessEndProc> list;
};

ProcessEndProcs &processEndProcs() {
  static ProcessEndProcs *procs = new ProcessEndProcs; // used until process exit
  return *procs;
}

} // namespace

WIN32_API void win32_addProcessEndProc(Win32ProcessEndProc proc) {
  if (!proc)
    return;
  ProcessEndProcs &p = processEndProcs();
  std::lock_guard<std::mutex> guard(p.lock);
  if (std::find(p.list.begin(), p.list.end(), proc) == p.list.end())
    p.list.push_back(proc);
}

WIN32_API void win32_beginProcessEnd(DWORD pid) { win32::beginProcessEnd(pid); }

WIN32_API void win32_finishProcessEnd(DWORD pid) {
  std::vector<Win32ProcessEndProc> procs;
  {
    ProcessEndProcs &p = processEndProcs();
    std::lock_guard<std::mutex> guard(p.lock);
    procs = p.list;
  }
  // Run unlocked: a procedure may take locks that are held across calls
  // into the kernel side.
  for (Win32ProcessEndProc proc : procs)
    proc(pid);
  win32::finishProcessEnd(pid);
}

WIN32_API void win32_endProcess(DWORD pid) {
  win32_beginProcessEnd(pid);
  win32_finishProcessEnd(pid);
}

WIN32_API void win32_serveProcessId(DWORD pid) { win32::serveProcessId(pid); }

WIN32_API void win32_serveEndedProcessIds(void) { win32::serveEveryEndedId(); }
