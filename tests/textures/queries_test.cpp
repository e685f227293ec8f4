// The texture queries.
#include "textures/texture_fixture.h"

namespace textures_test {
namespace {

using texture_device::callsOf;

using TextureQueries = TextureTest;

// glGenTextures only reserves a name; the first bind makes it a texture object. Name 0 stands for
// the default textures and does not count as one.
TEST_F(TextureQueries, ANameIsATextureFromItsBindUntilItsDeletion) {
  GLuint name = 0;
  vtOcm_glGenTextures(1, &name);
  EXPECT_EQ(vtOcm_glIsTexture(name), GLboolean(GL_FALSE));
  vtOcm_glBindTexture(GL_TEXTURE_2D, name);
  EXPECT_EQ(vtOcm_glIsTexture(name), GLboolean(GL_TRUE));
  EXPECT_EQ(vtOcm_glIsTexture(0), GLboolean(GL_FALSE));
  vtOcm_glDeleteTextures(1, &name);
  EXPECT_EQ(vtOcm_glIsTexture(name), GLboolean(GL_FALSE));
}

TEST_F(TextureQueries, IntegerFormsOfColoursPrioritiesAndPlanes) {
  const GLfloat colour[4] = {1.0f, 0.5f, 0.0f, 0.25f};
  // A colour c is returned as ((2^32 - 1) * c - 1) / 2, cut towards zero. For 0.5 that is
  // 1073741823.25, so 1073741823; for 0.0 it is -0.5, which must come out as 0 and not as -1.
  vtOcm_glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
  GLint ints[4] = {};
  vtOcm_glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, ints);
  EXPECT_EQ(ints[0], 2147483647);
  EXPECT_EQ(ints[1], 1073741823);
  EXPECT_EQ(ints[2], 0);
  // An enum is returned as its plain number in the float form, without any colour scaling.
  GLfloat mode = 0;
  vtOcm_glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, float(GL_MODULATE));

  newTexture(GL_TEXTURE_2D);
  // The start value -1 is no possible result, so an expected 0 proves that the query wrote
  // something.
  GLint priority = -1;
  // A priority is no colour: its integer form rounds to the nearest.
  vtOcm_glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 0.4f);
  vtOcm_glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &priority);
  EXPECT_EQ(priority, 0);
  // Rounding decides here: 0.6 gives 1 where truncation would give 0, and the colour scaling would
  // give a number above one billion.
  vtOcm_glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 0.6f);
  vtOcm_glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &priority);
  EXPECT_EQ(priority, 1);
  vtOcm_glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 1.0f);
  vtOcm_glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &priority);
  EXPECT_EQ(priority, 1);
  GLfloat resident = -1;
  // Residency is not read from the stored parameters: the device double is told to answer 0 for
  // this object, and the query has to return that answer.
  texture_device::answers().resident[bound(1)] = 0;
  vtOcm_glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_RESIDENT, &resident);
  EXPECT_EQ(resident, 0.0f);

  // Halves round away from zero: 1.5 gives 2 and -2.5 gives -3, where rounding halves to even
  // would give -2. An object plane is used because it is stored as given, with no matrix applied.
  const GLfloat plane[4] = {1.5f, -2.5f, 2.6f, -0.6f};
  vtOcm_glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  vtOcm_glGetTexGeniv(GL_S, GL_OBJECT_PLANE, ints);
  EXPECT_EQ(std::vector<GLint>(ints, ints + 4), (std::vector<GLint>{2, -3, 3, -1})); // to the nearest
  // No mode was set for GL_T, so this reads the initial one, GL_EYE_LINEAR.
  GLdouble genMode = 0;
  vtOcm_glGetTexGendv(GL_T, GL_TEXTURE_GEN_MODE, &genMode);
  EXPECT_EQ(genMode, double(GL_EYE_LINEAR));
  EXPECT_EQ(takeError(), 0u);
}

// Several calls here are wrong in two ways at once, so the error that comes back tells which check
// ran first. Reordering the checks in an entry would change the error an application sees.
TEST_F(TextureQueries, ChecksRunInOrderAndANullResultSilencesTheLaterOnes) {
  // The null result ends this query before its bad target is looked at, so no error is raised.
  vtOcm_glGetTexParameterfv(0x1234, GL_TEXTURE_PRIORITY, nullptr);
  EXPECT_EQ(takeError(), 0u);
  vtOcm_glGetTexEnvfv(0x1234, GL_TEXTURE_ENV_MODE, nullptr); // the target comes first here
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  GLint value = 99;
  // Both the level and the target are bad. GL_INVALID_VALUE belongs to the level, GL_INVALID_ENUM
  // to the target.
  vtOcm_glGetTexLevelParameteriv(0x1234, 16, GL_TEXTURE_WIDTH, &value);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE)); // the level before the target
  vtOcm_glGetTexLevelParameteriv(0x1234, 0, GL_TEXTURE_WIDTH, &value);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  GLfloat f = 99;
  vtOcm_glGetTexLevelParameterfv(GL_TEXTURE_2D, 0, GL_FOG_MODE, &f);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  EXPECT_EQ(f, 99.0f); // nothing written on an error
  EXPECT_EQ(value, 99);
}

