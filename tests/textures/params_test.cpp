// Texture environment, coordinate generation and parameters.
#include "ogl/ogl_matrix_commands.h"
#include "textures/texture_fixture.h"

#include <climits>

namespace textures_test {
namespace {

using texture_device::callsOf;

using TextureEnvironment = TextureTest;

// Errors and notifications stay pending until takeError and taken drain them, so each check has to
// follow its own calls. A result left unread would turn up in a later expectation.
TEST_F(TextureEnvironment, ScalarFormsTakeOnlyTheModesAndCheckThatFirst) {
  setInsideBegin(true);
  vtOcm_glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 0);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM)); // before the begin test
  vtOcm_glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  setInsideBegin(false);
  // The float form truncates to the enum: 8448.7 becomes 8448, GL_MODULATE. Rounding to the
  // nearest would give 8449, which is GL_DECAL, and the mode would change.
  vtOcm_glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 8448.7f); // GL_MODULATE + 0.7
  EXPECT_EQ(ogl->texture.textureEnvMode, uint32_t(GL_MODULATE));
  EXPECT_TRUE(taken().empty()); // already GL_MODULATE
  // The second of these identical calls finds nothing to change, so the pair leaves a single
  // notification.
  vtOcm_glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
  vtOcm_glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
  EXPECT_EQ(taken(), (std::vector<Notification>{pipeline(PCM_STATE_TEXTURE_ENV)}));
  vtOcm_glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
  vtOcm_glTexEnvi(GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, GL_BLEND);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glTexEnvi(GL_TEXTURE_ENV, OGL_TEXTURE_LIGHTING_MODE, 12345); // any value
  EXPECT_EQ(ogl->texture.textureLightingMode, 12345u);
}

TEST_F(TextureEnvironment, ColoursAreClampedAndIntegerColoursConverted) {
  // Integer colours are scaled so that INT_MAX becomes 1.0 and INT_MIN becomes -1.0. The clamp to
  // 0..1 comes after that, which is why the second component ends at 0.0.
  const GLint ints[4] = {INT_MAX, INT_MIN, 0, -1};
  vtOcm_glTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, ints);
  EXPECT_EQ(ogl->texture.textureEnvColor[0], 1.0f);
  EXPECT_EQ(ogl->texture.textureEnvColor[1], 0.0f);
  // Floats are clamped without scaling: -0.5 rises to 0, 2.0 falls to 1, and 0.25 is inside the
  // range and stays exact.
  const GLfloat floats[4] = {-0.5f, 2.0f, 0.25f, 1.0f};
  vtOcm_glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, floats);
  EXPECT_EQ(ogl->texture.textureEnvColor[0], 0.0f);
  EXPECT_EQ(ogl->texture.textureEnvColor[1], 1.0f);
  EXPECT_EQ(ogl->texture.textureEnvColor[2], 0.25f);
  const GLint bad[4] = {};
  vtOcm_glTexEnviv(GL_TEXTURE_ENV, GL_FOG_COLOR, bad);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
}

// The texGen records are indexed by coordinate, from 0 for GL_S to 3 for GL_Q, and each has its
// own mode and planes.
TEST_F(TextureEnvironment, SphereMapsOnlyForSAndTAndEyePlanesInEyeSpace) {
  vtOcm_glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(ogl->texture.texGen[0].textureGenMode, uint32_t(GL_SPHERE_MAP));
  EXPECT_EQ(taken(), (std::vector<Notification>{pipeline(PCM_STATE_TEXTURE_GEN)}));
  // A plane needs four values, so the scalar form refuses it, just as the scalar glTexEnvi refuses
  // the environment colour.
  vtOcm_glTexGenf(GL_S, GL_EYE_PLANE, 1.0f);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  // GL_S to GL_Q are four consecutive enums, so GL_S + 4 is the first value past GL_Q and must not
  // select a record.
  vtOcm_glTexGeni(GL_S + 4, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));

  // An eye plane is multiplied by the inverse of the modelview matrix current when it is given, so
  // the translation has to come first. With x moved by 2, the plane (1, 0, 0, 0) is stored as (1,
  // 0, 0, -2).
  vtOcm_glTranslatef(2.0f, 0.0f, 0.0f);
  const GLint plane[4] = {1, 0, 0, 0};
  vtOcm_glTexGeniv(GL_T, GL_EYE_PLANE, plane);
  const float *eye = ogl->texture.texGen[1].eyePlane;
  EXPECT_EQ(std::vector<float>(eye, eye + 4), (std::vector<float>{1, 0, 0, -2}));
  const GLdouble object[4] = {0, 0, 3, 4};
  vtOcm_glTexGendv(GL_Q, GL_OBJECT_PLANE, object);
  EXPECT_EQ(ogl->texture.texGen[3].objectPlane[3], 4.0f);
}

