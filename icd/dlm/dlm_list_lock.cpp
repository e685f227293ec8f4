// The list lock: record 1 of the process lock records, readers-writer, with
// the nesting depth of each side kept per context. Only a context's
// outermost acquire touches the lock, so a list that calls lists never
// waits for itself.
#include "dlm_namespace.h"
#include "glob_context.h"
#include "ogl_lock.h"

void vtDlm_lockRead(GlobContextRecord *record) {
  vtOgl_lockShared(&vtOgl_processLocks()[OGL_LOCK_LISTS], &record->listReadDepth);
}
void vtDlm_unlockRead(GlobContextRecord *record) {
  vtOgl_unlockShared(&vtOgl_processLocks()[OGL_LOCK_LISTS], &record->listReadDepth);
}
void vtDlm_lockWrite(GlobContextRecord *record) {
  vtOgl_lockExclusive(&vtOgl_processLocks()[OGL_LOCK_LISTS], &record->listWriteDepth);
}
void vtDlm_unlockWrite(GlobContextRecord *record) {
  vtOgl_unlockExclusive(&vtOgl_processLocks()[OGL_LOCK_LISTS], &record->listWriteDepth);
}
