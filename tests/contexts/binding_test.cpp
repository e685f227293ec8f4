// Binding contexts to threads and windows: the first bind, the fast path,
// re-binds, release, failed binds, one owner per context, and the
// single-threaded shortcut with its exported pointers across two threads.
#include "contexts/contexts_fixture.h"
#include "contexts/worker.h"
#include "di_public_context.h"
#include "dsm_public_context.h"
#include "glob/glob_process_state.h"
#include "glob_entry_points.h"
#include "glob_process.h"
#include "ocm_context.h"
#include "ogl_context.h"
#include "pcm_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace contexts_test {
namespace {

using IcdContextBinding = ContextsTest;

// Builds the shortcut expected while record is bound, with count bindings in force and the
// single-threaded flag on. The nine words must keep this order: the two-thread test reads word 2
// as the sum context and word 8 as the private context of entry 0, the entry that binds in these
// tests select.
ShortcutState exportedBinding(GlobContextRecord *record, uint32_t count = 1) {
  const DsmEntry &entry = record->globContext->dsmEntries[0];
  return {record, count, 1,
          {record->oglContext, record->globContext, record->sumContext, record->pcmContext, record->ocmContext,
           record->dlmContext, record->diPublicContext, entry.publicContext, entry.privateContext}};
}

TEST_F(IcdContextBinding, TheFirstBindInitialisesTheDeviceAndResendsEveryStateGroup) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(record, nullptr);
  // Marks the log after create, so that loggedCalls(mark) returns what the bind alone sent.
  const uint32_t mark = recdsm()->callCount;
  const OcmProcTable *table = bind(record, dc);
  ASSERT_EQ(table, &record->globContext->procTable);

  // Order matters here: slot 145 initialises the device state, 147 makes the context current and
  // 150 binds the window, all before the state groups are resent.
  std::vector<std::pair<int, uint64_t>> expected = {{145, recdsmWord(&record->sumContext->pixelFormat)},
                                                    {147, 0},
                                                    {150, 0}};
  expected.insert(expected.end(), kResend.begin(), kResend.end());
  const std::vector<RecDsmCall> calls = loggedCalls(mark);
  EXPECT_EQ(slotsAndKinds(calls), expected);
  EXPECT_EQ(calls[0].args[1], 2u) << "initContextState's version";
  // The window call carries the address of windowRect, not its contents, so the log can only show
  // that the same rectangle was passed three times. Its four values are compared separately below.
  const uint64_t rect = recdsmWord(record->sumContext->windowRect);
  EXPECT_EQ(std::vector<uint64_t>(calls[2].args, calls[2].args + 10),
            (std::vector<uint64_t>{0, 0, 640, 480, 0, rect, 0, rect, 0, rect}));

  const SumContext *sum = record->sumContext;
  const GlobContext *glob = record->globContext;
  EXPECT_EQ(sum->ownerThread, GetCurrentThreadId());
  EXPECT_EQ(sum->firstBindDone, 1);
  EXPECT_EQ(sum->boundWindow, WindowFromDC(dc));
  EXPECT_EQ(record->diPublicContext->window, WindowFromDC(dc));
  EXPECT_EQ(glob->selectedDsmEntry, 0);
  EXPECT_EQ(glob->deviceStateInitialised, 1);
  const int32_t rectangle[4] = {0, 0, 640, 480};
  EXPECT_EQ(std::memcmp(sum->windowRect, rectangle, sizeof rectangle), 0);
  EXPECT_EQ(std::memcmp(record->oglContext->viewport.viewport, rectangle, sizeof rectangle), 0);
  // 16777215 is 2^24 - 1, which a float holds exactly, so an exact comparison works.
  EXPECT_EQ(record->dsmPublicContext->deviceDepthScale, 16777215.0f) << "the module's data words";
  EXPECT_EQ(record->pcmContext->validatePending, 1u);
  EXPECT_EQ(shortcutState(), exportedBinding(record));
  // The dispatch comes afresh from the template and reached the runtime.
  EXPECT_GE(runtime_double::publishes().count, 1);
  // The table is not laid out in API order: vtOcm_slotOfIndex maps index i of the template to its
  // slot in the table.
  for (int i = 0; i < OCM_API_COUNT; ++i)
    EXPECT_EQ(table->slot[vtOcm_slotOfIndex(i)], vtOcm_apiTemplate.entry[i]) << kOcmApiInfo[i].name;
}

