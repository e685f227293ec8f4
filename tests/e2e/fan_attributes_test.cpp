// Generated texture coordinates and fog stay with their own vertex when a
// fan, strip or set of triangles is drawn in runs of like-facing triangles
// (two-sided lighting set, lighting off) and the first run is clipped: the
// second triangle's pixels take the values interpolated from its own three
// vertices. In both modes, with and without the texture chip, in RGBA and
// (fog) in colour index.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "index_window.h"
#include "stack_config.h"

namespace fan_attributes_test {
namespace {

constexpr int kSide = 64;

struct Point {
  float x, y, z;
};

// The hub, the vertex the first (back-facing) triangle adds, and the two
// vertices of the second (front-facing) triangle.
constexpr Point kHub{-0.5f, 0.5f, -0.75f}, kFarOut{1.5f, 0.0f, 0.0f}, kInside{0.9f, 0.0f, 0.0f},
    kSecond{0.5f, -0.5f, 0.0f}, kThird{0.75f, 0.25f, 0.0f};
// Pixels of the second triangle.
constexpr int kProbes[][2] = {{30, 40}, {40, 36}, {44, 30}};

enum class Shape { Fan, Strip, Triangles };
enum class Source { Generated, Given, Fog };

struct Case {
  Shape shape;
  Source source;
  bool twoSided;
  bool firstOutside; // the first triangle reaches beyond the view volume
};

std::string describe(const Case &c) {
  const char *shapes[] = {"fan", "strip", "triangles"};
  const char *sources[] = {"generated coordinates", "given coordinates", "fog"};
  return std::string(shapes[int(c.shape)]) + ", " + sources[int(c.source)] + (c.twoSided ? ", two-sided" : "") +
         (c.firstOutside ? ", first triangle clipped" : "");
}

// s = x / 8 + 1/2 and t = y / 8 + 1/2 of an object point.
float sOf(float x) { return x / 8.0f + 0.5f; }

// The barycentric weights of window point (px, py) in the triangle a, b, c
// given in object coordinates under identity matrices.
void weights(float px, float py, const Point &a, const Point &b, const Point &c, double w[3]) {
  auto wx = [](float x) { return (double(x) + 1.0) * kSide / 2.0; };
  const double ax = wx(a.x), ay = wx(a.y), bx = wx(b.x), by = wx(b.y), cx = wx(c.x), cy = wx(c.y);
  const double area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
  w[0] = ((bx - px) * (cy - py) - (cx - px) * (by - py)) / area;
  w[1] = ((cx - px) * (ay - py) - (ax - px) * (cy - py)) / area;
  w[2] = 1.0 - w[0] - w[1];
}

class FanAttributes : public ConfiguredStack {
protected:
  FanAttributes() : ConfiguredStack(kSide, kSide) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    glDisable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Red 0 or 255 across s, green 0 or 255 across t.
    const GLubyte texels[2][2][3] = {{{0, 0, 0}, {255, 0, 0}}, {{0, 255, 0}, {255, 255, 0}}};
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const GLfloat sPlane[4] = {0.125f, 0, 0, 0.5f}, tPlane[4] = {0, 0.125f, 0, 0.5f};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, tPlane);
    const GLfloat black[4] = {0, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, black);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, 1);
  }
  void TearDown() override {
    glDeleteTextures(1, &texture_);
    ConfiguredStack::TearDown();
  }
  static void vertex(const Case &c, const Point &p) {
    if (c.source == Source::Given) glTexCoord2f(sOf(p.x), sOf(p.y));
    glVertex3f(p.x, p.y, p.z);
  }
  void draw(const Case &c) {
    glClearColor(0, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, c.twoSided ? GL_TRUE : GL_FALSE);
    if (c.source == Source::Fog) {
      glEnable(GL_FOG);
    } else {
      glEnable(GL_TEXTURE_2D);
      if (c.source == Source::Generated) {
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
      }
    }
    const Point &first = c.firstOutside ? kFarOut : kInside;
    switch (c.shape) {
    case Shape::Fan:
      glBegin(GL_TRIANGLE_FAN);
      for (const Point *p : {&kHub, &first, &kSecond, &kThird}) vertex(c, *p);
      break;
    case Shape::Strip: // (first, second, hub) and (second, hub, third)
      glBegin(GL_TRIANGLE_STRIP);
      for (const Point *p : {&first, &kSecond, &kHub, &kThird}) vertex(c, *p);
      break;
    case Shape::Triangles:
      glBegin(GL_TRIANGLES);
      for (const Point *p : {&kHub, &first, &kSecond, &kHub, &kSecond, &kThird}) vertex(c, *p);
      break;
    }
    glEnd();
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  // The colour GL gives pixel (px, py) of the second triangle.
  static std::array<int, 3> expected(const Case &c, int px, int py) {
    const float cx = float(px) + 0.5f, cy = float(py) + 0.5f;
    if (c.source == Source::Fog) {
      double w[3];
      weights(cx, cy, kHub, kSecond, kThird, w);
      const double z = w[0] * kHub.z + w[1] * kSecond.z + w[2] * kThird.z;
      const int level = int(std::lround(255.0 * (1.0 - std::fabs(z))));
      return {level, level, level};
    }
    // Linear filtering between the two texels, whose centres lie at s 1/4
    // and 3/4: every probe's s and t lie between them.
    auto level = [](float windowCoordinate) {
      const double s = sOf(windowCoordinate / (kSide / 2.0f) - 1.0f);
      return int(std::lround(255.0 * (2.0 * s - 0.5)));
    };
    return {level(cx), level(cy), 0};
  }
  GLuint texture_ = 0;
};

