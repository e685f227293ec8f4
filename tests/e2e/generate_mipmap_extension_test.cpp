// GL_EXT_generate_mipmap (the SGIS form): with GL_GENERATE_MIPMAP on, a
// change of level 0 makes every smaller level the box filter of the one
// above. A 4 x 4 texture of a red (left) and a blue (right) half: level 1
// keeps the halves, level 2 is their mean, (128, 0, 128). Drawn on a quad
// of one pixel (level 2) and one of two (level 1) under
// GL_NEAREST_MIPMAP_NEAREST and GL_REPLACE. A table with generation on and
// off (off, the texture lacks its levels and is not applied), in every
// configuration.
#include <GL/gl.h>

#include <vector>

#include "extension_stack.h"

namespace generate_mipmap_extension_test {
namespace {

constexpr GLenum kGenerateMipmap = 0x8191;
constexpr std::array<int, 3> kQuadColour = {255, 255, 255};

struct Case {
  const char *name;
  bool generate;
  std::array<int, 3> levelTwo, levelOneLeft, levelOneRight;
};

const Case kCases[] = {
    {"generation on", true, {128, 0, 128}, {255, 0, 0}, {0, 0, 255}},
    {"generation off", false, kQuadColour, kQuadColour, kQuadColour},
};

class GenerateMipmapExtension : public ExtensionStack {};

TEST_P(GenerateMipmapExtension, LevelsFollowLevelZero) {
  std::vector<GLubyte> image;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const GLubyte texel[4] = {GLubyte(x < 2 ? 255 : 0), 0, GLubyte(x < 2 ? 0 : 255), 255};
      image.insert(image.end(), texel, texel + 4);
    }
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, kGenerateMipmap, c.generate);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    GLint generate = -1, width = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, kGenerateMipmap, &generate);
    EXPECT_EQ(generate, c.generate ? 1 : 0);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, c.generate ? 1 : 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3ub(GLubyte(kQuadColour[0]), GLubyte(kQuadColour[1]), GLubyte(kQuadColour[2]));
    texturedRect(8, 8, 9, 9);   // one pixel: level 2
    texturedRect(16, 8, 18, 10); // two pixels: level 1
    glDisable(GL_TEXTURE_2D);
    glFinish();
    const std::array<int, 3> two = pixel(8, 8), left = pixel(16, 8), right = pixel(17, 8);
    EXPECT_TRUE(nearColour(two, c.levelTwo)) << "level 2 read " << colourText(two) << ", worked " << colourText(c.levelTwo);
    EXPECT_EQ(left, held(c.levelOneLeft));
    EXPECT_EQ(right, held(c.levelOneRight));
    glDeleteTextures(1, &name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

INSTANTIATE_EVERY_CONFIG(GenerateMipmapExtension);

} // namespace
} // namespace generate_mipmap_extension_test
