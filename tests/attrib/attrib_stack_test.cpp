// The server and client attribute stacks on a hand-wired context whose
// device slots and pipeline notifications are recorded: what each pop
// restores and the notifications it sends, in order.
#include "fragment/fragment_fixture.h"
#include "ogl/ogl_attrib_stack.h"
#include "ogl/ogl_capabilities.h"
#include "ogl/ogl_evaluators.h"
#include "ogl/ogl_fragment.h"
#include "ogl/ogl_raster_state.h"
#include "ogl/ogl_lighting.h"
#include "ogl/ogl_pixel_state.h"
#include "ogl/ogl_queries.h"
#include "ogl/ogl_transform.h"
#include "pcm_state_ids.h"

#include <gmock/gmock.h>

#include <cstring>

// The restore announcements, recorded in the same log. The hand-wired
// context has no vertex pipeline behind it: the announcements and the sync
// of current values stop here.
namespace {
// Each test pushes attribute groups, changes state through the GL entry points, pops, then
// compares fields of the context with the values they had at the push. The wrapped pipeline
// functions below write into the same recorder as the device and pipeline notifications, so one
// log shows the order of everything a pop announces. taken() hands over that log and empties it,
// which is why tests call it just before a pop: what follows then belongs to the pop alone.
// takeError() clears the pending error in the same way.
int syncCalls = 0;
}
extern "C" {
// The name is the mangled C++ symbol behind the prefix that the linker's --wrap option looks for.
// It needs C linkage, because a second mangling would leave the pipeline's calls going to the real
// function.
void __wrap__Z23vtPcm_syncCurrentValuesv(void) { ++syncCalls; }
// Marker 1 stands for the current values and marker 2, below, for the materials; the expectations
// tell the two announcements apart by these numbers alone.
void __wrap__Z27vtPcm_currentValuesRestoredv(void) {
  notification_recorder::record(notification_recorder::restored(1));
}
void __wrap__Z23vtPcm_materialsRestoredv(void) {
  notification_recorder::record(notification_recorder::restored(2));
}
}

namespace fragment_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using notification_recorder::restored;

// Both the density setter and a pop that brings the density back send this number, so a test has
// to empty the log between the two to tell them apart.
constexpr uint32_t kFogDensityChanged = 34;
// Light n sends 46 + n, so a change to light 3 arrives as 49.
constexpr uint32_t kLightColourChanged = 46; // + light

class AttribStackTest : public FragmentTest {
protected:
  float density() const { return ogl->fog.fogDensity; }
};

// A refused push must leave the depth at 16; if it counted, the sixteen pops that follow would
// leave a level behind and the last pop would not underflow.
TEST_F(AttribStackTest, SeventeenthPushOverflowsAndPopAtZeroUnderflows) {
  for (int i = 0; i < 16; ++i) vtOcm_glPushAttrib(GL_ALL_ATTRIB_BITS);
  EXPECT_EQ(takeError(), 0u);
  vtOcm_glPushAttrib(GL_FOG_BIT);
  EXPECT_EQ(takeError(), uint32_t(GL_STACK_OVERFLOW));
  GLint depth = 0;
  vtOcm_glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 16);
  for (int i = 0; i < 16; ++i) vtOcm_glPopAttrib();
  EXPECT_EQ(takeError(), 0u);
  vtOcm_glPopAttrib();
  EXPECT_EQ(takeError(), uint32_t(GL_STACK_UNDERFLOW));
  EXPECT_EQ(ogl->attribStackDepth, 0u);
  // With every level popped, no group may still be waiting to be saved or restored.
  EXPECT_EQ(ogl->attribPendingMask, 0u);
}

TEST_F(AttribStackTest, InsideBeginBothAreInvalidAndChangeNothing) {
  setInsideBegin(true);
  vtOcm_glPushAttrib(GL_FOG_BIT);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  vtOcm_glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  setInsideBegin(false);
  EXPECT_EQ(ogl->attribStackDepth, 0u);
  EXPECT_EQ(ogl->clientAttribStackDepth, 0u);
}

