// The raster position as one undrawn point through the real stages:
// validity, colour and index, texture coordinates, the eye distance, device-
// direct mode, selection and feedback; and the raster fog value.
#include "real_stages_fixture.h"

#include "ogl/ogl_capabilities.h"
#include "ogl/ogl_state.h"
#include "ogl/ogl_texture_entries.h"
#include "pcm/pcm_raster_pos.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The device calls of interest, in order, from the slots a test overrides.
std::vector<std::string> *deviceLog = nullptr;
// Four different values that a float holds exactly, so a copy can be compared bit for bit and
// mixed-up components show.
float fetchedColor[4] = {0.125f, 0.25f, 0.375f, 0.5f};

void logCall(const char *name) {
  // Device calls made while no test is listening are dropped, as the log pointer is null outside
  // SetUp and TearDown.
  if (deviceLog) deviceLog->emplace_back(name);
}
// The device's fetch brings its latched colour into the GL state.
void fetchCurrentState() {
  logCall("fetchCurrentState");
  std::memcpy(vtGlob_currentRecord()->oglContext->current.currentColor, fetchedColor, sizeof fetchedColor);
}
void releaseCurrentState() { logCall("releaseCurrentState"); }
void setRasterPos() { logCall("setRasterPos"); }

class RasterPosTest : public RealStagesTest {
 protected:
  void SetUp() override {
    RealStagesTest::SetUp();
    // RasterIndexTest sets rgbaContext to 0 before this runs, which turns the same fixture into a
    // colour index context.
    ogl().rgbaMode = rgbaContext;
    device.slots.fetchCurrentState = &fetchCurrentState;
    device.slots.releaseCurrentState = &releaseCurrentState;
    device.slots.setRasterPos = &setRasterPos;
    deviceLog = &log;
    // Starts out invalid, so a test that finds the position valid knows that its own command made
    // it so.
    ogl().current.currentRasterPositionValid = 0;
  }
  void TearDown() override {
    deviceLog = nullptr;
    // The texture has to go before the base TearDown ends the context. Three places in the GL
    // state refer to the one object, and all are cleared so that none is left pointing at freed
    // memory.
    if (texture) {
      vtOgl_freeTextureObject(texture, nullptr, 0, nullptr);
      ogl().defaultTextures[1] = ogl().boundTextures[1] = ogl().currentTexture = nullptr;
    }
    RealStagesTest::TearDown();
  }
  // A usable 2-D texture, enabled, whose texture-lighting mode asks for the
  // specular colour to be added after texturing: lighting then keeps the
  // specular colour apart.
  void textureLitBeforeSpecular() {
    const OglTextureParams initial = vtOgl_initialTextureParams();
    texture = vtOgl_newTextureObject(OGL_TARGET_2D, 0, &initial);
    ogl().defaultTextures[1] = ogl().boundTextures[1] = texture;
    ogl().texture.textureParams[1] = initial;
    // The default minification filter needs a full set of mipmaps. With GL_LINEAR the single 4 x 4
    // level is enough to make the texture usable.
    vtOcm_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // A null pointer gives the image its size and format without contents, which suffices since
    // nothing is drawn with it.
    vtOcm_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    vtOcm_glEnable(GL_TEXTURE_2D);
    vtOcm_glTexEnvi(GL_TEXTURE_ENV, 0x8167, 0x8169); // GL_TEXTURE_LIGHTING_MODE: pre-specular
  }
  OglTextureObject *texture = nullptr;
  int count(const char *name) const { return int(std::count(log.begin(), log.end(), name)); }
  OglCurrentAttrib &cur() { return ogl().current; }
  // glOrtho(-1, 1, -1, 1, 1, 3) as the projection.
  void orthoNear1Far3() {
    // Elements are stored by column. With near 1 and far 3, m[10] = -2 / (3 - 1) = -1 and m[14] =
    // -(3 + 1) / (3 - 1) = -2, so eye z = -1 maps to -1 and eye z = -3 maps to 1.
    float *m = ogl().projectionTop->m;
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[15] = 1.0f;
    m[10] = -1.0f;
    m[14] = -2.0f;
    ogl().projectionTop->kind = 0;
    // The matrix was written directly and not through a GL command, so the pipeline has to be told
    // of the change.
    vtPcm_stateChanged(PCM_STATE_PROJECTION_MATRIX);
  }
  void setModelview(const float (&m)[16]) {
    std::memcpy(ogl().modelviewTop->matrix.m, m, sizeof m);
    ogl().modelviewTop->matrix.kind = 0;
    vtPcm_stateChanged(PCM_STATE_MODELVIEW_MATRIX);
  }
  void enableLighting() {
    ogl().enableWords[OGL_ENABLE_WORD_TRANSFORM] |= OGL_ENABLE_LIGHTING;
    vtPcm_stateChanged(PCM_STATE_LIGHTING_ENABLE);
  }

