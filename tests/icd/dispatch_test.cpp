// Dispatch switching: what the procTable holds in immediate and compile mode,
// per-vertex block swaps, single-entry replacement, and when the table is
// published to the runtime.
#include "dlm_compile.h"
#include "doubles/icd/test_context.h"
#include "glob_dispatch.h"
#include "glob_entry_points.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

namespace {

// Distinct fake entries that are compared, never called.
OcmProc marker(uintptr_t family, int index) { return reinterpret_cast<OcmProc>(family + uintptr_t(index) * 16); }
// The bases lie 0x100000 apart while a family spans only index times 16, so markers of two
// families cannot collide. For example, marker(kDevice, 5) is 0x200050.
constexpr uintptr_t kImmediate = 0x100000, kDevice = 0x200000, kOther = 0x300000;

// The calls that run at once while a list is compiled.
const std::set<std::string> &immediateOnlyCalls() {
  // The set is built once, on the first call, and then shared by reference. It is written out by
  // hand instead of being derived from the compiles flag, so that it checks the compile table
  // independently.
  static const std::set<std::string> names = [] {
    std::istringstream text(R"(
      arrayVertices arrayIndexedVertices packedVertices BindDLTexture
      glAreTexturesResident glColorPointer glDeleteLists glDeleteTextures glDisableClientState glEdgeFlagPointer
      glEnableClientState glEndList glFeedbackBuffer glFinish glFlush glGenLists glGenTextures
      glGetBooleanv glGetClipPlane glGetDoublev glGetError glGetFloatv glGetIntegerv glGetLightfv glGetLightiv
      glGetMapdv glGetMapfv glGetMapiv glGetMaterialfv glGetMaterialiv glGetPixelMapfv glGetPixelMapuiv
      glGetPixelMapusv glGetPointerv glGetPolygonStipple glGetString glGetTexEnvfv glGetTexEnviv glGetTexGendv
      glGetTexGenfv glGetTexGeniv glGetTexImage glGetTexLevelParameterfv glGetTexLevelParameteriv
      glGetTexParameterfv glGetTexParameteriv
      glIndexPointer glInterleavedArrays glIsEnabled glIsList glIsTexture glNewList glNormalPointer
      glPixelStoref glPixelStorei glPopClientAttrib glPushClientAttrib glReadPixels
      glRectd glRectdv glRectf glRectfv glRecti glRectiv glRects glRectsv
      glRenderMode glSelectBuffer glTexCoordPointer glVertexPointer
      glColorTableEXT glColorSubTableEXT glCopyTexSubImage3DEXT glGetColorTableEXT
      glGetColorTableParameterivEXT glGetColorTableParameterfvEXT)");
    std::set<std::string> set;
    for (std::string name; text >> name;) set.insert(name);
    return set;
  }();
  return names;
}
bool immediateOnly(int index) { return immediateOnlyCalls().count(kOcmApiInfo[index].name) != 0; }

// Each test starts with a current context whose API table holds kImmediate markers, while the
// procTable slots are still empty and no publish has been counted. Tests that need live slots
// therefore call vtGlob_refreshDispatch first.
class IcdDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DrvSetCallbackProcs(3, runtime_double::callbacks());
    ctx->makeCurrent();
    // Publishes go to the runtime double, which counts them and keeps the last table it was given.
    ctx->glob.setProcTableCallback = runtime_double::publish;
    // This copies the template over the whole API table, so it has to run before the markers are
    // written or they would be lost.
    vtOcm_initApiTable(&ctx->record);
    // Give every immediate entry its own marker.
    for (int i = 0; i < OCM_API_COUNT; ++i) ctx->ocm.apiTable.entry[i] = marker(kImmediate, i);
    runtime_double::resetPublishes();
  }
  void TearDown() override { runtime_double::setCurrentValue(nullptr); }

  // Tables are ordered by entry index and the procTable by runtime slot, so each lookup goes
  // through the slot map.
  OcmProc slotOf(int index) const { return ctx->glob.procTable.slot[vtOcm_slotOfIndex(index)]; }
  int publishes() const { return runtime_double::publishes().count; }
  // Every slot holds the immediate entry of its index.
  void expectImmediate(uintptr_t vertexFamily = kImmediate) {
    for (int i = 0; i < OCM_API_COUNT; ++i)
      EXPECT_EQ(slotOf(i), marker(i < OCM_VERTEX_ENTRIES ? vertexFamily : kImmediate, i)) << kOcmApiInfo[i].name;
  }
  // Every slot holds the compile entry of its index, or the immediate one
  // where the compile table has none.
  void expectCompiling(uintptr_t vertexFamily = kImmediate) {
    // vertexFamily names the block expected in those vertex slots that stay immediate, which lets
    // a test see a block swap even while compiling.
    int immediateSlots = 0;
    for (int i = 0; i < OCM_API_COUNT; ++i) {
      SCOPED_TRACE(kOcmApiInfo[i].name);
      if (immediateOnly(i)) {
        ++immediateSlots;
        EXPECT_EQ(slotOf(i), marker(i < OCM_VERTEX_ENTRIES ? vertexFamily : kImmediate, i));
      } else {
        // A failed ASSERT leaves only this helper, not the calling test, and skips the count check
        // below.
        ASSERT_NE(vtDlm_compileTable.entry[i], nullptr);
        EXPECT_EQ(slotOf(i), vtDlm_compileTable.entry[i]);
      }
    }
    // The count guards the name list itself: a misspelled name matches no entry, so the total
    // would fall short of 76.
    EXPECT_EQ(immediateSlots, 76);
  }

  std::unique_ptr<TestContext> ctx = TestContext::make();
};

