// A polygon is drawn in the mode glPolygonMode gives its face: front and
// back modes, winding and glFrontFace in every combination that matters, in
// both modes. The expected image follows the GL rule for the face's mode:
// filled, the pixel centres inside the triangle; as lines, the image of the
// line loop through its vertices; as points, the image of its vertices.
#include "mode_fixture.h"

#include <vector>

namespace polygon_faces_test {
namespace {

struct Vertex2 {
  float x, y;
};

// Vertices on a quarter-pixel grid off the pixel centres, so no centre lies
// on an edge and the filled set is the same under any tie rule.
constexpr Vertex2 kCounterClockwise[3] = {{20.25f, 20.25f}, {90.25f, 30.25f}, {40.25f, 100.25f}};

struct FaceCase {
  const char *name;
  GLenum frontMode, backMode;
  GLenum frontFace;
  bool clockwise; // the vertices given clockwise on the screen
};

const FaceCase kCases[] = {
    {"LineLineCW", GL_LINE, GL_LINE, GL_CCW, true},
    {"FillLineCW", GL_FILL, GL_LINE, GL_CCW, true},
    {"LineFillCW", GL_LINE, GL_FILL, GL_CCW, true},
    {"FillPointCW", GL_FILL, GL_POINT, GL_CCW, true},
    {"PointFillCW", GL_POINT, GL_FILL, GL_CCW, true},
    {"LineFillCCW", GL_LINE, GL_FILL, GL_CCW, false},
    {"FillLineCCW", GL_FILL, GL_LINE, GL_CCW, false},
    // glFrontFace(GL_CW): the clockwise triangle is the front face.
    {"FrontCwLineFillCW", GL_LINE, GL_FILL, GL_CW, true},
    {"FrontCwFillLineCW", GL_FILL, GL_LINE, GL_CW, true},
    {"FrontCwFillLineCCW", GL_FILL, GL_LINE, GL_CW, false},
};

class PolygonFaces : public ModeStack {
protected:
  // Which pixels of the window are lit after draw, from a black window.
  std::vector<bool> litAfter(const std::function<void()> &draw) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    draw();
    std::vector<GLubyte> pixels(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<bool> lit(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < lit.size(); ++i) lit[i] = pixels[4 * i] != 0;
    return lit;
  }
  static void vertices(GLenum primitive, const Vertex2 *v) {
    glBegin(primitive);
    for (int i = 0; i < 3; ++i) glVertex2f(v[i].x, v[i].y);
    glEnd();
  }
  // Pixel centres strictly inside the triangle (the GL rule for a fill).
  static std::vector<bool> insideCentres(const Vertex2 *v) {
    std::vector<bool> inside(size_t(kWidth) * kHeight);
    auto side = [](Vertex2 a, Vertex2 b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const float cx = x + 0.5f, cy = y + 0.5f;
        const float s0 = side(v[0], v[1], cx, cy), s1 = side(v[1], v[2], cx, cy), s2 = side(v[2], v[0], cx, cy);
        inside[size_t(y) * kWidth + x] = (s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0);
      }
    return inside;
  }
};

TEST_P(PolygonFaces, EachFaceIsDrawnInItsOwnPolygonMode) {
  usePixelWindow(kWidth, kHeight);
  glColor3f(1, 1, 1);
  for (const FaceCase &c : kCases) {
    SCOPED_TRACE(c.name);
    Vertex2 v[3] = {kCounterClockwise[0], kCounterClockwise[1], kCounterClockwise[2]};
    if (c.clockwise) std::swap(v[1], v[2]);
    const bool front = c.clockwise == (c.frontFace == GL_CW);
    const GLenum mode = front ? c.frontMode : c.backMode;

    glFrontFace(c.frontFace);
    glPolygonMode(GL_FRONT, c.frontMode);
    glPolygonMode(GL_BACK, c.backMode);
    const std::vector<bool> drawn = litAfter([&] { vertices(GL_TRIANGLES, v); });
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFrontFace(GL_CCW);

    std::vector<bool> expected;
    if (mode == GL_FILL) expected = insideCentres(v);
    else expected = litAfter([&] { vertices(mode == GL_LINE ? GL_LINE_LOOP : GL_POINTS, v); });
    int drawnCount = 0, expectedCount = 0, differing = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      drawnCount += drawn[i];
      expectedCount += expected[i];
      differing += drawn[i] != expected[i];
    }
    EXPECT_GT(expectedCount, 0);
    EXPECT_EQ(differing, 0) << "drawn " << drawnCount << " pixels, expected " << expectedCount;
  }
}

INSTANTIATE_BOTH_MODES(PolygonFaces);

} // namespace
} // namespace polygon_faces_test
