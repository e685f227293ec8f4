// The exported GL entry points of larkgl.so: each lands on the current
// context's slot of its call with its arguments intact and passes the slot's
// result back; without a context it does nothing and returns 0. Also the
// callback hand-over of DrvSetCallbackProcs.
#include "doubles/icd/recording_api.h"
#include "doubles/icd/runtime_double.h"
#include "glob_context.h"
#include "glob_process.h"
#include "larkgl_library.h"
#include "ogl_lock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Calls the exported functions of the loaded library by name and checks which dispatch slot each
// one reaches. A table of recorders stands in for the GL entries, and for each index a matching
// caller sends test arguments and compares the result. Every test begins with the runtime double's
// callbacks installed and the recorder empty, and ends with no current value. The remaining tests
// read exported variables directly: the callbacks, the context pointers and the lock records.
struct Export {
  std::string name;
  int index;
};

// What the client driver exports for each entry: the runtime's calls and the
// three texture-3D calls by name, and the wrappers of the extension calls.
std::vector<Export> expectedExports() {
  std::vector<Export> exports;
  // Two texture calls, glTexImage3DEXT and glTexSubImage3DEXT, are added twice, once under their
  // own name and once as a wrapper. The second condition relies on the extension entries having
  // consecutive indices.
  for (const OcmApiInfo &e : kOcmApiInfo) {
    const bool texture3D = e.index == OCM_IDX_glCopyTexSubImage3DEXT || e.index == OCM_IDX_glTexImage3DEXT ||
                           e.index == OCM_IDX_glTexSubImage3DEXT;
    if (e.slot < OCM_RUNTIME_SLOTS || texture3D) exports.push_back({e.name, e.index});
    if (e.index >= OCM_IDX_glColorTableEXT && e.index <= OCM_IDX_glTexSubImage3DEXT &&
        e.index != OCM_IDX_glCopyTexSubImage3DEXT)
      exports.push_back({std::string("vtOcm_") + e.name + "_onionskin", e.index});
  }
  return exports;
}

// Goes through the library's own export, so the callbacks are stored in the loaded library. The
// array order is set, get, then dhglrc.
void setCallbacks(void *set, void *get, void *dhglrc) {
  void *procs[3] = {set, get, dhglrc};
  larkglFunction<void (*)(int, void **)>("DrvSetCallbackProcs")(3, procs);
}

// Holds just what an export needs to find its slot: a record that points to a glue record with its
// procTable. The slots start null, which the test without a dispatch target relies on.
struct Context {
  GlobContextRecord record{};
  GlobContext glob{};
  Context() {
    record.globContext = &glob;
    glob.procTable.count = OCM_RUNTIME_SLOTS;
  }
  // Each slot receives the recorder of the entry that the slot map assigns to it, so an export
  // that reads a wrong slot reports a wrong index.
  void fillWithRecorders() {
    for (int i = 0; i < OCM_API_COUNT; ++i)
      glob.procTable.slot[vtOcm_slotOfIndex(i)] = recording_api::kRecordingTable.entry[i];
  }
};

class IcdExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test with the loader's message if the library did not load, since everything after
    // this needs its symbols.
    ASSERT_NE(larkgl(), nullptr) << dlerror();
    void **procs = runtime_double::callbacks();
    setCallbacks(procs[0], procs[1], procs[2]);
    recording_api::reset();
  }
  void TearDown() override { runtime_double::setCurrentValue(nullptr); }
};

TEST_F(IcdExportsTest, EveryExportLandsOnItsSlotWithItsArgumentsAndResult) {
  auto ctx = std::make_unique<Context>();
  ctx->fillWithRecorders();
  runtime_double::setCurrentValue(&ctx->record);

  const std::vector<Export> exports = expectedExports();
  // 336 runtime calls, 3 texture calls and 7 wrappers make 346 exports.
  EXPECT_EQ(exports.size(), size_t(OCM_RUNTIME_SLOTS + 3 + 7));
  for (const Export &e : exports) {
    SCOPED_TRACE(e.name);
    auto fn = larkglFunction<OcmProc>(e.name);
    ASSERT_NE(fn, nullptr);
    // Cleared for each export, so that the single call expected below is its own.
    recording_api::reset();
    // The caller is chosen by entry index, because it has to use that entry's signature for the
    // arguments and the result.
    recording_api::CallOutcome outcome = recording_api::kCallWithTestArguments[e.index](fn, e.index);
    // Must be an ASSERT: the lines below read element 0, which does not exist if nothing was
    // recorded.
    ASSERT_EQ(recording_api::calls().size(), 1u);
    EXPECT_EQ(recording_api::calls()[0].index, e.index) << kOcmApiInfo[recording_api::calls()[0].index].name;
    EXPECT_EQ(recording_api::calls()[0].args, outcome.sentArgs);
    EXPECT_TRUE(outcome.returnedRecorderResult);
  }
}

// Five of these calls can be reached through their _onionskin wrappers, but the plain names must
// not resolve.
TEST_F(IcdExportsTest, EntriesBehindTheCountHaveNoExportOfTheirOwnName) {
  for (const char *name : {"arrayVertices", "arrayIndexedVertices", "packedVertices", "BindDLTexture",
                           "glColorTableEXT", "glColorSubTableEXT", "glGetColorTableEXT",
                           "glGetColorTableParameterivEXT", "glGetColorTableParameterfvEXT"})
    EXPECT_EQ(larkglSymbol(name), nullptr) << name;
}

