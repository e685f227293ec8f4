// GL_EXT_texture_edge_clamp and GL_EXT_texture_border_clamp: of a texture
// of n texels, GL_CLAMP_TO_EDGE keeps s in [1/2n, 1 - 1/2n], so the border
// is never sampled, and GL_CLAMP_TO_BORDER keeps it in [-1/2n, 1 + 1/2n],
// so outside the texture only the border colour is; GL_CLAMP keeps it in
// [0, 1], where the linear filter blends the edge texel with the border. A
// 2 x 2 texture of a red and a blue column with a green border colour, each
// quad sampling one s (and t = 0.5) under GL_REPLACE. A table of wraps,
// filters and coordinates with the colours worked by hand, in every
// configuration.
#include <GL/gl.h>

#include "extension_stack.h"

namespace texture_clamp_extension_test {
namespace {

constexpr GLint kClampToBorder = 0x812D, kClampToEdge = 0x812F;
constexpr std::array<int, 3> kRed = {255, 0, 0}, kBlue = {0, 0, 255}, kGreen = {0, 255, 0};

struct Case {
  const char *name;
  GLint wrap, filter;
  float s;
  std::array<int, 3> colour;
};

const Case kCases[] = {
    {"edge, nearest, left of the texture", kClampToEdge, GL_NEAREST, -0.5f, kRed},
    {"edge, nearest, right of it", kClampToEdge, GL_NEAREST, 1.5f, kBlue},
    {"edge, linear, left of it", kClampToEdge, GL_LINEAR, -0.5f, kRed},
    {"edge, linear, at s = 1", kClampToEdge, GL_LINEAR, 1.0f, kBlue},
    {"edge, linear, between the texels", kClampToEdge, GL_LINEAR, 0.5f, {128, 0, 128}},
    {"border, nearest, left of the texture", kClampToBorder, GL_NEAREST, -0.5f, kGreen},
    {"border, nearest, right of it", kClampToBorder, GL_NEAREST, 1.5f, kGreen},
    {"border, nearest, inside", kClampToBorder, GL_NEAREST, 0.75f, kBlue},
    {"border, linear, left of it", kClampToBorder, GL_LINEAR, -0.5f, kGreen},
    {"border, linear, at s = 0", kClampToBorder, GL_LINEAR, 0.0f, {128, 128, 0}},
    {"clamp, linear, left of it", GL_CLAMP, GL_LINEAR, -0.5f, {128, 128, 0}},
    {"clamp, linear, right of it", GL_CLAMP, GL_LINEAR, 1.5f, {0, 128, 128}},
};

class TextureClampExtension : public ExtensionStack {};

TEST_P(TextureClampExtension, WrapsKeepTheirBounds) {
  const GLubyte texels[2][2][4] = {{{255, 0, 0, 255}, {0, 0, 255, 255}}, {{255, 0, 0, 255}, {0, 0, 255, 255}}};
  const GLfloat border[4] = {0, 1, 0, 1};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, c.wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, c.filter);
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, c.wrap);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2f(c.s, 0.5f);
    glVertex2f(8, 8), glVertex2f(56, 8), glVertex2f(56, 56), glVertex2f(8, 56);
    glEnd();
    glFinish();
    const std::array<int, 3> worked = c.colour, read = pixel(32, 32);
    EXPECT_TRUE(nearColour(read, worked)) << "read " << colourText(read) << ", worked " << colourText(worked);
  }
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_EVERY_CONFIG(TextureClampExtension);

} // namespace
} // namespace texture_clamp_extension_test
