// The material entries: their error order and what they store.
#include "pipeline_fixture.h"

#include <cmath>
#include <limits>

namespace {

// Drives the scalar, float-vector and integer-vector material entries and checks the error each
// call leaves, the bits it raises in setBits[0] and the values it stores per face. No test here
// gives a vertex, so everything is read from slot 0 of the buffer. Within a test the bits add up
// from call to call, so a check expects the sum of the calls before it unless the test clears
// them. The last test also syncs, to see the stored values arrive in the GL state.
class PcmMaterialTest : public PipelineTest {};

TEST_F(PcmMaterialTest, ShininessRangeOnTheBitPattern) {
  const struct {
    float value;
    uint32_t error;
  } table[] = {{128.0f, 0},
               {-0.0f, 0},
               {0.0f, 0},
               {128.0001f, GL_INVALID_VALUE},
               {-1.0f, GL_INVALID_VALUE},
               {std::numeric_limits<float>::infinity(), GL_INVALID_VALUE},
               {std::numeric_limits<float>::quiet_NaN(), GL_INVALID_VALUE}};
  for (const auto &row : table) {
    for (bool vector : {false, true}) {
      SCOPED_TRACE(::testing::Message() << row.value << (vector ? " fv" : " f"));
      // Clears the bit an accepted row left behind, or a rejected row after it would appear to
      // have set it.
      buffer().setBits[0] = 0;
      // 77 is in range and in no row, so a rejected call that stored its value would show.
      buffer().frontMaterial[0].shininess = 77.0f;
      if (vector) vtPcm_glMaterialfv(GL_FRONT, GL_SHININESS, &row.value);
      else vtPcm_glMaterialf(GL_FRONT, GL_SHININESS, row.value);
      EXPECT_EQ(takeError(), row.error);
      EXPECT_EQ(buffer().setBits[0], row.error ? 0u : PCM_ATTR_FRONT_SHININESS);
      // -0.0f compares equal to 0.0f, so only the sign bit shows that negative zero was stored
      // unchanged.
      if (row.error) EXPECT_EQ(buffer().frontMaterial[0].shininess, 77.0f);
      else EXPECT_EQ(std::signbit(buffer().frontMaterial[0].shininess), std::signbit(row.value));
    }
  }
}

// Rows with two mistakes reveal which check runs first: face 0x1234 with shininess 200 gives
// GL_INVALID_VALUE from the scalar form but GL_INVALID_ENUM from the vector form.
TEST_F(PcmMaterialTest, ErrorOrderDiffersBetweenScalarAndVectorForms) {
  const float big = 200.0f, one = 1.0f;
  const struct {
    const char *what;
    void (*call)(const float *);
    const float *value;
    uint32_t error;
  } table[] = {
      {"f: parameter first", [](const float *v) { vtPcm_glMaterialf(GL_FRONT, GL_AMBIENT, *v); }, &one,
       GL_INVALID_ENUM},
      {"f: value before face", [](const float *v) { vtPcm_glMaterialf(0x1234, GL_SHININESS, *v); }, &big,
       GL_INVALID_VALUE},
      {"f: face last", [](const float *v) { vtPcm_glMaterialf(0x1234, GL_SHININESS, *v); }, &one,
       GL_INVALID_ENUM},
      {"fv: face first", [](const float *v) { vtPcm_glMaterialfv(0x1234, GL_SHININESS, v); }, &big,
       GL_INVALID_ENUM},
      {"fv: parameter", [](const float *v) { vtPcm_glMaterialfv(GL_BACK, GL_POSITION, v); }, &one,
       GL_INVALID_ENUM},
  };
  for (const auto &row : table) {
    row.call(row.value);
    EXPECT_EQ(takeError(), row.error) << row.what;
    EXPECT_EQ(buffer().setBits[0], 0u) << row.what;
  }
  // Integer shininess is converted without scaling: 129 is just out of range, and 128 is stored as
  // 128.0f.
  const GLint shininess[] = {129, 128};
  vtPcm_glMaterialiv(GL_FRONT, GL_SHININESS, &shininess[0]);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  vtPcm_glMaterialiv(GL_FRONT, GL_SHININESS, &shininess[1]);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(buffer().frontMaterial[0].shininess, 128.0f);
}

TEST_F(PcmMaterialTest, ComponentsAndBitsPerFace) {
  // Integer colours are scaled so that the largest int becomes 1.0 and the smallest -1.0. The
  // smallest is written as a subtraction because 2147483648 does not fit an int.
  const GLint extremes[4] = {2147483647, -2147483647 - 1, 0, 2147483647};
  vtPcm_glMaterialiv(GL_BACK, GL_EMISSION, extremes);
  const float *emission = buffer().backMaterial[0].emission;
  EXPECT_EQ(emission[0], 1.0f);
  EXPECT_EQ(emission[1], -1.0f);
  EXPECT_EQ(buffer().setBits[0], PCM_ATTR_BACK_EMISSION);

  const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  vtPcm_glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
  for (const OglMaterial *m : {&buffer().frontMaterial[0], &buffer().backMaterial[0]})
    for (const float *component : {m->ambient, m->diffuse})
      for (int k = 0; k < 4; ++k) EXPECT_EQ(component[k], colour[k]);
  // The emission bit from the first call must survive the second.
  EXPECT_EQ(buffer().setBits[0], PCM_ATTR_BACK_EMISSION | 0x30C000u);

  // Unlike the emission above, indexes are stored unscaled, so 3 becomes 3.0f.
  const GLint indexes[3] = {1, 2, 3};
  vtPcm_glMaterialiv(GL_FRONT, GL_COLOR_INDEXES, indexes);
  EXPECT_EQ(buffer().frontMaterial[0].colorIndexes[2], 3.0f);
  EXPECT_TRUE(buffer().setBits[0] & PCM_ATTR_FRONT_INDEXES);

  // Materials given outside a primitive reach the GL state at the next flush.
  vtPcm_syncCurrentValues();
  EXPECT_EQ(ogl().lighting.materials[1].diffuse[3], 0.4f);
  EXPECT_EQ(ogl().lighting.materials[0].colorIndexes[1], 2.0f);
}

} // namespace
