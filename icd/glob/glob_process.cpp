// The client driver's process-wide variables, its process attach, run as the
// library's constructor when the loader maps it, and its process detach, run
// once as its destructor at process exit.
#include "glob/glob_process_state.h"
#include "glob_process.h"
#include "ogl_lock.h"
#include "win32/win32.h"

#include <map>
#include <mutex>

GlobCallbacks vtGlob_pfn = {nullptr, nullptr, nullptr};
IcdGetCurrentValueFn vtGlob_pfnGetCurrentValue = nullptr;
IcdGetDHGLRCFn vtGlob_pfnGetDHGLRC = nullptr;

thread_local constinit OglContext *vtOgl_context GLOB_THREAD_TLS = nullptr;
thread_local constinit GlobContext *vtGlob_context GLOB_THREAD_TLS = nullptr;
thread_local constinit SumContext *vtSum_context GLOB_THREAD_TLS = nullptr;
thread_local constinit PcmContext *vtPcm_context GLOB_THREAD_TLS = nullptr;
thread_local constinit OcmContext *vtOcm_context GLOB_THREAD_TLS = nullptr;
thread_local constinit DlmContext *vtDlm_context GLOB_THREAD_TLS = nullptr;
thread_local constinit DiPublicContext *vtDi_publicContext GLOB_THREAD_TLS = nullptr;
thread_local constinit DsmPublicContext *vtDsm_publicContext GLOB_THREAD_TLS = nullptr;
thread_local constinit DsmPrivateContext *vtDsm_privateContext GLOB_THREAD_TLS = nullptr;
thread_local constinit uint8_t vtOgl_singleThreaded GLOB_THREAD_TLS = 1;

std::atomic<bool> vtGlob_processDetaching{false};

namespace {
// A type of this file only, so that the map's code stays inside the library.
struct BoundThreads {
  uint32_t count = 0;
};
} // namespace

// One count per simulated process, as each real process has its own copy of
// the module's data. Counts are never removed, so a reference stays good.
uint32_t &vtGlob_processBoundThreads(void) {
  static std::mutex lock;
  static std::map<uint64_t, BoundThreads> counts;
  std::lock_guard<std::mutex> guard(lock);
  return counts[win32_currentProcessInstance()].count;
}

void vtGlob_processAttach(void) {
  vtGlob_processDetaching = false;
  if (vtGlob_pfn.setCurrentValue) vtGlob_pfn.setCurrentValue(nullptr);
  vtOgl_initLocks();
}

// Nothing is freed, no lock deleted and no device module unloaded: the
// process is going away.
void vtGlob_processDetach(void) { vtGlob_processDetaching = true; }

namespace {
__attribute__((constructor)) void processAttach() { vtGlob_processAttach(); }
__attribute__((destructor)) void processDetach() { vtGlob_processDetach(); }
} // namespace
