// Dispatch switching: writes API-table entries into the slots of the current
// context's procTable through the index-to-slot map and publishes the table
// to the runtime.
#include "glob_dispatch.h"

#include "glob_process.h"

namespace {

// The current context's glue record once its API table exists.
GlobContext *dispatchContext() {
  GlobContext *glob = vtGlob_currentGlob();
  return glob && glob->immediateTable ? glob : nullptr;
}

// The callback is optional; without one the slots are still updated.
void publish(GlobContext *glob) {
  if (glob->setProcTableCallback) glob->setProcTableCallback(&glob->procTable);
}

// Writes entries first..last of table into their slots; null entries too
// unless skipNull.
void install(GlobContext *glob, const OcmApiTable &table, int first, int last, bool skipNull) {
  for (int index = first; index <= last; ++index) {
    OcmProc entry = table.entry[index];
    // Skipping leaves whatever the slot already held, which lets a partial table be laid over a
    // full one.
    if (skipNull && !entry) continue;
    glob->procTable.slot[vtOcm_slotOfIndex(index)] = entry;
  }
}

// Callers that go on to installState pass false, because that call publishes the table anyway.
void installVertex(GlobContext *glob, bool publishAfter) {
  install(glob, *glob->immediateTable, 0, OCM_VERTEX_ENTRIES - 1, false);
  if (publishAfter) publish(glob);
}

void installState(GlobContext *glob) {
  install(glob, *glob->immediateTable, OCM_VERTEX_ENTRIES, OCM_API_COUNT - 1, false);
  publish(glob);
}

// Entries missing from the compile table keep what is in their slots, so the immediate entries
// should be in place first. The table is published even when there is no compile table.
void installCompile(GlobContext *glob) {
  if (glob->compileTable) install(glob, *glob->compileTable, 0, OCM_API_COUNT - 1, true);
  publish(glob);
}

} // namespace

void vtGlob_refreshDispatch(void) {
  GlobContext *glob = dispatchContext();
  if (!glob) return;
  installVertex(glob, false);
  installState(glob);
  if (glob->compiling) installCompile(glob);
}

void vtGlob_setCompileMode(uint8_t on) {
  GlobContext *glob = dispatchContext();
  if (!glob) return;
  glob->compiling = on ? 1 : 0;
  if (on) {
    installCompile(glob);
  } else {
    // Compile entries may have replaced slots in both ranges, so both are written again from the
    // immediate table.
    installVertex(glob, false);
    installState(glob);
  }
}

// Only the slots change. The immediate table keeps its entries, and the next full refresh puts
// them back.
void vtGlob_installApiTable(const OcmApiTable *table) {
  GlobContext *glob = dispatchContext();
  if (!glob || !table) return;
  install(glob, *table, 0, OCM_API_COUNT - 1, true);
  publish(glob);
}

void vtGlob_installVertexEntries(uint8_t publishAfter) {
  if (GlobContext *glob = dispatchContext()) installVertex(glob, publishAfter != 0);
}

void vtGlob_installStateEntries(void) {
  if (GlobContext *glob = dispatchContext()) installState(glob);
}

void vtGlob_setApiEntry(int32_t index, OcmProc fn) {
  GlobContext *glob = dispatchContext();
  if (!glob || index < 0 || index >= OCM_API_COUNT) return;
  glob->immediateTable->entry[index] = fn;
  // While a list is being compiled the slot stays as it is; the new entry reaches it when compile
  // mode ends and the immediate table is installed again.
  if (!glob->compiling) glob->procTable.slot[vtOcm_slotOfIndex(index)] = fn;
}

// The array must hold OCM_VERTEX_ENTRIES entries; nulls are copied too.
void vtGlob_replaceVertexEntries(const OcmProc *entries) {
  GlobContext *glob = dispatchContext();
  if (!glob || !entries) return;
  for (int index = 0; index < OCM_VERTEX_ENTRIES; ++index) glob->immediateTable->entry[index] = entries[index];
  installVertex(glob, true);
  // The vertex install has just overwritten the compile entries in those slots, so they are laid
  // over it again.
  if (glob->compiling) installCompile(glob);
}
