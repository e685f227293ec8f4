// What context creation, binding, release and deletion share: the context
// lock, the thread's current value, the exported context pointers and the
// rules of the single-threaded shortcut.
#pragma once

#include "glob_context.h"

#include <cstdint>

// GlobContextLock on behalf of a context. Nested holds for the same context
// count in its contextLockDepth; the depth changes only under the lock, so
// two threads acting for one context exclude each other too.
void vtGlob_lockContext(GlobContextRecord *record);
void vtGlob_unlockContext(GlobContextRecord *record);

// The thread's current value through the runtime's callbacks (none when a
// callback is missing).
void *vtGlob_getCurrentValue(void);
void vtGlob_setCurrentValue(void *value);

// Exported pointers: words 0-6 of a record; the public and private context
// of one device entry (null entry: both null); all nine cleared.
void vtGlob_exportRecordWords(const GlobContextRecord *record);
void vtGlob_exportDeviceEntry(const DsmEntry *entry);
void vtGlob_clearExports(void);
// The device entry a context has selected, or null before its first window
// bind.
const DsmEntry *vtGlob_selectedEntry(const GlobContextRecord *record);

// The rule by which the shortcut comes back: set when no binding remains, or
// one remains while a context is exported.
void vtGlob_applyLeaveRule(void);

// Creation and deletion make the context current on the calling thread for
// their duration. Creation also points vtGlob_context at the new context
// while the shortcut holds.
struct GlobTemporaryBinding {
  GlobContext *savedGlobContext;
  void *savedCurrent;
  bool creation;
};
void vtGlob_enterTemporaryBinding(GlobTemporaryBinding *binding, GlobContextRecord *record, bool creation);
void vtGlob_leaveTemporaryBinding(GlobTemporaryBinding *binding);

// Deletion and copy of contexts (DrvDeleteContext, DrvCopyContext).
BOOL vtGlob_deleteContext(GlobContextRecord *record);
BOOL vtGlob_copyContext(GlobContextRecord *source, GlobContextRecord *destination, uint32_t mask);

// The device procedure finish of the calling thread's current context.
void vtGlob_releaseDevice(void);
// The release of a context current on the calling thread: the device and the
// vertex pipeline are flushed, the thread's current value, the binding count,
// the exported pointers and the owner are given up. Nothing for a context
// the calling thread does not own.
void vtGlob_releaseBinding(GlobContextRecord *record);
