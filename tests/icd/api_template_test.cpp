// The API template and the compile table: which entries are still on the
// shared placeholder, what the placeholders answer, and the colour-table
// entries reached through their exported wrappers.
#include "dlm/dlm_compile_entries.h"
#include "dlm_compile.h"
#include "doubles/icd/test_context.h"
#include "glob_dispatch.h"
#include "glob_entry_points.h"
#include "ocm/ocm_entries.h"
#include "ocm_exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

namespace {

// Compares the API template and the compile table entry by entry with hand-kept name lists, so
// that a newly built entry and one that fell back to a placeholder both show up as a difference.
// The lists are split at whitespace into sets, and the tests gather the names whose pointer equals
// the placeholder into a second set. The placeholders are also called through several function
// types, and the colour-table wrappers run on a bound context. That last test makes its context
// current, so it has to clear the current value before the context is destroyed.
std::set<std::string> words(const char *text) {
  std::istringstream in(text);
  std::set<std::string> set;
  for (std::string word; in >> word;) set.insert(word);
  return set;
}

// The entries not built yet. Remove a name here when its entry is built.
const char *const kStillOnThePlaceholder = R"(
      glEvalCoord1d glEvalCoord1dv
      glEvalCoord1f glEvalCoord1fv glEvalCoord2d glEvalCoord2dv glEvalCoord2f glEvalCoord2fv glEvalMesh1
      glEvalMesh2 glEvalPoint1 glEvalPoint2
      glGetBooleanv glGetClipPlane glGetDoublev glGetError
      glGetFloatv glGetIntegerv glGetLightfv glGetLightiv glGetMapdv glGetMapfv glGetMapiv glGetMaterialfv
      glGetMaterialiv glGetPixelMapfv glGetPixelMapuiv glGetPixelMapusv glGetPointerv glGetPolygonStipple
      glGetString
      glMap1d glMap1f glMap2d glMap2f glMapGrid1d
      glMapGrid1f glMapGrid2d glMapGrid2f
      glPopAttrib
      glPopClientAttrib glPushAttrib glPushClientAttrib)";

TEST(IcdApiTemplate, EntriesStillOnThePlaceholderAreExactlyTheListedOnes) {
  std::set<std::string> onPlaceholder;
  for (int i = 0; i < OCM_API_COUNT; ++i) {
    // A null entry differs from the placeholder and would otherwise pass as built, so it stops the
    // test here.
    ASSERT_NE(vtOcm_apiTemplate.entry[i], nullptr) << kOcmApiInfo[i].name;
    if (vtOcm_apiTemplate.entry[i] == vtOcm_placeholderProc()) onPlaceholder.insert(kOcmApiInfo[i].name);
  }
  const std::set<std::string> expected = words(kStillOnThePlaceholder);
  std::vector<std::string> built, reverted;
  // std::set_difference needs sorted ranges, which std::set provides. This direction yields listed
  // names whose entry is no longer the placeholder: if glMap1d got its own function, it would land
  // in built.
  std::set_difference(expected.begin(), expected.end(), onPlaceholder.begin(), onPlaceholder.end(),
                      std::back_inserter(built));
  // The reverse direction catches an entry that lost its function, or a new one added to the
  // template without being listed.
  std::set_difference(onPlaceholder.begin(), onPlaceholder.end(), expected.begin(), expected.end(),
                      std::back_inserter(reverted));
  EXPECT_TRUE(built.empty()) << "built now, take off the list: " << ::testing::PrintToString(built);
  EXPECT_TRUE(reverted.empty()) << "on the placeholder but not listed: " << ::testing::PrintToString(reverted);
}

TEST(IcdApiTemplate, ColourTableEntriesAreTheirOwn) {
  // The table keeps entries of all signatures as OcmProc, so the typed function address is cast
  // before the comparison.
  EXPECT_EQ(vtOcm_apiTemplate.entry[OCM_IDX_glColorTableEXT], reinterpret_cast<OcmProc>(&vtOcm_glColorTableEXT));
  EXPECT_EQ(vtOcm_apiTemplate.entry[OCM_IDX_glColorSubTableEXT],
            reinterpret_cast<OcmProc>(&vtOcm_glColorSubTableEXT));
  EXPECT_EQ(vtOcm_apiTemplate.entry[OCM_IDX_glGetColorTableEXT],
            reinterpret_cast<OcmProc>(&vtOcm_glGetColorTableEXT));
  EXPECT_EQ(vtOcm_apiTemplate.entry[OCM_IDX_glGetColorTableParameterivEXT],
            reinterpret_cast<OcmProc>(&vtOcm_glGetColorTableParameterivEXT));
  EXPECT_EQ(vtOcm_apiTemplate.entry[OCM_IDX_glGetColorTableParameterfvEXT],
            reinterpret_cast<OcmProc>(&vtOcm_glGetColorTableParameterfvEXT));
}

