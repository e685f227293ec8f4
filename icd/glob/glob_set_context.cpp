// Binding a context to the calling thread and window, and releasing it. A
// context is current on at most one thread; every full bind re-installs the
// dispatch and re-sends all state; the exported pointers describe the one
// exported context while the single-threaded shortcut holds.
#include "di_public_context.h"
#include "dsm_public_context.h"
#include "glob/glob_binding.h"
#include "glob/glob_drawable.h"
#include "glob/glob_process_state.h"
#include "glob_dispatch.h"
#include "glob_entry_points.h"
#include "glob_process.h"
#include "ocm_context.h"
#include "ogl/ogl_state.h"
#include "sum/sum_window.h"
#include "win32/win32_system.h"

namespace {

// What a failed bind puts back.
struct BindUndo {
  GlobContextRecord *previous;
  uint32_t previousOwner;
  bool counted;        // this bind added a binding to the count
  bool setExported;
  bool windowStepDone; // the device entry may have been exported
  HWND boundWindow;
  int32_t boundWidth, boundHeight;
};

const OcmProcTable *failBind(GlobContextRecord *record, const BindUndo &undo) {
  SumContext *sum = record->sumContext;
  sum->boundWindow = undo.boundWindow;
  sum->boundWidth = undo.boundWidth;
  sum->boundHeight = undo.boundHeight;
  vtGlob_setCurrentValue(undo.previous);
  vtGlob_lockContext(record);
  sum->ownerThread = undo.previousOwner;
  if (undo.counted) --vtGlob_boundThreadCount;
  if (undo.setExported) {
    if (undo.previous) {
      vtGlob_exportRecordWords(undo.previous);
      if (undo.windowStepDone) vtGlob_exportDeviceEntry(vtGlob_selectedEntry(undo.previous));
    } else {
      vtGlob_clearExports();
    }
  }
  vtGlob_applyLeaveRule();
  vtGlob_unlockContext(record);
  return nullptr;
}

// The window is the one of the last completed window bind, at the same size.
bool sameWindow(const GlobContext *glob, const SumContext *sum, HWND window) {
  return window && glob->selectedDsmEntry >= 0 && window == sum->boundWindow &&
         glob->windowWidth == sum->boundWidth && glob->windowHeight == sum->boundHeight;
}

} // namespace

const OcmProcTable *DrvSetContext(HDC dc, DHGLRC handle, IcdSetProcTableFn callback) {
  auto *record = static_cast<GlobContextRecord *>(handle);
  if (!record) return nullptr;
  GlobContext *glob = record->globContext;
  SumContext *sum = record->sumContext;
  DiPublicContext *di = record->diPublicContext;

  // A display mode in which the context's format index describes another
  // format (another depth): the context would draw with frame-buffer words
  // made for another frame buffer. Refused, fast path or not, until a mode
  // of its format is back.
  if (!vtSum_formatInMode(dc, sum)) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return nullptr;
  }

  // 1, 2. Fast path: the same context on the same window again.
  auto *previous = static_cast<GlobContextRecord *>(vtGlob_getCurrentValue());
  HWND window = WindowFromDC(dc);
  if (previous == record && window && sum->boundWindow == window) return &glob->procTable;

  // 3-8. Claim the context for this thread.
  const uint32_t self = GetCurrentThreadId();
  vtGlob_lockContext(record);
  if (sum->ownerThread != 0 && sum->ownerThread != self) {
    vtGlob_unlockContext(record);
    return nullptr;
  }
  BindUndo undo{previous, sum->ownerThread, false, true, false, sum->boundWindow, sum->boundWidth, sum->boundHeight};
  sum->ownerThread = self;
  if (!previous && vtGlob_boundThreadCount >= 1) vtOgl_singleThreaded = 0;
  if (vtSum_context) undo.setExported = previous && previous->sumContext == vtSum_context;
  // A thread that already has a context replaces its binding.
  if (!previous) {
    ++vtGlob_boundThreadCount;
    undo.counted = true;
  }
  vtGlob_unlockContext(record);

  // 9, 10.
  vtGlob_setCurrentValue(record);
  if (undo.setExported) vtGlob_exportRecordWords(record);
  di->hdc = dc;
  sum->hdc = dc;
  glob->setProcTableCallback = callback;

  // 11, 12.
  if (vtGlob_copyDrawableDescription(&di->colorDescription, &di->ancillaryDescription) != 0)
    return failBind(record, undo);
  vtSum_clientSize(window, &glob->windowWidth, &glob->windowHeight);

  // 13. The window binding; a device context without a window always takes
  // the full path.
  undo.windowStepDone = true;
  if (sameWindow(glob, sum, window)) {
    const DsmEntry *entry = vtGlob_selectedEntry(record);
    record->dsmPublicContext = entry->publicContext;
    record->dsmPrivateContext = entry->privateContext;
    if (undo.setExported) vtGlob_exportDeviceEntry(entry);
    entry->publicContext->makeCurrent();
  } else {
    sum->boundWindow = window;
    sum->boundWidth = glob->windowWidth;
    sum->boundHeight = glob->windowHeight;
    if (vtGlob_resizeDrawableBuffers(glob->windowWidth, glob->windowHeight, &di->colorDescription,
                                     &di->ancillaryDescription) != 0 ||
        vtSum_bindWindow(window, undo.setExported ? 1 : 0) != 0)
      return failBind(record, undo);
  }

  // 14. The dispatch, afresh from the template.
  vtOcm_initApiTable(record);
  vtGlob_refreshDispatch();

  // 15.
  if (!sum->firstBindDone) {
    sum->firstBindDone = 1;
    if (vtOgl_firstBindDefaults() != 0) return failBind(record, undo);
  }

  // 16-18.
  vtOgl_resendDeviceState();
  if (previous && previous != record) previous->sumContext->ownerThread = 0;
  return &glob->procTable;
}

BOOL DrvReleaseContext(DHGLRC handle) {
  auto *record = static_cast<GlobContextRecord *>(handle);
  if (record) vtGlob_releaseBinding(record);
  return TRUE;
}
