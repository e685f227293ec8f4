// Polygon stipple with the faces drawn in different modes: GL stipples only
// the filled polygons, so the outlines and points of the other face are
// whole. The program comparison keeps clear of this case (the reference
// stipples them), so it is held here in both modes.
#include <GL/gl.h>

#include <vector>

#include "mode_fixture.h"

namespace found_outline_stipple_test {
namespace {

class StippleWithMixedModes : public ModeStack {};

TEST_P(StippleWithMixedModes, OutlinesAndPointsOfTheOtherFaceAreNotStippled) {
  usePixelWindow(kWidth, kHeight);
  const std::vector<GLubyte> nothing(128, 0);
  glPolygonStipple(nothing.data());
  glEnable(GL_POLYGON_STIPPLE);
  glDisable(GL_DITHER);
  glColor3f(1, 1, 1);
  // Counter-clockwise in the window is the front face; the back triangle
  // has a horizontal edge through the centres of row kEdgeRow.
  constexpr int kEdgeRow = 40, kLeft = 20, kRight = 80, kApex = 100, kFrontShift = 100;
  for (GLenum backMode : {GLenum(GL_LINE), GLenum(GL_POINT)}) {
    SCOPED_TRACE(backMode == GL_LINE ? "back faces as outlines" : "back faces as points");
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glPolygonMode(GL_FRONT, GL_FILL);
    glPolygonMode(GL_BACK, backMode);
    glBegin(GL_TRIANGLES);
    glVertex2f(kLeft + 0.5f, kEdgeRow + 0.5f);
    glVertex2f((kLeft + kRight) / 2 + 0.5f, kApex + 0.5f);
    glVertex2f(kRight + 0.5f, kEdgeRow + 0.5f);
    glVertex2f(kFrontShift + kLeft + 0.5f, kEdgeRow + 0.5f);
    glVertex2f(kFrontShift + kRight + 0.5f, kEdgeRow + 0.5f);
    glVertex2f(kFrontShift + (kLeft + kRight) / 2 + 0.5f, kApex + 0.5f);
    glEnd();
    std::vector<GLubyte> row(size_t(kWidth) * 4);
    glReadPixels(0, kEdgeRow, kWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    const auto red = [&](int x) { return int(row[size_t(x) * 4]); };
    // The back face's vertices (as points), or its whole bottom edge.
    std::vector<int> lit = {kLeft, kRight};
    if (backMode == GL_LINE)
      for (int x = kLeft + 1; x < kRight; ++x) lit.push_back(x);
    for (int x : lit) EXPECT_EQ(255, red(x)) << "at " << x << "," << kEdgeRow;
    // The filled front face meets a pattern of no bits: nothing of it.
    std::vector<GLubyte> front(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, front.data());
    int frontLit = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = kFrontShift; x < kWidth; ++x) frontLit += front[(size_t(y) * kWidth + size_t(x)) * 4] != 0;
    EXPECT_EQ(0, frontLit);
  }
}

INSTANTIATE_BOTH_MODES(StippleWithMixedModes);

} // namespace
} // namespace found_outline_stipple_test
