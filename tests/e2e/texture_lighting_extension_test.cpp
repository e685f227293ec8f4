// GL_VT_texture_lighting: glTexEnv's GL_TEXTURE_LIGHTING_MODE_VT chooses
// whether the texture environment takes the whole lit colour
// (GL_TEXTURE_POST_SPECULAR_VT, the default) or the lit colour without its
// specular part, the specular part being added after the environment
// (GL_TEXTURE_PRE_SPECULAR_VT). Light 0 directional along z with diffuse
// and specular 1, no ambient light; material diffuse 0.6, specular 0.2,
// shininess 0, so the lit colour is 0.6 + 0.2; a 1 x 1 texture of 0.4 grey.
// A table of environment modes with the greys worked by hand, in every
// configuration.
#include <GL/gl.h>

#include "extension_stack.h"

namespace texture_lighting_extension_test {
namespace {

constexpr GLenum kLightingMode = 0x8167, kPostSpecular = 0x8168, kPreSpecular = 0x8169;

struct Case {
  GLenum lightingMode, envMode;
  int grey;
};

// Diffuse 0.6, specular 0.2, texel 0.4 (alpha 1):
const Case kCases[] = {
    {kPostSpecular, GL_MODULATE, 82}, // (0.6 + 0.2) x 0.4 = 0.32
    {kPreSpecular, GL_MODULATE, 112}, // 0.6 x 0.4 + 0.2 = 0.44
    {kPostSpecular, GL_REPLACE, 102}, // 0.4
    {kPreSpecular, GL_REPLACE, 153},  // 0.4 + 0.2 = 0.6
    {kPostSpecular, GL_DECAL, 102},   // 0.4 (texel alpha 1)
    {kPreSpecular, GL_DECAL, 153},    // 0.4 + 0.2
};

class TextureLightingExtension : public ExtensionStack {};

TEST_P(TextureLightingExtension, SpecularGoesBeforeOrAfterTheEnvironment) {
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, kLightingMode, &mode);
  EXPECT_EQ(mode, GLint(kPostSpecular));

  const GLfloat none[4] = {0, 0, 0, 1}, one[4] = {1, 1, 1, 1}, direction[4] = {0, 0, 1, 0};
  const GLfloat diffuse[4] = {0.6f, 0.6f, 0.6f, 1}, specular[4] = {0.2f, 0.2f, 0.2f, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glLightfv(GL_LIGHT0, GL_POSITION, direction);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
  glLightfv(GL_LIGHT0, GL_SPECULAR, one);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLubyte texel[4] = {102, 102, 102, 255};
  const GLuint name = bindNearestTexture(1, 1, texel);
  glEnable(GL_TEXTURE_2D);
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.lightingMode == kPreSpecular ? "pre-specular " : "post-specular ")
                                    << std::hex << c.envMode);
    glTexEnvi(GL_TEXTURE_ENV, kLightingMode, GLint(c.lightingMode));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(c.envMode));
    glClear(GL_COLOR_BUFFER_BIT);
    glNormal3f(0, 0, 1);
    texturedRect(8, 8, 56, 56);
    glFinish();
    const std::array<int, 3> worked = {c.grey, c.grey, c.grey}, read = pixel(32, 32);
    EXPECT_TRUE(nearColour(read, worked)) << "read " << colourText(read) << ", worked " << colourText(worked);
  }
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_EVERY_CONFIG(TextureLightingExtension);

} // namespace
} // namespace texture_lighting_extension_test
