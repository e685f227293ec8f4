// Deletion, copy and list sharing of contexts.
#include "alloc_tracker.h"
#include "dlm_services.h"
#include "dsm_public_context.h"
#include "glob/glob_binding.h"
#include "glob/glob_drawable.h"
#include "glob/glob_heap.h"
#include "glob/glob_process_state.h"
#include "glob_entry_points.h"
#include "glob_process.h"
#include "ocm_context.h"
#include "ogl/ogl_call.h"
#include "ogl/ogl_state.h"
#include "pcm_services.h"
#include "sum/sum_window.h"

namespace {

// Device texture handles the device module is told to drop at deletion.
constexpr uint32_t kHandleCapacity = 1024;

bool currentElsewhere(const GlobContextRecord *record) {
  const uint32_t owner = record->sumContext->ownerThread;
  return owner != 0 && owner != GetCurrentThreadId();
}

// Step 4 of deletion: every device entry destroys its device context, with
// the device contexts exported while the shortcut holds.
void destroyDeviceContexts(GlobContextRecord *record, uint32_t count, const uint32_t *handles) {
  DiPublicContext *savedDi = vtDi_publicContext;
  DsmPublicContext *savedPublic = vtDsm_publicContext;
  DsmPrivateContext *savedPrivate = vtDsm_privateContext;
  if (vtOgl_singleThreaded) vtDi_publicContext = record->diPublicContext;
  GlobContext *glob = record->globContext;
  for (int32_t i = 0; i < glob->dsmEntryCount; ++i) {
    const DsmEntry &entry = glob->dsmEntries[i];
    if (!entry.publicContext) continue;
    if (vtOgl_singleThreaded) vtGlob_exportDeviceEntry(&entry);
    entry.publicContext->destroyDeviceContext(int32_t(count), handles);
  }
  if (vtOgl_singleThreaded) {
    vtDi_publicContext = savedDi;
    vtDsm_publicContext = savedPublic;
    vtDsm_privateContext = savedPrivate;
  }
}

} // namespace

BOOL DrvDeleteContext(DHGLRC handle) { return vtGlob_deleteContext(static_cast<GlobContextRecord *>(handle)); }

BOOL DrvCopyContext(DHGLRC source, DHGLRC destination, UINT mask) {
  return vtGlob_copyContext(static_cast<GlobContextRecord *>(source), static_cast<GlobContextRecord *>(destination),
                            mask);
}

BOOL vtGlob_deleteContext(GlobContextRecord *record) {
  if (!record) return FALSE;
  // 1. Nothing is torn down while the process exits.
  if (vtGlob_processDetaching) return TRUE;

  // A context current on another thread is not deleted; one current here is
  // released first, so nothing names it once it is freed.
  vtGlob_lockContext(record);
  if (currentElsewhere(record)) {
    vtGlob_unlockContext(record);
    return FALSE;
  }
  vtGlob_releaseBinding(record);

  // 2.
  GlobTemporaryBinding binding;
  vtGlob_enterTemporaryBinding(&binding, record, false);

  // 3.
  vtOcm_destroyContext(record->ocmContext);
  vtDlm_destroyContext(record->dlmContext);
  vtPcm_destroyContext(record->pcmContext);
  uint32_t handles[kHandleCapacity];
  uint32_t count = kHandleCapacity;
  vtOgl_destroyState(record->oglContext, &count, handles);

  // 4.
  destroyDeviceContexts(record, count, handles);

  // 5. The drawable's buffers are process-wide blocks; freeClass does not
  // reach them.
  vtSum_destroyContext(record->sumContext);
  vtGlob_freeDrawableBuffers(record->sumContext);
  vtGlob_freeClass(ALLOC_CLASS_ALL);

  // 6.
  vtGlob_leaveTemporaryBinding(&binding);
  vtGlob_unlockContext(record);
  vtGlob_heap.free(record);
  return TRUE;
}

BOOL vtGlob_copyContext(GlobContextRecord *source, GlobContextRecord *destination, uint32_t mask) {
  if (!source || !destination || source == destination) return FALSE;
  // The calling thread's own context is refused only in the middle of a
  // primitive. Otherwise it takes the copied state at once, as releasing it
  // and binding it again to its window would: its current values are taken
  // back from the device and the validating glBegin installed before the
  // copy; after it the device takes the context afresh (access mode and
  // pending draw state), every device state group is sent again and every
  // pipeline state marked dirty, so that the next primitive validates all
  // of it. The dispatch stays as it is, so a list being compiled goes on.
  const bool currentHere = vtGlob_currentRecord() == destination;
  const bool insideBegin = currentHere && vtOgl_insideBegin(destination);
  if (currentHere && !insideBegin) vtOgl_releaseHook();
  vtGlob_lockContext(destination);
  // A destination current on another thread is in use there.
  const bool refused = currentElsewhere(destination) || insideBegin;
  if (!refused) vtOgl_copyAttributes(source->oglContext, destination->oglContext, mask);
  vtGlob_unlockContext(destination);
  if (refused) return FALSE;
  if (currentHere) {
    if (DsmPublicContext *dsm = destination->dsmPublicContext) dsm->makeCurrent();
    vtOgl_resendDeviceState();
  }
  return TRUE;
}

BOOL DrvShareLists(DHGLRC firstHandle, DHGLRC secondHandle) {
  auto *first = static_cast<GlobContextRecord *>(firstHandle);
  auto *second = static_cast<GlobContextRecord *>(secondHandle);
  // 1.
  if (!first || !second || first == second) return FALSE;
  // The shared records' reference counts change under the context lock.
  vtGlob_lockContext(second);
  OglContext *from = first->oglContext;
  OglContext *to = second->oglContext;
  BOOL shared = FALSE;
  // 2. A texture object was created in the target's namespace (or a hidden
  // display-list texture, which a default object may still borrow). 3. Lists.
  if (!(to->textureNamespace && to->textureNamespace->buckets) &&
      !(to->listTextures && to->listTextures->hidden.buckets) &&
      vtDlm_shareLists(first->dlmContext, second->dlmContext) == 0) {
    // 4.
    vtOgl_releaseTextureNamespace(to->textureNamespace, nullptr, 0, nullptr);
    vtOgl_releaseListTextureList(to->listTextures);
    to->textureNamespace = from->textureNamespace;
    to->listTextures = from->listTextures;
    if (to->textureNamespace) ++to->textureNamespace->refCount;
    if (to->listTextures) ++to->listTextures->refCount;
    shared = TRUE;
  }
  vtGlob_unlockContext(second);
  return shared;
}
