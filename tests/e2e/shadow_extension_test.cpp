// GL_EXT_shadow (the SGIX form) over GL_EXT_depth_texture: with
// GL_TEXTURE_COMPARE_SGIX on, a depth texel D becomes 1 where D <= r under
// GL_TEXTURE_LEQUAL_R_SGIX and where D >= r under GL_TEXTURE_GEQUAL_R_SGIX,
// else 0, r being the fragment's third texture coordinate. A 2 x 2 depth
// texture of 0.25 (left column) and 0.75 (right), nearest, modulates a
// white quad's alpha, seen through blending over black: 255 where the
// comparison passes, 0 where it fails. The texture is given as an image
// and copied from the depth buffer; a table of operators and references,
// in every configuration.
#include <GL/gl.h>

#include "extension_stack.h"

namespace shadow_extension_test {
namespace {

constexpr GLenum kDepthComponent16 = 0x81A5;
constexpr GLenum kCompare = 0x819A, kCompareOperator = 0x819B, kLequalR = 0x819C, kGequalR = 0x819D;

struct Case {
  GLenum op;
  float r;
  int left, right; // D = 0.25 and D = 0.75
};

const Case kCases[] = {
    {kLequalR, 0.5f, 255, 0},   {kLequalR, 0.9f, 255, 255}, {kLequalR, 0.1f, 0, 0},
    {kGequalR, 0.5f, 0, 255},   {kGequalR, 0.9f, 0, 0},     {kGequalR, 0.1f, 255, 255},
};

class ShadowExtension : public ExtensionStack {
protected:
  // The depth texture from an image.
  static void fromImage() {
    const GLfloat depths[4] = {0.25f, 0.75f, 0.25f, 0.75f};
    glTexImage2D(GL_TEXTURE_2D, 0, kDepthComponent16, 2, 2, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
  }
  // The same depths drawn into the depth buffer's lower-left 2 x 2 pixels
  // (object z 0.5 is depth 0.25, -0.5 is 0.75) and copied.
  static void fromDepthBuffer() {
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glBegin(GL_QUADS);
    glVertex3f(0, 0, 0.5f), glVertex3f(1, 0, 0.5f), glVertex3f(1, 2, 0.5f), glVertex3f(0, 2, 0.5f);
    glVertex3f(1, 0, -0.5f), glVertex3f(2, 0, -0.5f), glVertex3f(2, 2, -0.5f), glVertex3f(1, 2, -0.5f);
    glEnd();
    glDisable(GL_DEPTH_TEST);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, kDepthComponent16, 0, 0, 2, 2, 0);
  }
  void check(void (*load)(), const char *source) {
    for (const Case &c : kCases) {
      SCOPED_TRACE(testing::Message() << source << (c.op == kLequalR ? " LEQUAL_R" : " GEQUAL_R") << " r " << c.r);
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      GLuint name = 0;
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      load();
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, kCompare, GL_TRUE);
      glTexParameteri(GL_TEXTURE_2D, kCompareOperator, GLint(c.op));
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glClear(GL_COLOR_BUFFER_BIT);
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4f(1, 1, 1, 1);
      texturedRect(0, 8, 64, 40, c.r);
      glFinish();
      EXPECT_EQ(pixel(16, 24), held({c.left, c.left, c.left})) << "D 0.25";
      EXPECT_EQ(pixel(48, 24), held({c.right, c.right, c.right})) << "D 0.75";
      glDeleteTextures(1, &name);
      glPopAttrib();
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }
};

TEST_P(ShadowExtension, ComparesTheTexelWithTheReference) { check(fromImage, "image"); }
TEST_P(ShadowExtension, ComparesACopiedDepthTexture) { check(fromDepthBuffer, "copy"); }

// Without the comparison a depth texture is not drawn with (the texture is
// not usable): the quad keeps its colour.
TEST_P(ShadowExtension, DepthTextureWithoutComparisonLeavesTheColour) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const GLfloat depths[4] = {0.25f, 0.75f, 0.25f, 0.75f};
  glTexImage2D(GL_TEXTURE_2D, 0, kDepthComponent16, 2, 2, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
  GLint compare = -1, op = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, kCompare, &compare);
  glGetTexParameteriv(GL_TEXTURE_2D, kCompareOperator, &op);
  EXPECT_EQ(compare, 0);
  EXPECT_EQ(op, GLint(kLequalR));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glEnable(GL_TEXTURE_2D);
  glColor3ub(255, 0, 255);
  texturedRect(0, 8, 64, 40, 0.5f);
  glFinish();
  EXPECT_EQ(pixel(16, 24), held({255, 0, 255}));
  glDeleteTextures(1, &name);
}

INSTANTIATE_EVERY_CONFIG(ShadowExtension);

} // namespace
} // namespace shadow_extension_test
