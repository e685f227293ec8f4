// Context creation: the one block and its wiring, the device module bound
// through the real binding path, and the undo of every creation step.
#include "alloc_tracker.h"
#include "contexts/contexts_fixture.h"
#include "di_public_context.h"
#include "dlm_services.h"
#include "doubles/icd/test_heap.h"
#include "glob/glob_module_table.h"
#include "glob/glob_process_state.h"
#include "glob_entry_points.h"
#include "glob_process.h"
#include "ocm_context.h"
#include "ogl_context.h"
#include "ogl_env.h"
#include "ogl_escape.h"
#include "pcm_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace contexts_test {
namespace {

using IcdContextCreation = ContextsTest;

TEST_F(IcdContextCreation, OneBlockHoldsTheRecordAndEveryModuleContext) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(record, nullptr);
  auto *start = reinterpret_cast<unsigned char *>(record);
  const void *parts[] = {record->oglContext,   record->globContext,     record->sumContext, record->pcmContext,
                         record->ocmContext,   record->dlmContext,      record->diPublicContext};
  const unsigned char *previous = start;
  for (const void *part : parts) {
    auto *at = static_cast<const unsigned char *>(part);
    EXPECT_GT(at, previous) << "parts follow one another in block order";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % 8, 0u);
    previous = at;
  }
  EXPECT_EQ(record->sumContext->record, record);
  EXPECT_EQ(record->sumContext->hdc, dc);
  EXPECT_EQ(record->diPublicContext->hdc, dc);
  EXPECT_EQ(record->diPublicContext->oglContext, record->oglContext);
  EXPECT_EQ(record->globContext->procTable.count, uint32_t(OCM_RUNTIME_SLOTS));
  EXPECT_EQ(record->globContext->dsmEntryCount, 1);
  EXPECT_EQ(record->globContext->selectedDsmEntry, -1);
  EXPECT_EQ(record->sumContext->ownerThread, 0u);
  EXPECT_EQ(record->sumContext->firstBindDone, 0);
  EXPECT_NE(record->globContext->allocTracker, nullptr);
  EXPECT_EQ(record->contextLockDepth, 0u);
  // The creating thread's current value and the shortcut are as before.
  EXPECT_EQ(runtime_double::getCurrentValue(), nullptr);
  EXPECT_EQ(vtGlob_boundThreadCount, 0u);
  EXPECT_EQ(vtOgl_singleThreaded, 1);
  EXPECT_EQ(vtGlob_context, nullptr);
}

} // namespace
} // namespace contexts_test

namespace contexts_test {
namespace {

using IcdContextCreation = ContextsTest;

TEST_F(IcdContextCreation, TheDeviceModuleIsBoundWithTheNewContextCurrentAndExported) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(record, nullptr);
  const RecDsmControl *control = recdsm();
  EXPECT_EQ(control->infoCalls, 1u);
  const DsmEntry &entry = record->globContext->dsmEntries[0];
  EXPECT_EQ(record->dsmPublicContext, entry.publicContext);
  EXPECT_EQ(record->dsmPrivateContext, entry.privateContext);
  // During the info entry and createDeviceContext the context is the thread's
  // current one and, with the shortcut on, its device contexts are exported.
  for (const RecDsmView &seen : {control->atInfo, control->atCreateDeviceContext}) {
    EXPECT_EQ(seen.current, record);
    EXPECT_EQ(seen.recordPublic, entry.publicContext);
    EXPECT_EQ(seen.singleThreaded, 1);
    EXPECT_EQ(seen.exportedDi, record->diPublicContext);
    EXPECT_EQ(seen.exportedPublic, entry.publicContext);
  }
  EXPECT_EQ(control->atCreateDeviceContext.exportedPrivate, entry.privateContext);
  ASSERT_EQ(loggedCallsOf(98).size(), 1u);
  // Afterwards nothing is exported.
  EXPECT_EQ(shortcutState(), (ShortcutState{nullptr, 0, 1, {}}));
}

TEST_F(IcdContextCreation, CreatingWhileAnotherContextIsBoundKeepsTheBindingAndShortcut) {
  GlobContextRecord *bound = create(dc);
  ASSERT_NE(bind(bound, dc), nullptr);
  const ShortcutState before = shortcutState();
  EXPECT_EQ(before.exported[1], bound->globContext);
  GlobContextRecord *second = create(dc);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(shortcutState(), before);
  // With a binding exported the shortcut is off while the module runs.
  EXPECT_EQ(recdsm()->atInfo.singleThreaded, 0);
  EXPECT_EQ(recdsm()->atInfo.exportedDi, bound->diPublicContext);
}

TEST_F(IcdContextCreation, ThePrivateContextIsAlignedTo32BytesForEverySize) {
  for (uint32_t size : {0u, 1u, 31u, 32u, 33u, 100u, 21712u}) {
    SCOPED_TRACE(size);
    RecDsmSettings settings = recdsmDefaultSettings();
    settings.privateSize = size;
    resetRecdsm(settings);
    GlobContextRecord *record = create(dc);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record->dsmPrivateContext) % 32, 0u);
    // The block is the context's (class 0) and the module may use size bytes.
    std::memset(record->dsmPrivateContext, 0x5A, size);
    EXPECT_TRUE(DrvDeleteContext(record));
    forget(record);
  }
}