TEST_F(IcdDispatchTest, InitApiTableCopiesTheTemplateAndInstallsNothing) {
  auto fresh = TestContext::make();
  // Set beforehand so that the check below proves the flag is reset, not merely left at its
  // initial 0.
  fresh->glob.compiling = 1;
  vtOcm_initApiTable(&fresh->record);
  EXPECT_EQ(std::memcmp(&fresh->ocm.apiTable, &vtOcm_apiTemplate, sizeof(OcmApiTable)), 0);
  EXPECT_EQ(fresh->glob.immediateTable, &fresh->ocm.apiTable);
  EXPECT_EQ(fresh->glob.compileTable, &vtDlm_compileTable);
  EXPECT_EQ(fresh->glob.compiling, 0);
  // Filling the API table and installing it are separate steps. The slots stay null until a
  // refresh or an install call copies entries into them.
  for (OcmProc slot : fresh->glob.procTable.slot) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(publishes(), 0);

  // Records without their command layer or glue record are left alone.
  vtOcm_initApiTable(nullptr);
  auto noGlob = TestContext::make();
  noGlob->record.globContext = nullptr;
  vtOcm_initApiTable(&noGlob->record);
  // The API table must stay empty even though its own record is present: with the glue record
  // missing, not even the first entry may be copied.
  EXPECT_EQ(noGlob->ocm.apiTable.entry[0], nullptr);
  auto noOcm = TestContext::make();
  noOcm->record.ocmContext = nullptr;
  vtOcm_initApiTable(&noOcm->record);
  EXPECT_EQ(noOcm->glob.immediateTable, nullptr);
}

TEST_F(IcdDispatchTest, RefreshInstallsEveryEntryThroughTheSlotMapAndPublishesOnce) {
  vtGlob_refreshDispatch();
  expectImmediate();
  EXPECT_EQ(ctx->glob.procTable.count, uint32_t(OCM_RUNTIME_SLOTS));
  EXPECT_EQ(publishes(), 1);
  // The comparison covers the whole structure, so the count field has to be set before the table
  // is published.
  EXPECT_EQ(std::memcmp(&runtime_double::publishes().last, &ctx->glob.procTable, sizeof(OcmProcTable)), 0);

  // While compiling, the compile table follows with a second publish.
  ctx->glob.compiling = 1;
  // Resetting here makes the expected 2 belong to the second refresh alone: one publish for the
  // immediate table and one for the compile table laid over it.
  runtime_double::resetPublishes();
  vtGlob_refreshDispatch();
  expectCompiling();
  EXPECT_EQ(publishes(), 2);
}

