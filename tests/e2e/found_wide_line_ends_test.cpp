// Faults generated programs found in wide lines, each a small whole-stack
// case with the pixels the GL rule gives, in device-direct and pipeline
// mode, drawn by the board and (textured, without texture memory) by the
// driver's own rasterizer.
#include <GL/gl.h>

#include <cmath>
#include <string>

#include "mode_fixture.h"
#include "no_texture_chip_stack.h"

namespace found_wide_line_ends_test {
namespace {

constexpr float kLineWidth = 2;

// A segment ending just past a pixel row's (column's) centre line, inside
// the diamond of the pixel its end lies in, but not after the move of
// (width - 1) / 2 along the minor axis that wide lines are rasterized with.
struct Case {
  const char *name;
  float x0, y0, x1, y1;
  bool xMajor;
};
const Case kCases[] = {
    {"y-major, downward", 20.3f, 27.9f, 20.5f, 22.1f, false},
    {"x-major, leftward", 27.9f, 20.3f, 22.1f, 20.5f, true},
};

// The last major step: a width-1 segment moved by (w - 1) / 2 down the
// minor axis passes that step's centre line inside the diamond of the
// pixel at floor(minor), and ends outside every diamond, so GL draws the
// step's w fragments from that pixel on.
void expectLastStep(const Case &k, int readX, int readY, const GLubyte *line) {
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

void drawAndCheck(int width, int height, bool textured) {
  glDisable(GL_DITHER);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glLineWidth(kLineWidth);
  if (textured) {
    const GLubyte white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
  }
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glBegin(GL_LINES);
    glTexCoord2f(0.5f, 0.5f);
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

using WideLine = ModeStack;

// A wide aliased line's ends follow the diamond-exit rule of the segment
// moved (w - 1) / 2 down the minor axis, not of the segment itself.
TEST_P(WideLine, EndsFollowTheMovedSegment) { drawAndCheck(kWidth, kHeight, false); }

INSTANTIATE_BOTH_MODES(WideLine);

using WideTexturedLineNoTextureChip = NoTextureChipStack;

TEST_P(WideTexturedLineNoTextureChip, EndsFollowTheMovedSegment) { drawAndCheck(kWidth, kHeight, true); }

INSTANTIATE_BOTH_MODES(WideTexturedLineNoTextureChip);

} // namespace
} // namespace found_wide_line_ends_test