  std::vector<std::string> log;
};

TEST_F(RasterPosTest, TheOriginIsValidAndHandedToTheDeviceUndrawn) {
  // A value other than the expected 0 shows that the command really writes the distance.
  cur().currentRasterDistance = 7;
  vtOcm_glRasterPos2f(0, 0);
  EXPECT_EQ(cur().currentRasterPositionValid, 1);
  const float expected[4] = {0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(cur().currentRasterPosition, expected, sizeof expected), 0);
  EXPECT_EQ(cur().currentRasterDistance, 0.0f);
  // Exactly one device call, with no fetch or release, as the pipeline is not in device-direct
  // mode here.
  EXPECT_EQ(log, std::vector<std::string>{"setRasterPos"});
  EXPECT_TRUE(device.draws.empty());
  EXPECT_TRUE(device.validations.empty());
  // Nothing stays behind in the pipeline.
  EXPECT_EQ(buffer().vertexCount, 0u);
  EXPECT_EQ(buffer().primMode, uint32_t(PCM_NO_PRIMITIVE));
  // Both flags are temporary: they may be set only while the point runs through the stages, or
  // later primitives would be treated as raster positions.
  EXPECT_EQ(pcm().modeFlags & (PCM_MODE_RASTER_POS | PCM_MODE_RELEASE_AFTER_RUN), 0u);
  EXPECT_NE(pcm().modeFlags & PCM_MODE_RENDER, 0u) << "render mode restored";
}

// The command must raise the error and leave the raster state as SetUp made it, that is, invalid.
TEST_F(RasterPosTest, InsideBeginItIsRefused) {
  vtPcm_glBegin(GL_POINTS);
  vtOcm_glRasterPos3i(0, 0, 0);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(cur().currentRasterPositionValid, 0);
  vtPcm_glEnd();
}

// Positions under glOrtho(-1, 1, -1, 1, 1, 3): accepted ones land at the
// given normalised coordinates, the others leave the raster state alone.
struct PlacementCase {
  float position[4];
  bool valid;
  float ndc[3];
  // The fourth component of the stored raster position is the clip w, not 1: position (0, 0, -4,
  // 2) ends up as (0, 0, 0, 2).
  float w;
};
void PrintTo(const PlacementCase &c, std::ostream *out) {
  *out << "position " << c.position[0] << "," << c.position[1] << "," << c.position[2] << "," << c.position[3];
}

