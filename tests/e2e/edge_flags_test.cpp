// Edge flags and clip boundaries as GL draws them, through the whole stack in
// device-direct and pipeline mode, with and without the texture chip, in
// RGBA at 32 and 8 bits and in a colour-index window:
// - a polygon vertex takes the edge flag current when it is given, also one
//   set before glBegin, whichever way the vertices come (immediate calls,
//   glRect, arrays, display lists);
// - every edge of a strip, fan or quad strip is a boundary edge, before and
//   after clipping; edges clipping makes are boundary edges;
// - lines and points never look at the flag, whatever path fog, lighting or
//   texturing sends them down;
// - a point whose plane value is exactly 0 is inside a user clip plane;
// - a face of zero area is back-facing;
// - a line lying exactly on a pixel boundary lights the pixels at its
//   coordinate, in x as in y.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "stack_config.h"

namespace edge_flags_test {
namespace {

constexpr int kSide = 64;
constexpr int kClearIndex = 3;

struct EdgeConfig {
  StackConfig stack;
  bool index; // a colour-index window on the 8-bit desktop
};

void PrintTo(const EdgeConfig &c, std::ostream *out) {
  PrintTo(c.stack, out);
  if (c.index) *out << ", colour index";
}

std::string configName(const ::testing::TestParamInfo<EdgeConfig> &info) {
  const ::testing::TestParamInfo<StackConfig> stack(info.param.stack, info.index);
  return stackConfigName(stack) + (info.param.index ? "_Index" : "_Rgba");
}

// RGBA at 32 and 8 bits and colour index, each in both modes with and
// without the texture chip.
std::vector<EdgeConfig> everyConfig() {
  std::vector<EdgeConfig> out;
  for (const StackConfig &c : everyStackConfig()) out.push_back({c, false});
  for (bool chip : {true, false})
    for (bool pipeline : {false, true}) out.push_back({{pipeline, chip, 8}, true});
  return out;
}

// Which pixels of the 64 x 64 window are lit, row by row from the bottom.
using Lit = std::vector<bool>;

int count(const Lit &lit) {
  int n = 0;
  for (bool b : lit) n += b;
  return n;
}

class EdgeStack : public E2eStack, public ::testing::WithParamInterface<EdgeConfig> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().stack.textureChip, GetParam().stack.bitsPerPixel));
    if (GetParam().index) {
      ASSERT_TRUE(registry_->setDriverSetting("ColorIndexAcceleration", "TRUE"));
    }
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().stack.pipeline);
    std::string error;
    const bool opened = GetParam().index ? openIndexWindow(&window_, 100, 80, kSide, kSide, 8, 0, &error)
                                         : openGlWindow(&window_, 100, 80, kSide, kSide, &error);
    ASSERT_TRUE(opened) << error;
    glViewport(0, 0, kSide, kSide);
    glDisable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    windowCoordinates();
    white();
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  bool index() const { return GetParam().index; }
  // glOrtho(0, 64, 0, 64, -1, 1): object x, y are window pixels.
  static void windowCoordinates() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSide, 0, kSide, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  static void identityMatrices() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void white() const {
    if (index()) glIndexi(7);
    else glColor3f(1, 1, 1);
  }
  void clear() const {
    glClearIndex(kClearIndex);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  Lit lit() const {
    Lit out(size_t(kSide) * kSide);
    if (index()) {
      std::vector<GLubyte> pixels(out.size());
      glReadPixels(0, 0, kSide, kSide, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, pixels.data());
      for (size_t i = 0; i < out.size(); ++i) out[i] = pixels[i] != kClearIndex;
    } else {
      std::vector<GLubyte> pixels(out.size() * 4);
      glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      for (size_t i = 0; i < out.size(); ++i)
        out[i] = pixels[4 * i] != 0 || pixels[4 * i + 1] != 0 || pixels[4 * i + 2] != 0;
    }
    return out;
  }
  // The pixels draw lights on a cleared window.
  Lit drawn(const std::function<void()> &draw) const {
    clear();
    draw();
    return lit();
  }
public:
  // Lighting that leaves every lit fragment visible: white emission in
  // RGBA, colour indexes away from the clear index.
  static void lightingOn() {
    const GLfloat emission[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    const GLfloat indexes[3] = {9, 9, 9};
    glMaterialfv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, indexes);
    glEnable(GL_LIGHTING);
  }
  // Fog that leaves every fragment visible: the fog colour white, the fog
  // index 0 (which adds nothing to an index).
  static void fogOn() {
    const GLfloat colour[4] = {1, 1, 1, 1};
    glFogfv(GL_FOG_COLOR, colour);
    glFogf(GL_FOG_INDEX, 0);
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, 0.5f);
    glEnable(GL_FOG);
  }

