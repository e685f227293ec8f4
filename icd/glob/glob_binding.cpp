// The context lock, the current value, the exported pointers and the
// temporary binding of creation and deletion.
#include "glob/glob_binding.h"

#include "dsm_public_context.h"
#include "glob/glob_process_state.h"
#include "glob_process.h"
#include "ogl/ogl_state.h"
#include "ogl_lock.h"
#include "sum_context.h"

// Maintains what goes with a bound context: the nested lock, the thread's current value, the
// exported pointers and the binding count from which the single-threaded flag is worked out. A
// temporary binding raises the count and swaps the current value, and leaving it with the same
// structure puts both back. A release takes an owned context off its thread for good, flushing
// while the context is still current and giving up the owner last.
void vtGlob_lockContext(GlobContextRecord *record) {
  EnterCriticalSection(&vtOgl_processLocks()[OGL_LOCK_CONTEXT].section);
  ++record->contextLockDepth;
}

void vtGlob_unlockContext(GlobContextRecord *record) {
  // An unlock without a matching lock is ignored, so the section is not left by a thread that
  // never entered it.
  if (record->contextLockDepth == 0) return;
  --record->contextLockDepth;
  LeaveCriticalSection(&vtOgl_processLocks()[OGL_LOCK_CONTEXT].section);
}

void *vtGlob_getCurrentValue(void) {
  IcdGetCurrentValueFn get = vtGlob_pfn.getCurrentValue;
  return get ? get() : nullptr;
}

void vtGlob_setCurrentValue(void *value) {
  if (IcdSetCurrentValueFn set = vtGlob_pfn.setCurrentValue) set(value);
}

void vtGlob_exportRecordWords(const GlobContextRecord *record) {
  vtOgl_context = record->oglContext;
  vtGlob_context = record->globContext;
  vtSum_context = record->sumContext;
  vtPcm_context = record->pcmContext;
  vtOcm_context = record->ocmContext;
  vtDlm_context = record->dlmContext;
  vtDi_publicContext = record->diPublicContext;
}

void vtGlob_exportDeviceEntry(const DsmEntry *entry) {
  vtDsm_publicContext = entry ? entry->publicContext : nullptr;
  vtDsm_privateContext = entry ? entry->privateContext : nullptr;
}

void vtGlob_clearExports(void) {
  vtOgl_context = nullptr;
  vtGlob_context = nullptr;
  vtSum_context = nullptr;
  vtPcm_context = nullptr;
  vtOcm_context = nullptr;
  vtDlm_context = nullptr;
  vtDi_publicContext = nullptr;
  vtGlob_exportDeviceEntry(nullptr);
}

const DsmEntry *vtGlob_selectedEntry(const GlobContextRecord *record) {
  const GlobContext *glob = record->globContext;
  const int32_t index = glob->selectedDsmEntry;
  // Creation starts the index at -1, which ends here as null.
  if (index < 0 || index >= glob->dsmEntryCount) return nullptr;
  return &glob->dsmEntries[index];
}

void vtGlob_applyLeaveRule(void) {
  // This only ever sets the flag. With one binding left and vtSum_context null, the flag keeps its
  // value.
  if (vtGlob_boundThreadCount == 0 || (vtGlob_boundThreadCount == 1 && vtSum_context)) vtOgl_singleThreaded = 1;
}

void vtGlob_enterTemporaryBinding(GlobTemporaryBinding *binding, GlobContextRecord *record, bool creation) {
  // The test runs before the count goes up, so it sees only the other bindings. With one binding
  // and an exported context the flag drops to 0 here; leaving brings the count from 2 back to 1
  // and the leave rule sets it again.
  if (vtGlob_boundThreadCount > 1 || (vtGlob_boundThreadCount == 1 && vtSum_context)) vtOgl_singleThreaded = 0;
  binding->creation = creation;
  binding->savedGlobContext = vtGlob_context;
  ++vtGlob_boundThreadCount;
  binding->savedCurrent = vtGlob_getCurrentValue();
  vtGlob_setCurrentValue(record);
  if (creation && vtOgl_singleThreaded) vtGlob_context = record->globContext;
}

void vtGlob_leaveTemporaryBinding(GlobTemporaryBinding *binding) {
  // The same two conditions as on entry, so the pointer is restored only where it was replaced;
  // they must be read before the leave rule below can change the flag.
  if (binding->creation && vtOgl_singleThreaded) vtGlob_context = binding->savedGlobContext;
  vtGlob_setCurrentValue(binding->savedCurrent);
  --vtGlob_boundThreadCount;
  vtGlob_applyLeaveRule();
}

void vtGlob_releaseDevice(void) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (record && record->dsmPublicContext) record->dsmPublicContext->finish();
}

void vtGlob_releaseBinding(GlobContextRecord *record) {
  SumContext *sum = record->sumContext;
  if (sum->ownerThread != GetCurrentThreadId()) return;
  // This finds its context through the thread's current value, so it must come before that value
  // is cleared.
  vtGlob_releaseDevice();
  vtOgl_releaseHook();
  vtGlob_lockContext(record);
  --vtGlob_boundThreadCount;
  vtGlob_setCurrentValue(nullptr);
  if (sum == vtSum_context) {
    vtGlob_clearExports();
    // Clearing the exports has just made vtSum_context null, so only the zero-count half of the
    // leave rule could still apply.
    if (vtGlob_boundThreadCount == 0) vtOgl_singleThreaded = 1;
  } else {
    vtGlob_applyLeaveRule();
  }
  // The owner is cleared under the lock and after everything else, so a thread that checks it
  // under the lock does not see a half-released context as free.
  sum->ownerThread = 0;
  vtGlob_unlockContext(record);
}
