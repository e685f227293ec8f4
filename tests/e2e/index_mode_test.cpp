// Colour-index drawing on the board's colour-index windows (an eight-bit
// desktop with colour-index acceleration on) in device-direct and pipeline
// mode, with and without the texture chip: a flat primitive's fragments take
// the provoking vertex's index, fogged, whatever the primitive, fog,
// lighting and clipping; and an index becomes the nearest whole index on
// every path.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "index_window.h"
#include "stack_config.h"

namespace index_mode_test {
namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr int kClearIndex = 3;

struct Vertex {
  float x, y, z, index;
};

class IndexMode : public IndexWindowStack {
protected:
  IndexMode() : IndexWindowStack(kWidth, kHeight, 24) {}
  void clear() {
    glClearIndex(kClearIndex);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Fog on with the fog index 0: the fogged index is the index itself.
  static void fogChangingNothing() {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, 0.7f);
    glFogf(GL_FOG_INDEX, 0);
  }
  static void draw(GLenum mode, const std::vector<Vertex> &vertices) {
    glBegin(mode);
    for (const Vertex &v : vertices) {
      glIndexf(v.index);
      glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
  }
  // Every index the window holds other than the clear index, with its
  // pixel count.
  static std::map<int, int> drawnIndexes() {
    std::vector<GLubyte> pixels(size_t(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, pixels.data());
    std::map<int, int> out;
    for (GLubyte p : pixels)
      if (p != kClearIndex) ++out[p];
    return out;
  }
  static std::string describe(const std::map<int, int> &indexes) {
    std::string out;
    for (auto [index, count] : indexes) out += std::to_string(index) + " x" + std::to_string(count) + "  ";
    return out.empty() ? "nothing drawn" : out;
  }
};

// The first case found: a flat fogged triangle with fog changing nothing
// takes its last vertex's index, rounded, on every pixel.
TEST_P(IndexMode, FlatTriangleUnderFogTakesTheProvokingIndex) {
  clear();
  glShadeModel(GL_FLAT);
  fogChangingNothing();
  draw(GL_TRIANGLES, {{-0.9f, -0.9f, -0.5f, 40}, {0.9f, -0.9f, 0.2f, 90}, {0, 0.9f, -0.3f, 170.6f}});
  const std::map<int, int> got = drawnIndexes();
  EXPECT_EQ(got.size(), 1u) << describe(got);
  EXPECT_GT(got.count(171) ? got.at(171) : 0, 500) << describe(got);
}

// One primitive of each type, flat: the provoking vertex (the last of a
// line segment, triangle or quad, the first of a polygon) holds
// `provoking`, the other vertices other indexes; some vertices lie beyond
// the view volume, so clipping makes new vertices.
struct FlatCase {
  const char *name;
  GLenum mode;
  std::vector<Vertex> vertices;
  std::set<int> expected;
};

const FlatCase kFlatCases[] = {
    {"points", GL_POINTS, {{-0.5f, 0.1f, 0, 40}, {0.3f, -0.2f, 0, 170.6f}}, {40, 171}},
    {"lines",
     GL_LINES,
     {{-0.8f, -0.7f, 0, 40}, {0.8f, 0.6f, 0, 170.6f}, {-1.6f, 0.5f, 0, 12}, {0.5f, 0.2f, 0, 90.6f}},
     {171, 91}},
    {"line strip",
     GL_LINE_STRIP,
     {{-1.5f, -0.7f, 0, 40}, {0.8f, 0.6f, 0, 170.6f}, {0.5f, -0.8f, 0.4f, 90.6f}},
     {171, 91}},
    {"line loop",
     GL_LINE_LOOP,
     {{-0.7f, -0.7f, 0, 40.6f}, {0.8f, -0.6f, 0, 170.6f}, {0, 0.8f, 0, 90.6f}},
     {41, 171, 91}},
    {"clipped triangle",
     GL_TRIANGLES,
     {{-0.9f, -0.9f, -0.5f, 40}, {1.7f, -0.9f, 0.2f, 90}, {0, 1.6f, -0.3f, 170.6f}},
     {171}},
    {"triangle strip",
     GL_TRIANGLE_STRIP,
     {{-1.4f, -0.8f, 0, 40}, {-0.8f, 0.8f, 0, 60}, {0, -0.8f, 0, 170.6f}, {0.8f, 0.8f, 0, 100.4f}},
     {171, 100}},
    {"triangle fan",
     GL_TRIANGLE_FAN,
     {{0, -0.9f, 0, 40}, {0.9f, 0, 0, 60}, {0.5f, 0.9f, 0, 170.6f}, {-1.5f, 0.5f, 0, 100.4f}},
     {171, 100}},
    {"quad",
     GL_QUADS,
     {{-0.8f, -0.8f, 0, 40}, {1.5f, -0.8f, 0, 60}, {0.8f, 0.8f, 0, 90}, {-0.8f, 0.8f, 0, 170.6f}},
     {171}},
    {"quad strip",
     GL_QUAD_STRIP,
     {{-1.5f, -0.8f, 0, 40},
      {-0.9f, 0.8f, 0, 60},
      {0, -0.8f, 0, 90},
      {0, 0.8f, 0, 170.6f},
      {0.9f, -0.8f, 0, 20},
      {0.9f, 0.8f, 0, 100.4f}},
     {171, 100}},
    {"polygon",
     GL_POLYGON,
     {{-0.8f, -0.8f, 0, 170.6f}, {0.8f, -1.5f, 0, 40}, {0.9f, 0.7f, 0, 60}, {0, 0.9f, 0, 90}, {-0.9f, 0.3f, 0, 120}},
     {171}},
};

void checkFlat(const FlatCase &c, const std::map<int, int> &got, const std::string &what) {
  std::set<int> seen;
  for (auto [index, count] : got) seen.insert(index);
  std::string gotText;
  for (auto [index, count] : got) gotText += std::to_string(index) + " x" + std::to_string(count) + "  ";
  EXPECT_EQ(seen, c.expected) << c.name << ", " << what << ": " << gotText;
}

TEST_P(IndexMode, FlatPrimitivesTakeTheProvokingIndexWithAndWithoutFog) {
  glShadeModel(GL_FLAT);
  for (bool fog : {false, true}) {
    if (fog) fogChangingNothing();
    for (const FlatCase &c : kFlatCases) {
      glPointSize(3);
      clear();
      draw(c.mode, c.vertices);
      checkFlat(c, drawnIndexes(), fog ? "fog on" : "fog off");
    }
  }
}

// Polygon modes point and line keep the face's provoking index too.
TEST_P(IndexMode, FlatPolygonOutlinesTakeTheProvokingIndex) {
  glShadeModel(GL_FLAT);
  fogChangingNothing();
  const std::vector<Vertex> quad = {
      {-0.8f, -0.8f, 0, 40}, {1.5f, -0.8f, 0, 60}, {0.8f, 0.8f, 0, 90}, {-0.8f, 0.8f, 0, 170.6f}};
  for (GLenum polygonMode : {GL_LINE, GL_POINT}) {
    glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
    clear();
    draw(GL_QUADS, quad);
    checkFlat({"quad outline", GL_QUADS, {}, {171}}, drawnIndexes(), polygonMode == GL_LINE ? "lines" : "points");
  }
}

// Lighting without lights gives every vertex the ambient index of
// GL_COLOR_INDEXES; a flat lit primitive, fogged or not, shows it rounded.
TEST_P(IndexMode, LitIndexIsRounded) {
  const float indexes[3] = {79.6f, 120, 200};
  glMaterialfv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, indexes);
  glEnable(GL_LIGHTING);
  for (GLenum shade : {GL_FLAT, GL_SMOOTH})
    for (bool fog : {false, true}) {
      glShadeModel(shade);
      if (fog) fogChangingNothing();
      else glDisable(GL_FOG);
      clear();
      glNormal3f(0, 0, 1);
      draw(GL_TRIANGLES, {{-0.9f, -0.9f, 0, 1}, {1.6f, -0.9f, 0, 2}, {0, 0.9f, 0, 3}});
      const std::map<int, int> got = drawnIndexes();
      EXPECT_EQ(got.size(), 1u) << describe(got);
      EXPECT_TRUE(got.count(80)) << (shade == GL_FLAT ? "flat" : "smooth") << (fog ? ", fog" : "") << ": "
                                 << describe(got);
    }
}

// An index of the same value at every vertex reads as the nearest whole
// index, for each primitive, flat and smooth, with fog on and off.
struct Conversion {
  float index;
  int expected;
};
// Beyond the buffer's eight bits the low bits count: 300.4 is 300, kept as
// 44 (fog off); -1 as 255.
const Conversion kConversions[] = {{10.6f, 11},   {200.75f, 201}, {10.4f, 10},  {0.3f, 0},
                                   {254.6f, 255}, {17.0f, 17},    {300.4f, 44}, {-1.0f, 255}};

TEST_P(IndexMode, IndexesRoundToTheNearestOnEveryPrimitive) {
  struct Shape {
    const char *name;
    GLenum mode;
    std::vector<Vertex> at;
  };
  const Shape shapes[] = {
      {"points", GL_POINTS, {{-0.5f, 0.1f, 0, 0}, {0.3f, -0.2f, 0, 0}}},
      {"lines", GL_LINES, {{-0.8f, -0.7f, 0, 0}, {0.8f, 0.6f, 0, 0}}},
      {"triangle", GL_TRIANGLES, {{-0.9f, -0.9f, -0.5f, 0}, {0.9f, -0.9f, 0.2f, 0}, {0, 0.9f, -0.3f, 0}}},
      {"quad", GL_QUADS, {{-0.8f, -0.8f, 0, 0}, {0.8f, -0.8f, 0, 0}, {0.8f, 0.8f, 0, 0}, {-0.8f, 0.8f, 0, 0}}},
  };
  glPointSize(2);
  // The board does not dither indexes: dithering on reads the same.
  for (bool dither : {false, true})
    for (GLenum shade : {GL_FLAT, GL_SMOOTH})
      for (bool fog : {false, true}) {
        if (dither) glEnable(GL_DITHER);
        glShadeModel(shade);
        if (fog) fogChangingNothing();
        else glDisable(GL_FOG);
        for (const Shape &s : shapes)
          for (const Conversion &c : kConversions) {
            std::vector<Vertex> vertices = s.at;
            for (Vertex &v : vertices) v.index = c.index;
            clear();
            draw(s.mode, vertices);
            const std::map<int, int> got = drawnIndexes();
            const std::string what = std::string(s.name) + (shade == GL_FLAT ? ", flat" : ", smooth") +
                                     (fog ? ", fog" : "") + (dither ? ", dither" : "") + ", index " +
                                     std::to_string(c.index);
            EXPECT_EQ(got.size(), 1u) << what << ": " << describe(got);
            // Fog or not, the buffer keeps the index's low bits.
            EXPECT_TRUE(got.count(c.expected)) << what << ": " << describe(got);
          }
      }
}

// A flat triangle strip's provoking index, rounded.
TEST_P(IndexMode, FlatStripIndexIsRounded) {
  glShadeModel(GL_FLAT);
  clear();
  draw(GL_TRIANGLE_STRIP,
       {{-0.8f, -0.8f, 0, 40}, {-0.8f, 0.8f, 0, 170.6f}, {0.8f, -0.8f, 0, 170.6f}, {0.8f, 0.8f, 0, 170.6f}});
  const std::map<int, int> got = drawnIndexes();
  EXPECT_EQ(got.size(), 1u) << describe(got);
  EXPECT_TRUE(got.count(171)) << describe(got);
}

// The current index set outside a primitive, and the one a primitive
// leaves behind, draw as their nearest whole index and read back as it.
TEST_P(IndexMode, CurrentIndexIsRounded) {
  const std::vector<Vertex> triangle = {{-0.9f, -0.9f, 0, 0}, {0.9f, -0.9f, 0, 0}, {0, 0.9f, 0, 0}};
  auto drawWithoutIndex = [&] {
    clear();
    glBegin(GL_TRIANGLES);
    for (const Vertex &v : triangle) glVertex3f(v.x, v.y, v.z);
    glEnd();
    return drawnIndexes();
  };
  glIndexf(10.6f);
  std::map<int, int> got = drawWithoutIndex();
  EXPECT_EQ(got.size(), 1u) << describe(got);
  EXPECT_TRUE(got.count(11)) << "set outside: " << describe(got);
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_INDEX, &current);
  EXPECT_EQ(current, 11);

