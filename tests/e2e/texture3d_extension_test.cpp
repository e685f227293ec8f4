// GL_EXT_texture3D (with GL_EXT_subtexture's glTexSubImage3DEXT): a 2 x 2 x 2
// texture whose slices differ, sampled nearest at r = 0.25 and 0.75 under
// GL_REPLACE. The board's texture chip draws it; without the chip the
// device module leaves 3-D textures alone (unless VTOGLTEMP_TEXTURE3D
// asks for its software sampler) and the quad keeps its colour in both
// modes, drawn without a word on the console. A table of slices and
// texels, in every configuration.
#include <GL/gl.h>

#include <string>

#include "extension_stack.h"

namespace texture3d_extension_test {
namespace {

using TexImage3DFn = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
using TexSubImage3DFn = void (*)(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLenum,
                                 const void *);
constexpr GLenum kTexture3D = 0x806F;

// Texel (x, y, z) of the image: slice 0 red and green, slice 1 blue and
// yellow, left column first.
constexpr GLubyte kTexels[2][2][2][4] = {
    {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{255, 0, 0, 255}, {0, 255, 0, 255}}},
    {{{0, 0, 255, 255}, {255, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 0, 255}}},
};

struct Case {
  const char *name;
  float r;
  bool replaced; // slice 1's left column replaced by magenta
  std::array<int, 3> left, right;
};

const Case kCases[] = {
    {"slice 0", 0.25f, false, {255, 0, 0}, {0, 255, 0}},
    {"slice 1", 0.75f, false, {0, 0, 255}, {255, 255, 0}},
    {"slice 1 after a sub-image", 0.75f, true, {255, 0, 255}, {255, 255, 0}},
    {"slice 0 after a sub-image", 0.25f, true, {255, 0, 0}, {0, 255, 0}},
};
// The quad's own colour, where the texture is not applied.
constexpr std::array<int, 3> kUntextured = {85, 170, 255};

class Texture3DExtension : public ExtensionStack {};

TEST_P(Texture3DExtension, SamplesTheSliceOfR) {
  const auto texImage3D = reinterpret_cast<TexImage3DFn>(wglGetProcAddress("glTexImage3DEXT"));
  const auto texSubImage3D = reinterpret_cast<TexSubImage3DFn>(wglGetProcAddress("glTexSubImage3DEXT"));
  ASSERT_TRUE(texImage3D && texSubImage3D);
  const bool applied = GetParam().textureChip;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(kTexture3D, name);
    texImage3D(kTexture3D, 0, GL_RGBA, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
    if (c.replaced) {
      const GLubyte magenta[2][4] = {{255, 0, 255, 255}, {255, 0, 255, 255}};
      texSubImage3D(kTexture3D, 0, 0, 0, 1, 1, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
    }
    glTexParameteri(kTexture3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(kTexture3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(kTexture3D);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3ub(GLubyte(kUntextured[0]), GLubyte(kUntextured[1]), GLubyte(kUntextured[2]));
    testing::internal::CaptureStdout();
    texturedRect(0, 8, 64, 40, c.r);
    glFinish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string());
    glDisable(kTexture3D);
    EXPECT_EQ(pixel(16, 24), held(applied ? c.left : kUntextured));
    EXPECT_EQ(pixel(48, 24), held(applied ? c.right : kUntextured));
    glDeleteTextures(1, &name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

INSTANTIATE_EVERY_CONFIG(Texture3DExtension);

} // namespace
} // namespace texture3d_extension_test