TEST_F(IcdContextBinding, BindingAgainToTheSameWindowSendsNothing) {
  GlobContextRecord *record = create(dc);
  const OcmProcTable *table = bind(record, dc);
  ASSERT_NE(table, nullptr);
  const uint32_t mark = recdsm()->callCount;
  const int publishes = runtime_double::publishes().count;
  // The device context is fetched anew for the same window, so the repeat has to be recognised by
  // the window even if the handle differs.
  EXPECT_EQ(bind(record, GetDC(WindowFromDC(dc))), table);
  EXPECT_EQ(recdsm()->callCount, mark);
  EXPECT_EQ(runtime_double::publishes().count, publishes);
  EXPECT_EQ(vtGlob_boundThreadCount, 1u);
}

TEST_F(IcdContextBinding, ReleaseFinishesAndARebindMakesCurrentAndResends) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(bind(record, dc), nullptr);
  uint32_t mark = recdsm()->callCount;
  EXPECT_TRUE(DrvReleaseContext(record));
  // A release sends slot 149 and nothing else.
  EXPECT_EQ(slotsAndKinds(loggedCalls(mark)), (std::vector<std::pair<int, uint64_t>>{{149, 0}}));
  EXPECT_EQ(record->sumContext->ownerThread, 0u);
  // Release clears the current record and all nine exported words and brings the count to 0, but
  // the single-threaded flag stays on.
  EXPECT_EQ(shortcutState(), (ShortcutState{nullptr, 0, 1, {}}));

  mark = recdsm()->callCount;
  ASSERT_NE(bind(record, dc), nullptr);
  // Slots 145 and 150 are absent this time: the device state is already initialised and the window
  // is the one bound before. State groups are still resent in full.
  std::vector<std::pair<int, uint64_t>> expected = {{147, 0}};
  expected.insert(expected.end(), kResend.begin(), kResend.end());
  EXPECT_EQ(slotsAndKinds(loggedCalls(mark)), expected);
  EXPECT_EQ(shortcutState(), exportedBinding(record));
}

TEST_F(IcdContextBinding, TheFirstBindSetsViewportAndScissorClampedTo2048) {
  // Only the width exceeds 2048, which shows that each dimension is clamped by itself: 3000 x 1000
  // becomes 2048 x 1000.
  HDC wide = windowDc(3000, 1000);
  GlobContextRecord *record = create(wide);
  ASSERT_NE(bind(record, wide), nullptr);
  const int32_t clamped[4] = {0, 0, 2048, 1000};
  EXPECT_EQ(std::memcmp(record->oglContext->viewport.viewport, clamped, sizeof clamped), 0);
  EXPECT_EQ(std::memcmp(record->oglContext->scissor.scissorBox, clamped, sizeof clamped), 0);
  // A bind to another window keeps them.
  ASSERT_NE(bind(record, dc), nullptr);
  EXPECT_EQ(std::memcmp(record->oglContext->viewport.viewport, clamped, sizeof clamped), 0);
  EXPECT_EQ(std::memcmp(record->oglContext->scissor.scissorBox, clamped, sizeof clamped), 0);
  // The bound window does change, so the unchanged viewport and scissor are not the result of a
  // skipped bind.
  EXPECT_EQ(record->sumContext->boundWindow, WindowFromDC(dc));
}