using TextureParameters = TextureTest;

TEST_F(TextureParameters, ValuesAreCheckedAndProxyTargetsRefused) {
  vtOcm_glTexParameteri(GL_PROXY_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 0); // vector forms only
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  // The mipmap filters are valid for minification only; magnification reads one level.
  vtOcm_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glTexParameteri(GL_TEXTURE_2D, OGL_TEXTURE_COMPARE_OPERATOR, GL_LEQUAL);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  // Refused calls leave no notification behind, only the error.
  EXPECT_TRUE(taken().empty());
  vtOcm_glTexParameteri(GL_TEXTURE_1D, OGL_TEXTURE_WRAP_R, OGL_CLAMP_TO_EDGE);
  // The sign bit of -0.0f is set, so a test of the raw bits would take it for true; as a number it
  // equals zero. The value does not change, so the three calls here leave only two notifications.
  vtOcm_glTexParameterf(GL_TEXTURE_1D, OGL_TEXTURE_COMPARE, -0.0f); // false: stays off
  const GLint border[4] = {INT_MAX, 0, 0, INT_MIN};
  vtOcm_glTexParameteriv(OGL_TEXTURE_3D, GL_TEXTURE_BORDER_COLOR, border);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(ogl->texture.textureParams[0].textureWrapR, uint32_t(OGL_CLAMP_TO_EDGE));
  EXPECT_EQ(ogl->texture.textureParams[0].textureCompare, 0u);
  EXPECT_EQ(ogl->texture.textureParams[2].textureBorderColor[0], 1.0f);
  EXPECT_EQ(taken(), (std::vector<Notification>{pipeline(PCM_STATE_TEXTURE_PARAMETER),
                                                pipeline(PCM_STATE_TEXTURE_PARAMETER)}));
}

// Priorities are clamped to 0..1 before they are stored, so 2.0 becomes 1.0 and -3.0 becomes 0.0.
// Only a named object passes the value on to the device.
TEST_F(TextureParameters, APriorityReachesTheBoundObjectAndTheDevice) {
  vtOcm_glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 2.0f);
  EXPECT_EQ(ogl->texture.textureParams[1].texturePriority, 1.0f); // the default object: only the record
  EXPECT_TRUE(callsOf(SLOT_SET_PRIORITY).empty());
  newTexture(GL_TEXTURE_2D);
  vtOcm_glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, -3.0f);
  EXPECT_EQ(bound(1)->params.texturePriority, 0.0f);
  ASSERT_EQ(callsOf(SLOT_SET_PRIORITY).size(), 1u);
  EXPECT_EQ(callsOf(SLOT_SET_PRIORITY)[0].object, bound(1));
}

TEST_F(TextureParameters, GenerateMipmapReportsNothingButTheNextImageAsksTheDevice) {
  newTexture(GL_TEXTURE_2D);
  // Creating and binding the texture may have reported changes; draining them here makes the empty
  // check below speak for the parameter alone.
  taken();
  vtOcm_glTexParameteri(GL_TEXTURE_2D, OGL_GENERATE_MIPMAP, 1);
  EXPECT_TRUE(taken().empty());
  const std::vector<unsigned char> pixels = rgbaImage(4, 4);
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  ASSERT_EQ(callsOf(SLOT_IMAGE_DEFINED).size(), 1u);
  EXPECT_EQ(callsOf(SLOT_IMAGE_DEFINED)[0].object, bound(1));
  // Sub-images never regenerate.
  vtOcm_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(callsOf(SLOT_IMAGE_DEFINED).size(), 1u);
}

} // namespace
} // namespace textures_test