class RasterPlacementTest : public RasterPosTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(RasterPlacementTest, ValidOrRejected) {
  const PlacementCase &c = GetParam();
  orthoNear1Far3();
  // Recognisable old values, so that a rejected position can be shown to have left them in place.
  const float previousColor[4] = {0.9f, 0.8f, 0.7f, 0.6f}, previousPosition[4] = {5, 6, 7, 8};
  std::memcpy(cur().currentRasterColor, previousColor, sizeof previousColor);
  std::memcpy(cur().currentRasterPosition, previousPosition, sizeof previousPosition);
  cur().currentColor[0] = 0.1f;
  vtOcm_glRasterPos4fv(c.position);
  EXPECT_EQ(cur().currentRasterPositionValid, c.valid ? 1 : 0);
  // Only the projection was changed, so the eye distance is simply |z / w| of the given position.
  // It is updated even when the position is rejected, unlike colour and coordinates.
  EXPECT_EQ(cur().currentRasterDistance, std::fabs(c.position[2] / c.position[3])) << "written either way";
  if (c.valid) {
    const float expected[4] = {c.ndc[0], c.ndc[1], c.ndc[2], c.w};
    // A comparison of bytes also tells 0 from -0, which == would not.
    EXPECT_EQ(std::memcmp(cur().currentRasterPosition, expected, sizeof expected), 0);
    EXPECT_EQ(cur().currentRasterColor[0], 0.1f);
    EXPECT_EQ(count("setRasterPos"), 1);
  } else {
    EXPECT_EQ(std::memcmp(cur().currentRasterPosition, previousPosition, sizeof previousPosition), 0);
    EXPECT_EQ(std::memcmp(cur().currentRasterColor, previousColor, sizeof previousColor), 0);
    EXPECT_EQ(count("setRasterPos"), 0);
  }
}

// Under this projection clip z is -z - 2w. The second row gives 1 - 2 = -1, exactly on the near
// plane, and is accepted. The row with z = -5 gives 3 and the one with z = -0.5 gives -1.5, both
// outside -1 to 1; the last fails because x = 2 exceeds w = 1.
INSTANTIATE_TEST_SUITE_P(Ortho, RasterPlacementTest,
                         ::testing::Values(PlacementCase{{0, 0, -2, 1}, true, {0, 0, 0}, 1},
                                           PlacementCase{{0.5f, -0.5f, -1, 1}, true, {0.5f, -0.5f, -1}, 1},
                                           PlacementCase{{0, 0, -4, 2}, true, {0, 0, 0}, 2},
                                           PlacementCase{{0, 0, -5, 1}, false, {}, 0},
                                           PlacementCase{{0, 0, -0.5f, 1}, false, {}, 0},
                                           PlacementCase{{2, 0, -2, 1}, false, {}, 0}));