TEST_F(IcdContextBinding, AFailedBindLeavesTheThreadAsItWas) {
  GlobContextRecord *previous = create(dc);
  ASSERT_NE(bind(previous, dc), nullptr);
  GlobContextRecord *record = create(dc);
  // A non-zero result makes the device initialisation of the next first bind fail.
  recdsm()->settings.initContextStateResult = 1;
  // The bound case has to run first, because the second pass releases previous to leave the thread
  // without a context.
  for (bool withPrevious : {true, false}) {
    SCOPED_TRACE(withPrevious ? "over a bound context" : "on a thread without a context");
    if (!withPrevious) DrvReleaseContext(previous);
    // Taken after the release, so each pass compares with the state its own bind started from.
    const ShortcutState before = shortcutState();
    EXPECT_EQ(bind(record, windowDc(320, 200)), nullptr);
    EXPECT_EQ(shortcutState(), before);
    EXPECT_EQ(record->sumContext->ownerThread, 0u);
    // Staying 0 is what lets a later bind of the same record send slot 145 again, as checked after
    // the loop.
    EXPECT_EQ(record->globContext->deviceStateInitialised, 0);
  }
  // The next bind tries the device state again.
  recdsm()->settings.initContextStateResult = 0;
  const uint32_t mark = recdsm()->callCount;
  ASSERT_NE(bind(record, dc), nullptr);
  EXPECT_EQ(loggedCallsOf(145, mark).size(), 1u);
}

TEST_F(IcdContextBinding, BindingAnotherContextReplacesTheThreadsBinding) {
  GlobContextRecord *first = create(dc);
  GlobContextRecord *second = create(dc);
  ASSERT_NE(bind(first, dc), nullptr);
  ASSERT_NE(bind(second, dc), nullptr);
  // No release was called for first; binding second gave up its ownership.
  EXPECT_EQ(first->sumContext->ownerThread, 0u);
  EXPECT_EQ(second->sumContext->ownerThread, GetCurrentThreadId());
  // One binding in force: the count counts bindings, not binds.
  EXPECT_EQ(shortcutState(), exportedBinding(second));
  DrvReleaseContext(second);
  EXPECT_EQ(shortcutState(), (ShortcutState{nullptr, 0, 1, {}}));
}

TEST_F(IcdContextBinding, ADeviceContextWithoutAWindowTakesTheFullWindowBind) {
  HDC memory = win32_createWindowlessDC();
  PIXELFORMATDESCRIPTOR pfd = kernel().format;
  // The format is set before create, using the one the fixture's kernel reports.
  ASSERT_TRUE(SetPixelFormat(memory, 1, &pfd));
  GlobContextRecord *record = create(memory);
  ASSERT_NE(record, nullptr);
  // With a window, the second round would take the fast path and send nothing. Without one, slot
  // 150 is expected again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const uint32_t mark = recdsm()->callCount;
    ASSERT_NE(bind(record, memory), nullptr);
    ASSERT_EQ(loggedCallsOf(150, mark).size(), 1u) << "the window bind ran";
    // Argument 2 is the width, 640 in the first test, and is 0 when there is no window to measure.
    EXPECT_EQ(loggedCallsOf(150, mark)[0].args[2], 0u);
    EXPECT_EQ(record->globContext->selectedDsmEntry, 0);
  }
  // The context is released while the device context it was bound to still exists.
  DrvReleaseContext(record);
  DeleteDC(memory);
}

TEST_F(IcdContextBinding, ASecondThreadCannotBindABoundContext) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(bind(record, dc), nullptr);
  const ShortcutState before = shortcutState();
  Worker other;
  other.run([&] {
    EXPECT_EQ(bind(record, dc), nullptr);
    // The failed bind must not leave a current value on the worker's thread either.
    EXPECT_EQ(runtime_double::getCurrentValue(), nullptr);
  });
  EXPECT_EQ(shortcutState(), before);
  EXPECT_EQ(record->sumContext->ownerThread, GetCurrentThreadId());
}

