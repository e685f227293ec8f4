// Matrix mode, clip planes in eye space, depth range, viewport, and the
// deferred saves these setters run for a pending attribute-stack entry.
#include "matrices/state_fixture.h"
#include "ogl/ogl_capabilities.h"
#include "ogl/ogl_lighting.h"
#include "ogl/ogl_matrix_commands.h"
#include "ogl/ogl_transform.h"

#include <gmock/gmock.h>

#include <functional>

namespace matrices_test {
namespace {

using ::testing::ElementsAre;
using TransformTest = StateTest;

// Width and height are clamped to 2048 before the comparison with the stored values, while the
// origin is kept as given, even when negative.
TEST_F(TransformTest, ViewportClampsChecksAndComparesFirst) {
  vtOcm_glViewport(5, -6, 4000, 3000);
  EXPECT_THAT(ogl->viewport.viewport, ElementsAre(5, -6, 2048, 2048));
  EXPECT_EQ(takeError(), 0u);
  EXPECT_THAT(taken(), ElementsAre(pipeline(69)));
  // The height of 2500 clamps to the stored 2048, so nothing changes and nothing is notified.
  vtOcm_glViewport(5, -6, 2048, 2500);
  EXPECT_TRUE(taken().empty());

  // A negative size refuses the whole call: the origin stays at (5, -6) too.
  vtOcm_glViewport(0, 0, -1, 10);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  EXPECT_THAT(ogl->viewport.viewport, ElementsAre(5, -6, 2048, 2048));
  EXPECT_TRUE(taken().empty());
}

TEST_F(TransformTest, DepthRangeClampsAndComparesBeforeRounding) {
  vtOcm_glDepthRange(-1, 2);
  EXPECT_THAT(ogl->viewport.depthRange, ElementsAre(0.0f, 1.0f));
  EXPECT_TRUE(taken().empty()); // (0, 1) was already stored
  // The double 0.1 never equals the float stored from it, so the repeat also counts as a change
  // and notifies.
  vtOcm_glDepthRange(0.1, 0.9);
  vtOcm_glDepthRange(0.1, 0.9);
  EXPECT_THAT(taken(), ElementsAre(pipeline(32), pipeline(32)));
  // Both values are exact in float, so the repeat is silent. A near value above the far one is
  // stored in the order given.
  vtOcm_glDepthRange(0.5, 0.25);
  vtOcm_glDepthRange(0.5, 0.25);
  EXPECT_THAT(taken(), ElementsAre(pipeline(32)));
  EXPECT_THAT(ogl->viewport.depthRange, ElementsAre(0.5f, 0.25f));
}

// GL_COLOR and 0x1703, the value just past GL_TEXTURE, are both refused; the mode staying at
// GL_MODELVIEW shows that neither was stored.
TEST_F(TransformTest, MatrixModeValidatesAndNeverNotifies) {
  vtOcm_glMatrixMode(GL_COLOR);
  vtOcm_glMatrixMode(0x1703);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  EXPECT_EQ(ogl->transform.matrixMode, uint32_t(GL_MODELVIEW));
  vtOcm_glMatrixMode(GL_TEXTURE);
  EXPECT_EQ(ogl->transform.matrixMode, uint32_t(GL_TEXTURE));
  EXPECT_TRUE(taken().empty());
}

TEST_F(TransformTest, ClipPlaneIsStoredInEyeSpace) {
  vtOcm_glTranslatef(0, 0, -5);
  vtOcm_glMatrixMode(GL_PROJECTION); // the modelview matrix applies whatever the mode
  taken();
  const double plane[4] = {1, 2, 3, 4};
  vtOcm_glClipPlane(GL_CLIP_PLANE0 + 2, plane);
  // The plane is multiplied by the inverse modelview, a move of +5 in z, so d becomes 3 * 5 + 4 =
  // 19 and the normal is unchanged.
  EXPECT_THAT(ogl->transform.clipPlanes[2], ElementsAre(1.0f, 2.0f, 3.0f, 19.0f));
  EXPECT_TRUE(ogl->modelviewTop->matrix.kind & MK_INVERSE);
  vtOcm_glClipPlane(GL_CLIP_PLANE0 + 2, plane);
  // The repeat transforms to the same plane and is silent. The id follows the plane index: 25 for
  // plane 2 here, 28 for plane 5 in the unvalidated setter.
  EXPECT_THAT(taken(), ElementsAre(pipeline(25)));

  // Valid indices run from 0 to 5, so these two fall just outside either end.
  vtOcm_glClipPlane(GL_CLIP_PLANE0 + 6, plane);
  vtOcm_glClipPlane(GL_CLIP_PLANE0 - 1, plane);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  EXPECT_TRUE(taken().empty());
}

// Outside glBegin the viewport would give GL_INVALID_VALUE and the mode GL_INVALID_ENUM, so
// GL_INVALID_OPERATION shows which check comes first.
TEST_F(TransformTest, SettersRefuseInsideBeginBeforeTheirArguments) {
  const double plane[4] = {1, 0, 0, 0};
  setInsideBegin(true);
  vtOcm_glViewport(0, 0, -1, -1);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  vtOcm_glMatrixMode(GL_COLOR);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  vtOcm_glClipPlane(GL_CLIP_PLANE0, plane);
  vtOcm_glDepthRange(0.5, 0.5);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_TRUE(taken().empty());
  EXPECT_THAT(ogl->transform.clipPlanes[0], ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
}

// These entries skip the clamping and argument checks but still compare, so each repeated call is
// silent, and the matrix mode logs nothing at all.
TEST_F(TransformTest, UnvalidatedSettersCompareAndNotify) {
  vtOgl_setViewport(0, 0, 5000, 1);
  vtOgl_setViewport(0, 0, 5000, 1);
  EXPECT_EQ(ogl->viewport.viewport[2], 5000); // no clamping
  const float plane[4] = {0, 1, 0, 2};
  vtOgl_setClipPlane(5, plane);
  vtOgl_setClipPlane(5, plane);
  vtOgl_setDepthRange(0.25f, 0.75f);
  vtOgl_setMatrixMode(GL_PROJECTION);
  EXPECT_THAT(taken(), ElementsAre(pipeline(69), pipeline(28), pipeline(32)));
}

// A glPushAttrib left the group pending on the top entry: the first setter
// about to change it copies the group there first; a refused argument
// (checked before the save) leaves the entry waiting.
TEST_F(TransformTest, SettersRunTheDeferredSaveOfTheirGroup) {
  OglAttribStackEntry entry{};
  ogl->attribStack[0] = &entry;
  ogl->attribStackDepth = 1;
  // Each case touches fields that no earlier case changed, so savedOldValue can test for the
  // initial defaults. Lights have one bit each, shifted by the light number: light 3 uses 0x400000
  // << 3 = 0x2000000.
  struct Case {
    const char *name;
    uint32_t bit;
    std::function<void()> refused, accepted;
    std::function<bool()> savedOldValue;
  } cases[] = {
      {"viewport", GL_VIEWPORT_BIT, [] { vtOcm_glViewport(0, 0, -1, 0); }, [] { vtOcm_glViewport(1, 2, 3, 4); },
       [&] { return entry.image.viewport.viewport[2] == 0 && entry.image.viewport.depthRange[1] == 1.0f; }},
      {"transform", GL_TRANSFORM_BIT, [] { vtOcm_glMatrixMode(GL_COLOR); },
       [] { vtOcm_glMatrixMode(GL_TEXTURE); },
       [&] { return entry.image.transform.matrixMode == GL_MODELVIEW; }},
      {"hint", GL_HINT_BIT, [] { vtOcm_glHint(GL_FOG_HINT, 0x1234); }, [] { vtOcm_glHint(GL_FOG_HINT, GL_NICEST); },
       [&] { return entry.image.hint.fogHint == GL_DONT_CARE; }},
      {"fog", GL_FOG_BIT, [] { vtOcm_glFogf(GL_FOG_COLOR, 0); }, [] { vtOcm_glFogf(GL_FOG_END, 9); },
       [&] { return entry.image.fog.fogEnd == 1.0f; }},
      {"light model", 0x200000, [] { vtOcm_glShadeModel(GL_LINE); }, [] { vtOcm_glShadeModel(GL_FLAT); },
       [&] { return entry.image.lighting.shadeModel == GL_SMOOTH; }},
      {"light 3", 0x400000 << 3, [] { vtOcm_glLightf(GL_LIGHT0 + 8, GL_SPOT_CUTOFF, 0); },
       [] { vtOcm_glLightf(GL_LIGHT0 + 3, GL_SPOT_CUTOFF, 45); },
       [&] { return entry.image.lighting.lights[3].spotCutoff == 180.0f; }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // The pending bit lives in both the stack entry and the context mask, so both are set again
    // for each case.
    entry.pendingGroups = k.bit;
    entry.savedGroups = 0;
    ogl->attribPendingMask = k.bit;
    k.refused();
    EXPECT_NE(takeError(), 0u);
    EXPECT_EQ(ogl->attribPendingMask, k.bit);
    k.accepted();
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(ogl->attribPendingMask, 0u);
    EXPECT_EQ(entry.pendingGroups, 0u);
    EXPECT_EQ(entry.savedGroups, k.bit);
    // The saved image must hold the value from before the accepted call, for example a viewport
    // width of 0 while the live one is already 3.
    EXPECT_TRUE(k.savedOldValue());
  }
  // The entry is a local object and TearDown runs after it is gone, so the state must stop
  // pointing at it here.
  ogl->attribStack[0] = nullptr;
  ogl->attribStackDepth = 0;
}

} // namespace
} // namespace matrices_test
