// Faults generated programs found at the ends of lines, each a small
// whole-stack case with the pixels and depths the GL rule gives, in
// device-direct and pipeline mode, drawn by the board and (textured,
// without texture memory) by the driver's own rasterizer: a wide line's
// ends are decided on the segment moved (w - 1) / 2 down the minor axis;
// the pixel the diamond-exit rule adds behind a segment's first vertex
// takes GL's line parameter t = (p - a).(b - a) / |b - a|^2 at its centre,
// negative there, so its depth z = (1 - t) za + t zb lies beyond za.
#include <GL/gl.h>

#include <cmath>

#include "mode_fixture.h"
#include "no_texture_chip_stack.h"

namespace found_line_ends_test {
namespace {

constexpr float kLineWidth = 2;

// A segment ending just past a pixel row's (column's) centre line, inside
// the diamond of the pixel its end lies in, but not after the move of
// (width - 1) / 2 along the minor axis that wide lines are rasterized with.
struct WideCase {
  const char *name;
  float x0, y0, x1, y1;
  bool xMajor;
};
const WideCase kWideCases[] = {
    {"y-major, downward", 20.3f, 27.9f, 20.5f, 22.1f, false},
    {"x-major, leftward", 27.9f, 20.3f, 22.1f, 20.5f, true},
};

// The last major step: a width-1 segment moved by (w - 1) / 2 down the
// minor axis passes that step's centre line inside the diamond of the
// pixel at floor(minor), and ends outside every diamond, so GL draws the
// step's w fragments from that pixel on.
void expectLastStep(const WideCase &k, int readX, int readY, const GLubyte *line) {
  const float shift = (kLineWidth - 1) / 2;
  const float u0 = k.xMajor ? k.x0 : k.y0, u1 = k.xMajor ? k.x1 : k.y1;
  const float m0 = (k.xMajor ? k.y0 : k.x0) - shift, m1 = (k.xMajor ? k.y1 : k.x1) - shift;
  const float centre = std::floor(u1) + 0.5f;
  const float minor = m0 + (centre - u0) / (u1 - u0) * (m1 - m0);
  const int lowest = int(std::floor(minor));
  ASSERT_LT(std::fabs(minor - float(lowest) - 0.5f), 0.5f);
  const float endMinor = m1 - std::floor(m1), endMajor = u1 - std::floor(u1);
  ASSERT_GE(std::fabs(endMinor - 0.5f) + std::fabs(endMajor - 0.5f), 0.5f);
  const int start = k.xMajor ? readY : readX;
  for (int i = 0; i < 8; ++i) {
    const int at = start + i;
    const bool lit = at >= lowest && at < lowest + int(kLineWidth);
    EXPECT_EQ(line[i * 3] != 0, lit) << "minor pixel " << at;
  }
}

// Window depths of the two ends, far apart so that the start pixel's
// extrapolation is many depth steps.
constexpr float kStartDepth = 0.2f, kEndDepth = 0.7f;
// The read-back's rounding, and the few millionths of a pixel the
// single-precision vertex transforms move the ends by (the fault is 0.0625).
constexpr float kDepthTolerance = 1e-5f;

// Segments starting inside the diamond of a pixel whose centre lies behind
// the start along the major axis (ends on 1/256-pixel steps, so that no
// snapping moves them), each with the pixel the rule adds.
struct StartCase {
  const char *name;
  float x0, y0, x1, y1;
  int startX, startY;
};
const StartCase kStartCases[] = {
    {"x-major, rightward", 10.75f, 20.5f, 12.75f, 20.5f, 10, 20},
    {"x-major, leftward", 32.25f, 20.5f, 30.25f, 20.5f, 32, 20},
    {"y-major, upward", 40.5f, 10.75f, 40.5f, 12.75f, 40, 10},
    {"y-major, downward", 50.5f, 32.25f, 50.5f, 30.25f, 50, 32},
};

// GL's line parameter at the centre of pixel (x, y).
float lineParameter(const StartCase &k, int x, int y) {
  const float dx = k.x1 - k.x0, dy = k.y1 - k.y0;
  return ((float(x) + 0.5f - k.x0) * dx + (float(y) + 0.5f - k.y0) * dy) / (dx * dx + dy * dy);
}

// Object z of a window depth under glOrtho(..., -1, 1) and the default
// depth range: window z = (1 - z) / 2.
float objectZ(float windowDepth) { return 1.0f - 2.0f * windowDepth; }

// Window coordinates, and with textured a white texture the driver's own
// rasterizer draws when the board has no texture memory.
void prepare(int width, int height, bool textured) {
  glDisable(GL_DITHER);
  usePixelWindow(width, height);
  if (textured) {
    const GLubyte white[4] = {255, 255, 255, 255};
    bindNearestTexture(1, 1, white);
    glEnable(GL_TEXTURE_2D);
  }
  glColor3f(1, 1, 1);
  glTexCoord2f(0.5f, 0.5f);
}

void checkWideEnds(int width, int height, bool textured) {
  prepare(width, height, textured);
  glLineWidth(kLineWidth);
  for (const WideCase &k : kWideCases) {
    SCOPED_TRACE(k.name);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_LINES);
    glVertex2f(k.x0, k.y0);
    glVertex2f(k.x1, k.y1);
    glEnd();
    const int endStep = int(std::floor(k.xMajor ? k.x1 : k.y1));
    const int readX = k.xMajor ? endStep : 16, readY = k.xMajor ? 16 : endStep;
    GLubyte line[8 * 3] = {};
    glReadPixels(readX, readY, k.xMajor ? 1 : 8, k.xMajor ? 8 : 1, GL_RGB, GL_UNSIGNED_BYTE, line);
    expectLastStep(k, readX, readY, line);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

void checkStartDepth(int width, int height, bool textured) {
  prepare(width, height, textured);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBegin(GL_LINES);
  for (const StartCase &k : kStartCases) {
    glVertex3f(k.x0, k.y0, objectZ(kStartDepth));
    glVertex3f(k.x1, k.y1, objectZ(kEndDepth));
  }
  glEnd();
  for (const StartCase &k : kStartCases) {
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

using LineEnds = ModeStack;

// A wide aliased line's ends follow the diamond-exit rule of the segment
// moved (w - 1) / 2 down the minor axis, not of the segment itself.
TEST_P(LineEnds, WideEndsFollowTheMovedSegment) { checkWideEnds(kWidth, kHeight, false); }

// The pixel added behind a line's first vertex takes the depth GL's line
// parameter gives there, beyond the first vertex's.
TEST_P(LineEnds, StartDepthFollowsTheLineParameter) { checkStartDepth(kWidth, kHeight, false); }

INSTANTIATE_BOTH_MODES(LineEnds);

using TexturedLineEndsNoTextureChip = NoTextureChipStack;

TEST_P(TexturedLineEndsNoTextureChip, WideEndsFollowTheMovedSegment) { checkWideEnds(kWidth, kHeight, true); }

TEST_P(TexturedLineEndsNoTextureChip, StartDepthFollowsTheLineParameter) { checkStartDepth(kWidth, kHeight, true); }

INSTANTIATE_BOTH_MODES(TexturedLineEndsNoTextureChip);

} // namespace
} // namespace found_line_ends_test
