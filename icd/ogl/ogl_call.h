// What every GL state entry of the client driver starts with: the calling
// thread's current context, the test for the time between glBegin and glEnd,
// and the calls into the device module's procedure slots.
#pragma once

#include "di_public_context.h"
#include "dsm_public_context.h"
#include "glob_context.h"
#include "glob_process.h"
#include "ogl_context.h"
#include "ogl_error.h"

#include <GL/gl.h>

// The calling thread's current record with its GL state, or null.
inline GlobContextRecord *vtOgl_currentRecord(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  return record && record->oglContext ? record : nullptr;
}

inline OglContext *vtOgl_currentState(void) {
  GlobContextRecord *record = vtOgl_currentRecord();
  return record ? record->oglContext : nullptr;
}

// Bit 0 of the DiPublicContext flags word.
inline bool vtOgl_insideBegin(const GlobContextRecord *record) {
  return record->diPublicContext && (record->diPublicContext->flags & DI_FLAG_INSIDE_BEGIN);
}

// The current record for a call not allowed between glBegin and glEnd: null
// without a context, and null with GL_INVALID_OPERATION recorded inside.
inline GlobContextRecord *vtOgl_recordOutsideBegin(void) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (record && vtOgl_insideBegin(record)) {
    vtOgl_setError(GL_INVALID_OPERATION);
    return nullptr;
  }
  return record;
}

// Calls one procedure slot of the bound device module; nothing before the
// first bind.
template <typename Slot, typename... Args>
inline void vtOgl_callDevice(const GlobContextRecord *record, Slot DsmPublicContext::*slot, Args... args) {
  DsmPublicContext *dsm = record->dsmPublicContext;
  if (dsm && dsm->*slot) (dsm->*slot)(args...);
}
