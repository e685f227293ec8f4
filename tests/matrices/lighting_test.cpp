// Lights, light model, colour material and shade model: validation order,
// eye-space positions and directions, integer conversions, notifications.
#include "matrices/state_fixture.h"
#include "ogl/ogl_lighting.h"
#include "ogl/ogl_matrix_commands.h"

#include <gmock/gmock.h>

#include <functional>

namespace matrices_test {
namespace {

using ::testing::ElementsAre;
using LightingTest = StateTest;

// A cutoff must lie in 0 to 90 or be exactly 180, an exponent in 0 to 128, and an attenuation must
// not be negative. Negative zero passes, because -0.0f < 0 is false.
TEST_F(LightingTest, SpotCutoffAndExponentRanges) {
  struct Case {
    GLenum pname;
    float value;
    bool accepted;
  } cases[] = {
      {GL_SPOT_CUTOFF, 0, true},     {GL_SPOT_CUTOFF, 90, true},      {GL_SPOT_CUTOFF, 180, true},
      {GL_SPOT_CUTOFF, -0.0f, true}, {GL_SPOT_CUTOFF, 90.5f, false},  {GL_SPOT_CUTOFF, 179, false},
      {GL_SPOT_CUTOFF, -1, false},   {GL_SPOT_EXPONENT, 128, true},   {GL_SPOT_EXPONENT, 128.5f, false},
      {GL_SPOT_EXPONENT, -0.0f, true}, {GL_LINEAR_ATTENUATION, -0.5f, false}, {GL_CONSTANT_ATTENUATION, 0, true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << k.pname << " " << k.value);
    // The light is reset before each case so that an accepted value always counts as a change; an
    // equal value would send no notice and fail the comparison below. Linear attenuation needs no
    // reset, as its only case is refused.
    ogl->lighting.lights[2].spotCutoff = 45; // differs from every accepted value
    ogl->lighting.lights[2].spotExponent = 7;
    ogl->lighting.lights[2].constantAttenuation = 7;
    vtOcm_glLightf(GL_LIGHT2, k.pname, k.value);
    EXPECT_EQ(takeError(), k.accepted ? 0u : uint32_t(GL_INVALID_VALUE));
    // A spot parameter reports the light's colours and its geometry, which
    // decides whether it is a spot light.
    const bool geometry = k.pname == GL_CONSTANT_ATTENUATION || k.pname == GL_LINEAR_ATTENUATION;
    // The numbers are a base plus the light index: 46 + n for the colours and 38 + n for the
    // geometry. Light 2 therefore gives 48 and 40, in that order.
    const std::vector<Notification> expected =
        geometry ? std::vector<Notification>{pipeline(40)} : std::vector<Notification>{pipeline(48), pipeline(40)};
    EXPECT_EQ(taken(), k.accepted ? expected : std::vector<Notification>{});
  }
}

// The modelview matrix is applied once, when the position is set. Under the first translation (1,
// 0, 0) becomes (1, 0, -5), and a later matrix change leaves that alone. Setting it again with the
// added shift of 3 gives (4, 0, -5).
TEST_F(LightingTest, PositionAndDirectionTakenIntoEyeSpaceAtCallTime) {
  vtOcm_glTranslatef(0, 0, -5);
  // Drops the notice of the first translation, so the list below starts with the position.
  taken();
  const float position[4] = {1, 0, 0, 1};
  vtOcm_glLightfv(GL_LIGHT1, GL_POSITION, position);
  EXPECT_THAT(ogl->lighting.lights[1].position, ElementsAre(1.0f, 0.0f, -5.0f, 1.0f));
  vtOcm_glTranslatef(3, 0, 0);
  EXPECT_THAT(ogl->lighting.lights[1].position, ElementsAre(1.0f, 0.0f, -5.0f, 1.0f));
  // The same object-space position under another matrix is a change.
  vtOcm_glLightfv(GL_LIGHT1, GL_POSITION, position);
  EXPECT_THAT(ogl->lighting.lights[1].position, ElementsAre(4.0f, 0.0f, -5.0f, 1.0f));
  EXPECT_THAT(taken(), ElementsAre(pipeline(39), pipeline(57), pipeline(39)));

  // With the identity the direction is stored unchanged, which shows that its length of 2 is kept.
  // The second, equal call adds no notice.
  vtOcm_glLoadIdentity();
  const float direction[3] = {0, 0, -2};
  vtOcm_glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
  vtOcm_glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
  EXPECT_THAT(ogl->lighting.lights[1].spotDirection, ElementsAre(0.0f, 0.0f, -2.0f)); // not normalised
  EXPECT_THAT(taken(), ElementsAre(pipeline(57), pipeline(39)));
}

TEST_F(LightingTest, ErrorOrderOfTheLightEntries) {
  const float value[4] = {1, 1, 1, 1};
  // There are eight lights, so GL_LIGHT0 + 8 is the first name out of range.
  vtOcm_glLightfv(GL_LIGHT0 + 8, GL_AMBIENT, value);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glLightfv(GL_LIGHT0, GL_SHININESS, value);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  setInsideBegin(true);
  // The scalar forms test their pname before glBegin/glEnd.
  vtOcm_glLighti(GL_LIGHT0, GL_AMBIENT, 1);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glLightModelf(GL_LIGHT_MODEL_AMBIENT, 1);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  // This pname is valid for a scalar call, so the check passes on to glBegin/glEnd and the error
  // changes to GL_INVALID_OPERATION.
  vtOcm_glLighti(GL_LIGHT0, GL_SPOT_EXPONENT, 1);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  // The three calls share one takeError(). The empty notice list and the unchanged shade model
  // show that none of them stored a new value.
  vtOcm_glShadeModel(GL_FLAT);
  vtOcm_glColorMaterial(GL_FRONT, GL_AMBIENT);
  vtOcm_glLightModelfv(GL_LIGHT_MODEL_AMBIENT, value);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_TRUE(taken().empty());
  EXPECT_EQ(ogl->lighting.shadeModel, uint32_t(GL_SMOOTH));
}

// Integer colours map as (2c + 1) / (2^32 - 1): 0 gives tiny, -1 gives -tiny, and 2147483647 gives
// exactly 1. Positions and the cutoff are plain conversions, so 30 stays 30.
TEST_F(LightingTest, IntegerFormsConvert) {
  const GLint colour[4] = {0, -1, 2147483647, 0};
  vtOcm_glLightiv(GL_LIGHT3, GL_DIFFUSE, colour);
  const float tiny = float(1.0 / 4294967295.0);
  EXPECT_THAT(ogl->lighting.lights[3].diffuse, ElementsAre(tiny, -tiny, 1.0f, tiny));
  const GLint position[4] = {1, 2, 3, 0};
  vtOcm_glLightiv(GL_LIGHT3, GL_POSITION, position);
  EXPECT_THAT(ogl->lighting.lights[3].position, ElementsAre(1.0f, 2.0f, 3.0f, 0.0f));
  vtOcm_glLighti(GL_LIGHT3, GL_SPOT_CUTOFF, 30);
  EXPECT_EQ(ogl->lighting.lights[3].spotCutoff, 30.0f);
  EXPECT_THAT(taken(), ElementsAre(pipeline(49), pipeline(41), pipeline(49), pipeline(41)));

  // The ambient model colour uses the same mapping, and -tiny survives, so unlike the fog colour
  // it is not clamped to 0.
  vtOcm_glLightModeliv(GL_LIGHT_MODEL_AMBIENT, colour);
  EXPECT_THAT(ogl->lighting.lightModelAmbient, ElementsAre(tiny, -tiny, 1.0f, tiny));
  EXPECT_THAT(taken(), ElementsAre(pipeline(54)));
}

TEST_F(LightingTest, LightModelFlagsAndShadeModel) {
  vtOcm_glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 2);
  EXPECT_EQ(ogl->lighting.lightModelTwoSide, 1);
  vtOcm_glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, -0.0f);
  EXPECT_EQ(ogl->lighting.lightModelLocalViewer, 0);
  vtOcm_glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 0.5f);
  EXPECT_EQ(ogl->lighting.lightModelLocalViewer, 1);
  const float bad[1] = {1};
  vtOcm_glLightModelfv(GL_SHININESS, bad);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  // Only the first GL_FLAT is a change; the repeat is silent and GL_LINE is refused, so a single
  // pipeline(61) remains.
  vtOcm_glShadeModel(GL_FLAT);
  vtOcm_glShadeModel(GL_FLAT);
  vtOcm_glShadeModel(GL_LINE);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  EXPECT_THAT(taken(), ElementsAre(pipeline(56), pipeline(55), pipeline(61)));
}

