// How every operation of the device module finds its context: the private
// record through the client driver's single-threaded shortcut or the
// runtime's current value, and the calling thread's context record.
#pragma once

#include "di_public_context.h"
#include "dsm_private_context.h"
#include "dsm_public_context.h"
#include "glob_process.h"

// The calling thread's DsmPrivateContext: the exported pointer while the
// client driver runs single-threaded, else word 8 of the current context
// record; null when the thread has none.
inline DsmPrivateContext *vtCorvanDSM_current(void) {
  if (vtOgl_singleThreaded) return vtDsm_privateContext;
  GlobContextRecord *record = vtGlob_currentRecord();
  return record ? record->dsmPrivateContext : nullptr;
}

// The calling thread's context record through the runtime's callback.
inline GlobContextRecord *vtCorvanDSM_currentRecord(void) { return vtGlob_currentRecord(); }

inline DiPublicContext *vtCorvanDSM_currentDi(void) {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  return record ? record->diPublicContext : nullptr;
}

// Records a GL error for the calling thread's context (the first one stays
// until the application reads it).
inline void vtCorvanDSM_recordGlError(uint32_t code) {
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (di && di->allocServices.setErrorService) di->allocServices.setErrorService(code);
}

// The calling thread's DsmPublicContext by the same rule.
inline DsmPublicContext *vtCorvanDSM_currentPublic(void) {
  if (vtOgl_singleThreaded) return vtDsm_publicContext;
  GlobContextRecord *record = vtGlob_currentRecord();
  return record ? record->dsmPublicContext : nullptr;
}