// The first expectation drains the notification of glFogf itself, so the second sees only what the
// pop sent: one notification for the return from 2.0 to 1.0.
TEST_F(AttribStackTest, AChangedGroupIsRestoredAndNotifiedOnce) {
  vtOcm_glPushAttrib(GL_FOG_BIT);
  vtOcm_glFogf(GL_FOG_DENSITY, 2.0f);
  EXPECT_THAT(taken(), ElementsAre(pipeline(kFogDensityChanged)));
  vtOcm_glPopAttrib();
  EXPECT_EQ(density(), 1.0f);
  EXPECT_THAT(taken(), ElementsAre(pipeline(kFogDensityChanged)));
}

TEST_F(AttribStackTest, AnUnchangedGroupRestoresAndNotifiesNothing) {
  vtOcm_glEnable(GL_FOG);
  // Drops the notification of glEnable, which would otherwise be counted against the pop.
  taken();
  const std::vector<unsigned char> before = snapshot();
  vtOcm_glPushAttrib(GL_FOG_BIT);
  vtOcm_glPopAttrib();
  EXPECT_THAT(taken(), IsEmpty());
  EXPECT_NE(ogl->enableWords[OGL_ENABLE_WORD_TRANSFORM] & OGL_ENABLE_FOG, 0u);
  // Only the stack's own fields moved (the entry pointer of level 0).
  OglContext copy = *ogl;
  // The copy starts as the present context and gets its leading part overwritten with the bytes
  // from before the push, so the comparison sets old against new. It works only while the fields
  // that the stack itself writes lie at or after attribStackDepth in OglContext.
  std::memcpy(&copy, before.data(), offsetof(OglContext, attribStackDepth));
  EXPECT_EQ(std::memcmp(&copy, ogl, offsetof(OglContext, attribStackDepth)), 0);
}

// Both levels were pushed at density 1.0. The inner pop undoes the 2.0 and notifies; the outer one
// then finds 1.0 already in place and must stay silent.
TEST_F(AttribStackTest, TwoPushesThenAChangeBothPopsGiveTheFirstValues) {
  vtOcm_glPushAttrib(GL_FOG_BIT);
  vtOcm_glPushAttrib(GL_FOG_BIT);
  vtOcm_glFogf(GL_FOG_DENSITY, 2.0f);
  taken();
  vtOcm_glPopAttrib();
  EXPECT_EQ(density(), 1.0f);
  EXPECT_THAT(taken(), ElementsAre(pipeline(kFogDensityChanged)));
  vtOcm_glPopAttrib();
  EXPECT_EQ(density(), 1.0f);
  EXPECT_THAT(taken(), IsEmpty());
}

// The outer level stands for 1.0 and the inner one for 2.0. The inner pop has nothing to undo, and
// only the outer pop brings back 1.0 and notifies.
TEST_F(AttribStackTest, AChangeBetweenPushesIsUndoneByTheOuterPopOnly) {
  vtOcm_glPushAttrib(GL_FOG_BIT);
  vtOcm_glFogf(GL_FOG_DENSITY, 2.0f);
  vtOcm_glPushAttrib(GL_FOG_BIT);
  taken();
  vtOcm_glPopAttrib();
  EXPECT_EQ(density(), 2.0f);
  EXPECT_THAT(taken(), IsEmpty());
  vtOcm_glPopAttrib();
  EXPECT_EQ(density(), 1.0f);
  EXPECT_THAT(taken(), ElementsAre(pipeline(kFogDensityChanged)));
}

