// The recording device module.
#include "doubles/recdsm/recdsm.h"

#include "di_public_context.h"
#include "glob_process.h"
#include "lark_export.h"
#include "sum_context.h"

#include <GL/gl.h>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// Until a test resets it, the module behaves as recdsmDefaultSettings says.
RecDsmControl control;
// Runs as the library is loaded, so an info entry called before any recdsm_reset already fills
// slots and answers the default private size.
[[gnu::constructor]] void applyDefaultSettings() { control.settings = recdsmDefaultSettings(); }
std::mutex logMutex;

// Without the callback there is no current record, and the log and snapshots hold null for it.
GlobContextRecord *currentRecord() {
  return vtGlob_pfn.getCurrentValue ? static_cast<GlobContextRecord *>(vtGlob_pfn.getCurrentValue()) : nullptr;
}

// Reads the record's pointers and the exported ones separately, so a test can compare them at the
// moment of the call. With nothing current, the record's fields stay null while the exported ones
// are still taken.
RecDsmView view() {
  GlobContextRecord *record = currentRecord();
  RecDsmView seen{};
  seen.current = record;
  if (record) {
    seen.recordDi = record->diPublicContext;
    seen.recordPublic = record->dsmPublicContext;
    seen.recordPrivate = record->dsmPrivateContext;
  }
  seen.exportedDi = vtDi_publicContext;
  seen.exportedPublic = vtDsm_publicContext;
  seen.exportedPrivate = vtDsm_privateContext;
  seen.singleThreaded = vtOgl_singleThreaded;
  return seen;
}

template <typename... A> void log(int slot, A... args) {
  std::lock_guard<std::mutex> lock(logMutex);
  // Once the log is full, further calls are dropped and callCount stays at RECDSM_MAX_CALLS.
  if (control.callCount >= RECDSM_MAX_CALLS) return;
  RecDsmCall &call = control.calls[control.callCount++];
  call = RecDsmCall{};
  call.slot = slot;
  call.thread = GetCurrentThreadId();
  call.current = currentRecord();
  // The leading 0 keeps the array from being empty for slots without arguments, so argument i sits
  // at words[i + 1].
  const uint64_t words[] = {0, recdsmWord(args)...};
  // Keeps the full number of arguments even when fewer are stored: a slot with 12 would log
  // argCount 12 and the first 10 words.
  call.argCount = sizeof...(A);
  for (size_t i = 0; i < sizeof...(A) && i < RECDSM_MAX_ARGS; ++i) call.args[i] = words[i + 1];
}

// A recorder of every slot type: logs the call, answers 0.
template <int Slot, typename Fn> struct Recorder;
template <int Slot, typename R, typename... A> struct Recorder<Slot, R (*)(A...)> {
  static R call(A... args) {
    log(Slot, args...);
    return R();
  }
};

// The recorders with a behaviour of their own.
int32_t createDeviceContext() {
  log(98);
  control.atCreateDeviceContext = view();
  return control.settings.createDeviceContextResult;
}

void destroyDeviceContext(int32_t count, const uint32_t *handles) {
  log(102, count, handles);
  control.atDestroyDeviceContext = view();
  // The full count is kept, while at most RECDSM_MAX_HANDLES handles are copied. Copying lets a
  // test read them after the caller's array is gone.
  control.destroyedHandleCount = uint32_t(count);
  for (int32_t i = 0; i < count && i < RECDSM_MAX_HANDLES; ++i) control.destroyedHandles[i] = handles[i];
}

