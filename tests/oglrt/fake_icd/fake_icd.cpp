// The recording client driver (see fake_icd.h).
#include "fake_icd.h"

#include "oglrt/entry_values.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

struct FakeContext {
  int number;
};

// One mutex guards every field, and the fakeicd_ readers hand out copies made under it, so a test
// never keeps a reference into the state. fakeicd_reset touches only answers, log and last; load
// and contexts live on across it.
struct State {
  std::mutex lock;
  FakeIcdAnswers answers;
  std::vector<std::string> log;
  FakeIcdLoad load{};
  FakeIcdCall last{};
  int contexts = 0;
};

// A function-local static, built on first use, so a call made while other globals are still being
// initialised finds it ready.
State &state() {
  static State s;
  return s;
}

// Takes the lock itself, and std::mutex is not recursive: call it before locking or after
// unlocking, or the thread deadlocks on its own lock.
void note(const std::string &line) {
  std::lock_guard<std::mutex> hold(state().lock);
  state().log.push_back(line);
}

int number(DHGLRC context) { return context ? static_cast<FakeContext *>(context)->number : 0; }

// Per thread, since the callback belongs to the context current on that thread. lastPublishTo is
// the process-wide counterpart and atomic, because any thread may read it without the lock.
thread_local IcdSetProcTableFn publishTo;
std::atomic<IcdSetProcTableFn> lastPublishTo{nullptr};

FakeIcdAnswers answers() {
  std::lock_guard<std::mutex> hold(state().lock);
  return state().answers;
}

// Null until DrvSetCallbackProcs has stored something, so callers test it. The lock is released on
// return, which lets the callback run without it.
IcdSetCurrentValueFn setCurrentValue() {
  std::lock_guard<std::mutex> hold(state().lock);
  return reinterpret_cast<IcdSetCurrentValueFn>(state().load.callbacks[0]);
}

// One instantiation per table entry, since the slot is a template argument. Only the latest call
// is kept, with its arguments packed without padding between them; slot 5 with an integer result
// returns 0x80 | 5, that is 133.
template <class R, int Slot, class... A> R record(A... args) {
  {
    std::lock_guard<std::mutex> hold(state().lock);
    FakeIcdCall &last = state().last;
    ++last.calls;
    last.slot = Slot;
    last.arguments = oglrt_test::bytesOf(args...);
  }
  return oglrt_test::slotResult<R>(Slot);
}

// The args column brings its own parentheses, so "record<ret, slot> args" is a complete call and
// A... is deduced from the parameters.
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  ret record_##name params { return record<ret, slot> args; }
#include "api/ocm_api_table.def"

OcmProcTable makeTable() {
  OcmProcTable table{};
  table.count = OCM_RUNTIME_SLOTS;
// The parameter is called dispatchSlot here because one named slot would also replace the member
// name in table.slot.
#define OCM_API(index, dispatchSlot, compiles, ret, name, params, args, argbytes) \
  table.slot[dispatchSlot] = reinterpret_cast<OcmProc>(&record_##name);
#include "api/ocm_api_table.def"
  return table;
}

const OcmProcTable recordingTable = makeTable();

void fakeExtension() {}

} // namespace

// The context count stays, because newContext() resets right after creating a context and the
// numbers must run on from there.
LARK_EXPORT void fakeicd_reset(const FakeIcdAnswers &answers) {
  std::lock_guard<std::mutex> hold(state().lock);
  state().answers = answers;
  state().log.clear();
  state().last = {};
}

LARK_EXPORT void fakeicd_restartNumbering() {
  std::lock_guard<std::mutex> hold(state().lock);
  state().contexts = 0;
}

LARK_EXPORT std::vector<std::string> fakeicd_log() {
  std::lock_guard<std::mutex> hold(state().lock);
  return state().log;
}

LARK_EXPORT FakeIcdLoad fakeicd_load() {
  std::lock_guard<std::mutex> hold(state().lock);
  return state().load;
}

LARK_EXPORT const OcmProcTable *fakeicd_recordingTable() { return &recordingTable; }

// Does nothing on a thread that has not set a context, or has released it since.
LARK_EXPORT void fakeicd_publish(const OcmProcTable *table) {
  if (publishTo)
    publishTo(table);
}

LARK_EXPORT IcdSetProcTableFn fakeicd_lastPublishCallback() { return lastPublishTo; }

LARK_EXPORT FakeIcdCall fakeicd_lastCall() {
  std::lock_guard<std::mutex> hold(state().lock);
  return state().last;
}

LARK_EXPORT int fakeicd_contextNumber(DHGLRC context) { return number(context); }

LARK_EXPORT FARPROC fakeicd_extension() { return &fakeExtension; }

// The client-driver entry points.

LARK_EXPORT_C BOOL DrvValidateVersion(DWORD version) {
  // Logged first because note() needs the lock that the next line takes and holds to the end.
  note("ValidateVersion " + std::to_string(version));
  std::lock_guard<std::mutex> hold(state().lock);
  ++state().load.validateCalls;
  state().load.validatedVersion = version;
  return state().answers.validateVersion;
}