TEST_F(IcdDispatchTest, CompileModeOverlaysAllButTheImmediateOnlyEntries) {
  vtGlob_refreshDispatch();
  runtime_double::resetPublishes();
  // Entering compile mode writes only the compile entries over the installed table, which costs
  // one publish. Leaving it puts the immediate entries back with one more, so the running count
  // ends at 2.
  vtGlob_setCompileMode(1);
  EXPECT_EQ(ctx->glob.compiling, 1);
  expectCompiling();
  EXPECT_EQ(publishes(), 1);

  vtGlob_setCompileMode(0);
  EXPECT_EQ(ctx->glob.compiling, 0);
  expectImmediate();
  EXPECT_EQ(publishes(), 2);
}

TEST_F(IcdDispatchTest, SetApiEntryNeverPublishesAndWaitsForTheEndOfCompiling) {
  vtGlob_refreshDispatch();
  const OcmApiTable before = ctx->ocm.apiTable;
  runtime_double::resetPublishes();
  // Indices below 0 and from OCM_API_COUNT upwards must be ignored. The snapshot taken above shows
  // that no such call wrote into the API table.
  for (int outside : {-1, int(OCM_API_COUNT), 100000}) vtGlob_setApiEntry(outside, marker(kOther, 1));
  EXPECT_EQ(std::memcmp(&before, &ctx->ocm.apiTable, sizeof(OcmApiTable)), 0);

  // Outside compile mode the new entry reaches the live slot at once, without a refresh.
  vtGlob_setApiEntry(OCM_IDX_glClear, marker(kOther, OCM_IDX_glClear));
  EXPECT_EQ(slotOf(OCM_IDX_glClear), marker(kOther, OCM_IDX_glClear));

  vtGlob_setCompileMode(1);
  runtime_double::resetPublishes();
  // glBegin has a compile entry, so the replacement goes into the API table only. The slot keeps
  // the compile function, or the call would run at once instead of being recorded in the list.
  vtGlob_setApiEntry(OCM_IDX_glBegin, marker(kOther, OCM_IDX_glBegin));
  EXPECT_EQ(ctx->ocm.apiTable.entry[OCM_IDX_glBegin], marker(kOther, OCM_IDX_glBegin));
  EXPECT_EQ(ctx->glob.procTable.slot[OCM_SLOT_glBegin], vtDlm_compileTable.entry[OCM_IDX_glBegin]);
  EXPECT_EQ(publishes(), 0);

  // Leaving compile mode reinstalls from the API table, which is how the replacement made in the
  // meantime becomes live.
  vtGlob_setCompileMode(0);
  EXPECT_EQ(ctx->glob.procTable.slot[OCM_SLOT_glBegin], marker(kOther, OCM_IDX_glBegin));
}

TEST_F(IcdDispatchTest, VertexBlockSwapOutsideAndInsideCompileMode) {
  OcmProc device[OCM_VERTEX_ENTRIES];
  for (int i = 0; i < OCM_VERTEX_ENTRIES; ++i) device[i] = marker(kDevice, i);
  vtGlob_refreshDispatch();

  runtime_double::resetPublishes();
  // The call takes a full block of OCM_VERTEX_ENTRIES entries. Only indices below that limit may
  // change; expectImmediate still wants kImmediate markers in the rest.
  vtGlob_replaceVertexEntries(device);
  expectImmediate(kDevice);
  EXPECT_EQ(publishes(), 1);

  // Back to the immediate block, then swap while a list is compiled: the
  // compile entries stay live until compiling ends.
  OcmProc immediate[OCM_VERTEX_ENTRIES];
  for (int i = 0; i < OCM_VERTEX_ENTRIES; ++i) immediate[i] = marker(kImmediate, i);
  vtGlob_replaceVertexEntries(immediate);
  vtGlob_setCompileMode(1);
  runtime_double::resetPublishes();
  // Two publishes are expected here against one outside compile mode, the same pair as for a
  // refresh while compiling.
  vtGlob_replaceVertexEntries(device);
  // Vertex entries without a compile function switch to the device block immediately. The others
  // keep their compile function and show the device block only after compile mode ends.
  expectCompiling(kDevice);
  EXPECT_EQ(publishes(), 2);
  vtGlob_setCompileMode(0);
  expectImmediate(kDevice);

  // A new bind starts again from the template.
  vtOcm_initApiTable(&ctx->record);
  vtGlob_refreshDispatch();
  // The swap had changed the context's own API table, so making the table again discards the
  // device block and the markers alike.
  for (int i = 0; i < OCM_API_COUNT; ++i) EXPECT_EQ(slotOf(i), vtOcm_apiTemplate.entry[i]);
}

