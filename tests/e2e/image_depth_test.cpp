// Images and copies meet the depth test at the raster position's depth, and
// the stencil test,
// through the whole stack in both modes, with and without a texture chip:
// drawn straight, through the pixel transfer and zoomed (the kernel's
// software pass), behind and in front of a quad drawn before them.
#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "mode_fixture.h"
#include "no_texture_chip_stack.h"

namespace image_depth_test {
namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
constexpr int kSide = 8;

uint32_t pixelAt(int x, int y) {
  GLubyte p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// In window coordinates with glOrtho(0, w, 0, h, -1, 1) an object z of 0.5
// lies at depth 0.25, -0.9 at 0.95 (behind) and 0.9 at 0.05 (in front).
void runCases(int width, int height) {
  usePixelWindow(width, height);
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  ASSERT_GT(depthBits, 0);
  std::vector<GLubyte> green(size_t(4 * kSide * kSide));
  for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
  struct Case {
    const char *what;
    std::function<void()> setUp, undo;
  };
  const Case cases[] = {
      {"straight", [] {}, [] {}},
      {"through the transfer", [] { glPixelTransferf(GL_RED_BIAS, 0.0f); glPixelTransferf(GL_GREEN_SCALE, 0.999f); },
       [] { glPixelTransferf(GL_GREEN_SCALE, 1.0f); }},
      {"zoomed", [] { glPixelZoom(2.0f, 2.0f); }, [] { glPixelZoom(1.0f, 1.0f); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A blue patch to copy from, drawn at depth 0.5.
    glColor3f(0, 0, 1);
    glRectf(100, 100, 100 + kSide, 100 + kSide);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex3f(10, 10, 0.5f);
    glVertex3f(70, 10, 0.5f);
    glVertex3f(70, 70, 0.5f);
    glVertex3f(10, 70, 0.5f);
    glEnd();
    c.setUp();
    const struct {
      const char *what;
      int x, y;
      float z;
      bool image;
      uint32_t expected;
    } draws[] = {
        {"image behind", 20, 20, -0.9f, true, kRed},
        {"image in front", 40, 20, 0.9f, true, kGreen},
        {"copy behind", 20, 40, -0.9f, false, kRed},
        {"copy in front", 40, 40, 0.9f, false, kBlue},
    };
    for (const auto &d : draws) {
      glRasterPos3f(float(d.x) + 0.25f, float(d.y) + 0.25f, d.z);
      if (d.image)
        glDrawPixels(kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
      else
        glCopyPixels(100, 100, kSide, kSide, GL_COLOR);
    }
    glFinish();
    c.undo();
    for (const auto &d : draws) EXPECT_EQ(pixelAt(d.x + 2, d.y + 2), d.expected) << d.what;
  }
  glDisable(GL_DEPTH_TEST);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The stencil test too: stencil 1 marked under x 10..40 only; an image and a
// copy across x 30..46 show where the stencil is 1.
void runStencilCases(int width, int height) {
  usePixelWindow(width, height);
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  if (stencilBits == 0) GTEST_SKIP() << "the window has no stencil planes";
  std::vector<GLubyte> green(size_t(4 * 16 * 8));
  for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
  glClearColor(0, 0, 0, 1);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glColor3f(0, 0, 1);
  glRectf(100, 100, 116, 108);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glRectf(10, 10, 40, 70);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilFunc(GL_EQUAL, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glRasterPos2f(30.25f, 20.25f);
  glDrawPixels(16, 8, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
  glRasterPos2f(30.25f, 40.25f);
  glCopyPixels(100, 100, 16, 8, GL_COLOR);
  glFinish();
  glDisable(GL_STENCIL_TEST);
  EXPECT_EQ(pixelAt(35, 22), kGreen) << "image where the stencil passes";
  EXPECT_EQ(pixelAt(43, 22), 0u) << "image where it fails";
  EXPECT_EQ(pixelAt(35, 42), kBlue) << "copy where the stencil passes";
  EXPECT_EQ(pixelAt(43, 42), 0u) << "copy where it fails";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

class ImageDepth : public ModeStack {};
TEST_P(ImageDepth, ImagesAndCopiesMeetTheDepthTest) { runCases(kWidth, kHeight); }
TEST_P(ImageDepth, ImagesAndCopiesMeetTheStencilTest) { runStencilCases(kWidth, kHeight); }
INSTANTIATE_BOTH_MODES(ImageDepth);

class ImageDepthNoChip : public NoTextureChipStack {};
TEST_P(ImageDepthNoChip, ImagesAndCopiesMeetTheDepthTest) { runCases(kWidth, kHeight); }
TEST_P(ImageDepthNoChip, ImagesAndCopiesMeetTheStencilTest) { runStencilCases(kWidth, kHeight); }
INSTANTIATE_TEST_SUITE_P(Modes, ImageDepthNoChip, ::testing::Bool(), modeName);

} // namespace
} // namespace image_depth_test
