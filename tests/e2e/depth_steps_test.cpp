// The depth a clear writes, the depth of a polygon's fragments and the depth
// of an image's, a bitmap's and a copy's fragments (the raster position's)
// are one fixed-point step for one window depth: GL converts each by the
// same rule, round(z x (2^24 - 1)). With the clear depth equal to the
// fragment's depth GL_EQUAL draws everything and GL_NOTEQUAL nothing;
// through the whole stack in both modes, with and without a texture chip,
// at 32 and 8 bits per pixel.
#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <vector>

#include "mode_fixture.h"
#include "no_texture_chip_stack.h"

namespace depth_steps_test {
namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
constexpr int kSide = 8;

uint32_t pixelAt(int x, int y) {
  GLubyte p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Under glOrtho(0, w, 0, h, -1, 1) and the default depth range, object z
// lies at window depth (1 - z) / 2: the object z of window depth d.
float objectZ(float d) { return 1.0f - 2.0f * d; }

struct Route {
  const char *what;
  int x; // the left column of its square; rows 10 .. 10 + kSide
  uint32_t colour;
  std::function<void(float z)> draw;
};

// Window depths whose steps are both halves and near-misses of a truncation
// (0.5 x (2^24 - 1) ends in one half, 0.875 x (2^24 - 1) in one eighth).
void runCases(int width, int height) {
  usePixelWindow(width, height);
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  ASSERT_EQ(depthBits, 24);
  std::vector<GLubyte> green(size_t(4 * kSide * kSide));
  for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
  const std::vector<GLubyte> ones(size_t(kSide * kSide / 8), 0xFF);
  const Route routes[] = {
      {"polygon", 10, kRed,
       [](float z) {
         glColor3f(1, 0, 0);
         glBegin(GL_QUADS);
         glVertex3f(10, 10, z);
         glVertex3f(10 + kSide, 10, z);
         glVertex3f(10 + kSide, 10 + kSide, z);
         glVertex3f(10, 10 + kSide, z);
         glEnd();
       }},
      {"image", 30, kGreen,
       [&green](float z) {
         glRasterPos3f(30.25f, 10.25f, z);
         glDrawPixels(kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
       }},
      {"bitmap", 50, kWhite,
       [&ones](float z) {
         glColor3f(1, 1, 1);
         glRasterPos3f(50.25f, 10.25f, z);
         glBitmap(kSide, kSide, 0, 0, 0, 0, ones.data());
       }},
      {"copy", 70, kBlue,
       [](float z) {
         glRasterPos3f(70.25f, 10.25f, z);
         glCopyPixels(100, 100, kSide, kSide, GL_COLOR);
       }},
      // A depth image's fragments take the raster colour and the image's
      // depths: here the window depth of z again.
      {"depth image", 90, kRed,
       [](float z) {
         glColor3f(1, 0, 0);
         glRasterPos3f(90.25f, 10.25f, 0.0f);
         const std::vector<GLfloat> depths(size_t(kSide * kSide), (1.0f - z) / 2.0f);
         glDrawPixels(kSide, kSide, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
       }},
      // A zoomed depth copy (the kernel's pass) of the cleared depth keeps
      // its step, so a polygon at z meets it as it meets the clear.
      {"zoomed depth copy", 110, kRed,
       [](float z) {
         glRasterPos3f(110.25f, 10.25f, 0.0f);
         glPixelZoom(2.0f, 2.0f);
         glCopyPixels(100, 120, kSide / 2, kSide / 2, GL_DEPTH);
         glPixelZoom(1.0f, 1.0f);
         glColor3f(1, 0, 0);
         glBegin(GL_QUADS);
         glVertex3f(110, 10, z);
         glVertex3f(110 + kSide, 10, z);
         glVertex3f(110 + kSide, 10 + kSide, z);
         glVertex3f(110, 10 + kSide, z);
         glEnd();
       }},
  };
  for (float d : {0.5f, 0.875f, 0.25f, 0.625f, 0.0f, 1.0f}) {
    for (GLenum func : {GL_EQUAL, GL_NOTEQUAL}) {
      SCOPED_TRACE(testing::Message() << "depth " << d << (func == GL_EQUAL ? " GL_EQUAL" : " GL_NOTEQUAL"));
      glDisable(GL_DEPTH_TEST);
      glClearColor(0, 0, 0, 1);
      glClearDepth(d);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // The copies' source, drawn without the depth test.
      glColor3f(0, 0, 1);
      glRectf(100, 100, 100 + kSide, 100 + kSide);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(func);
      for (const Route &r : routes) r.draw(objectZ(d));
      glFinish();
      glDisable(GL_DEPTH_TEST);
      for (const Route &r : routes) {
        const uint32_t expected = func == GL_EQUAL ? r.colour : 0u;
        EXPECT_EQ(pixelAt(r.x + 1, 11), expected) << r.what;
        EXPECT_EQ(pixelAt(r.x + kSide - 2, 10 + kSide - 2), expected) << r.what;
      }
    }
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// glReadPixels of depth as floats gives the step over the largest step:
// what was cleared comes back as itself to within half a step, and 1 as 1.
void readBackCases(int width, int height) {
  usePixelWindow(width, height);
  constexpr double kLargest = double((1u << 24) - 1);
  for (double d : {1.0, 0.5, 0.875, 0.25, 1.0 / 3.0, 0.0}) {
    SCOPED_TRACE(testing::Message() << "depth " << d);
    glClearDepth(d);
    glClear(GL_DEPTH_BUFFER_BIT);
    const double step = std::floor(d * kLargest + 0.5);
    GLfloat got[2] = {-1, -1};
    glReadPixels(5, 5, 2, 1, GL_DEPTH_COMPONENT, GL_FLOAT, got);
    EXPECT_EQ(got[0], float(step / kLargest));
    EXPECT_EQ(got[1], float(step / kLargest));
    // Through the depth scale and bias of the pixel transfer.
    glPixelTransferf(GL_DEPTH_SCALE, 0.5f);
    glPixelTransferf(GL_DEPTH_BIAS, 0.25f);
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, got);
    EXPECT_NEAR(got[0], step / kLargest * 0.5 + 0.25, 1e-7);
    glPixelTransferf(GL_DEPTH_SCALE, 1.0f);
    glPixelTransferf(GL_DEPTH_BIAS, 0.0f);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

class DepthSteps : public ModeStack {};
TEST_P(DepthSteps, ClearsFragmentsAndRasterPositionsTakeOneStep) { runCases(kWidth, kHeight); }
TEST_P(DepthSteps, DepthReadsBackAsItsStep) { readBackCases(kWidth, kHeight); }
INSTANTIATE_BOTH_MODES(DepthSteps);

class DepthStepsNoChip : public NoTextureChipStack {};
TEST_P(DepthStepsNoChip, ClearsFragmentsAndRasterPositionsTakeOneStep) { runCases(kWidth, kHeight); }
INSTANTIATE_TEST_SUITE_P(Modes, DepthStepsNoChip, ::testing::Bool(), modeName);

// On an 8-bit display (3-3-2 colours, which keep these pure colours).
class DepthStepsEightBit : public ModeStack {
 protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("DefaultSettings.BitsPerPel", 8)); }
};
TEST_P(DepthStepsEightBit, ClearsFragmentsAndRasterPositionsTakeOneStep) {
  ASSERT_EQ(pdev()->bitsPerPixel, 8u);
  runCases(kWidth, kHeight);
}
TEST_P(DepthStepsEightBit, DepthReadsBackAsItsStep) { readBackCases(kWidth, kHeight); }
INSTANTIATE_TEST_SUITE_P(Modes, DepthStepsEightBit, ::testing::Bool(), modeName);

} // namespace
} // namespace depth_steps_test