  clear();
  draw(GL_POINTS, {{0.5f, 0.5f, 0, 200.75f}});
  got = drawWithoutIndex();
  EXPECT_EQ(got.size(), 1u) << describe(got);
  EXPECT_TRUE(got.count(201)) << "left by a primitive: " << describe(got);
  glGetIntegerv(GL_CURRENT_INDEX, &current);
  EXPECT_EQ(current, 201);
}

// Images of indexes with fractions (floats, or bytes shifted right) and a
// bitmap at a raster index with a fraction, fog changing nothing or off.
TEST_P(IndexMode, ImageAndBitmapIndexesAreRounded) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (bool fog : {false, true}) {
    if (fog) fogChangingNothing();
    const std::string what = fog ? "fog" : "no fog";
    clear();
    glRasterPos2f(-0.5f, -0.5f);
    const float floats[4] = {10.6f, 200.75f, 10.4f, 17.0f};
    glDrawPixels(4, 1, GL_COLOR_INDEX, GL_FLOAT, floats);
    std::map<int, int> got = drawnIndexes();
    EXPECT_EQ(got, (std::map<int, int>{{10, 1}, {11, 1}, {17, 1}, {201, 1}})) << what << ": " << describe(got);

    clear();
    glPixelTransferi(GL_INDEX_SHIFT, -2);
    const GLubyte bytes[2] = {43, 41}; // 10.75 and 10.25
    glDrawPixels(2, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, bytes);
    glPixelTransferi(GL_INDEX_SHIFT, 0);
    got = drawnIndexes();
    EXPECT_EQ(got, (std::map<int, int>{{10, 1}, {11, 1}})) << what << ", shifted: " << describe(got);

    clear();
    glIndexf(170.6f);
    glRasterPos2f(0, 0);
    const GLubyte bits[1] = {0xF0};
    glBitmap(4, 1, 0, 0, 0, 0, bits);
    got = drawnIndexes();
    EXPECT_EQ(got, (std::map<int, int>{{171, 4}})) << what << ", bitmap: " << describe(got);
  }
}