TEST_F(IcdDispatchTest, PartialInstallsWriteOnlyTheirEntriesAndPublishAsAsked) {
  vtGlob_refreshDispatch();
  // Null entries mean leave the slot alone in this call. Index 5 lies inside the vertex block and
  // glViewport outside it, which the later steps use to tell the two partial installs apart.
  OcmApiTable sparse{};
  sparse.entry[5] = marker(kOther, 5);
  sparse.entry[OCM_IDX_glViewport] = marker(kOther, OCM_IDX_glViewport);
  runtime_double::resetPublishes();
  vtGlob_installApiTable(&sparse);
  EXPECT_EQ(publishes(), 1);
  for (int i = 0; i < OCM_API_COUNT; ++i)
    EXPECT_EQ(slotOf(i), sparse.entry[i] ? sparse.entry[i] : marker(kImmediate, i)) << i;

  // Immediate installs write null entries too.
  ctx->ocm.apiTable.entry[3] = nullptr;
  ctx->ocm.apiTable.entry[OCM_IDX_glAccum] = nullptr;
  // An argument of 0 installs without publishing, so the count stays at 1. Slot 5 returns to its
  // immediate marker, while glViewport keeps the sparse entry because it is not part of the vertex
  // block.
  vtGlob_installVertexEntries(0);
  EXPECT_EQ(slotOf(3), nullptr);
  EXPECT_EQ(slotOf(5), marker(kImmediate, 5));
  EXPECT_EQ(slotOf(OCM_IDX_glViewport), marker(kOther, OCM_IDX_glViewport));
  EXPECT_EQ(publishes(), 1);
  // The same install with 1 publishes, raising the count to 2.
  vtGlob_installVertexEntries(1);
  EXPECT_EQ(publishes(), 2);
  // This covers the entries after the vertex block: glAccum takes its null and glViewport gets its
  // immediate marker back. It takes no argument to suppress the publish, so the count becomes 3.
  vtGlob_installStateEntries();
  EXPECT_EQ(slotOf(OCM_IDX_glAccum), nullptr);
  EXPECT_EQ(slotOf(OCM_IDX_glViewport), marker(kImmediate, OCM_IDX_glViewport));
  EXPECT_EQ(publishes(), 3);
}

TEST_F(IcdDispatchTest, WithoutACurrentContextOrItsTableNothingHappens) {
  // Looks at the fixture's own context in both rounds, including the one in which it is not
  // current.
  auto untouched = [&] {
    for (OcmProc slot : ctx->glob.procTable.slot) EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(publishes(), 0);
  };
  OcmProc device[OCM_VERTEX_ENTRIES] = {};
  // The arguments are all valid, a complete template, a full-size block and index 0, so only the
  // state of the context can be the reason that nothing happens.
  auto everyOperation = [&] {
    vtGlob_refreshDispatch();
    vtGlob_setCompileMode(1);
    vtGlob_setCompileMode(0);
    vtGlob_installApiTable(&vtOcm_apiTemplate);
    vtGlob_installVertexEntries(1);
    vtGlob_installStateEntries();
    vtGlob_setApiEntry(0, marker(kOther, 0));
    vtGlob_replaceVertexEntries(device);
  };
  runtime_double::setCurrentValue(nullptr);
  everyOperation();
  untouched();

  ctx->makeCurrent();
  ctx->glob.immediateTable = nullptr; // a context whose API table was never made
  everyOperation();
  untouched();

  // Before the runtime handed over its callback the table is installed and
  // published nowhere.
  ctx->glob.immediateTable = &ctx->ocm.apiTable;
  // With the callback gone the install must still be carried out. Only the publish is skipped.
  ctx->glob.setProcTableCallback = nullptr;
  vtGlob_refreshDispatch();
  EXPECT_EQ(slotOf(5), marker(kImmediate, 5));
  EXPECT_EQ(publishes(), 0);
}

} // namespace
