// A fault generated programs found at the start of lines: the pixel the
// diamond-exit rule adds behind a segment's first vertex took that vertex's
// depth, where GL's line parameter t = (p - a).(b - a) / |b - a|^2 at the
// pixel centre is negative and the depth z = (1 - t) za + t zb lies beyond
// za. Whole-stack cases in device-direct and pipeline mode, drawn by the
// board and (textured, without texture memory) by the driver's own
// rasterizer.
#include <GL/gl.h>

#include <cmath>

#include "mode_fixture.h"
#include "no_texture_chip_stack.h"

namespace found_line_start_depth_test {
namespace {

// Window depths of the two ends, far apart so that the start pixel's
// extrapolation is many depth steps.
constexpr float kStartDepth = 0.2f, kEndDepth = 0.7f;
// The read-back's rounding, and the few millionths of a pixel the
// single-precision vertex transforms move the ends by (the fault is 0.0625).
constexpr float kDepthTolerance = 1e-5f;

// Segments starting inside the diamond of a pixel whose centre lies behind
// the start along the major axis (ends on 1/256-pixel steps, so that no
// snapping moves them), each with the pixel the rule adds.
struct Case {
  const char *name;
  float x0, y0, x1, y1;
  int startX, startY;
};
const Case kCases[] = {
    {"x-major, rightward", 10.75f, 20.5f, 12.75f, 20.5f, 10, 20},
    {"x-major, leftward", 32.25f, 20.5f, 30.25f, 20.5f, 32, 20},
    {"y-major, upward", 40.5f, 10.75f, 40.5f, 12.75f, 40, 10},
    {"y-major, downward", 50.5f, 32.25f, 50.5f, 30.25f, 50, 32},
};

// GL's line parameter at the centre of pixel (x, y).
float lineParameter(const Case &k, int x, int y) {
  const float dx = k.x1 - k.x0, dy = k.y1 - k.y0;
  return ((float(x) + 0.5f - k.x0) * dx + (float(y) + 0.5f - k.y0) * dy) / (dx * dx + dy * dy);
}

// Object z of a window depth under glOrtho(..., -1, 1) and the default
// depth range: window z = (1 - z) / 2.
float objectZ(float windowDepth) { return 1.0f - 2.0f * windowDepth; }

void drawAndCheck(int width, int height, bool textured) {
  glDisable(GL_DITHER);
  useWindowCoordinates(width, height);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  if (textured) {
    const GLubyte white[4] = {255, 255, 255, 255};
    bindNearestTexture(1, 1, white);
    glEnable(GL_TEXTURE_2D);
  }
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor3f(1, 1, 1);
  glBegin(GL_LINES);
  for (const Case &k : kCases) {
    glTexCoord2f(0.5f, 0.5f);
    glVertex3f(k.x0, k.y0, objectZ(kStartDepth));
    glVertex3f(k.x1, k.y1, objectZ(kEndDepth));
  }
  glEnd();
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    const float t = lineParameter(k, k.startX, k.startY);
    ASSERT_LT(t, 0.0f);
    const float expected = (1.0f - t) * kStartDepth + t * kEndDepth;
    GLfloat depth = -1.0f;
    glReadPixels(k.startX, k.startY, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, expected, kDepthTolerance);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

using LineStart = ModeStack;

// The pixel added behind a line's first vertex takes the depth GL's line
// parameter gives there, beyond the first vertex's.
TEST_P(LineStart, DepthFollowsTheLineParameter) { drawAndCheck(kWidth, kHeight, false); }

INSTANTIATE_BOTH_MODES(LineStart);

using TexturedLineStartNoTextureChip = NoTextureChipStack;

TEST_P(TexturedLineStartNoTextureChip, DepthFollowsTheLineParameter) { drawAndCheck(kWidth, kHeight, true); }

INSTANTIATE_BOTH_MODES(TexturedLineStartNoTextureChip);

} // namespace
} // namespace found_line_start_depth_test