TEST_F(RasterPosTest, UnlitColourIsTheCurrentColour) {
  const float color[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  vtPcm_glBegin(GL_POINTS);
  vtPcm_glColor4fv(color); // buffered: the raster position flushes it first
  vtPcm_glEnd();
  const float texCoords[4] = {9, 8, 7, 6};
  std::memcpy(cur().currentTextureCoords, texCoords, sizeof texCoords);
  // Doubles s alone, so (9, 8, 7, 6) must come out as (18, 8, 7, 6).
  ogl().textureTop->m[0] = 2.0f; // applied with texturing and generation off too
  ogl().textureTop->kind = 0;
  vtPcm_stateChanged(PCM_STATE_TEXTURE_MATRIX);
  vtOcm_glRasterPos2s(0, 0);
  EXPECT_EQ(std::memcmp(cur().currentRasterColor, color, sizeof color), 0);
  const float transformed[4] = {18, 8, 7, 6};
  EXPECT_EQ(std::memcmp(cur().currentRasterTextureCoords, transformed, sizeof transformed), 0);
}

TEST_F(RasterPosTest, DeviceDirectModeFetchesAndReleasesTheDeviceValuesOnce) {
  // This capability makes the validation below choose device-direct mode, which the assertion
  // after it confirms.
  device.slots.capabilities = DSM_CAP_GEOMETRY_ACCELERATOR;
  vtPcm_validate();
  ASSERT_EQ(pcm().pcmMode, PCM_DEVICE_DIRECT);
  // Drops whatever validation logged, so the comparison covers just the calls made for the raster
  // position.
  log.clear();
  vtOcm_glRasterPos2d(0.5, 0.5);
  // The order matters: the latched colour must be in the GL state before the point runs, and the
  // device gets its values back before it is given the new position.
  EXPECT_EQ(log, (std::vector<std::string>{"fetchCurrentState", "releaseCurrentState", "setRasterPos"}));
  EXPECT_EQ(std::memcmp(cur().currentRasterColor, fetchedColor, sizeof fetchedColor), 0);
  EXPECT_EQ(cur().currentRasterPosition[0], 0.5f);
  EXPECT_EQ(pcm().pcmMode, PCM_DEVICE_DIRECT);
  EXPECT_EQ(pcm().modeFlags & PCM_MODE_RELEASE_AFTER_RUN, 0u);
}

// Lit results come from the lighting stages; these stand-ins write known
// ones, so that only the raster position's own choices are under test.
int32_t litRgba(uint32_t n, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **) {
  for (uint32_t k = 0; k < n; ++k) {
    PcmVertex &v = *list[k].vertex;
    // The two alphas differ, so the result shows which of them was used.
    const float color[4] = {0.5f, 0.5f, 0.5f, 0.3f}, specular[4] = {0.2f, 0.2f, 0.2f, 0.9f};
    std::memcpy(v.color, color, sizeof color);
    std::memcpy(v.specularColor, specular, sizeof specular);
  }
  return 0;
}
float litIndex = 0;
// Writes litIndex into each vertex, so a test can choose the lit result between two commands.
int32_t litColorIndex(uint32_t n, PcmVertexPtrBlock *list, uint32_t, PcmPrimHeader **) {
  for (uint32_t k = 0; k < n; ++k) list[k].vertex->colorIndex = litIndex;
  return 0;
}

TEST_F(RasterPosTest, LitColourWithAndWithoutTextureLighting) {
  pcm().stageTable.slot[PCM_SLOT_vtPcm_lightRgba] = &litRgba;
  enableLighting();
  vtPcm_validate();
  vtOcm_glRasterPos2f(0, 0);
  const float lit[4] = {0.5f, 0.5f, 0.5f, 0.3f};
  // The specular colour of 0.2 is ignored as long as lighting does not keep it apart: the result
  // is 0.5, not 0.7.
  EXPECT_EQ(std::memcmp(cur().currentRasterColor, lit, sizeof lit), 0);

  textureLitBeforeSpecular();
  vtOcm_glRasterPos2f(0, 0);
  // Makes sure that the texture setup really led to a separate specular colour, without which the
  // sum below would not be expected.
  ASSERT_NE(pcm().lightModelFlags & 0x10, 0u); // separate specular colour
  const float sum[4] = {0.5f + 0.2f, 0.5f + 0.2f, 0.5f + 0.2f, 0.3f}; // unclamped, alpha from the colour
  EXPECT_EQ(std::memcmp(cur().currentRasterColor, sum, sizeof sum), 0);
}

class RasterIndexTest : public RasterPosTest {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, which reads it when it sets the context's colour mode.
    rgbaContext = 0;
    RasterPosTest::SetUp();
  }
};

TEST_F(RasterIndexTest, UnlitIndexIsCurrentLitIndexIsKeptAsLit) {
  cur().currentIndex = 12.25f;
  vtOcm_glRasterPos2i(0, 0);
  EXPECT_EQ(cur().currentRasterIndex, 12.25f);

  pcm().stageTable.slot[PCM_SLOT_vtPcm_lightColorIndex] = &litColorIndex;
  enableLighting();
  // The fraction and the sign must both survive: no rounding, masking or clamping to 0 takes
  // place.
  for (float lit : {3.7f, -3.7f}) {
    litIndex = lit;
    vtOcm_glRasterPos2i(0, 0);
    EXPECT_EQ(cur().currentRasterIndex, lit);
  }
}

