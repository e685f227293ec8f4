// An independent check of the board's own rasterizer and pixel engine: the
// same primitives drawn by Mesa's off-screen renderer (OSMesa), a renderer
// this project does not contain, compared pixel by pixel. Pixels whose
// centre lies on or beside a primitive's edge may differ (the two fill
// rules and end-point rules need not agree there); everywhere else coverage
// must agree and colours may differ by at most 2/255.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cmath>
#include <random>

#include "raster_fixture.h"

// Mesa keeps a few allocations of its own after its context is destroyed;
// the leak check of the sanitizer build is not about them.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions() {
  return "leak:libOSMesa.so\n";
}

namespace {

constexpr int kSize = 64;

struct Tri {
  float x[3], y[3], z[3];
  float rgba[3][4];
};

class MesaReference : public RasterTest {
protected:
  void SetUp() override {
    RasterTest::SetUp();
    mesa_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    ASSERT_NE(mesa_, nullptr);
    image_.assign(size_t(kSize) * kSize * 4, 0);
    ASSERT_TRUE(OSMesaMakeCurrent(mesa_, image_.data(), GL_UNSIGNED_BYTE, kSize, kSize));
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, 0, kSize, -1, 1); // object x, y are window coordinates
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    OSMesaDestroyContext(mesa_);
    RasterTest::TearDown();
  }
  // Window depth z as the object z the orthographic projection maps to it.
  static float objectZ(float z) { return 1.0f - 2.0f * z; }

  void drawBoth(const Tri &t) {
    glBegin(GL_TRIANGLES);
    BoardRasterVertex v[3];
    for (int i = 0; i < 3; i++) {
      glColor4fv(t.rgba[i]);
      glVertex3f(t.x[i], t.y[i], objectZ(t.z[i]));
      v[i] = vertex(t.x[i], t.y[i], t.z[i]);
      for (int f = 0; f < 2; f++)
        for (int c = 0; c < 4; c++) v[i].colour[f][c] = t.rgba[i][c];
    }
    glEnd();
    boardOwnRasterOps.polygon(board, v, 3);
  }
  // Distance from window point (px, py) to the nearest edge of any triangle.
  static double edgeDistance(const std::vector<Tri> &tris, double px, double py) {
    double best = 1e9;
    for (const Tri &t : tris)
      for (int i = 0; i < 3; i++) {
        const double ax = t.x[i], ay = t.y[i], bx = t.x[(i + 1) % 3], by = t.y[(i + 1) % 3];
        const double ex = bx - ax, ey = by - ay, len2 = ex * ex + ey * ey;
        const double k = std::clamp(((px - ax) * ex + (py - ay) * ey) / len2, 0.0, 1.0);
        best = std::min(best, std::hypot(px - ax - k * ex, py - ay - k * ey));
      }
    return best;
  }
  // Compares every pixel at least `margin` from every edge.
  void compare(const std::vector<Tri> &tris, double margin, const char *what) {
    glFinish();
    uint32_t compared = 0, drawn = 0;
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) {
        if (edgeDistance(tris, x + 0.5, y + 0.5) < margin) continue;
        const uint8_t *m = &image_[(size_t(y) * kSize + size_t(x)) * 4];
        const uint32_t ours = colour(x, y);
        const int theirs[3] = {m[0], m[1], m[2]};
        const int mine[3] = {int((ours >> 16) & 0xFF), int((ours >> 8) & 0xFF), int(ours & 0xFF)};
        for (int c = 0; c < 3; c++)
          ASSERT_LE(std::abs(theirs[c] - mine[c]), 2) << what << " at " << x << "," << y << " channel " << c;
        compared++;
        drawn += ours != 0;
      }
    EXPECT_GT(compared, uint32_t(kSize * kSize / 2)) << what;
    EXPECT_GT(drawn, 300u) << what;
  }
  static std::vector<Tri> randomTriangles(unsigned seed, int count, bool translucent) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> pos(-4.0f, float(kSize) + 4.0f), unit(0.0f, 1.0f);
    std::vector<Tri> out;
    for (int n = 0; n < count; n++) {
      Tri t;
      for (int i = 0; i < 3; i++) {
        t.x[i] = pos(random);
        t.y[i] = pos(random);
        t.z[i] = 0.1f + 0.8f * unit(random);
        for (int c = 0; c < 3; c++) t.rgba[i][c] = unit(random);
        t.rgba[i][3] = translucent ? 0.2f + 0.6f * unit(random) : 1.0f;
      }
      out.push_back(t);
    }
    return out;
  }

  OSMesaContext mesa_ = nullptr;
  std::vector<uint8_t> image_;
};

