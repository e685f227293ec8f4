// The client driver's process-wide variables, its process attach, run as the
// library's constructor when the loader maps it, and its process detach, run
// once as its destructor at process exit.
#include "glob/glob_process_state.h"
#include "glob_process.h"
#include "ogl_lock.h"

GlobCallbacks vtGlob_pfn = {nullptr, nullptr, nullptr};
IcdGetCurrentValueFn vtGlob_pfnGetCurrentValue = nullptr;
IcdGetDHGLRCFn vtGlob_pfnGetDHGLRC = nullptr;

OglContext *vtOgl_context = nullptr;
GlobContext *vtGlob_context = nullptr;
SumContext *vtSum_context = nullptr;
PcmContext *vtPcm_context = nullptr;
OcmContext *vtOcm_context = nullptr;
DlmContext *vtDlm_context = nullptr;
DiPublicContext *vtDi_publicContext = nullptr;
DsmPublicContext *vtDsm_publicContext = nullptr;
DsmPrivateContext *vtDsm_privateContext = nullptr;
uint8_t vtOgl_singleThreaded = 1;

std::atomic<bool> vtGlob_processDetaching{false};
uint32_t vtGlob_boundThreadCount = 0;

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
