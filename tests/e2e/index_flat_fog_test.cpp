// Fog across flat primitives: OpenGL fogs every fragment, so a flat
// primitive's fragments take the provoking vertex's colour or index fogged
// by the fragment's own fog factor. Linear fog from eye distance 0 to 1 on
// primitives whose depth falls from z = 0 at x = 8 to z = -1 at x = 56, so
// the fog share at window column x is d = (x + 0.5 - 8) / 48: a colour
// index i becomes i + 100 d (fog index 100), an RGBA red r becomes
// r (1 - d) + 255 d (fog colour red). The vertices carry other values than
// the provoking one, so a fragment that took any but the provoking
// vertex's shows it; points keep their own. Colour index in both modes,
// RGBA in both modes at 32 and 8 bits.
#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "colour_mode_stack.h"
#include "extension_stack.h"

namespace index_flat_fog_test {
namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr float kFogIndex = 100;

struct Vertex {
  float x, y, z, value; // value: the index, or red x 255
};

struct Probe {
  int x, y;
  float base;  // the unfogged value the pixel shows
  float share; // the fog share there
};

// The fog share at window column x of the primitives below.
float shareAt(int x) { return (float(x) + 0.5f - 8.0f) / 48.0f; }
Probe probe(int x, int y, float base) { return {x, y, base, shareAt(x)}; }

struct Case {
  const char *name;
  GLenum shade, mode;
  std::vector<Vertex> vertices;
  std::vector<Probe> probes;
  GLenum polygonMode = GL_FILL;
};

const Case kCases[] = {
    {"flat quad, last vertex at z 0",
     GL_FLAT,
     GL_QUADS,
     {{56, 8, -1, 10}, {56, 40, -1, 20}, {8, 40, 0, 30}, {8, 8, 0, 40}},
     {probe(20, 24, 40), probe(44, 24, 40)}},
    {"flat quad, last vertex at z -1",
     GL_FLAT,
     GL_QUADS,
     {{8, 40, 0, 10}, {8, 8, 0, 20}, {56, 8, -1, 30}, {56, 40, -1, 40}},
     {probe(20, 24, 40), probe(44, 24, 40)}},
    {"flat line strip",
     GL_FLAT,
     GL_LINE_STRIP,
     {{8, 24.5f, 0, 10}, {32, 24.5f, -0.5f, 40}, {56, 24.5f, -1, 70}},
     {probe(20, 24, 40), probe(44, 24, 70)}},
    // Its two triangles meet on the diagonal from (8, 40) to (56, 8).
    {"flat triangle strip",
     GL_FLAT,
     GL_TRIANGLE_STRIP,
     {{8, 8, 0, 10}, {8, 40, 0, 20}, {56, 8, -1, 30}, {56, 40, -1, 40}},
     {probe(20, 16, 30), probe(44, 32, 40)}},
    {"flat lines", GL_FLAT, GL_LINES, {{8, 24.5f, 0, 10}, {56, 24.5f, -1, 40}}, {probe(20, 24, 40), probe(44, 24, 40)}},
    // The closing segment, which the first vertex provokes, is drawn over
    // the first one.
    {"flat line loop", GL_FLAT, GL_LINE_LOOP, {{8, 24.5f, 0, 10}, {56, 24.5f, -1, 40}},
     {probe(20, 24, 10), probe(44, 24, 10)}},
    // Its two triangles meet on the diagonal from (8, 8) to (56, 40).
    {"flat triangle fan",
     GL_FLAT,
     GL_TRIANGLE_FAN,
     {{8, 8, 0, 10}, {56, 8, -1, 20}, {56, 40, -1, 30}, {8, 40, 0, 40}},
     {probe(44, 16, 30), probe(20, 32, 40)}},
    {"flat quad strip",
     GL_FLAT,
     GL_QUAD_STRIP,
     {{8, 8, 0, 10}, {8, 40, 0, 20}, {32, 8, -0.5f, 30}, {32, 40, -0.5f, 40}, {56, 8, -1, 50}, {56, 40, -1, 60}},
     {probe(20, 24, 40), probe(44, 24, 60)}},
    {"flat points",
     GL_FLAT,
     GL_POINTS,
     {{20.5f, 24.5f, -12.5f / 48, 30}, {44.5f, 24.5f, -36.5f / 48, 40}},
     {probe(20, 24, 30), probe(44, 24, 40)}},
    // A polygon's first vertex provokes it, in line mode too.
    {"flat polygon outline",
     GL_FLAT,
     GL_POLYGON,
     {{8, 8.5f, 0, 40}, {56, 8.5f, -1, 10}, {56, 40.5f, -1, 20}, {8, 40.5f, 0, 30}},
     {probe(20, 8, 40), probe(44, 8, 40), probe(20, 40, 40), probe(44, 40, 40)},
     GL_LINE},
    {"smooth quad of one value",
     GL_SMOOTH,
     GL_QUADS,
     {{56, 8, -1, 40}, {56, 40, -1, 40}, {8, 40, 0, 40}, {8, 8, 0, 40}},
     {probe(20, 24, 40), probe(44, 24, 40)}},
    // The value climbs from 40 at x = 8 to 80 at x = 56 as the fog does.
    {"smooth quad",
     GL_SMOOTH,
     GL_QUADS,
     {{56, 8, -1, 80}, {56, 40, -1, 80}, {8, 40, 0, 40}, {8, 8, 0, 40}},
     {probe(20, 24, 40 + 40 * shareAt(20)), probe(44, 24, 40 + 40 * shareAt(44))}},
};

class FlatFog : public ColourModeStack {
protected:
  FlatFog() : ColourModeStack(kWidth, kHeight) {}
  void SetUp() override {
    ColourModeStack::SetUp();
    if (HasFatalFailure()) return;
    const GLfloat red[4] = {1, 0, 0, 1};
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, 1);
    glFogf(GL_FOG_INDEX, kFogIndex);
    glFogfv(GL_FOG_COLOR, red);
    glEnable(GL_FOG);
  }
  void draw(const Case &c) const {
    glShadeModel(c.shade);
    glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode);
    glBegin(c.mode);
    for (const Vertex &v : c.vertices) {
      if (index()) glIndexf(v.value);
      else glColor3f(v.value / 255.0f, 0, 0);
      glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
  }
  float worked(const Probe &p) const {
    return index() ? p.base + kFogIndex * p.share : p.base * (1 - p.share) + 255 * p.share;
  }
  // Within one unit of the worked value, as the window holds it.
  bool near(int read, float worked) const {
    for (int v = int(std::floor(worked)) - 1; v <= int(std::ceil(worked)) + 1; ++v) {
      const int held = !index() && GetParam().bitsPerPixel == 8 ? channelAsHeld(v, 3) : v;
      if (held == read) return true;
    }
    return false;
  }
};

