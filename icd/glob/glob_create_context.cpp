// Context creation: one zeroed block holding the record and every module
// context, the modules initialised in a fixed order while the new context is
// temporarily current, and every step undone in reverse when a later one
// fails.
#include "alloc_tracker.h"
#include "di/di_services.h"
#include "dlm_services.h"
#include "glob/glob_binding.h"
#include "glob/glob_heap.h"
#include "glob/glob_module_table.h"
#include "glob_entry_points.h"
#include "glob_process.h"
#include "ocm_context.h"
#include "ogl/ogl_state.h"
#include "ogl_env.h"
#include "pcm_services.h"
#include "sum/sum_window.h"

#include <cstddef>

namespace {

// Every part of the block starts at a multiple of this.
constexpr size_t kPartAlignment = 16;
constexpr size_t alignPart(size_t bytes) { return (bytes + kPartAlignment - 1) & ~(kPartAlignment - 1); }
size_t roundUp8(uint32_t bytes) { return (size_t(bytes) + 7) & ~size_t(7); }

// Offsets of the parts, in block order.
struct BlockLayout {
  size_t ogl, glob, sum, pcm, ocm, dlm, di, total;
};
BlockLayout layoutBlock() {
  BlockLayout at{};
  size_t end = alignPart(sizeof(GlobContextRecord));
  auto place = [&end](size_t bytes) {
    const size_t start = end;
    end = alignPart(end + bytes);
    return start;
  };
  at.ogl = place(sizeof(OglContext));
  at.glob = place(sizeof(GlobContext));
  at.sum = place(sizeof(SumContext));
  at.pcm = place(roundUp8(vtPcm_contextSize()));
  at.ocm = place(roundUp8(vtOcm_contextSize()));
  at.dlm = place(roundUp8(vtDlm_contextSize()));
  at.di = place(sizeof(DiPublicContext));
  at.total = end;
  return at;
}

template <typename T> T *partAt(unsigned char *block, size_t offset) { return reinterpret_cast<T *>(block + offset); }

// How far initialisation got: each step's teardown runs when a later one
// fails.
enum Step { kAllocator = 1, kCommandLayer, kDisplayLists, kPipeline, kState, kPublicContext, kDeviceModule, kDevice };

void undo(GlobContextRecord *record, int reached) {
  if (reached > kCommandLayer) vtOcm_destroyContext(record->ocmContext);
  if (reached > kDisplayLists) vtDlm_destroyContext(record->dlmContext);
  if (reached > kPipeline) {
    vtPcm_destroyContext(record->pcmContext);
    vtOgl_destroyState(record->oglContext, nullptr, nullptr);
  }
  if (reached > kAllocator) vtGlob_freeClass(ALLOC_CLASS_ALL);
}

// The module steps in order; the step that failed, or 0.
int initialiseModules(GlobContextRecord *record, const SumFormatDescription &description, HDC dc) {
  GlobContext *glob = record->globContext;
  SumContext *sum = record->sumContext;
  if (vtGlob_initAllocator() != 0) return kAllocator;
  if (vtOcm_initContext(record->ocmContext) != 0) return kCommandLayer;
  if (vtDlm_initContext(record->dlmContext, nullptr) != 0) return kDisplayLists;
  if (vtPcm_initContext(record->pcmContext, description.rgba) != 0) return kPipeline;
  if (vtOgl_initState(record->oglContext, record->ocmContext, &sum->pixelFormat) != 0) return kState;
  if (vtDi_initPublicContext(record->diPublicContext, record->oglContext, sum, 0) != 0) return kPublicContext;
  glob->dsmEntryCount = 1;
  glob->selectedDsmEntry = -1;
  if (vtGlob_bindDeviceModule(glob, sum, dc) != 0) return kDeviceModule;
  if (vtDsm_createContexts(glob, sum, record->diPublicContext) != 0) return kDevice;
  return 0;
}

} // namespace

DHGLRC DrvCreateContext(HDC dc) { return DrvCreateLayerContext(dc, 0); }

DHGLRC DrvCreateLayerContext(HDC dc, int layerPlane) {
  // 1-3. Sizes, the environment, the pixel format.
  const BlockLayout layout = layoutBlock();
  vtOgl_fillEnvTable();
  SumFormatDescription description;
  uint8_t swapCopy = 0;
  vtSum_describePixelFormat(dc, &description, layerPlane, &swapCopy);
  // A device context without a pixel format has no buffers to draw into
  // (a hardware probe on a mode that offers none): no context.
  if (description.pixelFormat == 0) return nullptr;

  // 4. The block.
  auto *block = static_cast<unsigned char *>(vtGlob_heap.calloc(1, layout.total));
  if (!block) return nullptr;

  // 5. Carve it.
  auto *record = partAt<GlobContextRecord>(block, 0);
  record->oglContext = partAt<OglContext>(block, layout.ogl);
  record->globContext = partAt<GlobContext>(block, layout.glob);
  record->sumContext = partAt<SumContext>(block, layout.sum);
  record->pcmContext = partAt<PcmContext>(block, layout.pcm);
  record->ocmContext = partAt<OcmContext>(block, layout.ocm);
  record->dlmContext = partAt<DlmContext>(block, layout.dlm);
  record->diPublicContext = partAt<DiPublicContext>(block, layout.di);
  SumContext *sum = record->sumContext;
  sum->record = record;
  vtSum_copyPixelFormat(&sum->pixelFormat, &description);
  sum->redMask = description.redMask;
  sum->greenMask = description.greenMask;
  sum->blueMask = description.blueMask;
  sum->alphaMask = description.alphaMask;
  sum->twelveBitColor = description.twelveBitColor;
  sum->hdc = dc;
  sum->swapCopy = swapCopy;
  sum->modeFormat = vtSum_modeFormat(dc, int32_t(description.pixelFormat));
  record->globContext->procTable.count = OCM_RUNTIME_SLOTS;

  // 6-9. The modules, with the context current and locked.
  vtGlob_lockContext(record);
  GlobTemporaryBinding binding;
  vtGlob_enterTemporaryBinding(&binding, record, true);
  const int failed = initialiseModules(record, description, dc);
  if (failed) undo(record, failed);
  vtGlob_leaveTemporaryBinding(&binding);
  vtGlob_unlockContext(record);
  if (failed) {
    vtGlob_heap.free(block);
    return nullptr;
  }
  return record;
}