TEST_F(IcdExportsTest, WithoutADispatchTargetEveryExportReturnsZero) {
  auto empty = std::make_unique<Context>();
  auto detached = std::make_unique<Context>();
  detached->record.globContext = nullptr;
  void **procs = runtime_double::callbacks();
  // The cases break the path to a slot one step later each time: no getter, a getter that returns
  // null, a record without a glue record, and a complete record whose slots are null.
  struct Case {
    const char *what;
    void *getCurrentValue;
    void *current;
  } cases[] = {
      {"no callbacks yet", nullptr, nullptr},
      {"no current context", procs[1], nullptr},
      {"record without glue record", procs[1], &detached->record},
      {"empty slots", procs[1], &empty->record},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp has already installed a working getter, so the first case has to overwrite it with
    // null.
    setCallbacks(procs[0], c.getCurrentValue, procs[2]);
    runtime_double::setCurrentValue(c.current);
    for (const Export &e : expectedExports()) {
      recording_api::CallOutcome outcome =
          recording_api::kCallWithTestArguments[e.index](larkglFunction<OcmProc>(e.name), e.index);
      EXPECT_TRUE(outcome.returnedZero) << e.name;
    }
    // SetUp emptied the recorder and it is not reset between the cases, so this also covers the
    // exports called in earlier cases.
    EXPECT_TRUE(recording_api::calls().empty());
  }
}

// The test only compares the addresses of these functions. There are two per callback, so a
// replaced value can be told from a kept one.
void callbackA(void *) {}
void callbackB(void *) {}
void *callbackC() { return nullptr; }
void *callbackD() { return nullptr; }
HGLRC callbackE() { return nullptr; }
HGLRC callbackF() { return nullptr; }

TEST_F(IcdExportsTest, CallbacksBeyondTheCountKeepTheirEarlierValues) {
  auto *pfn = larkglSymbol<GlobCallbacks>("vtGlob_pfn");
  ASSERT_NE(pfn, nullptr);
  auto setProcs = larkglFunction<void (*)(int, void **)>("DrvSetCallbackProcs");
  void *first[3] = {reinterpret_cast<void *>(&callbackA), reinterpret_cast<void *>(&callbackC),
                    reinterpret_cast<void *>(&callbackE)};
  void *second[3] = {reinterpret_cast<void *>(&callbackB), reinterpret_cast<void *>(&callbackD),
                     reinterpret_cast<void *>(&callbackF)};
  // The steps run in sequence and each starts from what the one before left. In the second step a
  // count of 1 replaces only the setter, so B joins the earlier C and E; a count of 0 then changes
  // nothing. The arrays hold three elements, so a count of 5 must stop after the third.
  struct Step {
    void **procs;
    int count;
    IcdSetCurrentValueFn set;
    IcdGetCurrentValueFn get;
    IcdGetDHGLRCFn dhglrc;
  } steps[] = {
      {first, 3, callbackA, callbackC, callbackE},
      {second, 1, callbackB, callbackC, callbackE},
      {first, 0, callbackB, callbackC, callbackE},
      {second, 2, callbackB, callbackD, callbackE},
      {first, 3, callbackA, callbackC, callbackE},
      {second, 5, callbackB, callbackD, callbackF},
  };
  for (const Step &s : steps) {
    setProcs(s.count, s.procs);
    EXPECT_EQ(pfn->setCurrentValue, s.set) << s.count;
    EXPECT_EQ(pfn->getCurrentValue, s.get) << s.count;
    EXPECT_EQ(pfn->getDHGLRC, s.dhglrc) << s.count;
  }
  // These two variables are separate from vtGlob_pfn and must stay null although callbacks were
  // handed over.
  EXPECT_EQ(*larkglSymbol<IcdGetCurrentValueFn>("vtGlob_pfnGetCurrentValue"), nullptr);
  EXPECT_EQ(*larkglSymbol<IcdGetDHGLRCFn>("vtGlob_pfnGetDHGLRC"), nullptr);
}

TEST_F(IcdExportsTest, ExportedContextPointersStartClearWithTheShortcutOn) {
  for (const char *name : {"vtOgl_context", "vtGlob_context", "vtSum_context", "vtPcm_context", "vtOcm_context",
                           "vtDlm_context", "vtDi_publicContext", "vtDsm_publicContext", "vtDsm_privateContext"}) {
    // Looking up a variable gives its address, so one dereference yields the exported pointer's
    // value.
    auto *pointer = larkglSymbol<void *>(name);
    ASSERT_NE(pointer, nullptr) << name;
    EXPECT_EQ(*pointer, nullptr) << name;
  }
  EXPECT_EQ(*larkglSymbol<uint8_t>("vtOgl_singleThreaded"), 1);
}

TEST_F(IcdExportsTest, ProcessAttachInitialisedTheLockRecords) {
  auto *locks = larkglSymbol<OglLockRecord>("vtogl_locks");
  ASSERT_NE(locks, nullptr);
  for (int i = 0; i < OGL_LOCK_COUNT; ++i) {
    EXPECT_EQ(locks[i].busyCount.load(), 0u);
    EXPECT_EQ(locks[i].waiterCount.load(), 0u);
    // An initialised critical section is recursive.
    ASSERT_TRUE(TryEnterCriticalSection(&locks[i].section));
    // The same thread enters a second time, which succeeds only because the section is recursive.
    // Each successful entry needs its own leave, hence the two calls that follow.
    EXPECT_TRUE(TryEnterCriticalSection(&locks[i].section));
    LeaveCriticalSection(&locks[i].section);
    LeaveCriticalSection(&locks[i].section);
  }
}

} // namespace