TEST_F(AttribStackTest, LightingRestoresTheChangedLightTheMaterialsAndTheFlags) {
  vtOcm_glEnable(GL_LIGHTING);
  vtOcm_glPushAttrib(GL_LIGHTING_BIT);
  const GLfloat red[4] = {1, 0, 0, 1};
  vtOcm_glLightfv(GL_LIGHT3, GL_DIFFUSE, red);
  vtOcm_glDisable(GL_LIGHTING);
  ogl->lighting.lights[5].spotExponent = 7.0f; // not through a setter: must stay
  // Also written past the setters, so the pop does not know of the change and the value stays 1,
  // like the spot exponent of light 5.
  ogl->lighting.lightModelTwoSide = 1;
  taken();
  vtOcm_glPopAttrib();
  EXPECT_NE(ogl->enableWords[OGL_ENABLE_WORD_TRANSFORM] & OGL_ENABLE_LIGHTING, 0u);
  // Only the red component was changed, from 0 to 1; green is checked to show that the
  // neighbouring components come back unharmed.
  EXPECT_EQ(ogl->lighting.lights[3].diffuse[1], 0.0f); // light 3's initial diffuse is black
  EXPECT_EQ(ogl->lighting.lights[3].diffuse[0], 0.0f);
  EXPECT_EQ(ogl->lighting.lights[5].spotExponent, 7.0f);
  EXPECT_EQ(ogl->lighting.lightModelTwoSide, 1);
  // The lighting flag first, then the materials, then light 3's colour.
  EXPECT_THAT(taken(), ElementsAre(pipeline(PCM_STATE_LIGHTING_ENABLE), restored(2),
                                   pipeline(kLightColourChanged + 3)));
}

TEST_F(AttribStackTest, CurrentValuesAreCopiedAtPushAndAlwaysAnnounced) {
  ogl->current.currentColor[0] = 0.25f;
  vtOcm_glPushAttrib(GL_CURRENT_BIT);
  ogl->current.currentColor[0] = 0.75f;
  vtOcm_glPopAttrib();
  EXPECT_EQ(ogl->current.currentColor[0], 0.25f);
  EXPECT_THAT(taken(), ElementsAre(restored(1)));
}