TEST(IcdApiTemplate, PlaceholdersAnswerZeroWhateverTheEntryType) {
  // One address is called through types with different arguments and results. The zero must hold
  // at each result width: the glGetString check reads a whole pointer, so clearing only the low 32
  // bits would not be enough on a 64-bit build.
  for (OcmProc placeholder : {vtOcm_placeholderProc(), reinterpret_cast<OcmProc>(&vtDlm_compilePlaceholder)}) {
    EXPECT_EQ(reinterpret_cast<OcmFn_glIsList>(placeholder)(7), GL_FALSE);
    EXPECT_EQ(reinterpret_cast<OcmFn_glGenLists>(placeholder)(3), 0u);
    EXPECT_EQ(reinterpret_cast<OcmFn_glRenderMode>(placeholder)(GL_SELECT), 0);
    EXPECT_EQ(reinterpret_cast<OcmFn_glGetError>(placeholder)(), GLenum(0));
    EXPECT_EQ(reinterpret_cast<OcmFn_glGetString>(placeholder)(GL_VENDOR), nullptr);
    // There is no result to compare here. The call only has to return normally when it is given
    // floating-point arguments.
    reinterpret_cast<OcmFn_glRotated>(placeholder)(90.0, 0.0, 0.0, 1.0);
  }
}

// The compile entries not built yet. Remove a name here when its compile
// function is built.
const char *const kCompileStillOnThePlaceholder = R"(
      glBitmap glDrawPixels glTexSubImage1D glTexSubImage2D glTexImage3DEXT glTexSubImage3DEXT)";

TEST(IcdCompileTable, FillsTheCompiledEntriesAndListsThoseStillOnThePlaceholder) {
  const auto placeholder = reinterpret_cast<OcmProc>(&vtDlm_compilePlaceholder);
  std::set<std::string> onPlaceholder;
  int filled = 0;
  for (int i = 0; i < OCM_API_COUNT; ++i) {
    SCOPED_TRACE(kOcmApiInfo[i].name);
    // Calls that are not compiled into a list must have a null entry, because null is what makes
    // the dispatch keep the immediate entry in that slot.
    if (!kOcmApiInfo[i].compiles) {
      EXPECT_EQ(vtDlm_compileTable.entry[i], nullptr);
      continue;
    }
    ++filled;
    ASSERT_NE(vtDlm_compileTable.entry[i], nullptr);
    if (vtDlm_compileTable.entry[i] == placeholder) onPlaceholder.insert(kOcmApiInfo[i].name);
  }
  // The fixed total catches a compiles flag that changes by accident. The 272 filled entries and
  // the 76 immediate-only ones counted in the dispatch test add up to the whole table of 348.
  EXPECT_EQ(filled, 272);
  EXPECT_EQ(onPlaceholder, words(kCompileStillOnThePlaceholder));
  // These two checks do not depend on the compiles flag, so they still fail if the flag and the
  // table are changed together by mistake.
  EXPECT_EQ(vtDlm_compileTable.entry[OCM_IDX_glNewList], nullptr);
  EXPECT_EQ(vtDlm_compileTable.entry[OCM_IDX_glGetIntegerv], nullptr);
}

// Through the exported wrappers and a bound dispatch, as an application that
// looked the wrappers up would call them.
TEST(IcdApiTemplate, ColourTableWrappersChangeNothing) {
  // The order matters: the callbacks let the library find the current context, the context must be
  // current before the refresh, and its API table must be filled before the refresh copies it into
  // the slots.
  DrvSetCallbackProcs(3, runtime_double::callbacks());
  auto ctx = TestContext::make();
  ctx->makeCurrent();
  vtOcm_initApiTable(&ctx->record);
  vtGlob_refreshDispatch();

  // Both starting states are needed. With 0 pending, a newly recorded error would show; with an
  // error already pending, a new one would be dropped, but a cleared one would show.
  for (uint32_t pending : {0u, uint32_t(GL_INVALID_OPERATION)}) {
    ctx->ogl.pendingError = pending;
    unsigned char data[64];
    // The fill values -5 and 0xAB are nonzero, so even a query that only wrote zeros would be
    // noticed. The buffer fits the first call exactly: 16 RGBA entries of 4 bytes are 64 bytes.
    GLint ints[4] = {-5, -5, -5, -5};
    GLfloat floats[4] = {-5, -5, -5, -5};
    std::fill(std::begin(data), std::end(data), 0xAB);
    vtOcm_glColorTableEXT_onionskin(GL_TEXTURE_2D, GL_RGBA, 16, GL_RGBA, GL_UNSIGNED_BYTE, data);
    vtOcm_glColorSubTableEXT_onionskin(GL_TEXTURE_2D, 0, 4, GL_RGBA, GL_UNSIGNED_BYTE, data);
    vtOcm_glGetColorTableEXT_onionskin(GL_TEXTURE_2D, GL_RGBA, GL_UNSIGNED_BYTE, data);
    vtOcm_glGetColorTableParameterivEXT_onionskin(GL_TEXTURE_2D, GL_RED_BITS, ints);
    vtOcm_glGetColorTableParameterfvEXT_onionskin(GL_TEXTURE_2D, GL_RED_BITS, floats);
    EXPECT_TRUE(std::all_of(std::begin(data), std::end(data), [](unsigned char b) { return b == 0xAB; }));
    EXPECT_TRUE(std::all_of(std::begin(ints), std::end(ints), [](GLint v) { return v == -5; }));
    EXPECT_TRUE(std::all_of(std::begin(floats), std::end(floats), [](GLfloat v) { return v == -5; }));
    EXPECT_EQ(ctx->ogl.pendingError, pending);
  }
  runtime_double::setCurrentValue(nullptr);
}

} // namespace