// A smooth fogged triangle with fog changing nothing: the indexes between
// the vertices' are interpolated.
TEST_P(IndexMode, SmoothTriangleUnderFogIsInterpolated) {
  clear();
  glShadeModel(GL_SMOOTH);
  fogChangingNothing();
  draw(GL_TRIANGLES, {{-0.9f, -0.9f, -0.5f, 40}, {0.9f, -0.9f, 0.2f, 90}, {0, 0.9f, -0.3f, 170.6f}});
  const std::map<int, int> got = drawnIndexes();
  EXPECT_GT(got.size(), 50u) << describe(got);
  EXPECT_GE(got.begin()->first, 40);
  EXPECT_LE(got.rbegin()->first, 171);
}

// Device-direct and pipeline mode, with and without the texture chip.
// Found by the generated colour-index programs: under lighting or fog the
// primitives of a colour-index context go down the device-coordinate path,
// which kept flat shading but left the polygon offset out in device-direct
// mode. A quad whose window depth climbs 0.5 across the window's width,
// offset by a factor of -2, lies 2 * 0.5 / width nearer than without.
TEST_P(IndexMode, PolygonOffsetHoldsUnderLightingAndFog) {
  const struct {
    const char *name;
    void (*state)();
  } cases[] = {{"fog", fogChangingNothing}, {"lighting", [] { glEnable(GL_LIGHTING); glEnable(GL_LIGHT0); }}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.state();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    float depth[2] = {};
    for (int offset = 0; offset < 2; ++offset) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      if (offset) glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-2, 0);
      draw(GL_QUADS, {{-1, -1, -0.5f, 40}, {1, -1, 0.5f, 40}, {1, 1, 0.5f, 40}, {-1, 1, -0.5f, 40}});
      glDisable(GL_POLYGON_OFFSET_FILL);
      glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[offset]);
    }
    EXPECT_NEAR(depth[0] - depth[1], 2 * 0.5 / kWidth, 0.002) << "without " << depth[0] << ", offset " << depth[1];
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
  }
}

INSTANTIATE_TEST_SUITE_P(Configurations, IndexMode, ::testing::ValuesIn(indexWindowConfigs()), stackConfigName);

} // namespace
} // namespace index_mode_test
