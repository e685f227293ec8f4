// A line strip cut by the view volume hides its outside segments with edge
// flag 0; the polygons in line mode drawn after it must show every edge
// again, in both modes.
#include "mode_fixture.h"

#include <vector>

namespace {

class ClippedOutline : public ModeStack {
protected:
  // The lit pixels of the window after drawing a triangle's outline.
  int outlinePixels() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_TRIANGLES);
    glVertex2f(20, 20);
    glVertex2f(60, 20);
    glVertex2f(20, 60);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    std::vector<GLubyte> pixels(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] != 0;
    return lit;
  }
};

TEST_P(ClippedOutline, OutlinesAfterAClippedLineStripDrawEveryEdge) {
  usePixelWindow(kWidth, kHeight);
  glColor3f(1, 1, 1);
  const int before = outlinePixels();
  EXPECT_GT(before, 100);
  // The last segment leaves the window to the right: the strip's last vertex
  // sent is the exit point, with edge flag 0.
  glBegin(GL_LINE_STRIP);
  glVertex2f(100, 100);
  glVertex2f(150, 110);
  glVertex2f(400, 120);
  glEnd();
  for (int again = 0; again < 2; ++again) EXPECT_EQ(outlinePixels(), before) << again;
  GLboolean flag = GL_FALSE;
  glGetBooleanv(GL_EDGE_FLAG, &flag);
  EXPECT_EQ(flag, GL_TRUE);
}

INSTANTIATE_BOTH_MODES(ClippedOutline);

} // namespace