TEST_P(FanAttributes, SecondTriangleTakesItsOwnVerticesValues) {
  for (const Source source : {Source::Generated, Source::Given, Source::Fog})
    for (const Shape shape : {Shape::Fan, Shape::Strip, Shape::Triangles})
      for (const bool twoSided : {true, false})
        for (const bool outside : {true, false}) {
          const Case c{shape, source, twoSided, outside};
          SCOPED_TRACE(describe(c));
          draw(c);
          for (const auto &probe : kProbes) {
            GLubyte rgba[4] = {};
            glReadPixels(probe[0], probe[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            const std::array<int, 3> want = expected(c, probe[0], probe[1]);
            for (int i = 0; i < 3; ++i)
              EXPECT_NEAR(int(rgba[i]), want[i], 2) << "pixel (" << probe[0] << ", " << probe[1] << ") channel " << i;
          }
        }
}

// The same fog in a colour-index window (fog and the fan go down the
// pipeline in both modes there): vertex index 0 and fog index 200 give
// 200 (1 - f), f = 1 - |z| of the pixel's eye z.
class FanFogIndex : public IndexWindowStack {
protected:
  FanFogIndex() : IndexWindowStack(kSide, kSide, 0) {}
};

TEST_P(FanFogIndex, SecondTriangleTakesItsOwnVerticesFog) {
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, 0);
  glFogf(GL_FOG_END, 1);
  glFogf(GL_FOG_INDEX, 200);
  for (const bool twoSided : {true, false})
    for (const bool outside : {true, false}) {
      SCOPED_TRACE(std::string(twoSided ? "two-sided" : "one-sided") + (outside ? ", first triangle clipped" : ""));
      glClearIndex(0);
      glClear(GL_COLOR_BUFFER_BIT);
      glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided ? GL_TRUE : GL_FALSE);
      glEnable(GL_FOG);
      glIndexi(0);
      glBegin(GL_TRIANGLE_FAN);
      for (const Point *p : {&kHub, outside ? &kFarOut : &kInside, &kSecond, &kThird}) glVertex3f(p->x, p->y, p->z);
      glEnd();
      glDisable(GL_FOG);
      for (const auto &probe : kProbes) {
        double w[3];
        weights(float(probe[0]) + 0.5f, float(probe[1]) + 0.5f, kHub, kSecond, kThird, w);
        const double z = w[0] * kHub.z + w[1] * kSecond.z + w[2] * kThird.z;
        GLubyte index = 0;
        glReadPixels(probe[0], probe[1], 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &index);
        EXPECT_NEAR(int(index), 200.0 * std::fabs(z), 1.0) << "pixel (" << probe[0] << ", " << probe[1] << ")";
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FanFogIndex, ::testing::ValuesIn(indexWindowConfigs()), stackConfigName);

std::vector<StackConfig> configs() {
  std::vector<StackConfig> out;
  for (bool chip : {true, false})
    for (bool pipeline : {false, true}) out.push_back({pipeline, chip, 32});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Modes, FanAttributes, ::testing::ValuesIn(configs()), stackConfigName);

} // namespace
} // namespace fan_attributes_test
