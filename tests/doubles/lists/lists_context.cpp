/*
 * Sets up a current context around a display-list module, points its dispatch slots at recorders
 * and turns placed records into named lists. The constructor makes the record current before
 * initialising the module; endList builds, defines and then resets the compile vector for the next
 * list.
 */
#include "doubles/lists/lists_context.h"

#include "glob_entry_points.h"

ListsContext::ListsContext(ListsContext *share) {
  DrvSetCallbackProcs(3, runtime_double::callbacks());
  record.dlmContext = &dlm;
  record.diPublicContext = &di;
  makeCurrent();
  initResult = vtDlm_initContext(&dlm, share ? &share->dlm : nullptr);
  // Created only when initialisation succeeded, so check initResult before add or endList.
  if (initResult == 0) dlm.compileVector = CommandVector::create(&dlm);
  for (int i = 0; i < OCM_API_COUNT; ++i) listsInstallEntry(*this, i, recording_api::kRecordingTable.entry[i]);
  // Must follow the loop, which would put recorders back in these two slots.
  listsInstallEntry(*this, OCM_IDX_glCallList, reinterpret_cast<OcmProc>(&vtDlm_glCallList));
  listsInstallEntry(*this, OCM_IDX_glCallLists, reinterpret_cast<OcmProc>(&vtDlm_glCallLists));
}

ListsContext::~ListsContext() {
  void *previous = runtime_double::getCurrentValue();
  makeCurrent();
  vtDlm_destroyContext(&dlm);
  // The record is about to go away, so it is not restored as the current value.
  runtime_double::setCurrentValue(previous == &record ? nullptr : previous);
}

void ListsContext::endList(GLuint name) {
  DisplayList *list = dlm.compileVector->build(&dlm);
  // No list with a count of 0 is an empty list and still defines name; no list with records
  // counted leaves name undefined by this call.
  if (list || dlm.compileVector->count == 0) dlm.lists->define(&record, list, name);
  dlm.compileVector->reset(&dlm, false);
}

void listsInstallEntry(TestContext &ctx, int index, OcmProc entry) {
  ctx.glob.procTable.slot[kOcmApiInfo[index].slot] = entry;
}

std::vector<ListTextureRelease> &listTextureReleases() {
  static std::vector<ListTextureRelease> calls;
  return calls;
}

// The display-list texture code's release of a hidden texture, wrapped at
// link time (--wrap=_Z23vtOgl_deleteListTexturejj) so that the records'
// destructors reach this recorder instead.
extern "C" void __wrap__Z23vtOgl_deleteListTexturejj(GLenum target, GLuint name) {
  listTextureReleases().push_back({target, name});
}