// The three server flags belong to different groups (fog, depth, evaluators), yet one
// GL_ENABLE_BIT brings all of them back. The vertex array flag is client state, which only the
// client stack saves.
TEST_F(AttribStackTest, EnableBitRestoresEveryFlagButTheClientArrays) {
  vtOcm_glPushAttrib(GL_ENABLE_BIT);
  vtOcm_glEnable(GL_FOG);
  vtOcm_glEnable(GL_DEPTH_TEST);
  vtOcm_glEnable(GL_MAP1_VERTEX_3);
  vtOcm_glEnableClientState(GL_VERTEX_ARRAY);
  vtOcm_glPopAttrib();
  EXPECT_EQ(vtOcm_glIsEnabled(GL_FOG), GL_FALSE);
  EXPECT_EQ(vtOcm_glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
  EXPECT_EQ(vtOcm_glIsEnabled(GL_MAP1_VERTEX_3), GL_FALSE);
  EXPECT_EQ(vtOcm_glIsEnabled(GL_VERTEX_ARRAY), GL_TRUE);
}

// A zero mask still takes up a level, so it needs its matching pop; the density changed in between
// stays at 2.0.
TEST_F(AttribStackTest, AnEmptyMaskPushesAnEntryThatRestoresNothing) {
  vtOcm_glPushAttrib(0);
  EXPECT_EQ(ogl->attribStackDepth, 1u);
  vtOcm_glFogf(GL_FOG_DENSITY, 2.0f);
  taken();
  vtOcm_glPopAttrib();
  EXPECT_EQ(density(), 2.0f);
  EXPECT_THAT(taken(), IsEmpty());
}

// Every deferred group comes back through its setters.
TEST_F(AttribStackTest, AllAttribBitsRestoreEveryDeferredGroup) {
  // Viewport and scissor are kept as whole structures, since their starting values depend on the
  // context's set-up; the other groups are compared with GL's initial values.
  const OglViewportAttrib viewportBefore = ogl->viewport;
  const OglScissorAttrib scissorBefore = ogl->scissor;
  vtOcm_glPushAttrib(GL_ALL_ATTRIB_BITS);
  vtOcm_glViewport(1, 2, 3, 4);
  vtOcm_glMatrixMode(GL_PROJECTION);
  vtOcm_glPointSize(4.0f);
  vtOcm_glLineWidth(3.0f);
  vtOcm_glCullFace(GL_FRONT);
  vtOcm_glPixelZoom(2.0f, 2.0f);
  vtOcm_glScissor(5, 6, 7, 8);
  vtOcm_glStencilFunc(GL_LESS, 1, 0x3);
  vtOcm_glDepthFunc(GL_ALWAYS);
  vtOcm_glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
  vtOcm_glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
  vtOcm_glClearAccum(0.5f, 0, 0, 0);
  vtOcm_glHint(GL_FOG_HINT, GL_NICEST);
  vtOcm_glShadeModel(GL_FLAT);
  vtOcm_glMapGrid1f(5, 2.0f, 3.0f);
  vtOcm_glPopAttrib();
  // The groups come back through setters that check their arguments, so a saved value that a
  // setter refused would show up here as an error.
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(std::memcmp(&ogl->viewport, &viewportBefore, sizeof viewportBefore), 0);
  EXPECT_EQ(std::memcmp(&ogl->scissor, &scissorBefore, sizeof scissorBefore), 0);
  EXPECT_EQ(ogl->transform.matrixMode, uint32_t(GL_MODELVIEW));
  EXPECT_EQ(ogl->point.pointSize, 1.0f);
  EXPECT_EQ(ogl->line.lineWidth, 1.0f);
  EXPECT_EQ(ogl->polygon.cullFaceMode, uint32_t(GL_BACK));
  EXPECT_EQ(ogl->pixelMode.zoomX, 1.0f);
  EXPECT_EQ(ogl->stencil.stencilFunc, uint32_t(GL_ALWAYS));
  EXPECT_EQ(ogl->depth.depthFunc, uint32_t(GL_LESS));
  EXPECT_EQ(ogl->colorBuffer.colorClearValue[0], 0.0f);
  GLboolean mask[4] = {};
  vtOcm_glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_THAT(mask, ElementsAre(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
  EXPECT_EQ(ogl->accum.accumClearValue[0], 0.0f);
  EXPECT_EQ(ogl->hint.fogHint, uint32_t(GL_DONT_CARE));
  EXPECT_EQ(ogl->lighting.shadeModel, uint32_t(GL_SMOOTH));
  EXPECT_EQ(ogl->eval.map1Grid.segments, 1);
  EXPECT_EQ(ogl->eval.map1Grid.end, 1.0f);
  EXPECT_EQ(ogl->attribPendingMask, 0u);
}

TEST_F(AttribStackTest, ClientStackRoundTrip) {
  vtOcm_glEnableClientState(GL_VERTEX_ARRAY);
  // Only the address of this array matters: it is compared after the pop, and nothing is drawn
  // from it.
  const float points[4] = {};
  vtOcm_glVertexPointer(2, GL_FLOAT, 0, points);
  vtOcm_glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  vtOcm_glDisableClientState(GL_VERTEX_ARRAY);
  vtOcm_glVertexPointer(3, GL_FLOAT, 0, nullptr);
  vtOcm_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  taken();
  vtOcm_glPopClientAttrib();
  EXPECT_EQ(vtOcm_glIsEnabled(GL_VERTEX_ARRAY), GL_TRUE);
  EXPECT_EQ(ogl->vertexArrays.vertexPointer.pointer, points);
  EXPECT_EQ(ogl->vertexArrays.vertexPointer.size, 2);
  // 4 is GL's initial unpack alignment, so the 1 set after the push has been undone.
  EXPECT_EQ(ogl->pixelStore.unpack.alignment, 4);
  EXPECT_THAT(taken(), ElementsAre(device(SLOT_PIXEL, 0)));
  // Only the groups of the mask come back.
  vtOcm_glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // The vertex array group is not in this mask, so the flag stays off after the pop, although the
  // earlier round trip had brought it back.
  vtOcm_glDisableClientState(GL_VERTEX_ARRAY);
  vtOcm_glPopClientAttrib();
  EXPECT_EQ(vtOcm_glIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);
  // The stack is empty again at this point, so exactly sixteen pushes fit and the next one
  // overflows, the same limit as on the server stack.
  for (int i = 0; i < 16; ++i) vtOcm_glPushClientAttrib(0);
  EXPECT_EQ(takeError(), 0u);
  vtOcm_glPushClientAttrib(0);
  EXPECT_EQ(takeError(), uint32_t(GL_STACK_OVERFLOW));
  for (int i = 0; i < 16; ++i) vtOcm_glPopClientAttrib();
  vtOcm_glPopClientAttrib();
  EXPECT_EQ(takeError(), uint32_t(GL_STACK_UNDERFLOW));
}

} // namespace
} // namespace fragment_test
