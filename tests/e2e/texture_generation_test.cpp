// Texture-coordinate generation through the whole stack in both modes: a
// sphere map taken up after another generation mode, and linear generation
// on points, lines and triangles, which in device-direct mode the board's
// geometry processor carries out from the planes the device module sends.
#include "mode_fixture.h"

#include <vector>

namespace {

class TextureGeneration : public ModeStack {};

// The sphere map of a point with normal (0.6, 0, 0.8) at (0.25, 0.5, 0.1),
// under the texture matrix's translation by 0.5 in s; the generation modes
// were object- and eye-linear and drew once before they became sphere maps.
TEST_P(TextureGeneration, ASphereMapAfterAnotherModeApplies) {
  const GLfloat plane[4] = {1, 0, 0, 0};
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  glTexGenfv(GL_T, GL_EYE_PLANE, plane);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  auto point = [] {
    glBegin(GL_POINTS);
    glNormal3f(0.6f, 0.0f, 0.8f);
    glVertex3f(0.25f, 0.5f, 0.1f);
    glEnd();
  };
  const std::vector<FeedbackItem> linear = feedbackOf(GL_3D_COLOR_TEXTURE, point);
  ASSERT_EQ(linear.size(), 1u);
  EXPECT_FLOAT_EQ(linear[0].vertices[0][7], 0.25f);
  EXPECT_FLOAT_EQ(linear[0].vertices[0][8], 0.25f);

  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glMatrixMode(GL_TEXTURE);
  glTranslatef(0.5f, 0.0f, 0.0f);
  glMatrixMode(GL_MODELVIEW);
  const std::vector<FeedbackItem> sphere = feedbackOf(GL_3D_COLOR_TEXTURE, point);
  ASSERT_EQ(sphere.size(), 1u);
  // Values: x, y, z, colour (4), s, t, r, q.
  EXPECT_NEAR(sphere[0].vertices[0][7], 0.97773f, 1e-5f);
  EXPECT_NEAR(sphere[0].vertices[0][8], 0.92836f, 1e-5f);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// s = x / 64 over a 4-texel texture (red, red, blue, white): red at x 8,
// blue at x 40, on points of sizes 1 and 3, a line and a triangle; the
// current coordinate 0.9 would sample white.
TEST_P(TextureGeneration, LinearGenerationTexturesEveryPrimitive) {
  usePixelWindow(kWidth, kHeight);
  const GLubyte texels[4][4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  const GLuint name = bindNearestTexture(4, 1, texels);
  glEnable(GL_TEXTURE_2D);
  const GLfloat plane[4] = {1.0f / 64.0f, 0, 0, 0};
  for (GLenum mode : {GL_OBJECT_LINEAR, GL_EYE_LINEAR}) {
    SCOPED_TRACE(mode == GL_OBJECT_LINEAR ? "object-linear" : "eye-linear");
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
    glTexGenfv(GL_S, mode == GL_OBJECT_LINEAR ? GL_OBJECT_PLANE : GL_EYE_PLANE, plane);
    glEnable(GL_TEXTURE_GEN_S);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glTexCoord2f(0.9f, 0.5f);
    for (float size : {1.0f, 3.0f}) {
      glPointSize(size);
      glBegin(GL_POINTS);
      glVertex2f(8.5f, 10.5f + 10.0f * size);
      glVertex2f(40.5f, 10.5f + 10.0f * size);
      glEnd();
    }
    glPointSize(1.0f);
    glBegin(GL_LINES);
    glVertex2f(0.5f, 50.5f);
    glVertex2f(63.5f, 50.5f);
    glEnd();
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 60);
    glVertex2f(64, 60);
    glVertex2f(32, 90);
    glEnd();
    glFinish();
    for (int y : {20, 40, 50, 65}) {
      SCOPED_TRACE(y);
      GLubyte p[2][4] = {};
      glReadPixels(8, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p[0]);
      glReadPixels(40, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p[1]);
      EXPECT_EQ(uint32_t(p[0][0] << 16 | p[0][1] << 8 | p[0][2]), kRed);
      EXPECT_EQ(uint32_t(p[1][0] << 16 | p[1][1] << 8 | p[1][2]), kBlue);
    }
    glDisable(GL_TEXTURE_GEN_S);
  }
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  glDeleteTextures(1, &name);
}

INSTANTIATE_BOTH_MODES(TextureGeneration);

} // namespace