// Two threads create, bind, re-bind, share, release and delete; after every
// step the binding count is checked, and each thread's own view of the
// shortcut: the exported words are the thread's own (written only by its own
// binds and releases), so while its flag is on they name its current context
// or nothing, never the other thread's. A third thread that never bound sees
// nothing exported throughout.
TEST_F(IcdContextBinding, TwoThreadsKeepTheShortcutRightAtEveryStep) {
  Worker a, b;
  HDC dcA = dc, dcA2 = windowDc(200, 100), dcB = windowDc(300, 300);
  // The steps capture these by reference, so later steps see the records that the create steps
  // stored.
  GlobContextRecord *c1 = nullptr, *c2 = nullptr;
  struct Step {
    Worker *on;
    const char *what;
    std::function<void()> action;
    // The number of bindings in force in the whole process once the step is done.
    uint32_t bound;
  };
  // The count moves only when a thread gains or loses a binding: "A binds 1 again" and the move to
  // another window stay at 2, while deleting the current context 2 drops it from 1 to 0 without a
  // release.
  const Step steps[] = {
      {&a, "A creates 1", [&] { c1 = static_cast<GlobContextRecord *>(DrvCreateContext(dcA)); }, 0},
      {&a, "A binds 1", [&] { ASSERT_NE(bind(c1, dcA), nullptr); }, 1},
      {&b, "B creates 2", [&] { c2 = static_cast<GlobContextRecord *>(DrvCreateContext(dcB)); }, 1},
      {&b, "B binds 2", [&] { ASSERT_NE(bind(c2, dcB), nullptr); }, 2},
      {&b, "B shares 1's lists", [&] { EXPECT_TRUE(DrvShareLists(c1, c2)); }, 2},
      {&a, "A binds 1 again", [&] { ASSERT_NE(bind(c1, dcA), nullptr); }, 2},
      {&a, "A binds 1 to another window", [&] { ASSERT_NE(bind(c1, dcA2), nullptr); }, 2},
      {&b, "B releases 2", [&] { DrvReleaseContext(c2); }, 1},
      {&b, "B binds 2 again", [&] { ASSERT_NE(bind(c2, dcB), nullptr); }, 2},
      {&a, "A releases 1", [&] { DrvReleaseContext(c1); }, 1},
      {&b, "B deletes its current 2", [&] { EXPECT_TRUE(DrvDeleteContext(c2)); }, 0},
      {&a, "A deletes 1", [&] { EXPECT_TRUE(DrvDeleteContext(c1)); }, 0},
  };
  // Read on the test's own thread, which never binds, before either worker has run.
  const ShortcutState untouched = shortcutState();
  EXPECT_EQ(untouched.exported[8], nullptr);
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    step.on->run(step.action);
    // Every step after the first may use c1, so a failed create stops the test here.
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(vtGlob_boundThreadCount, step.bound);
    for (Worker *worker : {&a, &b}) {
      // The check runs on the worker itself, since the exported words belong to the thread that
      // reads them.
      worker->run([&] {
        const ShortcutState own = shortcutState();
        auto *current = static_cast<GlobContextRecord *>(own.current);
        // With the flag off, nothing is required of the exported words.
        if (!own.singleThreaded) return;
        if (current && own.exported[2]) {
          EXPECT_EQ(own.exported[2], current->sumContext) << "the shortcut names another thread's context";
          EXPECT_EQ(own.exported[8], current->globContext->dsmEntries[0].privateContext);
        } else {
          // Reached when the thread has no current context, or has one but exports no sum context;
          // the private context must then be null as well.
          EXPECT_EQ(own.exported[8], nullptr) << "the shortcut names a context the thread has not bound";
        }
      });
    }
    ShortcutState mine = shortcutState();
    // The count changes with the workers' binds, so it is evened out before the remaining words
    // are compared.
    mine.boundCount = untouched.boundCount; // the process's count, not the thread's
    EXPECT_EQ(mine, untouched) << "the other threads' binds reach this thread's words";
  }
}

} // namespace
} // namespace contexts_test
