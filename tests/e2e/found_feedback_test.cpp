// Feedback through the whole stack, in device-direct and pipeline mode (both
// write feedback from the client driver's pipeline, so the texture chip and
// the pixel depth do not change the path): cases generated programs found
// wrong, each checked against the GL rule.
#include <GL/gl.h>

#include <vector>

#include "gl_probe.h"
#include "mode_fixture.h"

namespace found_feedback_test {
namespace {

struct Point {
  float x, y;
};

struct Segment {
  GLenum token;
  Point from, to;
};

// A line loop cut by one plane: GL clips each of its segments, the closing
// one included, and adds none; the first segment keeps the reset token.
struct ClippedLoop {
  const char *name;
  bool userPlane; // the plane x = 100 (else the window's right side, x = kWidth)
  std::vector<Point> loop;
  std::vector<Segment> expected;
};

class FoundFeedback : public ModeStack {};

TEST_P(FoundFeedback, ClippedLineLoopWritesNoSegmentAlongThePlane) {
  const float right = float(kWidth);
  const ClippedLoop cases[] = {
      {"three vertices, the first beyond a user plane",
       true,
       {{150, 20}, {20, 20}, {50, 120}},
       {{GL_LINE_RESET_TOKEN, {100, 20}, {20, 20}},
        {GL_LINE_TOKEN, {20, 20}, {50, 120}},
        {GL_LINE_TOKEN, {50, 120}, {100, 70}}}},
      {"two vertices, the first beyond a user plane",
       true,
       {{150, 40}, {20, 40}},
       {{GL_LINE_RESET_TOKEN, {100, 40}, {20, 40}}, {GL_LINE_TOKEN, {20, 40}, {100, 40}}}},
      {"three vertices, the first beyond the window's right side",
       false,
       {{right + 100, 20}, {20, 20}, {20, 120}},
       {{GL_LINE_RESET_TOKEN, {right, 20}, {20, 20}},
        {GL_LINE_TOKEN, {20, 20}, {20, 120}},
        {GL_LINE_TOKEN, {20, 120}, {right, 120 - 100 * (right - 20) / (right + 80)}}}},
  };
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLdouble plane[4] = {-1, 0, 0, 100};
  glClipPlane(GL_CLIP_PLANE0, plane);
  for (const ClippedLoop &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.userPlane) glEnable(GL_CLIP_PLANE0);
    else glDisable(GL_CLIP_PLANE0);
    const std::vector<FeedbackItem> items = feedbackOf(GL_2D, [&] {
      glBegin(GL_LINE_LOOP);
      for (const Point &p : c.loop) glVertex2f(p.x, p.y);
      glEnd();
    });
    ASSERT_EQ(items.size(), c.expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(items[i].token, c.expected[i].token);
      ASSERT_EQ(items[i].vertices.size(), 2u);
      EXPECT_NEAR(items[i].vertices[0][0], c.expected[i].from.x, 1e-3);
      EXPECT_NEAR(items[i].vertices[0][1], c.expected[i].from.y, 1e-3);
      EXPECT_NEAR(items[i].vertices[1][0], c.expected[i].to.x, 1e-3);
      EXPECT_NEAR(items[i].vertices[1][1], c.expected[i].to.y, 1e-3);
    }
  }
  glDisable(GL_CLIP_PLANE0);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_BOTH_MODES(FoundFeedback);

} // namespace
} // namespace found_feedback_test