// Every allocation of a creation in turn fails: the creation fails and
// leaves no block behind, and the calling thread's binding and the shortcut
// are as before. (A node block that cannot be had leaves its block
// untracked by design, so node blocks are not failed here.)
TEST_F(IcdContextCreation, AFailedAllocationAtAnyStepLeavesNothingBehind) {
  GlobContextRecord *bound = create(dc);
  ASSERT_NE(bind(bound, dc), nullptr);
  std::vector<size_t> sizes;
  {
    TestHeap heap;
    GlobContextRecord *probe = static_cast<GlobContextRecord *>(DrvCreateContext(dc));
    ASSERT_NE(probe, nullptr);
    sizes = heap.allocSizes;
    EXPECT_TRUE(DrvDeleteContext(probe));
    EXPECT_TRUE(heap.live.empty()) << "a deleted context leaves nothing behind";
  }
  ASSERT_GT(sizes.size(), 30u);
  const ShortcutState before = shortcutState();
  for (size_t n = 1; n <= sizes.size(); ++n) {
    if (sizes[n - 1] == sizeof(AllocNodeBlock)) continue;
    SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << sizes[n - 1] << " bytes");
    TestHeap heap;
    heap.failAt = int(n);
    EXPECT_EQ(DrvCreateContext(dc), nullptr);
    EXPECT_TRUE(heap.live.empty());
    EXPECT_EQ(shortcutState(), before);
  }
}

struct ModuleCase {
  const char *what;
  void (*script)(KernelScript &, RecDsmSettings &);
  bool created;
  int nameEscapes;
  bool rowKeyed; // the board module's row has its key afterwards
};

TEST_F(IcdContextCreation, BindingTheBoardModuleThroughTheNameEscape) {
  const ModuleCase cases[] = {
      {"named at once", [](KernelScript &, RecDsmSettings &) {}, true, 1, true},
      {"escape fails", [](KernelScript &k, RecDsmSettings &) { k.nameResult = 0; }, false, 1, false},
      {"busy, then named", [](KernelScript &k, RecDsmSettings &) { k.busyAnswers = 3; }, true, 4, true},
      {"busy for good", [](KernelScript &k, RecDsmSettings &) { k.busyAnswers = 1000; }, false,
       GLOB_NAME_BUSY_RETRIES + 1, false},
      {"name without a zero", [](KernelScript &k, RecDsmSettings &) { k.nameWithoutNul = true; }, false, 1, false},
      {"name too long for the entry", [](KernelScript &k, RecDsmSettings &) { k.moduleName = "abcdefghijk"; }, false,
       1, false},
      {"no such library", [](KernelScript &k, RecDsmSettings &) { k.moduleName = "nosuchdsm"; }, false, 1, true},
      {"library without the entry", [](KernelScript &k, RecDsmSettings &) { k.moduleName = "pf_win32"; }, false, 1,
       true},
      {"createDeviceContext fails", [](KernelScript &, RecDsmSettings &s) { s.createDeviceContextResult = -1; },
       false, 1, true},
  };
  for (const ModuleCase &c : cases) {
    SCOPED_TRACE(c.what);
    FreshModuleRows rows;
    installKernelRoute();
    RecDsmSettings settings = recdsmDefaultSettings();
    c.script(kernel(), settings);
    resetRecdsm(settings);
    const ShortcutState before = shortcutState();
    TestHeap heap;
    GlobContextRecord *record = create(dc);
    EXPECT_EQ(record != nullptr, c.created);
    if (!record) {
      // Only the module row's name block stays.
      heap.live.erase(vtGlob_moduleTable[1].libraryName);
      EXPECT_TRUE(heap.live.empty());
    }
    EXPECT_EQ(kernel().nameEscapes, c.nameEscapes);
    EXPECT_EQ(vtGlob_moduleTable[1].key, c.rowKeyed ? uint32_t(GLOB_KEY_BOARD_MODULE) : 0u);
    EXPECT_EQ(shortcutState(), before);
    if (record) {
      EXPECT_TRUE(DrvDeleteContext(record));
      forget(record);
    }
  }
}