protected:
  GlWindow window_;
};

void square() {
  glVertex2f(20, 20);
  glVertex2f(40, 20);
  glVertex2f(40, 40);
  glVertex2f(20, 40);
}

// ---------------------------------------------------------------------------
// Polygon edges take the flag current when each vertex is given, also one
// set before glBegin; the outlines and points of a polygon whose flags are
// all off are nothing, and a clipped one (by a user plane or the view
// volume) shows only the edge along the clip plane.
struct FlaggedWay {
  const char *name;
  // Draws with every polygon vertex given the flag, in its own way.
  std::function<void(GLboolean)> draw;
};

void triangle() {
  glVertex2f(20, 20);
  glVertex2f(40, 20);
  glVertex2f(30, 40);
}

void inBegin(GLenum mode, void (*vertices)()) {
  glBegin(mode);
  vertices();
  glEnd();
}

// A list of the vertices, called under the flag.
void calledList(GLboolean flag, bool flagInList) {
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  if (flagInList) glEdgeFlag(flag);
  inBegin(GL_POLYGON, square);
  glEndList();
  glEdgeFlag(flagInList ? !flag : flag);
  glCallList(list);
  glDeleteLists(list, 1);
}

void quadArray(GLboolean flag, bool flagArray) {
  const GLfloat xy[] = {20, 20, 40, 20, 40, 40, 20, 40};
  const GLboolean flags[] = {flag, flag, flag, flag};
  glEdgeFlag(flagArray ? !flag : flag);
  glVertexPointer(2, GL_FLOAT, 0, xy);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (flagArray) {
    glEdgeFlagPointer(0, flags);
    glEnableClientState(GL_EDGE_FLAG_ARRAY);
  }
  glDrawArrays(GL_QUADS, 0, 4);
  glDisableClientState(GL_EDGE_FLAG_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

const FlaggedWay kFlaggedWays[] = {
    {"RectUnderTheFlag",
     [](GLboolean f) {
       glEdgeFlag(f);
       glRectf(20, 20, 40, 40);
     }},
    {"TrianglesUnderTheFlag",
     [](GLboolean f) {
       glEdgeFlag(f);
       inBegin(GL_TRIANGLES, triangle);
     }},
    {"QuadsUnderTheFlag",
     [](GLboolean f) {
       glEdgeFlag(f);
       inBegin(GL_QUADS, square);
     }},
    {"PolygonUnderTheFlag",
     [](GLboolean f) {
       glEdgeFlag(f);
       inBegin(GL_POLYGON, square);
     }},
    {"FlagInsideBegin",
     [](GLboolean f) {
       glEdgeFlag(!f);
       glBegin(GL_TRIANGLES);
       glEdgeFlag(f);
       triangle();
       glEnd();
     }},
    {"ArrayUnderTheFlag", [](GLboolean f) { quadArray(f, false); }},
    {"FlagArray", [](GLboolean f) { quadArray(f, true); }},
    {"ListCalledUnderTheFlag", [](GLboolean f) { calledList(f, false); }},
    {"ListSettingTheFlag", [](GLboolean f) { calledList(f, true); }},
};

// The square of rows 20 to 40 cut by a vertical plane whose edge falls in
// columns first to last: that edge drawn, nothing else.
void expectOnlyTheCutEdge(const Lit &cut, int first, int last) {
  int alongThePlane = 0, elsewhere = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if (cut[size_t(y) * kSide + x]) ++(x >= first && x <= last && y >= 19 && y <= 40 ? alongThePlane : elsewhere);
  EXPECT_GE(alongThePlane, 19);
  EXPECT_EQ(elsewhere, 0);
}

TEST_P(EdgeStack, FlagsSetBeforeBeginHidePolygonEdges) {
  for (const GLenum mode : {GL_LINE, GL_POINT}) {
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    for (const FlaggedWay &way : kFlaggedWays) {
      SCOPED_TRACE(std::string(way.name) + (mode == GL_LINE ? " as lines" : " as points"));
      EXPECT_GT(count(drawn([&] { way.draw(GL_TRUE); })), 0) << "drawn with the flag on";
      EXPECT_EQ(count(drawn([&] { way.draw(GL_FALSE); })), 0);
    }
  }
  // A user plane keeping x <= 32 cuts the square: only the edge the cut made
  // is drawn.
  const GLdouble keepLeft[4] = {-1, 0, 0, 32};
  glClipPlane(GL_CLIP_PLANE0, keepLeft);
  glEnable(GL_CLIP_PLANE0);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  for (const GLenum primitive : {GL_QUADS, GL_POLYGON}) {
    SCOPED_TRACE(primitive == GL_QUADS ? "clipped quad" : "clipped polygon");
    glEdgeFlag(GL_FALSE);
    const Lit cut = drawn([&] { inBegin(primitive, square); });
    expectOnlyTheCutEdge(cut, 31, 32);
  }
  glDisable(GL_CLIP_PLANE0);
  // The view volume's near plane cuts the square where it leans out of it
  // (z = -1 at x = 22.5): again only the edge the cut made is drawn.
  for (const GLenum primitive : {GL_QUADS, GL_POLYGON}) {
    SCOPED_TRACE(primitive == GL_QUADS ? "quad cut by the near plane" : "polygon cut by the near plane");
    glEdgeFlag(GL_FALSE);
    const Lit cut = drawn([&] {
      glBegin(primitive);
      for (const auto &[x, y] : {std::array<float, 2>{20, 20}, {40, 20}, {40, 40}, {20, 40}})
        glVertex3f(x, y, (x - 32.5f) / 10);
      glEnd();
    });
    expectOnlyTheCutEdge(cut, 21, 23);
  }
  glEdgeFlag(GL_TRUE);
}

// ---------------------------------------------------------------------------
// Strips, fans and quad strips have no edge flags: cut by the top of the
// window or not, their outlines and points are the same whatever the flags.
struct StripCase {
  const char *name;
  GLenum primitive;
  std::vector<std::array<float, 2>> vertices;
};

const StripCase kStrips[] = {
    {"ClippedStrip", GL_TRIANGLE_STRIP, {{10, 10}, {50, 10}, {30, 80}}},
    {"ClippedFan", GL_TRIANGLE_FAN, {{10, 10}, {50, 10}, {30, 80}}},
    {"ClippedFanOfTwo", GL_TRIANGLE_FAN, {{10, 10}, {50, 10}, {50, 80}, {20, 90}}},
    {"ClippedQuadStrip", GL_QUAD_STRIP, {{10, 10}, {50, 10}, {10, 80}, {50, 75}}},
    {"Strip", GL_TRIANGLE_STRIP, {{10, 10}, {50, 10}, {30, 50}, {55, 50}}},
    {"Fan", GL_TRIANGLE_FAN, {{10, 10}, {50, 10}, {30, 50}, {12, 40}}},
};

TEST_P(EdgeStack, StripsFansAndQuadStripsDrawEveryEdge) {
  for (const GLenum mode : {GL_LINE, GL_POINT}) {
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    for (const StripCase &c : kStrips) {
      SCOPED_TRACE(std::string(c.name) + (mode == GL_LINE ? " as lines" : " as points"));
      auto draw = [&](const std::vector<GLboolean> &flags) {
        return drawn([&] {
          glBegin(c.primitive);
          for (size_t i = 0; i < c.vertices.size(); ++i) {
            glEdgeFlag(flags[i % flags.size()]);
            glVertex2f(c.vertices[i][0], c.vertices[i][1]);
          }
          glEnd();
        });
      };
      const Lit every = draw({GL_TRUE});
      EXPECT_GT(count(every), 0);
      EXPECT_EQ(draw({GL_TRUE, GL_FALSE, GL_FALSE}), every) << "flags T F F";
      EXPECT_EQ(draw({GL_FALSE}), every) << "flags all off";
      glEdgeFlag(GL_FALSE);
      EXPECT_EQ(drawn([&] {
                  glBegin(c.primitive);
                  for (const auto &v : c.vertices) glVertex2f(v[0], v[1]);
                  glEnd();
                }),
                every)
          << "flag off before glBegin";
      glEdgeFlag(GL_TRUE);
    }
  }
}

// ---------------------------------------------------------------------------
// Lines and points ignore the edge flag, also where fog, lighting or
// texturing send them down the software path, and after a fan left the flag
// off.
struct LineCase {
  const char *name;
  GLenum primitive;
};

const LineCase kLines[] = {{"Lines", GL_LINES}, {"LineStrip", GL_LINE_STRIP}, {"Points", GL_POINTS}};

struct Path {
  const char *name;
  std::function<void()> on, off;
};

// The paths a line or point takes: plain, fogged, lit and (in RGBA)
// textured by a white 1 x 1 texture made and bound here, which the caller
// deletes.
std::vector<Path> everyPath(bool index, GLuint *texture) {
  const GLubyte whiteTexel[4] = {255, 255, 255, 255};
  glGenTextures(1, texture);
  glBindTexture(GL_TEXTURE_2D, *texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whiteTexel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  std::vector<Path> paths = {{"Plain", [] {}, [] {}},
                             {"Fog", [] { EdgeStack::fogOn(); }, [] { glDisable(GL_FOG); }},
                             {"Lighting", [] { EdgeStack::lightingOn(); }, [] { glDisable(GL_LIGHTING); }}};
  if (!index) paths.push_back({"Texture", [] { glEnable(GL_TEXTURE_2D); }, [] { glDisable(GL_TEXTURE_2D); }});
  return paths;
}

TEST_P(EdgeStack, LinesAndPointsIgnoreTheFlag) {
  GLuint texture = 0;
  const std::vector<Path> paths = everyPath(index(), &texture);
  auto segment = [](GLenum primitive, bool flagInside) {
    glBegin(primitive);
    if (flagInside) glEdgeFlag(GL_TRUE);
    glVertex2f(10.5f, 20.5f);
    glVertex2f(50.5f, 40.5f);
    glEnd();
  };
  // An empty glBegin/glEnd validates: in device-direct mode with the path
  // off, the flag set next goes to the device as the application's.
  auto direct = [] {
    glBegin(GL_POINTS);
    glEnd();
  };
  for (const Path &path : paths) {
    for (const LineCase &c : kLines) {
      SCOPED_TRACE(std::string(path.name) + " " + c.name);
      auto underThePath = [&](const std::function<void()> &draw) {
        return drawn([&] {
          path.on();
          draw();
          path.off();
        });
      };
      direct();
      glEdgeFlag(GL_TRUE);
      const Lit every = underThePath([&] { segment(c.primitive, false); });
      EXPECT_GE(count(every), c.primitive == GL_POINTS ? 2 : 40);
      direct();
      glEdgeFlag(GL_FALSE);
      EXPECT_EQ(underThePath([&] { segment(c.primitive, false); }), every) << "flag off before glBegin";
      direct();
      glEdgeFlag(GL_FALSE);
      EXPECT_EQ(underThePath([&] { segment(c.primitive, true); }), every) << "flag set inside glBegin";
      direct();
      glEdgeFlag(GL_TRUE);
      glBegin(GL_TRIANGLE_FAN); // two vertices: nothing drawn, the flag left off
      glEdgeFlag(GL_FALSE);
      glVertex2f(1, 1);
      glVertex2f(2, 1);
      glEnd();
      EXPECT_EQ(underThePath([&] { segment(c.primitive, false); }), every) << "after an unfinished fan";
    }
  }
  glEdgeFlag(GL_TRUE);
  glDeleteTextures(1, &texture);
}

// Lines, a strip and points drawn one after another under fog or lighting,
// with the flag turned off in each way it can be and never set again: each
// draws its 40, 40 and 2 pixels, not only the first after a draw in
// device-direct mode.
struct FlagOffWay {
  const char *name;
  void (*off)();
};

const FlagOffWay kFlagOffWays[] = {
    {"SetAlone", [] { glEdgeFlag(GL_FALSE); }},
    {"LeftByAnUnfinishedFan",
     [] {
       glBegin(GL_TRIANGLE_FAN);
       glEdgeFlag(GL_FALSE);
       glVertex2f(1, 1);
       glVertex2f(2, 1);
       glEnd();
     }},
    {"FromAnArray",
     [] {
       // A triangle left of the window: nothing drawn, every flag off.
       const GLfloat xy[] = {-20, 5, -10, 5, -15, 15};
       const GLboolean flags[] = {GL_FALSE, GL_FALSE, GL_FALSE};
       glVertexPointer(2, GL_FLOAT, 0, xy);
       glEdgeFlagPointer(0, flags);
       glEnableClientState(GL_VERTEX_ARRAY);
       glEnableClientState(GL_EDGE_FLAG_ARRAY);
       glDrawArrays(GL_TRIANGLES, 0, 3);
       glDisableClientState(GL_EDGE_FLAG_ARRAY);
       glDisableClientState(GL_VERTEX_ARRAY);
     }},
};

TEST_P(EdgeStack, LinesAndPointsInARowIgnoreTheFlag) {
  const Path paths[] = {{"Fog", [this] { fogOn(); }, [] { glDisable(GL_FOG); }},
                        {"Lighting", [this] { lightingOn(); }, [] { glDisable(GL_LIGHTING); }}};
  auto segment = [](GLenum primitive, float y) {
    glBegin(primitive);
    glVertex2f(10.5f, y);
    glVertex2f(50.5f, y + 10);
    glEnd();
  };
  auto inARow = [&] {
    segment(GL_LINES, 2.5f);
    segment(GL_LINE_STRIP, 22.5f);
    segment(GL_POINTS, 42.5f);
    segment(GL_LINES, 50.5f);
  };
  constexpr int kPixels = 40 + 40 + 2 + 40;
  for (const Path &path : paths) {
    glEdgeFlag(GL_TRUE);
    const Lit every = drawn([&] {
      path.on();
      inARow();
      path.off();
    });
    EXPECT_EQ(count(every), kPixels) << path.name << " with the flag on";
    for (const FlagOffWay &way : kFlagOffWays) {
      SCOPED_TRACE(std::string(path.name) + " " + way.name);
      glEdgeFlag(GL_TRUE);
      const Lit offFirst = drawn([&] {
        way.off();
        path.on();
        inARow();
        path.off();
      });
      EXPECT_EQ(count(offFirst), kPixels);
      EXPECT_TRUE(offFirst == every);
      // The flag turned off while the path is on.
      const Lit offUnderThePath = drawn([&] {
        path.on();
        way.off();
        inARow();
        path.off();
      });
      EXPECT_EQ(count(offUnderThePath), kPixels) << "flag turned off under the path";
      EXPECT_TRUE(offUnderThePath == every) << "flag turned off under the path";
    }
  }
  glEdgeFlag(GL_TRUE);
}

// ---------------------------------------------------------------------------
// A point whose plane value is exactly 0 is inside the plane, whatever the
// plane's direction; so is a line's end on it.
struct OnPlaneCase {
  const char *name;
  GLdouble plane[4];
};

const OnPlaneCase kOnPlane[] = {
    {"Oblique", {-0.5, 0.5, -0.375, 0.125}},
    {"ObliqueReversed", {0.5, -0.5, 0.375, -0.125}},
    {"AxisX", {1, 0, 0, 0.125}},
    {"AxisXReversed", {-1, 0, 0, -0.125}},
    {"DepthOnly", {0, 0, 1, -0.5}},
};

TEST_P(EdgeStack, PointsOnAUserClipPlaneAreDrawn) {
  identityMatrices();
  for (const OnPlaneCase &c : kOnPlane) {
    SCOPED_TRACE(c.name);
    glClipPlane(GL_CLIP_PLANE0, c.plane);
    glEnable(GL_CLIP_PLANE0);
    for (const float size : {6.0f, 1.0f}) {
      glPointSize(size);
      const int expected = int(size * size);
      EXPECT_EQ(count(drawn([] {
                  glBegin(GL_POINTS);
                  glVertex3f(-0.125f, 0.0f, 0.5f);
                  glEnd();
                })),
                expected)
          << "size " << size;
    }
    glPointSize(1);
    glDisable(GL_CLIP_PLANE0);
  }
}

// ---------------------------------------------------------------------------
// A face of zero area is back-facing whichever way round the front is (a
// vertical one, a quarter pixel off the pixel boundary).
struct ZeroAreaCase {
  const char *name;
  GLenum frontFace, frontMode, backMode;
  bool drawn; // the back mode draws the degenerate face's edge
};

const ZeroAreaCase kZeroArea[] = {
    {"ClockwiseBackFilled", GL_CW, GL_LINE, GL_FILL, false},
    {"ClockwiseBackLines", GL_CW, GL_FILL, GL_LINE, true},
    {"CounterClockwiseBackFilled", GL_CCW, GL_LINE, GL_FILL, false},
    {"CounterClockwiseBackLines", GL_CCW, GL_FILL, GL_LINE, true},
};

TEST_P(EdgeStack, ZeroAreaFacesAreBackFacing) {
  identityMatrices();
  const std::vector<std::function<void()>> faces = {
      [] { glRectf(-0.3671875f, 0.25f, -0.3671875f, 0.625f); },
      [] {
        glBegin(GL_TRIANGLES);
        glVertex2f(-0.3671875f, 0.25f);
        glVertex2f(-0.3671875f, 0.625f);
        glVertex2f(-0.3671875f, 0.4375f);
        glEnd();
      }};
  for (const ZeroAreaCase &c : kZeroArea) {
    for (size_t f = 0; f < faces.size(); ++f) {
      SCOPED_TRACE(std::string(c.name) + (f == 0 ? " rect" : " triangle"));
      glFrontFace(c.frontFace);
      glPolygonMode(GL_FRONT, c.frontMode);
      glPolygonMode(GL_BACK, c.backMode);
      const int n = count(drawn(faces[f]));
      if (c.drawn) EXPECT_GT(n, 0);
      else EXPECT_EQ(n, 0);
    }
  }
  glFrontFace(GL_CCW);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// ---------------------------------------------------------------------------
// A line lying exactly on a pixel boundary lights the pixels at its
// coordinate, in x as in y (x = 10 column 10, y = 15 row 15), and a wide one
// the band round it the same way (width 3 at x = 10: columns 9 to 11), on
// every path that draws it: the board's rasterizer, the software path fog
// and lighting take, and the driver's own textured rasterizer (RGBA without
// the texture chip).
struct BoundaryLine {
  const char *name;
  float x0, y0, x1, y1, width;
  int left, right, bottom, top; // the lit pixels, inclusive
};

const BoundaryLine kBoundaryLines[] = {
    {"VerticalUp", 10, 5, 10, 25, 1, 10, 10, 5, 24},
    {"VerticalDown", 10, 25, 10, 5, 1, 10, 10, 5, 24},
    {"HorizontalRight", 5, 15, 25, 15, 1, 5, 24, 15, 15},
    {"HorizontalLeft", 25, 15, 5, 15, 1, 5, 24, 15, 15},
    {"VerticalWidth2", 10, 5, 10, 25, 2, 9, 10, 5, 24},
    {"HorizontalWidth2", 5, 15, 25, 15, 2, 5, 24, 14, 15},
    {"VerticalWidth3", 10, 5, 10, 25, 3, 9, 11, 5, 24},
    {"HorizontalWidth3", 5, 15, 25, 15, 3, 5, 24, 14, 16},
};

// The lit pixels as "x,y" text, so that a difference names them.
std::string litPixels(const Lit &lit) {
  std::string out;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if (lit[size_t(y) * kSide + x]) out += std::to_string(x) + "," + std::to_string(y) + " ";
  return out;
}

Lit litRectangle(int left, int right, int bottom, int top) {
  Lit out(size_t(kSide) * kSide);
  for (int y = bottom; y <= top; ++y)
    for (int x = left; x <= right; ++x) out[size_t(y) * kSide + x] = true;
  return out;
}

TEST_P(EdgeStack, LinesOnPixelBoundariesLightThePixelsAtTheirCoordinate) {
  GLuint texture = 0;
  const std::vector<Path> paths = everyPath(index(), &texture);
  glTexCoord2f(0.5f, 0.5f);
  for (const Path &path : paths)
    for (const BoundaryLine &k : kBoundaryLines) {
      SCOPED_TRACE(std::string(path.name) + " " + k.name);
      const Lit got = drawn([&] {
        path.on();
        glLineWidth(k.width);
        glBegin(GL_LINES);
        glVertex2f(k.x0, k.y0);
        glVertex2f(k.x1, k.y1);
        glEnd();
        glLineWidth(1);
        path.off();
      });
      EXPECT_EQ(litPixels(got), litPixels(litRectangle(k.left, k.right, k.bottom, k.top)));
    }
  glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(Configs, EdgeStack, ::testing::ValuesIn(everyConfig()), configName);

} // namespace
} // namespace edge_flags_test