TEST_F(RasterPosTest, GeneratedTextureCoordinatesReplaceTheCurrentOnes) {
  const float texCoords[4] = {9, 8, 7, 6};
  std::memcpy(cur().currentTextureCoords, texCoords, sizeof texCoords);
  OglTexGenCoord &s = ogl().texture.texGen[0];
  s.textureGenMode = GL_OBJECT_LINEAR;
  // Generates s = 2 * x from the object position, so x = 0.25 gives 0.5 in place of the current 9.
  const float plane[4] = {2, 0, 0, 0};
  std::memcpy(s.objectPlane, plane, sizeof plane);
  ogl().enableWords[OGL_ENABLE_WORD_TRANSFORM] |= OGL_ENABLE_TEXTURE_GEN_S;
  // Enabling generation and changing its parameters are separate notifications, and both were done
  // by direct writes here.
  vtPcm_stateChanged(PCM_STATE_TEXTURE_GEN_S_ENABLE);
  vtPcm_stateChanged(PCM_STATE_TEXTURE_GEN);
  vtOcm_glRasterPos2f(0.25f, 0.5f);
  EXPECT_EQ(cur().currentRasterTextureCoords[0], 0.5f);
}

// The eye distance under a modelview whose fourth row gives eye w of 0, -0,
// 1 or 2: |z| for the first three, |z / w| otherwise.
struct DistanceCase {
  float row3[4]; // m3, m7, m11, m15
  // Moves eye z by m14 times the position's w, which separates eye z from object z.
  float m14;
  float position[4];
  float distance;
};
void PrintTo(const DistanceCase &c, std::ostream *out) {
  *out << "row " << c.row3[0] << "," << c.row3[1] << "," << c.row3[2] << "," << c.row3[3] << " m14 " << c.m14
       << " position " << c.position[0] << "," << c.position[1] << "," << c.position[2] << "," << c.position[3];
}

class RasterDistanceTest : public RasterPosTest, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(RasterDistanceTest, EyeZOverEyeW) {
  const DistanceCase &c = GetParam();
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // With storage by column, elements 3, 7, 11 and 15 form the bottom row, so eye w is their
  // product with the position.
  m[3] = c.row3[0], m[7] = c.row3[1], m[11] = c.row3[2], m[15] = c.row3[3];
  m[14] = c.m14;
  setModelview(m);
  vtOcm_glRasterPos4fv(c.position);
  // Only the distance is checked, since it is written whether or not the position is accepted.
  EXPECT_EQ(cur().currentRasterDistance, c.distance);
}

// An eye w of 0 or -0 skips the division and gives |3| = 3. Row (0, 0, 0.5, 0.5) has w = 0.5 * 3 +
// 0.5 = 2 and so 1.5. With m14 = 1 and a position w of 2, z = 3 + 2 = 5 and the distance is 5 / 2
// = 2.5. The last row's w of -2 shows that the absolute value is taken after dividing.
INSTANTIATE_TEST_SUITE_P(Rows, RasterDistanceTest,
                         ::testing::Values(DistanceCase{{0, 0, 0, 0}, 0, {1, 2, 3, 1}, 3},
                                           DistanceCase{{0, 0, 0, -0.0f}, 0, {1, 2, 3, 1}, 3},
                                           DistanceCase{{0, 0, 0, 1}, 0, {1, 2, 3, 1}, 3},
                                           DistanceCase{{0, 0, 0, 2}, 0, {1, 2, 3, 1}, 1.5f},
                                           DistanceCase{{0, 0, 0.5f, 0.5f}, 0, {1, 2, 3, 1}, 1.5f},
                                           DistanceCase{{0, 0, 0, 1}, 1, {1, 2, 3, 2}, 2.5f},
                                           DistanceCase{{0, 0, 0, 1}, 0, {1, 2, -3, 1}, 3},
                                           DistanceCase{{0, 0, 0, -2}, 0, {1, 2, 3, 1}, 1.5f}));

