// The client driver's process-wide variables that the device module links
// against: the runtime's callbacks and the exported context pointers of the
// single-threaded shortcut.
#pragma once

#include "glob_context.h"
#include "icd_interface.h"
#include "lark_export.h"

#include <cstdint>

// The runtime's per-thread callbacks as DrvSetCallbackProcs hands them over.
// Every user tests a callback for null before calling it; GetDHGLRC is kept
// and never called.
struct GlobCallbacks {
  IcdSetCurrentValueFn setCurrentValue;
  IcdGetCurrentValueFn getCurrentValue;
  IcdGetDHGLRCFn getDHGLRC;
};
LARK_EXPORT_C GlobCallbacks vtGlob_pfn;
// Exported words that stay null.
LARK_EXPORT_C IcdGetCurrentValueFn vtGlob_pfnGetCurrentValue;
LARK_EXPORT_C IcdGetDHGLRCFn vtGlob_pfnGetDHGLRC;

// Copies of record words 0-8 of the exported context; all null when no context
// is exported. While vtOgl_singleThreaded is nonzero they describe the calling
// thread's context. Each thread has its own copies, written only by its own
// binds and releases: the simulated processes share one loaded module, and
// no thread may ever take another thread's (or process's) context from them.
// Initial-exec: the per-vertex entries of this library and of the device
// module read them at a fixed offset from the thread pointer, with no
// __tls_get_addr call; the library is marked for static TLS, so the loader
// places them in the static TLS area when it loads it. constinit says they
// have no dynamic initialiser, so readers skip the initialisation check.
#define GLOB_THREAD_TLS __attribute__((tls_model("initial-exec")))
LARK_EXPORT_C thread_local constinit OglContext *vtOgl_context GLOB_THREAD_TLS;
LARK_EXPORT_C thread_local constinit GlobContext *vtGlob_context GLOB_THREAD_TLS;
LARK_EXPORT_C thread_local constinit SumContext *vtSum_context GLOB_THREAD_TLS;
LARK_EXPORT_C thread_local constinit PcmContext *vtPcm_context GLOB_THREAD_TLS;
LARK_EXPORT_C thread_local constinit OcmContext *vtOcm_context GLOB_THREAD_TLS;
LARK_EXPORT_C thread_local constinit DlmContext *vtDlm_context GLOB_THREAD_TLS;
LARK_EXPORT_C thread_local constinit DiPublicContext *vtDi_publicContext GLOB_THREAD_TLS;
LARK_EXPORT_C thread_local constinit DsmPublicContext *vtDsm_publicContext GLOB_THREAD_TLS;
LARK_EXPORT_C thread_local constinit DsmPrivateContext *vtDsm_privateContext GLOB_THREAD_TLS;
LARK_EXPORT_C thread_local constinit uint8_t vtOgl_singleThreaded GLOB_THREAD_TLS; // initially 1

// The calling thread's current context through the runtime's callback; NULL
// when the thread has none or the callback has not arrived.
inline GlobContextRecord *vtGlob_currentRecord(void) {
  IcdGetCurrentValueFn get = vtGlob_pfn.getCurrentValue;
  return get ? static_cast<GlobContextRecord *>(get()) : nullptr;
}
inline GlobContext *vtGlob_currentGlob(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  return record ? record->globContext : nullptr;
}