TEST_F(IcdContextCreation, TheNameEscapeRecordAndTheNamesFormedFromTheReply) {
  FreshModuleRows rows;
  kernel().moduleName = "abcdefghij"; // the longest name whose entry fits
  EXPECT_EQ(create(dc), nullptr);     // no such library
  ASSERT_EQ(kernel().escapes.size(), 1u);
  const SentEscape &sent = kernel().escapes[0];
  ASSERT_EQ(sent.input.size(), sizeof(OglCmdHeader));
  OglCmdHeader header;
  std::memcpy(&header, sent.input.data(), sizeof header);
  EXPECT_EQ(header.subCommand, 1u);
  EXPECT_EQ(header.flags, 0u);
  EXPECT_EQ(header.windowObject, 0u);
  EXPECT_EQ(header.reserved, 0u);
  EXPECT_EQ(header.contextHandle, 0u);
  EXPECT_EQ(sent.outputSize, 256);
  EXPECT_EQ(sent.dc, dc);
  const GlobModuleRow &row = vtGlob_moduleTable[1];
  EXPECT_STREQ(row.libraryName, "abcdefgh.dll");
  EXPECT_STREQ(row.infoEntryName, "_abcdefghijDSM_info");
  EXPECT_EQ(row.infoEntryName - row.libraryName, GLOB_INFO_NAME_OFFSET);
  // The row keeps its names and key: the next attempt loads again without
  // asking the kernel module.
  EXPECT_EQ(create(dc), nullptr);
  EXPECT_EQ(kernel().nameEscapes, 1);
}

TEST_F(IcdContextCreation, ASecondContextReusesTheCachedModule) {
  GlobContextRecord *first = create(dc);
  ASSERT_NE(first, nullptr);
  GlobModuleRow rows[GLOB_MODULE_ROWS];
  std::copy(std::begin(vtGlob_moduleTable), std::end(vtGlob_moduleTable), rows);
  const int escapes = kernel().nameEscapes;
  GlobContextRecord *second = create(dc);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(kernel().nameEscapes, escapes);
  EXPECT_EQ(recdsm()->infoCalls, 2u);
  for (int i = 0; i < GLOB_MODULE_ROWS; ++i) {
    EXPECT_EQ(vtGlob_moduleTable[i].key, rows[i].key);
    EXPECT_EQ(vtGlob_moduleTable[i].module, rows[i].module);
  }
  EXPECT_EQ(first->globContext->dsmEntries[0].infoEntry, second->globContext->dsmEntries[0].infoEntry);
}

// VTOGL_FORCE_PQD, even empty, selects the software module's row, which
// never asks the kernel module for a name. The row is pointed at the
// recording module here, as the software module is not part of the system.
TEST_F(IcdContextCreation, ForcePqdSelectsTheSoftwareModule) {
  FreshModuleRows rows;
  const GlobModuleRow software = vtGlob_moduleTable[0];
  vtOgl_envTable[OGL_ENV_VTOGL_FORCE_PQD].value = "";
  EXPECT_EQ(create(dc), nullptr) << "pqd.dll is not there";
  EXPECT_EQ(kernel().nameEscapes, 0);
  EXPECT_EQ(vtGlob_moduleTable[1].key, 0u);

  char library[] = "recdsm.dll", entry[] = "_recdsmDSM_info";
  vtGlob_moduleTable[0] = {GLOB_KEY_SOFTWARE_MODULE, library, entry, nullptr, 0, nullptr};
  GlobContextRecord *record = create(dc);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->globContext->softwareModule, 1);
  EXPECT_EQ(kernel().nameEscapes, 0);
  // The software module's window rectangles carry the flag 1.
  ASSERT_NE(bind(record, dc), nullptr);
  const std::vector<RecDsmCall> rects = loggedCallsOf(150);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].args[4], 1u);
  DrvReleaseContext(record);
  vtGlob_moduleTable[0] = software;
  vtOgl_envTable[OGL_ENV_VTOGL_FORCE_PQD].value = nullptr;
}

} // namespace
} // namespace contexts_test