TEST_F(LightingTest, ColorMaterialRevalidatesOnlyOnAChange) {
  // Each call has one bad argument: GL_SHININESS is not a parameter that can track the colour, and
  // GL_FRONT_FACE is not a face. Both fail before anything is stored.
  vtOcm_glColorMaterial(GL_FRONT, GL_SHININESS);
  vtOcm_glColorMaterial(GL_FRONT_FACE, GL_AMBIENT);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE); // the initial pair
  EXPECT_TRUE(taken().empty());
  vtOcm_glColorMaterial(GL_BACK, GL_EMISSION);
  EXPECT_EQ(ogl->lighting.colorMaterialFace, uint32_t(GL_BACK));
  EXPECT_EQ(ogl->lighting.colorMaterialParameter, uint32_t(GL_EMISSION));
  EXPECT_THAT(taken(), ElementsAre(colorMaterial(29)));
  // Besides the notice, the change marks bit 0x4 in attributeDirty.
  EXPECT_TRUE(pcm.attributeDirty & 0x4);
}

// These setters take a light index, not a GL_LIGHT name, and accept a cutoff of 179 that glLightf
// refuses. They still notify: the cutoff gives 50 and 42, the position 42 alone, and the unknown
// light model pname nothing.
TEST_F(LightingTest, RawSettersStoreWithoutChecks) {
  const float cutoff = 179, position[4] = {9, 9, 9, 9};
  vtOgl_setLight(4, GL_SPOT_CUTOFF, &cutoff);
  vtOgl_setLight(4, GL_POSITION, position);
  EXPECT_EQ(ogl->lighting.lights[4].spotCutoff, 179.0f);
  EXPECT_THAT(ogl->lighting.lights[4].position, ElementsAre(9.0f, 9.0f, 9.0f, 9.0f));
  const float flag = 3;
  vtOgl_setLightModel(GL_LIGHT_MODEL_TWO_SIDE, &flag);
  vtOgl_setLightModel(GL_SHININESS, &flag); // ignored
  vtOgl_setShadeModel(GL_FLAT);
  vtOgl_setColorMaterial(GL_FRONT, GL_DIFFUSE);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_THAT(taken(),
              ElementsAre(pipeline(50), pipeline(42), pipeline(42), pipeline(56), pipeline(61), colorMaterial(29)));
}

} // namespace
} // namespace matrices_test
