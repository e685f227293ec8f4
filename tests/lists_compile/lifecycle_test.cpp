// The compile lifecycle: glNewList and glEndList checks, what a compilation
// leaves in the namespace, calls that run at once, the compile state query,
// a failed build, GL_COMPILE_AND_EXECUTE and sharing while compiling.
#include "compile_fixture.h"

#include "doubles/icd/test_heap.h"
#include "ogl/ogl_pixel_ops.h"

namespace {

// Returns whether a compilation is open, taking a result of 0 from the state query as yes. The
// name is written back either way; n starts at 0, so a query that leaves it alone yields 0 and not
// garbage.
bool compiling(GLuint *name = nullptr) {
  uint32_t n = 0;
  GLenum mode = 0;
  const bool on = vtDlm_getCompileState(&n, &mode) == 0;
  if (name) *name = n;
  return on;
}

TEST_F(ListsCompile, NewListRefusesReservedNamesAndBadModes) {
  // Each row has one fault only: the first two pair a refused name with a good mode, the last two
  // a usable name with a bad mode. GL_COMPILE_AND_EXECUTE + 1 probes the value just past the
  // accepted pair.
  struct Case {
    GLuint name;
    GLenum mode;
    GLenum error;
  } cases[] = {{0, GL_COMPILE, GL_INVALID_VALUE},
               {0xFFFFFFFF, GL_COMPILE, GL_INVALID_VALUE},
               {1, GL_RENDER, GL_INVALID_ENUM},
               {1, GL_COMPILE_AND_EXECUTE + 1, GL_INVALID_ENUM}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    glNewList(c.name, c.mode);
    EXPECT_EQ(error(), c.error);
    EXPECT_FALSE(compiling());
    // The live dispatch still holds the immediate entries.
    EXPECT_EQ(ctx->glob.procTable.slot[OCM_SLOT_glVertex3f], ctx->ocm.apiTable.entry[OCM_IDX_glVertex3f]);
  }
}

TEST_F(ListsCompile, ASecondNewListIsRefusedAndTheFirstGoesOn) {
  glNewList(1, GL_COMPILE);
  glNewList(2, GL_COMPILE);
  EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
  GLuint name = 0;
  EXPECT_TRUE(compiling(&name));
  EXPECT_EQ(name, 1u);
  // The refused call must not have disturbed list 1: this point has to land there as its single
  // record, and name 2 must stay undefined.
  glBegin(GL_POINTS);
  glVertex2f(1, 2);
  glEnd();
  glEndList();
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(records(1).size(), 1u);
  EXPECT_EQ(vtDlm_glIsList(2), GL_FALSE);
}

TEST_F(ListsCompile, NewListAndEndListAreRefusedBetweenBeginAndEnd) {
  // The flag is set by hand, so no glBegin is recorded or run and only the check itself is
  // exercised.
  ctx->di.flags |= DI_FLAG_INSIDE_BEGIN;
  glNewList(1, GL_COMPILE);
  EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
  EXPECT_FALSE(compiling());
  ctx->di.flags = 0;
  glNewList(1, GL_COMPILE);
  ctx->di.flags |= DI_FLAG_INSIDE_BEGIN;
  glEndList();
  EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
  // A refused glEndList leaves the compilation open, which is why the same call succeeds once the
  // flag is cleared.
  EXPECT_TRUE(compiling());
  ctx->di.flags = 0;
  glEndList();
  EXPECT_FALSE(compiling());
  glEndList(); // no compilation open
  EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
}

TEST_F(ListsCompile, AnEmptyCompilationDefinesAnEmptyListInPlaceOfTheOldOne) {
  glNewList(5, GL_COMPILE);
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glEnd();
  glEndList();
  ASSERT_NE(listOf(5), nullptr);
  glNewList(5, GL_COMPILE);
  glEndList();
  EXPECT_EQ(vtDlm_glIsList(5), GL_TRUE);
  // An empty list has a name but no list object, so a null listOf alone does not mean that the
  // name is undefined; glIsList tells the two apart.
  EXPECT_EQ(listOf(5), nullptr);
  recording_api::reset();
  vtDlm_glCallList(5);
  EXPECT_TRUE(recording_api::calls().empty());
  EXPECT_EQ(error(), 0u);
}

TEST_F(ListsCompile, TheNameKeepsItsOldStateUntilEndList) {
  glNewList(7, GL_COMPILE);
  EXPECT_EQ(vtDlm_glIsList(7), GL_FALSE);
  glEndList();
  EXPECT_EQ(vtDlm_glIsList(7), GL_TRUE);
  // A name generated before is a name while it compiles.
  const GLuint generated = vtDlm_glGenLists(1);
  glNewList(generated, GL_COMPILE);
  EXPECT_EQ(vtDlm_glIsList(generated), GL_TRUE);
  EXPECT_EQ(listOf(generated), nullptr);
  glEndList();
}

TEST_F(ListsCompile, CallsThatRunAtOnceLeaveNothingOfTheirOwn) {
  // The real glRectf becomes the immediate entry here, so that it breaks the rectangle down into
  // further gl calls, and those are what the compilation records.
  ctx->setImmediate(OCM_IDX_glRectf, reinterpret_cast<OcmProc>(&vtOcm_glRectf));
  glNewList(1, GL_COMPILE);
  GLint value = 0;
  glGetIntegerv(GL_LIST_INDEX, &value);
  glFinish();
  glRectf(1, 2, 3, 4);
  glEndList();
  // Run at once: the query and glFinish reached their immediate entries.
  EXPECT_EQ(recordedIndexes(), (std::vector<int>{OCM_IDX_glGetIntegerv, OCM_IDX_glFinish}));
  // The rectangle is the one record: its polygon, through the compiled
  // glBegin, four vertices and glEnd.
  const auto packed = packedRecords(1);
  ASSERT_EQ(records(1).size(), 1u);
  ASSERT_EQ(packed.size(), 1u);
  EXPECT_EQ(packed[0].op, DLM_OP_FastPackedPrimitive);
  EXPECT_EQ(packed[0].mode, GLenum(GL_POLYGON));
  EXPECT_EQ(packed[0].flags, uint32_t(DLM_VF_VERTEX2));
  // The last eight words are the corners as x, y pairs: glRectf(1, 2, 3, 4) gives (1,2), (3,2),
  // (3,4), (1,4).
  EXPECT_EQ(packed[0].words, (std::vector<uint32_t>{0, 10, bits(1), bits(2), bits(3), bits(2), bits(3), bits(4),
                                                    bits(1), bits(4)}));
}

TEST_F(ListsCompile, CompileStateOnlyWhileCompiling) {
  uint32_t name = 99;
  GLenum mode = 99;
  EXPECT_EQ(vtDlm_getCompileState(&name, &mode), -1);
  for (GLenum listMode : {GLenum(GL_COMPILE), GLenum(GL_COMPILE_AND_EXECUTE)}) {
    glNewList(12, listMode);
    EXPECT_EQ(vtDlm_getCompileState(&name, &mode), 0);
    EXPECT_EQ(name, 12u);
    EXPECT_EQ(mode, listMode);
    glEndList();
    EXPECT_EQ(vtDlm_getCompileState(&name, &mode), -1);
  }
}

TEST_F(ListsCompile, AFailedBuildKeepsTheOldDefinition) {
  glNewList(5, GL_COMPILE);
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glEnd();
  glEndList();
  // Kept to compare identity after the failure: the name must still lead to this very object, not
  // to an equal rebuild.
  DisplayList *old = listOf(5);
  ASSERT_NE(old, nullptr);
  // Enough records that their pointer array needs a chunk of its own, which
  // the heap then refuses.
  glNewList(5, GL_COMPILE);
  // The scalar form takes only GL_SHININESS, so GL_AMBIENT is an error and each call leaves an
  // error record. Nothing is raised while compiling, so the error read below comes from glEndList
  // alone.
  for (int i = 0; i < 20000; ++i) glMaterialf(GL_FRONT, GL_AMBIENT, 1.0f);
  {
    // The inner block confines the refusing heap to glEndList: the records above are already made,
    // and list 6 below can be built again.
    TestHeap heap;
    heap.failAllocs = true;
    glEndList();
  }
  EXPECT_EQ(error(), GLenum(GL_OUT_OF_MEMORY));
  EXPECT_FALSE(compiling());
  EXPECT_EQ(listOf(5), old);
  // Even a failed build must end the compilation fully, with the immediate entries back in the
  // live dispatch.
  EXPECT_EQ(ctx->glob.procTable.slot[OCM_SLOT_glVertex3f], ctx->ocm.apiTable.entry[OCM_IDX_glVertex3f]);
  // The next compilation starts afresh.
  glNewList(6, GL_COMPILE);
  glMaterialf(GL_FRONT, GL_AMBIENT, 1.0f);
  glEndList();
  EXPECT_EQ(records(6).size(), 1u);
}

TEST_F(ListsCompile, CompileAndExecuteRunsTheCallersOwnArgumentsFirst) {
  glNewList(1, GL_COMPILE_AND_EXECUTE);
  glColor3b(0, 0, 0);
  glBegin(GL_POINTS);
  glVertex3s(1, 2, 3);
  glEnd();
  glEndList();
  const auto &calls = recording_api::calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].index, OCM_IDX_glColor3b);
  // The arguments are compared as the bytes and shorts the caller passed, so a conversion to float
  // before execution would fail here. Call 2 is the vertex, after the colour and glBegin.
  EXPECT_EQ(calls[0].args, recording_api::argumentBytes(GLbyte(0), GLbyte(0), GLbyte(0)));
  EXPECT_EQ(calls[2].args, recording_api::argumentBytes(GLshort(1), GLshort(2), GLshort(3)));
  EXPECT_EQ(recordedIndexes(), (std::vector<int>{OCM_IDX_glColor3b, OCM_IDX_glBegin, OCM_IDX_glVertex3s, OCM_IDX_glEnd}));
  // A recorded argument error is raised at once as well.
  glNewList(2, GL_COMPILE_AND_EXECUTE);
  // Shininess must lie in 0 to 128, so -1 is GL_INVALID_VALUE.
  glMaterialf(GL_FRONT, GL_SHININESS, -1.0f);
  EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
  glEndList();
  // GL_COMPILE runs nothing.
  recording_api::reset();
  glNewList(3, GL_COMPILE);
  glColor3b(0, 0, 0);
  glMaterialf(GL_FRONT, GL_SHININESS, -1.0f);
  glEndList();
  EXPECT_TRUE(recording_api::calls().empty());
  EXPECT_EQ(error(), 0u);
}