LARK_EXPORT_C void DrvSetCallbackProcs(int count, void **procs) {
  note("SetCallbackProcs " + std::to_string(count));
  std::lock_guard<std::mutex> hold(state().lock);
  FakeIcdLoad &load = state().load;
  ++load.callbackCalls;
  load.callbackCount = count;
  // The full count is recorded, but at most three pointers are stored: with count 5, callbackCount
  // is 5 and procs[3] and procs[4] are not read.
  for (int i = 0; i < count && i < 3; ++i)
    load.callbacks[i] = procs[i];
}

LARK_EXPORT_C DHGLRC DrvCreateLayerContext(HDC dc, int layerPlane) {
  // A refused creation uses up no number, so the next success still gets the one that was due.
  if (answers().failCreate) {
    note("CreateLayerContext " + std::to_string(layerPlane) + " failed");
    return nullptr;
  }
  auto *context = new FakeContext{0};
  {
    std::lock_guard<std::mutex> hold(state().lock);
    context->number = ++state().contexts;
  }
  note("CreateLayerContext " + std::to_string(layerPlane) + " -> " + std::to_string(context->number));
  return context;
}

LARK_EXPORT_C DHGLRC DrvCreateContext(HDC dc) {
  note("CreateContext");
  // One call therefore logs two lines, "CreateContext" and then, for the first context,
  // "CreateLayerContext 0 -> 1".
  return DrvCreateLayerContext(dc, 0);
}

LARK_EXPORT_C BOOL DrvDeleteContext(DHGLRC context) {
  // The number is read out of the context, so this must come before the delete.
  note("DeleteContext " + std::to_string(number(context)));
  delete static_cast<FakeContext *>(context);
  return TRUE;
}

LARK_EXPORT_C BOOL DrvCopyContext(DHGLRC source, DHGLRC destination, UINT mask) {
  note("CopyContext " + std::to_string(number(source)) + " " + std::to_string(number(destination)) + " " +
       std::to_string(mask));
  return TRUE;
}

LARK_EXPORT_C BOOL DrvShareLists(DHGLRC first, DHGLRC second) {
  note("ShareLists " + std::to_string(number(first)) + " " + std::to_string(number(second)));
  return TRUE;
}

LARK_EXPORT_C const OcmProcTable *DrvSetContext(HDC dc, DHGLRC context, IcdSetProcTableFn callback) {
  note("SetContext " + std::to_string(number(context)));
  // A refusal is still logged, but leaves the thread's publish callback and current value as they
  // were.
  if (answers().failSetContext)
    return nullptr;
  publishTo = callback;
  lastPublishTo = callback;
  if (IcdSetCurrentValueFn set = setCurrentValue())
    set(context);
  return &recordingTable;
}

LARK_EXPORT_C BOOL DrvReleaseContext(DHGLRC context) {
  note("ReleaseContext " + std::to_string(number(context)));
  // Only this thread's callback is dropped; fakeicd_lastPublishCallback still returns it. The
  // context itself lives until DrvDeleteContext.
  publishTo = nullptr;
  if (IcdSetCurrentValueFn set = setCurrentValue())
    set(nullptr);
  return TRUE;
}

LARK_EXPORT_C FARPROC DrvGetProcAddress(LPCSTR name) {
  note(std::string("GetProcAddress ") + name);
  return std::strcmp(name, "glFakeExtensionVT") == 0 ? &fakeExtension : nullptr;
}

LARK_EXPORT_C BOOL DrvDescribeLayerPlane(HDC dc, int pixelFormat, int layerPlane, UINT bytes,
                                         LAYERPLANEDESCRIPTOR *descriptor) {
  note("DescribeLayerPlane " + std::to_string(pixelFormat) + " " + std::to_string(layerPlane) + " " +
       std::to_string(bytes));
  // The descriptor is not written; the log and the answer are what a test can check.
  return answers().layerPlane;
}

LARK_EXPORT_C int DrvSetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, const COLORREF *entries) {
  note("SetLayerPaletteEntries " + std::to_string(layerPlane) + " " + std::to_string(first) + " " +
       std::to_string(count));
  return answers().paletteEntries;
}

LARK_EXPORT_C int DrvGetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, COLORREF *entries) {
  note("GetLayerPaletteEntries " + std::to_string(layerPlane) + " " + std::to_string(first) + " " +
       std::to_string(count));
  return answers().paletteEntries;
}

LARK_EXPORT_C BOOL DrvRealizeLayerPalette(HDC dc, int layerPlane, BOOL realize) {
  note("RealizeLayerPalette " + std::to_string(layerPlane) + " " + std::to_string(realize));
  return answers().layerPlane;
}

LARK_EXPORT_C BOOL DrvSwapLayerBuffers(HDC dc, UINT planes) {
  note("SwapLayerBuffers " + std::to_string(planes));
  return answers().swap;
}