TEST_P(FlatFog, FlatPrimitivesAreFoggedAcrossWithTheProvokingValue) {
  for (const Case &c : kCases) {
    glPointSize(1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw(c);
    glFinish();
    for (const Probe &p : c.probes) {
      const int read = value(p.x, p.y);
      EXPECT_TRUE(near(read, worked(p))) << c.name << ", pixel (" << p.x << ", " << p.y << "): read " << read
                                         << ", worked " << worked(p);
    }
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Primitives of more vertices than the pipeline holds at once, drawn in
// several runs: a line strip whose provoking vertices all hold 40, and a
// polygon whose first vertex holds 40 and every other 10 drawn in line and
// in point mode, each row fogged from 40 to 140 along its length with no
// gap where a run ends.
TEST_P(FlatFog, FlatPrimitivesSplitOverRunsAreFoggedAcross) {
  constexpr int kSteps = 400;
  glShadeModel(GL_FLAT);
  std::vector<Vertex> strip, polygon = {{8, 8.5f, 0, 40}};
  for (int k = 0; k <= kSteps; ++k) {
    const float t = float(k) / kSteps, x = 8 + 48 * t;
    strip.push_back({x, 24.5f, -t, k == 0 ? 10.0f : 40.0f});
    if (k > 0) polygon.push_back({x, 8.5f, -t, 10});
  }
  polygon.push_back({56, 40.5f, -1, 10});
  polygon.push_back({8, 40.5f, 0, 10});
  const Case cases[] = {{"long flat line strip", GL_FLAT, GL_LINE_STRIP, strip, {}},
                        {"long flat polygon outline", GL_FLAT, GL_POLYGON, polygon, {}, GL_LINE},
                        {"long flat polygon's points", GL_FLAT, GL_POLYGON, polygon, {}, GL_POINT}};
  for (const Case &c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    draw(c);
    glFinish();
    const int row = c.mode == GL_LINE_STRIP ? 24 : 8;
    int wrong = 0;
    std::string first;
    // A point takes its vertex's fog, anywhere in the pixel.
    const float slack = c.polygonMode == GL_POINT ? 0.5f / 48 : 0.0f;
    for (int x = 9; x < 55; ++x) {
      const Probe p = probe(x, row, 40);
      const int read = value(x, row);
      const Probe before = {x, row, 40, p.share - slack}, after = {x, row, 40, p.share + slack};
      if (near(read, worked(before)) || near(read, worked(p)) || near(read, worked(after))) continue;
      if (wrong++ == 0)
        first = "pixel (" + std::to_string(x) + ", " + std::to_string(row) + "): read " + std::to_string(read);
    }
    EXPECT_EQ(wrong, 0) << c.name << ", first " << first;
  }
}

INSTANTIATE_TEST_SUITE_P(Configs, FlatFog, ::testing::ValuesIn(colourModeConfigs(false)), colourModeConfigName);

} // namespace
} // namespace index_flat_fog_test
