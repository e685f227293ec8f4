/*
 * Gives each context test a known starting state and checks at teardown that the binding state is
 * back to unbound. Setup installs the runtime callbacks and kernel route, then loads the recording
 * module and clears its log. Tests create and bind contexts through the driver's entry points and
 * read the log back as vectors. Contexts and windows go on lists that teardown walks, contexts
 * first.
 */
#include "contexts/contexts_fixture.h"
#include "support/client_window.h"

#include "glob/glob_heap.h"
#include "glob/glob_process_state.h"
#include "glob_entry_points.h"
#include "glob_process.h"
#include "ogl_env.h"
#include "sum_context.h"

#include <algorithm>

namespace contexts_test {

// The lookup runs once and its result, null included, is kept for the whole process, so the
// library directory has to be set before the first call.
RecDsmControl *recdsm() {
  static RecDsmControl *control = [] {
    HMODULE module = LoadLibraryA("recdsm.dll");
    auto fn = reinterpret_cast<RecDsmControlFn>(GetProcAddress(module, "recdsm_control"));
    return fn ? fn() : nullptr;
  }();
  return control;
}

void resetRecdsm(const RecDsmSettings &settings) {
  auto reset = reinterpret_cast<RecDsmResetFn>(GetProcAddress(LoadLibraryA("recdsm.dll"), "recdsm_reset"));
  ASSERT_NE(reinterpret_cast<void *>(reset), nullptr);
  reset(&settings);
  // The loads above counted references; the module stays loaded anyway.
}

std::vector<RecDsmCall> loggedCalls(uint32_t first) {
  const RecDsmControl *control = recdsm();
  // Clamping keeps the range valid: with 3 calls logged, first = 5 starts at 3 and gives an empty
  // vector.
  return std::vector<RecDsmCall>(control->calls + std::min(first, control->callCount),
                                 control->calls + control->callCount);
}

std::vector<std::pair<int, uint64_t>> slotsAndKinds(const std::vector<RecDsmCall> &calls) {
  std::vector<std::pair<int, uint64_t>> out;
  // A call without arguments gets 0, just like one whose first argument is 0.
  for (const RecDsmCall &call : calls) out.push_back({call.slot, call.argCount ? call.args[0] : 0});
  return out;
}

std::vector<RecDsmCall> loggedCallsOf(int slot, uint32_t first) {
  std::vector<RecDsmCall> calls = loggedCalls(first);
  std::erase_if(calls, [slot](const RecDsmCall &call) { return call.slot != slot; });
  return calls;
}

ShortcutState shortcutState() {
  return {runtime_double::getCurrentValue(),
          vtGlob_boundThreadCount,
          vtOgl_singleThreaded,
          {vtOgl_context, vtGlob_context, vtSum_context, vtPcm_context, vtOcm_context, vtDlm_context,
           vtDi_publicContext, vtDsm_publicContext, vtDsm_privateContext}};
}

// GoogleTest finds this by argument-dependent lookup when a comparison fails. The cast prints the
// byte as a number, not a character.
void PrintTo(const ShortcutState &state, std::ostream *out) {
  *out << "{current " << state.current << ", bound " << state.boundCount << ", single-threaded "
       << int(state.singleThreaded) << ", exported";
  for (void *pointer : state.exported) *out << " " << pointer;
  *out << "}";
}

FreshModuleRows::FreshModuleRows() {
  std::copy(std::begin(vtGlob_moduleTable), std::end(vtGlob_moduleTable), saved_);
  // Row 0 is saved as well but keeps its contents.
  for (int row = 1; row < GLOB_MODULE_ROWS; ++row) vtGlob_moduleTable[row] = GlobModuleRow{};
}

FreshModuleRows::~FreshModuleRows() {
  // The names are freed before the copy below overwrites their pointers. Row 0 is skipped because
  // a test may point it at its own local arrays.
  for (int row = 1; row < GLOB_MODULE_ROWS; ++row)
    if (vtGlob_moduleTable[row].libraryName) vtGlob_heap.free(vtGlob_moduleTable[row].libraryName);
  std::copy(std::begin(saved_), std::end(saved_), vtGlob_moduleTable);
}

void ContextsTest::SetUp() {
  DrvSetCallbackProcs(3, runtime_double::callbacks());
  runtime_double::setCurrentValue(nullptr);
  runtime_double::resetPublishes();
  win32_setLibraryDirectory(RECDSM_DIR);
  installKernelRoute();
  // The software module is chosen only where a test asks for it.
  vtOgl_fillEnvTable();
  vtOgl_envTable[OGL_ENV_VTOGL_FORCE_PQD].value = nullptr;
  ASSERT_NE(recdsm(), nullptr);
  resetRecdsm();
  dc = windowDc(640, 480);
  // The process-wide node block of class 3 and the module's row exist before
  // a test counts heap blocks.
  if (DHGLRC warm = DrvCreateContext(dc)) DrvDeleteContext(warm);
  // The warm-up creation left escapes and logged calls behind; starting over lets tests count from
  // zero.
  installKernelRoute();
  resetRecdsm();
}

void ContextsTest::TearDown() {
  for (GlobContextRecord *record : contexts) {
    // A context that was never bound has owner thread 0 and goes straight to deletion.
    if (record->sumContext->ownerThread == GetCurrentThreadId()) DrvReleaseContext(record);
    EXPECT_TRUE(DrvDeleteContext(record));
  }
  runtime_double::setCurrentValue(nullptr);
  for (HWND window : windows) DestroyWindow(window);
  removeKernelRoute();
  EXPECT_EQ(vtGlob_boundThreadCount, 0u);
  EXPECT_EQ(vtOgl_singleThreaded, 1);
  EXPECT_EQ(vtSum_context, nullptr);
}

HDC ContextsTest::windowDc(int width, int height) {
  HWND window = lark_test::createClientWindow("contexts", 10, 10, width, height);
  windows.push_back(window);
  HDC windowDc = GetDC(window);
  PIXELFORMATDESCRIPTOR pfd = kernel().format;
  EXPECT_TRUE(SetPixelFormat(windowDc, 1, &pfd));
  return windowDc;
}

GlobContextRecord *ContextsTest::create(HDC on) {
  auto *record = static_cast<GlobContextRecord *>(DrvCreateContext(on));
  // A failed creation is not listed, so tests that expect null need no cleanup.
  if (record) contexts.push_back(record);
  return record;
}

const OcmProcTable *ContextsTest::bind(GlobContextRecord *record, HDC on) {
  return DrvSetContext(on, record, runtime_double::publish);
}

// Without this, teardown would read and delete a record that is already gone.
void ContextsTest::forget(GlobContextRecord *record) { std::erase(contexts, record); }

} // namespace contexts_test
