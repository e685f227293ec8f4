// The display-list context: the list state that sharing contexts have in
// common and the per-context builder of the compiler. The list storage fills
// the namespace and the block pools; here they are made, shared and dropped.
// Both are process-wide blocks, since sharing may run while another context
// (or none) is current.
#include "alloc_tracker.h"
#include "dlm_services.h"

namespace {

DlmBuilder *newBuilder() {
  return static_cast<DlmBuilder *>(vtGlob_calloc(1, sizeof(DlmBuilder), ALLOC_CLASS_PROCESS));
}

void dropLists(DlmContext *dlm) {
  DlmSharedLists *lists = dlm->lists;
  dlm->lists = nullptr;
  if (lists && --lists->refCount == 0) vtGlob_free(lists, ALLOC_CLASS_PROCESS);
}

void dropBuilder(DlmContext *dlm) {
  vtGlob_free(dlm->builder, ALLOC_CLASS_PROCESS);
  dlm->builder = nullptr;
}

} // namespace

uint32_t vtDlm_contextSize(void) { return sizeof(DlmContext); }

int32_t vtDlm_initContext(DlmContext *dlm, DlmContext *share) {
  if (share && share->lists) {
    dlm->lists = share->lists;
    ++dlm->lists->refCount;
  } else {
    dlm->lists = static_cast<DlmSharedLists *>(vtGlob_calloc(1, sizeof(DlmSharedLists), ALLOC_CLASS_PROCESS));
    if (!dlm->lists) return -1;
    dlm->lists->refCount = 1;
  }
  dlm->builder = newBuilder();
  if (!dlm->builder) {
    dropLists(dlm);
    return -1;
  }
  return 0;
}

void vtDlm_destroyContext(DlmContext *dlm) {
  dropLists(dlm);
  dropBuilder(dlm);
}

int32_t vtDlm_shareLists(DlmContext *source, DlmContext *target) {
  if (target->lists && target->lists->nameCount > 0) return -1;
  vtDlm_destroyContext(target);
  target->lists = source->lists;
  if (target->lists) ++target->lists->refCount;
  target->builder = newBuilder();
  return target->builder ? 0 : -1;
}
