// Primitives and their rasterization state through the whole stack, each
// case in device-direct and pipeline mode, with and without the texture
// chip and at 32 and 8 bits where the drawing path changes: the expected
// images and depths follow the GL rules.
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "gl_probe.h"
#include "mode_fixture.h"
#include "stack_config.h"

namespace found_primitives_test {
namespace {

constexpr int kWidth = 64, kHeight = 48;

// A window of kWidth x kHeight whose object coordinates are window pixels
// (z from -1 to 1 maps to depth 1 to 0), on a stack in the parameter's mode.
class PrimitiveStack : public ConfiguredStack {
protected:
  PrimitiveStack() : ConfiguredStack(kWidth, kHeight) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    useWindowCoordinates(kWidth, kHeight);
    glDisable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
  }
  static float depthAt(int x, int y) {
    float depth = -1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
  }
  static std::vector<GLubyte> rgbaAt(int x, int y) {
    std::vector<GLubyte> rgba(4);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
};

// ---------------------------------------------------------------------------
// Each polygon-offset enable moves the depth of polygons drawn in its own
// polygon mode, by factor x the polygon's depth slope + units x the
// smallest depth step.
struct OffsetCase {
  const char *name;
  GLenum polygonMode;
  GLenum offsetCap;
  bool moves;
};

const OffsetCase kOffsetCases[] = {
    {"FillUnderFillOffset", GL_FILL, GL_POLYGON_OFFSET_FILL, true},
    {"FillUnderLineOffset", GL_FILL, GL_POLYGON_OFFSET_LINE, false},
    {"FillUnderPointOffset", GL_FILL, GL_POLYGON_OFFSET_POINT, false},
    {"LineUnderLineOffset", GL_LINE, GL_POLYGON_OFFSET_LINE, true},
    {"LineUnderFillOffset", GL_LINE, GL_POLYGON_OFFSET_FILL, false},
    {"PointUnderPointOffset", GL_POINT, GL_POLYGON_OFFSET_POINT, true},
    {"PointUnderLineOffset", GL_POINT, GL_POLYGON_OFFSET_LINE, false},
};

using PolygonOffsetModes = PrimitiveStack;

// Textured, and without the texture chip, the device module's own
// rasterizers draw the square: the offset must reach their depths too.
TEST_P(PolygonOffsetModes, EachEnableMovesItsOwnModeOnly) {
  // A square around depth 0.5 whose depth grows 1/256 a pixel in x: offset
  // factor 8 and 2^14 units move it by 1/32 + 2^14 / 2^24.
  const float units = 16384.0f, factor = 8.0f, slope = 1.0f / 256.0f;
  const float left = 20.25f, bottom = 20.25f, side = 16.0f;
  const int x = 20, y = 20; // the first vertex's pixel: on every outline
  // Window depth is (1 - z) / 2 under this projection.
  auto objectZ = [&](float windowX) { return 1.0f - 2.0f * (0.5f + slope * (windowX - left)); };
  const GLubyte white[4] = {255, 255, 255, 255};
  GLuint texture = bindNearestTexture(1, 1, white);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glPolygonOffset(factor, units);
  for (const bool textured : {false, true}) {
    for (const OffsetCase &c : kOffsetCases) {
      SCOPED_TRACE(std::string(c.name) + (textured ? ", textured" : ""));
      glClearDepth(1.0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      if (textured) glEnable(GL_TEXTURE_2D);
      glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode);
      glEnable(c.offsetCap);
      glBegin(GL_QUADS);
      glVertex3f(left, bottom, objectZ(left));
      glVertex3f(left + side, bottom, objectZ(left + side));
      glVertex3f(left + side, bottom + side, objectZ(left + side));
      glVertex3f(left, bottom + side, objectZ(left));
      glEnd();
      glDisable(c.offsetCap);
      glDisable(GL_TEXTURE_2D);
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      const float plain = 0.5f + slope * (float(x) + 0.5f - left);
      const float moved = plain + factor * slope + units / float(1 << 24);
      EXPECT_NEAR(depthAt(x, y), c.moves ? moved : plain, 3e-3f);
    }
  }
  glDeleteTextures(1, &texture);
}

// Offset units of one are the smallest depth difference the buffer tells
// apart: a square drawn again over itself at units -1 passes GL_LESS and at
// units +1 passes GL_GREATER, at any depth (0.5 lies half way between two
// depth steps).
TEST_P(PolygonOffsetModes, OneUnitSeparatesASquareFromItself) {
  const GLubyte white[4] = {255, 255, 255, 255};
  GLuint texture = bindNearestTexture(1, 1, white);
  glEnable(GL_DEPTH_TEST);
  auto square = [] { glRectf(10.0f, 10.0f, 30.0f, 30.0f); };
  for (const bool textured : {false, true}) {
    for (const float depth : {0.5f, 0.25f, 0.75f, 0.3f}) {
      for (const float units : {-1.0f, 1.0f}) {
        SCOPED_TRACE(std::string(textured ? "textured" : "plain") + " depth " + std::to_string(depth) + " units " +
                     std::to_string(units));
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, 1.0f - 2.0f * depth); // window depth `depth`
        glDepthFunc(GL_ALWAYS);
        glColor3f(0, 0, 1);
        square();
        if (textured) glEnable(GL_TEXTURE_2D);
        glDepthFunc(units < 0 ? GL_LESS : GL_GREATER);
        glPolygonOffset(0.0f, units);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glColor3f(1, 1, 1);
        square();
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_TEXTURE_2D);
        glLoadIdentity();
        const std::vector<GLubyte> drawn = rgbaAt(20, 20);
        EXPECT_GT(drawn[0], 128) << "the offset (white) square hidden by the plain (blue) one";
      }
    }
  }
  glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(Modes, PolygonOffsetModes, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

// ---------------------------------------------------------------------------
// A white texture under a white colour gives white, and a texel of a colour
// the pixel format holds gives that colour, whoever rasterizes the square.
using TexturedColour = PrimitiveStack;

TEST_P(TexturedColour, FormatColoursComeOutExactly) {
  // Levels of 3-3-2 (k/7 red and green, k/3 blue), which 8-8-8 holds too.
  const GLubyte texels[][4] = {{255, 255, 255, 255}, {219, 146, 85, 255}, {36, 73, 170, 255}, {0, 0, 0, 255}};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  for (const GLint env : {GL_MODULATE, GL_DECAL, GL_REPLACE_EXT}) {
    for (const auto &texel : texels) {
      SCOPED_TRACE("env " + std::to_string(env) + " texel " + std::to_string(texel[0]) + " " + std::to_string(texel[1]) +
                   " " + std::to_string(texel[2]));
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
      glClearColor(0.5f, 0.5f, 0.5f, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      glEnable(GL_TEXTURE_2D);
      glColor3f(1, 1, 1);
      glRectf(10.0f, 10.0f, 30.0f, 30.0f);
      glDisable(GL_TEXTURE_2D);
      const std::vector<GLubyte> drawn = rgbaAt(20, 20);
      EXPECT_EQ(drawn[0], texel[0]);
      EXPECT_EQ(drawn[1], texel[1]);
      EXPECT_EQ(drawn[2], texel[2]);
    }
  }
  glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(Modes, TexturedColour, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

// ---------------------------------------------------------------------------
// The polygon stipple is fixed to the window: pixel (x, y) is drawn when bit
// 7 - x mod 8 of byte 4 (y mod 32) + (x mod 32) / 8 of the pattern is set,
// textured or not, whoever rasterizes.
using PolygonStipple = PrimitiveStack;

TEST_P(PolygonStipple, PatternFollowsWindowPixels) {
  GLubyte pattern[128];
  for (int i = 0; i < 128; ++i) pattern[i] = GLubyte((i * 37 + 11) ^ (i >> 2) * 91);
  const GLubyte white[4] = {255, 255, 255, 255};
  GLuint texture = bindNearestTexture(1, 1, white);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPolygonStipple(pattern);
  for (const bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "textured" : "plain");
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_POLYGON_STIPPLE);
    if (textured) glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glRectf(0, 0, float(kWidth), float(kHeight));
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_POLYGON_STIPPLE);
    std::vector<GLubyte> image(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool bit = (pattern[4 * (y % 32) + (x % 32) / 8] >> (7 - x % 8)) & 1;
        const bool lit = image[size_t(y * kWidth + x) * 4] != 0;
        if (bit != lit && wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
      }
    EXPECT_EQ(wrong, 0) << "pixels against the pattern, the first at " << first;
  }
  glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(Modes, PolygonStipple, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

// ---------------------------------------------------------------------------
// glEvalMesh2 is glEvalCoord2 in the GL's order: GL_FILL draws a quad strip
// along u for each row of v, so a flat-shaded cell takes the colour of its
// corner (u + 1, v + 1); GL_LINE draws the strips along u for each v, then
// the strips along v for each u; GL_POINT goes row by row of v.
class EvaluatorMeshOrder : public PrimitiveStack {
protected:
  static constexpr int kCells = 7; // grid steps of 1/7: 3-3-2 levels
  static constexpr float kLeft = 4.0f, kBottom = 4.0f, kSide = 35.0f;
  void SetUp() override {
    PrimitiveStack::SetUp();
    // Window position (kLeft + kSide u, kBottom + kSide v); colour (u, v, 0).
    const GLfloat corners[2][2][3] = {{{kLeft, kBottom, 0}, {kLeft, kBottom + kSide, 0}},
                                      {{kLeft + kSide, kBottom, 0}, {kLeft + kSide, kBottom + kSide, 0}}};
    const GLfloat colours[2][2][4] = {{{0, 0, 0, 1}, {0, 1, 0, 1}}, {{1, 0, 0, 1}, {1, 1, 0, 1}}};
    glMap2f(GL_MAP2_VERTEX_3, 0, 1, 6, 2, 0, 1, 3, 2, &corners[0][0][0]);
    glMap2f(GL_MAP2_COLOR_4, 0, 1, 8, 2, 0, 1, 4, 2, &colours[0][0][0]);
    glEnable(GL_MAP2_VERTEX_3);
    glEnable(GL_MAP2_COLOR_4);
    glMapGrid2f(kCells, 0.0f, 1.0f, kCells, 0.0f, 1.0f);
  }
};

TEST_P(EvaluatorMeshOrder, FlatFillCellsTakeTheFarCorner) {
  glShadeModel(GL_FLAT);
  glClearColor(0, 0, 1, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glEvalMesh2(GL_FILL, 0, kCells, 0, kCells);
  glShadeModel(GL_SMOOTH);
  std::string wrong;
  for (int i = 0; i < kCells; ++i)
    for (int j = 0; j < kCells; ++j) {
      const float step = kSide / kCells;
      const int x = int(kLeft + step * (float(i) + 0.5f)), y = int(kBottom + step * (float(j) + 0.5f));
      const std::vector<GLubyte> drawn = rgbaAt(x, y);
      const int red = (i + 1) * 255 / kCells, green = (j + 1) * 255 / kCells;
      if (std::abs(drawn[0] - red) > 2 || std::abs(drawn[1] - green) > 2 || drawn[2] != 0)
        wrong += " cell " + std::to_string(i) + "," + std::to_string(j) + ": " + std::to_string(drawn[0]) + " " +
                 std::to_string(drawn[1]) + " " + std::to_string(drawn[2]);
    }
  EXPECT_EQ(wrong, "");
}

TEST_P(EvaluatorMeshOrder, LineMeshStripsFollowTheRows) {
  constexpr int kU = 2, kV = 3;
  glMapGrid2f(kU, 0.0f, 1.0f, kV, 0.0f, 1.0f);
  const std::vector<FeedbackItem> items = feedbackOf(GL_2D, [] { glEvalMesh2(GL_LINE, 0, kU, 0, kV); });
  // The segments GL's equivalent code gives, as (u, v) grid points.
  struct Segment {
    int u0, v0, u1, v1;
    bool first;
  };
  std::vector<Segment> want;
  for (int v = 0; v <= kV; ++v)
    for (int u = 0; u < kU; ++u) want.push_back({u, v, u + 1, v, u == 0});
  for (int u = 0; u <= kU; ++u)
    for (int v = 0; v < kV; ++v) want.push_back({u, v, u, v + 1, v == 0});
  ASSERT_EQ(items.size(), want.size());
  auto x = [](int u) { return kLeft + kSide * float(u) / kU; };
  auto y = [](int v) { return kBottom + kSide * float(v) / kV; };
  for (size_t n = 0; n < want.size(); ++n) {
    SCOPED_TRACE(n);
    const Segment &s = want[n];
    EXPECT_EQ(items[n].token, GLenum(s.first ? GL_LINE_RESET_TOKEN : GL_LINE_TOKEN));
    ASSERT_EQ(items[n].vertices.size(), 2u);
    EXPECT_NEAR(items[n].vertices[0][0], x(s.u0), 1e-3f);
    EXPECT_NEAR(items[n].vertices[0][1], y(s.v0), 1e-3f);
    EXPECT_NEAR(items[n].vertices[1][0], x(s.u1), 1e-3f);
    EXPECT_NEAR(items[n].vertices[1][1], y(s.v1), 1e-3f);
  }
}

TEST_P(EvaluatorMeshOrder, PointMeshGoesRowByRow) {
  constexpr int kU = 2, kV = 3;
  glMapGrid2f(kU, 0.0f, 1.0f, kV, 0.0f, 1.0f);
  const std::vector<FeedbackItem> items = feedbackOf(GL_2D, [] { glEvalMesh2(GL_POINT, 0, kU, 0, kV); });
  ASSERT_EQ(items.size(), size_t((kU + 1) * (kV + 1)));
  size_t n = 0;
  for (int v = 0; v <= kV; ++v)
    for (int u = 0; u <= kU; ++u, ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(items[n].token, GLenum(GL_POINT_TOKEN));
      ASSERT_EQ(items[n].vertices.size(), 1u);
      EXPECT_NEAR(items[n].vertices[0][0], kLeft + kSide * float(u) / kU, 1e-3f);
      EXPECT_NEAR(items[n].vertices[0][1], kBottom + kSide * float(v) / kV, 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EvaluatorMeshOrder, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

// Coverage of textured polygons without a texture chip: the vertices on
// the board's grid, as untextured and with the chip.
class TexturedSliver : public PrimitiveStack {};

using Point = std::array<double, 2>;

// The window's subpixel grid: vertices are placed on 1/256 pixel before the
// pixel-centre rule decides coverage.
constexpr double kSubpixels = 256.0;
Point onGrid(const Point &p) { return {std::round(p[0] * kSubpixels) / kSubpixels, std::round(p[1] * kSubpixels) / kSubpixels}; }

// The signed distance of (x, y) from the line a -> b (positive to its left).
double sideOf(const Point &a, const Point &b, double x, double y) {
  return ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])) / std::hypot(b[0] - a[0], b[1] - a[1]);
}

// The least distance of (x, y) inside triangle t (negative outside), t
// counter-clockwise.
double insideBy(const std::array<Point, 3> &t, double x, double y) {
  return std::min({sideOf(t[0], t[1], x, y), sideOf(t[1], t[2], x, y), sideOf(t[2], t[0], x, y)});
}

// A sliver a twentieth of a pixel wide whose edge passes a thousandth of a
// pixel inside the centre of pixel (14, 23), and on the 1/256 grid a
// three-ten-thousandth outside it. GL covers the pixels whose centres lie
// inside the triangle at the window's subpixel precision: the board's grid,
// textured by the board or not, and so the same without the texture chip.
TEST_P(TexturedSliver, CoversThePixelsOfTheBoardsGrid) {
  const std::array<Point, 3> sliver = {
      Point{20.2684007, 5.9253967}, Point{20.5204799, 8.3654172}, Point{14.2638325, 24.2166592}};
  const std::array<Point, 3> snapped = {onGrid(sliver[0]), onGrid(sliver[1]), onGrid(sliver[2])};
  // The case at hand: inside the exact triangle, outside on the grid.
  ASSERT_GT(insideBy(sliver, 14.5, 23.5), 5e-4);
  ASSERT_LT(insideBy(snapped, 14.5, 23.5), -2e-4);
  // An alpha texture under GL_MODULATE leaves the fragment's colour.
  std::vector<GLubyte> alphas(16 * 16);
  for (size_t i = 0; i < alphas.size(); ++i) alphas[i] = GLubyte(i * 37 + 11);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 16, 16, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alphas.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  for (const bool textured : {true, false}) {
    SCOPED_TRACE(textured ? "textured" : "untextured");
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (textured) glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    for (const Point &p : sliver) {
      glTexCoord2d(p[0] / 64, p[1] / 64);
      glVertex2d(p[0], p[1]);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    // Every pixel about the sliver whose centre the grid's triangle leaves
    // clearly in or out (a centre on an edge is the fill rule's).
    for (int y = 4; y < 26; ++y)
      for (int x = 12; x < 23; ++x) {
        const double by = insideBy(snapped, x + 0.5, y + 0.5);
        if (std::fabs(by) < 1e-4) continue;
        GLubyte got[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
        EXPECT_EQ(got[0] != 0, by > 0) << "pixel " << x << ", " << y;
      }
  }
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Modes, TexturedSliver, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

// ---------------------------------------------------------------------------
// Wide points after textured primitives: the device module's own textured
// rasterizers (without the texture chip) send one-pixel spans through the
// board's point size registers, and the points the board drew next came out
// one pixel wide.

class WidePointAfterTexturing : public PrimitiveStack {};

constexpr float kPointSize = 4;
// The untextured point, and the window square read round it.
constexpr float kPointX = 20.3f, kPointY = 20.4f;
constexpr int kReadX = 14, kReadY = 14, kReadSide = 12;

// The textured primitives drawn first, all away from the point's square.
struct PointCase {
  const char *name;
  GLenum mode;
  float vertices[3][2];
  int count;
  bool evaluated; // through a one-dimensional evaluator of the vertices
};
const PointCase kPointCases[] = {
    {"evaluated line strip", GL_LINE_STRIP, {{40, 4}, {60, 30}, {44, 44}}, 3, true},
    {"line strip", GL_LINE_STRIP, {{40, 4}, {60, 30}, {44, 44}}, 3, false},
    {"lines", GL_LINES, {{40, 4}, {60, 30}}, 2, false},
    {"line loop", GL_LINE_LOOP, {{40, 4}, {60, 30}, {44, 44}}, 3, false},
    {"triangle", GL_TRIANGLES, {{40, 4}, {60, 30}, {44, 44}}, 3, false},
    {"point", GL_POINTS, {{50, 10}}, 1, false},
};

void drawTextured(const PointCase &k) {
  glTexCoord2f(0.5f, 0.5f);
  if (k.evaluated) {
    GLfloat control[3][3];
    for (int i = 0; i < k.count; ++i) control[i][0] = k.vertices[i][0], control[i][1] = k.vertices[i][1], control[i][2] = 0;
    glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, k.count, &control[0][0]);
    glEnable(GL_MAP1_VERTEX_3);
    glBegin(k.mode);
    for (int i = 0; i <= 4; ++i) glEvalCoord1f(float(i) / 4);
    glEnd();
    glDisable(GL_MAP1_VERTEX_3);
    return;
  }
  glBegin(k.mode);
  for (int i = 0; i < k.count; ++i) glVertex2f(k.vertices[i][0], k.vertices[i][1]);
  glEnd();
}

// GL's square of an aliased point of even size s: s x s pixels round the
// pixel corner nearest to the point, [floor(x + 1/2) - s/2, + s).
bool inSquare(int x, int y) {
  const int s = int(kPointSize);
  const int x0 = int(std::floor(kPointX + 0.5f)) - s / 2, y0 = int(std::floor(kPointY + 0.5f)) - s / 2;
  return x >= x0 && x < x0 + s && y >= y0 && y < y0 + s;
}

// An untextured wide point drawn after a textured primitive (the point size
// set before it, not again) covers GL's whole square of its size.
TEST_P(WidePointAfterTexturing, CoversItsWholeSquare) {
  const GLubyte white[4] = {255, 255, 255, 255};
  const GLuint texture = bindNearestTexture(1, 1, white);
  glPointSize(kPointSize);
  for (const PointCase &k : kPointCases) {
    SCOPED_TRACE(k.name);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    drawTextured(k);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_POINTS);
    glVertex2f(kPointX, kPointY);
    glEnd();
    GLubyte rgb[kReadSide * kReadSide * 3] = {};
    glReadPixels(kReadX, kReadY, kReadSide, kReadSide, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    for (int y = 0; y < kReadSide; ++y)
      for (int x = 0; x < kReadSide; ++x)
        EXPECT_EQ(rgb[(y * kReadSide + x) * 3] != 0, inSquare(kReadX + x, kReadY + y))
            << "at " << kReadX + x << "," << kReadY + y;
  }
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Modes, WidePointAfterTexturing, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

} // namespace
} // namespace found_primitives_test