TEST_F(TextureQueries, LevelDescriptions) {
  newTexture(GL_TEXTURE_2D);
  // Width and height include the border: 66 is 64 texels plus one on either side, and the width
  // query returns the full 66. Level 1 is then 32, half of 64 without the border.
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 66, 66, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // This level has another format than level 0, so the size queries below must read the
  // description of the level asked for.
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 1, GL_LUMINANCE8_ALPHA8, 32, 32, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                     nullptr);
  // An error leaves the result unwritten, so a failing query returns -7, which matches none of the
  // expectations.
  auto query = [](GLenum target, GLint level, GLenum pname) {
    GLint value = -7;
    vtOcm_glGetTexLevelParameteriv(target, level, pname, &value);
    return value;
  };
  EXPECT_EQ(query(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 66);
  EXPECT_EQ(query(GL_TEXTURE_2D, 0, GL_TEXTURE_BORDER), 1);
  EXPECT_EQ(query(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE), 8);
  EXPECT_EQ(query(GL_TEXTURE_2D, 1, GL_TEXTURE_ALPHA_SIZE), 8);
  EXPECT_EQ(query(GL_TEXTURE_2D, 1, GL_TEXTURE_LUMINANCE_SIZE), 8);
  EXPECT_EQ(query(GL_TEXTURE_2D, 1, GL_TEXTURE_RED_SIZE), 0) << "no red in luminance-alpha";
  EXPECT_EQ(query(GL_TEXTURE_2D, 1, GL_TEXTURE_COMPONENTS), GL_LUMINANCE8_ALPHA8);
  EXPECT_EQ(query(GL_TEXTURE_2D, 5, GL_TEXTURE_WIDTH), 0); // never specified
  // An unspecified level still answers without an error: its size is 0 and its component count is
  // the initial 1.
  EXPECT_EQ(query(GL_TEXTURE_2D, 5, GL_TEXTURE_COMPONENTS), 1);
  newTexture(GL_TEXTURE_1D);
  vtOcm_glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  vtOcm_glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(query(GL_TEXTURE_1D, 0, GL_TEXTURE_HEIGHT), 1);
  EXPECT_EQ(query(GL_PROXY_TEXTURE_1D, 0, GL_TEXTURE_HEIGHT), 1); // as a real 1-D level reads
  EXPECT_EQ(query(GL_PROXY_TEXTURE_1D, 0, GL_TEXTURE_WIDTH), 8);
  GLfloat width = 0;
  // The 1-D bind left the 2-D binding alone, so this still reads the first texture.
  vtOcm_glGetTexLevelParameterfv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 66.0f);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(TextureQueries, TexelsComeBackFromTextureMemoryFirst) {
  unsigned char out[64];
  vtOcm_glGetTexImage(GL_TEXTURE_2D, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, out);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glGetTexImage(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  newTexture(GL_TEXTURE_2D);
  // The new object has no image yet. The call returns before it reaches the device and raises no
  // error.
  vtOcm_glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
  EXPECT_TRUE(callsOf(SLOT_GET_TEX_IMAGE_2D).empty()); // no storage: nothing written
  // With this answer the double takes the image straight into texture memory, and the object is
  // flagged accordingly. Reading back then has to go through the device first.
  texture_device::answers().directLoad = 1;
  const std::vector<unsigned char> pixels = rgbaImage(2, 2);
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // Dropping the calls made by the upload leaves exactly those of the read-back to be counted.
  texture_device::calls().clear();
  vtOcm_glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
  // The order matters: the device is first told to bring the stored image up to date, and only
  // then are its texels read. The other way round, stale texels would be returned.
  ASSERT_EQ(texture_device::calls().size(), 2u);
  EXPECT_EQ(texture_device::calls()[0].slot, SLOT_IMAGE_CHANGED);
  EXPECT_EQ(texture_device::calls()[1].slot, SLOT_GET_TEX_IMAGE_2D);
  EXPECT_NE(bound(1)->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY, 0u); // the flag stays
}

} // namespace
} // namespace textures_test