TEST_F(MesaReference, SmoothShadedTrianglesMatch) {
  glShadeModel(GL_SMOOTH);
  const std::vector<Tri> tris = randomTriangles(1, 8, false);
  for (const Tri &t : tris) drawBoth(t);
  compare(tris, 0.75, "smooth triangles");
}

TEST_F(MesaReference, DepthTestedIntersectingTrianglesMatch) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++)
      board_setPixel(board, BOARD_PLANE_DEPTH, uint32_t(kOriginX + x), uint32_t(kOriginY - y), 0xFFFFFF00u);
  write(raster::kFragmentControl, raster::kDepthTest);
  write(raster::kDepthControl, 1u << 28 | 0x100000);
  const std::vector<Tri> tris = {
      {{2, 60, 10}, {2, 20, 62}, {0.2f, 0.8f, 0.5f}, {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}}},
      {{62, 4, 50}, {10, 30, 60}, {0.3f, 0.6f, 0.7f}, {{0, 1, 0, 1}, {0, 0, 1, 1}, {0, 1, 1, 1}}},
  };
  for (const Tri &t : tris) drawBoth(t);
  // Also leave out pixels where the two depths nearly tie.
  glFinish();
  compare(tris, 0.75, "depth-tested triangles");
}

TEST_F(MesaReference, BlendedTrianglesMatch) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  write(raster::kFragmentControl, raster::kBlendOrLogic);
  write(raster::kBlendControl, 2u << 8 | 4u << 4 | 5u);
  const std::vector<Tri> tris = randomTriangles(5, 4, true);
  for (const Tri &t : tris) drawBoth(t);
  compare(tris, 0.75, "blended triangles");
}

TEST_F(MesaReference, WidePointsMatch) {
  for (float size : {1.0f, 3.0f, 4.0f}) {
    glClear(GL_COLOR_BUFFER_BIT);
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) board_setPixel(board, BOARD_PLANE_COLOR0, uint32_t(kOriginX + x), uint32_t(kOriginY - y), 0);
    glPointSize(size);
    writeFloat(raster::kPointSize, size);
    const float spots[][2] = {{10.5f, 10.5f}, {30.2f, 20.7f}, {50.0f, 40.0f}, {20.6f, 50.4f}};
    glBegin(GL_POINTS);
    glColor3f(1, 1, 1);
    for (const auto &s : spots) glVertex2f(s[0], s[1]);
    glEnd();
    glFinish();
    for (const auto &s : spots) point(vertex(s[0], s[1]));
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) {
        const bool theirs = image_[(size_t(y) * kSize + size_t(x)) * 4] != 0, ours = colour(x, y) != 0;
        ASSERT_EQ(ours, theirs) << "size " << size << " at " << x << "," << y;
      }
  }
}

TEST_F(MesaReference, LinesAgreeAwayFromTies) {
  // Lines whose pixel centres never lie exactly half a pixel off the line
  // (where the two renderers may round either way): each major step lands
  // in the same pixel, and both leave the last vertex's pixel out.
  const float segments[][4] = {{2.3f, 3.1f, 40.2f, 17.9f}, {60.7f, 5.2f, 8.4f, 30.6f}, {10.2f, 60.3f, 22.9f, 2.6f},
                               {50.1f, 50.2f, 51.3f, 10.7f}};
  glBegin(GL_LINES);
  glColor3f(1, 1, 1);
  for (const auto &s : segments) {
    glVertex2f(s[0], s[1]);
    glVertex2f(s[2], s[3]);
  }
  glEnd();
  glFinish();
  for (const auto &s : segments) {
    begin(1);
    line(vertex(s[0], s[1]), vertex(s[2], s[3]));
  }
  uint32_t drawn = 0;
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      const bool theirs = image_[(size_t(y) * kSize + size_t(x)) * 4] != 0, ours = colour(x, y) != 0;
      ASSERT_EQ(ours, theirs) << "at " << x << "," << y;
      drawn += ours;
    }
  EXPECT_GT(drawn, 100u);
}

} // namespace