int32_t initContextState(SumPixelFormat *format, int32_t version) {
  log(145, format, version);
  GlobContextRecord *record = currentRecord();
  // A failing setting returns before any data word is written. With no current context nothing is
  // written either, but the answer is still the setting, so it can be 0.
  if (control.settings.initContextStateResult != 0 || !record) return control.settings.initContextStateResult;
  DsmPublicContext *dsm = record->dsmPublicContext;
  const RecDsmSettings &s = control.settings;
  dsm->capabilities = s.capabilities;
  dsm->deviceBuffers = s.deviceBuffers;
  std::strcpy(dsm->rendererName, "recdsm");
  dsm->deviceDepthScale = s.depthScale;
  dsm->deviceXOffset = s.xOffset;
  dsm->deviceYOffset = s.yOffset;
  dsm->deviceYScale = s.yScale;
  // format is dereferenced only when the setting is nonzero; 0 leaves the depth bits alone.
  if (s.lowerDepthBitsTo) format->depthBits = s.lowerDepthBitsTo;
  return 0;
}

// Hands out the surfaces of control in turn: with RECDSM_SURFACES at 8, the ninth call gets the
// first surface again.
int32_t createSurface(GLsizei width, GLsizei height, uint32_t planes, void **surface, uint32_t flags) {
  log(135, width, height, planes, surface, flags);
  *surface = control.surfaces[control.surfacesMade++ % RECDSM_SURFACES];
  // The answer is the width rounded up to a multiple of 8: 13 gives 20 & ~7 = 16, and 16 stays 16.
  return (width + 7) & ~7;
}

// Needs its own function because a plain recorder would leave *result unwritten.
void getOcclusionResult(uint8_t *result) {
  log(140, result);
  *result = 1;
}

template <int First, size_t... I> void fillDraw(PcmStageFn *slots, std::index_sequence<I...>) {
  ((slots[I] = &Recorder<First + int(I), PcmStageFn>::call), ...);
}

} // namespace

LARK_EXPORT_C RecDsmControl *recdsm_control(void) { return &control; }

// Null settings mean the defaults. The whole control is replaced, snapshots and surface counter
// included, but it stays the same object, so a pointer from recdsm_control remains valid. Slots
// already filled in a context are not touched.
LARK_EXPORT_C void recdsm_reset(const RecDsmSettings *settings) {
  std::lock_guard<std::mutex> lock(logMutex);
  control = RecDsmControl{};
  control.settings = settings ? *settings : recdsmDefaultSettings();
}

// The info entry, found as "_recdsmDSM_info".
LARK_EXPORT_C uint32_t recdsmDSM_info(void) {
  ++control.infoCalls;
  control.atInfo = view();
  // Taking the addresses shows where the dynamic linker bound the imports, for a test to compare
  // with the driver's own.
  control.importedGlFlush = reinterpret_cast<void *>(&glFlush);
  control.importedGlGetError = reinterpret_cast<void *>(&glGetError);
  control.importedCallbacks = &vtGlob_pfn;
  GlobContextRecord *record = currentRecord();
  // The private size is answered even when no slot is filled.
  if (!record || !control.settings.fillSlots) return control.settings.privateSize;
  DsmPublicContext *dsm = record->dsmPublicContext;
// DsmFn_##name gives each recorder its slot's exact type. The functions with a behaviour of their
// own are assigned below and must stay below, or this fill could overwrite them.
#define RECDSM_FILL(slot, name, ret, params, preset) dsm->name = &Recorder<slot, DsmFn_##name>::call;
  DSM_PROCEDURE_SLOTS(RECDSM_FILL)
#undef RECDSM_FILL
  dsm->createDeviceContext = createDeviceContext;
  dsm->destroyDeviceContext = destroyDeviceContext;
  dsm->initContextState = initContextState;
  dsm->createSurface = createSurface;
  dsm->getOcclusionResult = getOcclusionResult;
  fillDraw<DSM_FIRST_DRAW_SLOT>(dsm->drawFrontPrimitives, std::make_index_sequence<DSM_FRONT_DRAW_SLOTS>{});
  fillDraw<DSM_FIRST_DRAW_SLOT + DSM_FRONT_DRAW_SLOTS>(dsm->drawBackPrimitives,
                                                       std::make_index_sequence<DSM_BACK_DRAW_SLOTS>{});
  return control.settings.privateSize;
}
