// Fog: index masking, mode truncation, colour clamping, validation order.
#include "matrices/state_fixture.h"
#include "ogl/ogl_lighting.h"

#include <gmock/gmock.h>

namespace matrices_test {
namespace {

using ::testing::ElementsAre;
using FogTest = StateTest;

// The index is truncated to an integer and masked with indexMax: 300 & 0xFF is 44, 2.9 becomes 2,
// and -1 has all bits set and so becomes 255. Each result differs from the one before, hence three
// notices.
TEST_F(FogTest, IndexAndModeConversions) {
  ctx->ocm.indexMax = 0xFF; // 8 colour-index bits
  vtOcm_glFogi(GL_FOG_INDEX, 300);
  EXPECT_EQ(ogl->fog.fogIndex, 44.0f);
  vtOcm_glFogf(GL_FOG_INDEX, 2.9f);
  EXPECT_EQ(ogl->fog.fogIndex, 2.0f);
  vtOcm_glFogi(GL_FOG_INDEX, -1);
  EXPECT_EQ(ogl->fog.fogIndex, 255.0f);
  EXPECT_THAT(taken(), ElementsAre(pipeline(36), pipeline(36), pipeline(36)));

  vtOcm_glFogf(GL_FOG_MODE, 2049.7f); // truncates to GL_EXP2
  EXPECT_EQ(ogl->fog.fogMode, uint32_t(GL_EXP2));
  // One past GL_LINEAR is no fog mode: the call raises an error and adds no notice, so only the
  // two accepted modes show up in the list below.
  vtOcm_glFogi(GL_FOG_MODE, GL_LINEAR + 1);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  const GLint linear = GL_LINEAR;
  vtOcm_glFogiv(GL_FOG_MODE, &linear);
  EXPECT_EQ(ogl->fog.fogMode, uint32_t(GL_LINEAR));
  EXPECT_THAT(taken(), ElementsAre(pipeline(33), pipeline(33)));
}

TEST_F(FogTest, ColourClampedAndMappedDistancesChecked) {
  const float colour[4] = {-1, 0.5f, 2, 1};
  vtOcm_glFogfv(GL_FOG_COLOR, colour);
  EXPECT_THAT(ogl->fog.fogColor, ElementsAre(0.0f, 0.5f, 1.0f, 1.0f));
  // Integer colours map as (2c + 1) / (2^32 - 1), so 0 becomes a tiny positive number and not
  // exactly 0.
  const GLint zeros[4] = {};
  vtOcm_glFogiv(GL_FOG_COLOR, zeros);
  const float tiny = float(1.0 / 4294967295.0);
  EXPECT_THAT(ogl->fog.fogColor, ElementsAre(tiny, tiny, tiny, tiny));
  EXPECT_THAT(taken(), ElementsAre(pipeline(35), pipeline(35)));

  // Start and end may be negative, unlike the density. The repeated end value is no change, so
  // three calls give two notices.
  vtOcm_glFogf(GL_FOG_START, -10);
  vtOcm_glFogf(GL_FOG_END, -1);
  vtOcm_glFogf(GL_FOG_END, -1);
  EXPECT_THAT(taken(), ElementsAre(pipeline(34), pipeline(34)));
  vtOcm_glFogf(GL_FOG_DENSITY, -0.5f);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  // The colour needs four values, so both scalar forms refuse it as a pname.
  vtOcm_glFogf(GL_FOG_COLOR, 0);
  vtOcm_glFogi(GL_FOG_COLOR, 0);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  EXPECT_EQ(ogl->fog.fogDensity, 1.0f);
  EXPECT_TRUE(taken().empty());

  setInsideBegin(true);
  vtOcm_glFogf(GL_FOG_COLOR, 0); // pname first
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  // With a valid pname and value, the glBegin/glEnd check is the one that fails.
  vtOcm_glFogf(GL_FOG_DENSITY, 3);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
}

// The raw setter still turns the mode into an integer, 2049.25 into 2049, but leaves the range of
// the index to the glFog entries. It notifies with the same numbers as they do.
TEST_F(FogTest, RawSetterTruncatesTheMode) {
  const float mode = float(GL_EXP2) + 0.25f;
  vtOgl_setFog(GL_FOG_MODE, &mode);
  EXPECT_EQ(ogl->fog.fogMode, uint32_t(GL_EXP2));
  const float index = 700; // not masked here
  vtOgl_setFog(GL_FOG_INDEX, &index);
  EXPECT_EQ(ogl->fog.fogIndex, 700.0f);
  EXPECT_THAT(taken(), ElementsAre(pipeline(33), pipeline(36)));
}

} // namespace
} // namespace matrices_test
