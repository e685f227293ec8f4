// The device side of a new context: the DsmPublicContext preset and filled
// by the device module's info entry, the 32-byte aligned private context and
// the device context the module creates. While the shortcut holds, the
// device contexts are exported for the duration, so that the module finds
// them without calling back into the runtime.
#include "alloc_tracker.h"
#include "di/di_services.h"
#include "glob/glob_binding.h"
#include "glob_process.h"

#include <cstring>

namespace {

// Presets by kind, one per slot type.
template <typename Fn> struct Preset;
template <typename R, typename... A> struct Preset<R (*)(A...)> {
  static R NOTHING(A...) { return R(); }
  static R ONE(A...) { return R(1); }
};

// The presets of their own: unknown texel format, no surface, no occlusion.
void chooseTexelFormatPreset(GLenum, GLint, uint32_t *, uint32_t *bytesPerTexel, uint32_t *componentSizes) {
  if (bytesPerTexel) *bytesPerTexel = 0;
  if (componentSizes) std::memset(componentSizes, 0, 4 * sizeof(uint32_t));
}
int32_t createSurfacePreset(GLsizei, GLsizei, uint32_t, void **surface, uint32_t) {
  if (surface) *surface = nullptr;
  return 0;
}
void getOcclusionResultPreset(uint8_t *result) {
  if (result) *result = 0;
}
// The preset column of the slot table, expanded per slot.
#define DSM_PRESET_OF(name, preset) DSM_PRESET_##preset(name)
#define DSM_PRESET_NOTHING(name) &Preset<DsmFn_##name>::NOTHING
#define DSM_PRESET_ONE(name) &Preset<DsmFn_##name>::ONE
#define DSM_PRESET_OWN(name) &name##Preset

int32_t noPrimitives(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **) { return 0; }

constexpr uintptr_t kPrivateAlignment = 32;

struct ExportedDevice {
  DiPublicContext *di;
  DsmPublicContext *dsmPublic;
  DsmPrivateContext *dsmPrivate;
};
ExportedDevice exportedDevice() { return {vtDi_publicContext, vtDsm_publicContext, vtDsm_privateContext}; }
void restore(const ExportedDevice &saved) {
  if (!vtOgl_singleThreaded) return;
  vtDi_publicContext = saved.di;
  vtDsm_publicContext = saved.dsmPublic;
  vtDsm_privateContext = saved.dsmPrivate;
}

} // namespace

void vtDsm_presetSlots(DsmPublicContext *dsm) {
#define DSM_PRESET_SLOT(slot, name, ret, params, preset) dsm->name = DSM_PRESET_OF(name, preset);
  DSM_PROCEDURE_SLOTS(DSM_PRESET_SLOT)
#undef DSM_PRESET_SLOT
  for (PcmStageFn &draw : dsm->drawFrontPrimitives) draw = noPrimitives;
  for (PcmStageFn &draw : dsm->drawBackPrimitives) draw = noPrimitives;
}

int32_t vtDsm_createContexts(GlobContext *glob, SumContext *sum, DiPublicContext *di) {
  GlobContextRecord *record = sum->record;
  const ExportedDevice saved = exportedDevice();
  if (vtOgl_singleThreaded) vtDi_publicContext = di;

  for (int32_t i = 0; i < glob->dsmEntryCount; ++i) {
    DsmEntry &entry = glob->dsmEntries[i];
    auto *dsm = static_cast<DsmPublicContext *>(vtGlob_calloc(1, sizeof(DsmPublicContext), ALLOC_CLASS_CONTEXT));
    if (!dsm) {
      restore(saved);
      return -1;
    }
    entry.publicContext = record->dsmPublicContext = dsm;
    if (vtOgl_singleThreaded) vtDsm_publicContext = dsm;
    vtDsm_presetSlots(dsm);

    const uint32_t privateSize = entry.infoEntry ? entry.infoEntry() : 0;
    auto *block = static_cast<unsigned char *>(
        vtGlob_calloc(1, size_t(privateSize) + (kPrivateAlignment - 1), ALLOC_CLASS_CONTEXT));
    if (!block) {
      restore(saved);
      return -1;
    }
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + kPrivateAlignment - 1) & ~(kPrivateAlignment - 1);
    auto *priv = reinterpret_cast<DsmPrivateContext *>(aligned);
    entry.privateContext = record->dsmPrivateContext = priv;
    if (vtOgl_singleThreaded) vtDsm_privateContext = priv;

    if (dsm->createDeviceContext() == -1) {
      restore(saved);
      return -1;
    }
  }
  restore(saved);
  return 0;
}
