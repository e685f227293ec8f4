// A line strip or loop whose middle vertex lies outside the window: GL clips
// each segment on its own, so the strip lights exactly the pixels its
// segments drawn as separate lines light, and nothing runs along the window
// edge between the exit and the re-entry. In both modes, with the current
// edge flag 1 and 0 (edge flags do not apply to lines).
#include "mode_fixture.h"

#include <vector>

namespace clipped_strip_test {
namespace {

struct Vertex2 {
  float x, y;
};

struct StripCase {
  const char *name;
  GLenum primitive;
  std::vector<Vertex2> vertices;
};

// The window is kWidth x kHeight (200 x 160) in window coordinates.
const StripCase kCases[] = {
    {"StripOutRight", GL_LINE_STRIP, {{150.3f, 40.6f}, {260.2f, 80.4f}, {150.7f, 120.1f}}},
    {"StripOutTop", GL_LINE_STRIP, {{40.3f, 120.6f}, {90.2f, 230.4f}, {140.7f, 130.1f}}},
    {"StripOutLeftTwice", GL_LINE_STRIP, {{30.3f, 20.6f}, {-40.2f, 50.4f}, {30.7f, 80.1f}, {-50.5f, 110.2f}, {40.1f, 140.3f}}},
    {"LoopOutRight", GL_LINE_LOOP, {{150.3f, 40.6f}, {260.2f, 80.4f}, {150.7f, 120.1f}}},
    {"LoopOutBottom", GL_LINE_LOOP, {{60.3f, 30.6f}, {100.2f, -60.4f}, {140.7f, 40.1f}}},
};

class ClippedStrip : public ModeStack {
protected:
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
};

TEST_P(ClippedStrip, EachSegmentIsClippedOnItsOwn) {
  usePixelWindow(kWidth, kHeight);
  glColor3f(1, 1, 1);
  for (const GLboolean edgeFlag : {GL_TRUE, GL_FALSE}) {
    for (const StripCase &c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (edgeFlag ? " edge flag 1" : " edge flag 0"));
      glEdgeFlag(edgeFlag);
      const std::vector<bool> strip = litAfter([&] {
        glBegin(c.primitive);
        for (const Vertex2 &v : c.vertices) glVertex2f(v.x, v.y);
        glEnd();
      });
      // The same segments as separate lines.
      const size_t n = c.vertices.size();
      const size_t segments = c.primitive == GL_LINE_LOOP ? n : n - 1;
      const std::vector<bool> lines = litAfter([&] {
        glBegin(GL_LINES);
        for (size_t i = 0; i < segments; ++i) {
          const Vertex2 &a = c.vertices[i], &b = c.vertices[(i + 1) % n];
          glVertex2f(a.x, a.y);
          glVertex2f(b.x, b.y);
        }
        glEnd();
      });
      glEdgeFlag(GL_TRUE);
      int stripCount = 0, lineCount = 0, differing = 0, edgePixels = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const size_t i = size_t(y) * kWidth + x;
          stripCount += strip[i];
          lineCount += lines[i];
          differing += strip[i] != lines[i];
          const bool onEdge = x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1;
          edgePixels += onEdge && strip[i];
        }
      EXPECT_GT(lineCount, 50);
      EXPECT_EQ(differing, 0) << "strip " << stripCount << " pixels, separate lines " << lineCount;
      // Each crossing of the window's border lights at most a couple of
      // pixels on the border rows and columns.
      EXPECT_LE(edgePixels, 2 * int(segments)) << "pixels on the window's border";
    }
  }
}

INSTANTIATE_BOTH_MODES(ClippedStrip);

} // namespace
} // namespace clipped_strip_test