TEST_F(ListsCompile, ReplayRaisesRecordedErrorsInOrder) {
  glNewList(1, GL_COMPILE);
  glMaterialf(GL_FRONT, GL_AMBIENT, 1.0f);
  glMaterialf(GL_FRONT, GL_SHININESS, 200.0f);
  glEndList();
  const auto recs = records(1);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(static_cast<SetErrorCommand *>(recs[0])->code, GLenum(GL_INVALID_ENUM));
  EXPECT_EQ(static_cast<SetErrorCommand *>(recs[1])->code, GLenum(GL_INVALID_VALUE));
  vtDlm_glCallList(1);
  // GL keeps the first error until it is read, so GL_INVALID_ENUM here shows that the first record
  // ran before the one for 200, which is above the limit of 128.
  EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
}

TEST_F(ListsCompile, SharingIntoACompilingContextIsRefused) {
  ListsContext source;
  // The gl calls below must reach ctx, so it is made current again after the second context is
  // built.
  ctx->makeCurrent();
  glNewList(1, GL_COMPILE);
  EXPECT_EQ(vtDlm_shareLists(&source.dlm, &ctx->dlm), -1);
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glEnd();
  glEndList();
  // The refused share leaves the open compilation intact: the point drawn after it is still
  // recorded.
  EXPECT_EQ(records(1).size(), 1u);
}

} // namespace