TEST_F(RasterPosTest, SelectionRecordsAHitFeedbackWritesNothing) {
  uint32_t hits[16] = {};
  // Both pointers start at the beginning of the buffer, as it is still empty.
  ogl().selectionBufferPointer = ogl().selectionWritePointer = hits;
  ogl().selectionBufferSize = 16;
  ogl().renderMode = GL_SELECT;
  vtPcm_stateChanged(PCM_STATE_RENDER_MODE);
  vtOcm_glRasterPos2f(0, 0);
  EXPECT_EQ(cur().currentRasterPositionValid, 1);
  // Selection counts the raster position as a hit although nothing is drawn.
  EXPECT_EQ(ogl().selectionHitCount, 1u);
  EXPECT_TRUE(device.draws.empty());

  float out[32];
  ogl().feedbackBufferPointer = ogl().feedbackWritePointer = out;
  ogl().feedbackBufferSize = 32;
  ogl().feedbackBufferType = GL_4D_COLOR_TEXTURE;
  ogl().renderMode = GL_FEEDBACK;
  vtPcm_stateChanged(PCM_STATE_RENDER_MODE);
  vtOcm_glRasterPos2f(0.5f, 0);
  EXPECT_EQ(cur().currentRasterPositionValid, 1);
  // An unmoved write pointer means that no value was written, while the position itself is still
  // updated.
  EXPECT_EQ(ogl().feedbackWritePointer, out) << "no feedback vertex";
  EXPECT_EQ(cur().currentRasterPosition[0], 0.5f);
}

// The fog argument for the raster distance, by fog mode.
struct FogCase {
  uint32_t modeBits;
  float density, start, end, distance;
  float expected;
};
void PrintTo(const FogCase &c, std::ostream *out) {
  *out << "mode 0x" << std::hex << c.modeBits << std::dec << " density " << c.density << " start " << c.start
       << " end " << c.end << " distance " << c.distance;
}

class RasterFogTest : public RasterPosTest, public ::testing::WithParamInterface<FogCase> {};

TEST_P(RasterFogTest, ValueForTheDistance) {
  const FogCase &c = GetParam();
  // Clears the three bits of mask 0x38 before setting the case's mode, so no earlier fog mode
  // remains beside it. The function is called directly, with no validation in between that could
  // replace these flags.
  pcm().attributeFlags = (pcm().attributeFlags & ~0x38u) | c.modeBits;
  ogl().fog.fogDensity = c.density;
  ogl().fog.fogStart = c.start;
  ogl().fog.fogEnd = c.end;
  cur().currentRasterDistance = c.distance;
  EXPECT_EQ(vtPcm_rasterPosFogValue(), c.expected);
}

// Linear fog gives (end - |distance|) / (end - start): (5 - 3) / (5 - 1) = 0.5 for both signs of
// the distance, and 0 when start equals end. The exponential modes keep the sign: 0.5 * -2 = -1
// times 1.442695 for the first, and times 1.2011224 for the second, which is not squared here. A
// distance of 4 gives 0.5 * 4 = 2 times that factor.
INSTANTIATE_TEST_SUITE_P(Modes, RasterFogTest,
                         ::testing::Values(FogCase{PCM_ATTR_FOG_LINEAR, 0, 1, 5, -3, 0.5f},
                                           FogCase{PCM_ATTR_FOG_LINEAR, 0, 1, 5, 3, 0.5f},
                                           FogCase{PCM_ATTR_FOG_LINEAR, 0, 2, 2, -3, 0.0f},
                                           FogCase{PCM_ATTR_FOG_EXP, 0.5f, 0, 0, -2, -1.4426950f},
                                           FogCase{PCM_ATTR_FOG_EXP2, 0.5f, 0, 0, -2, -1.2011224f},
                                           FogCase{PCM_ATTR_FOG_EXP2, 0.5f, 0, 0, 4, 2.0f * 1.2011224f}));

} // namespace
