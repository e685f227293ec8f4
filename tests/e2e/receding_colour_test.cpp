// Smooth colours of primitives that recede under a frustum are interpolated
// at the eye-space point, in both modes: a triangle and a line receding from
// 1.5 to 8 units in front of the eye, each pixel away from the edges
// compared with the colour interpolated at the point of the primitive
// that the pixel centre looks at; in RGBA, and the triangle's indexes in a
// colour-index window.
#include "mode_fixture.h"

#include <cmath>
#include <vector>

namespace receding_colour_test {
namespace {

struct Vec3 {
  double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The frustum: near 1, far 10, x in [-1, 1] and y in [-0.8, 0.8] at the
// near plane over the 200 x 160 viewport.
constexpr double kRight = 1.0, kTop = 0.8, kNear = 1.0, kFar = 10.0;
// Eye-space vertices, red, green and blue.
constexpr Vec3 kTriangle[3] = {{-1.2, -0.9, -1.5}, {1.5, -1.0, -2.0}, {0.5, 4.0, -8.0}};
// Largest difference from the expected value, in levels of 255 per channel: one for
// the conversion to 8 bits, one for arithmetic order.
constexpr int kTolerance = 2;

void useFrustum() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-kRight, kRight, -kTop, kTop, kNear, kFar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glShadeModel(GL_SMOOTH);
}

class RecedingColour : public ModeStack {
protected:
  void SetUp() override {
    ModeStack::SetUp();
    if (HasFatalFailure()) return;
    useFrustum();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void checkTriangle(bool textured);
  std::vector<GLubyte> window() {
    std::vector<GLubyte> pixels(size_t(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
};

// The eye-space ray through the centre of pixel (x, y) of the 200 x 160
// viewport: points s * ray.
Vec3 ray(double x, double y) {
  constexpr double kWidth = 200, kHeight = 160;
  const double ndcX = (x + 0.5) / (kWidth / 2.0) - 1.0, ndcY = (y + 0.5) / (kHeight / 2.0) - 1.0;
  return {ndcX * kRight / kNear, ndcY * kTop / kNear, -1.0};
}

// The barycentric weights of the triangle's point that pixel (x, y) shows.
void weightsAt(int x, int y, double w[3]) {
  const Vec3 a = kTriangle[0], b = kTriangle[1], c = kTriangle[2];
  const Vec3 normal = cross(b - a, c - a);
  const Vec3 d = ray(x, y);
  const double s = dot(normal, a) / dot(normal, d);
  const Vec3 p{d.x * s, d.y * s, d.z * s};
  const double whole = dot(normal, normal);
  w[0] = dot(normal, cross(b - p, c - p)) / whole;
  w[1] = dot(normal, cross(c - p, a - p)) / whole;
  w[2] = dot(normal, cross(a - p, b - p)) / whole;
}

// The pixel and its eight neighbours show points inside the triangle.
bool awayFromEdges(int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      double w[3];
      weightsAt(x + dx, y + dy, w);
      if (!(w[0] > 0 && w[1] > 0 && w[2] > 0)) return false;
    }
  return true;
}

// The smooth triangle, red, green and blue at its corners; textured, with a
// white texture that GL_MODULATE leaves the colours as they are (the
// texture chip applies it; without one the software rasterizers draw
// textured primitives in both modes, colours linear on the screen).
void drawTriangle(bool textured) {
  static const GLubyte kWhite[2 * 2 * 4] = {255, 255, 255, 255, 255, 255, 255, 255,
                                            255, 255, 255, 255, 255, 255, 255, 255};
  GLuint texture = 0;
  if (textured) {
    texture = bindNearestTexture(2, 2, kWhite, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
  }
  glBegin(GL_TRIANGLES);
  const GLfloat colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const GLfloat coords[3][2] = {{0.1f, 0.1f}, {0.9f, 0.2f}, {0.5f, 0.9f}};
  for (int i = 0; i < 3; ++i) {
    glColor3fv(colours[i]);
    glTexCoord2fv(coords[i]);
    glVertex3d(kTriangle[i].x, kTriangle[i].y, kTriangle[i].z);
  }
  glEnd();
  if (textured) {
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
  }
}

TEST_P(RecedingColour, TriangleColoursAreInterpolatedAtTheEyeSpacePoint) {
  for (const bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "textured" : "untextured");
    glClear(GL_COLOR_BUFFER_BIT);
    checkTriangle(textured);
  }
}

void RecedingColour::checkTriangle(bool textured) {
  drawTriangle(textured);
  const std::vector<GLubyte> pixels = window();
  int compared = 0, differing = 0, worst = 0;
  for (int y = 1; y + 1 < kHeight; ++y)
    for (int x = 1; x + 1 < kWidth; ++x) {
      if (!awayFromEdges(x, y)) continue;
      double w[3];
      weightsAt(x, y, w);
      ++compared;
      const GLubyte *p = &pixels[(size_t(y) * kWidth + x) * 4];
      int off = 0;
      for (int c = 0; c < 3; ++c) off = std::max(off, std::abs(int(p[c]) - int(std::lround(w[c] * 255.0))));
      worst = std::max(worst, off);
      if (off > kTolerance && differing++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                      << ", expected " << w[0] * 255 << " " << w[1] * 255 << " " << w[2] * 255;
    }
  EXPECT_GT(compared, 2000);
  EXPECT_EQ(differing, 0) << "of " << compared << " pixels; worst " << worst << " levels";
}

// A line from the near vertex to the far one: the colour at the point of
// the segment each lit pixel's row looks at.
TEST_P(RecedingColour, LineColoursAreInterpolatedAtTheEyeSpacePoint) {
  const Vec3 a = kTriangle[0], b = kTriangle[2];
  glBegin(GL_LINES);
  glColor3f(1, 0, 0);
  glVertex3d(a.x, a.y, a.z);
  glColor3f(0, 0, 1);
  glVertex3d(b.x, b.y, b.z);
  glEnd();
  const std::vector<GLubyte> pixels = window();
  // The line is y-major: each row it lights shows the segment's point whose
  // window y is the row's centre.
  int compared = 0, differing = 0, worst = 0;
  for (int y = 0; y < kHeight; ++y) {
    // Eye-space point of the segment at window y: a + t (b - a) with
    // ndc y = (p.y * near / -p.z) / top.
    const double ndcY = (y + 0.5) / (kHeight / 2.0) - 1.0;
    const double k = ndcY * kTop / kNear; // p.y = k * -p.z
    const double t = (k * -a.z - a.y) / ((b.y - a.y) + k * (b.z - a.z));
    if (!(t > 0.02 && t < 0.98)) continue;
    for (int x = 0; x < kWidth; ++x) {
      const GLubyte *p = &pixels[(size_t(y) * kWidth + x) * 4];
      if (p[0] == 0 && p[2] == 0) continue;
      ++compared;
      const int off = std::max(std::abs(int(p[0]) - int(std::lround((1 - t) * 255.0))),
                               std::abs(int(p[2]) - int(std::lround(t * 255.0))));
      worst = std::max(worst, off);
      if (off > kTolerance && differing++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << int(p[0]) << " " << int(p[2]) << ", expected "
                      << (1 - t) * 255 << " " << t * 255;
    }
  }
  EXPECT_GT(compared, 50);
  EXPECT_EQ(differing, 0) << "of " << compared << " pixels; worst " << worst << " levels";
}

INSTANTIATE_BOTH_MODES(RecedingColour);


// The board's double-buffered colour-index format on an eight-bit desktop.
class RecedingIndex : public E2eStack, public ::testing::WithParamInterface<bool> {
protected:
  static constexpr int kWidth = 200, kHeight = 160;
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardOption("DefaultSettings.BitsPerPel", 8));
    ASSERT_TRUE(registry_->setDriverSetting("ColorIndexAcceleration", "TRUE"));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam());
    std::string error;
    ASSERT_TRUE(openIndexWindow(&window_, 100, 80, kWidth, kHeight, 8, 0, &error)) << error;
    glViewport(0, 0, kWidth, kHeight);
    useFrustum();
    glClearIndex(0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  GlWindow window_;
};

TEST_P(RecedingIndex, TriangleIndexesAreInterpolatedAtTheEyeSpacePoint) {
  const float indexes[3] = {16, 240, 128};
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) {
    glIndexf(indexes[i]);
    glVertex3d(kTriangle[i].x, kTriangle[i].y, kTriangle[i].z);
  }
  glEnd();
  std::vector<GLubyte> pixels(size_t(kWidth) * kHeight);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, pixels.data());
  int compared = 0, differing = 0, worst = 0;
  for (int y = 1; y + 1 < kHeight; ++y)
    for (int x = 1; x + 1 < kWidth; ++x) {
      if (!awayFromEdges(x, y)) continue;
      double w[3];
      weightsAt(x, y, w);
      const double expected = w[0] * indexes[0] + w[1] * indexes[1] + w[2] * indexes[2];
      ++compared;
      const int got = pixels[size_t(y) * kWidth + x];
      const int off = std::abs(got - int(std::lround(expected)));
      worst = std::max(worst, off);
      if (off > kTolerance && differing++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << got << ", expected " << expected;
    }
  EXPECT_GT(compared, 2000);
  EXPECT_EQ(differing, 0) << "of " << compared << " pixels; worst " << worst << " levels";
}

INSTANTIATE_BOTH_MODES(RecedingIndex);

} // namespace
} // namespace receding_colour_test
