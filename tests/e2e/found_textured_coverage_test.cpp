// Coverage of textured polygons without a texture chip as generated programs
// found it wrong: through the whole stack in both modes, with and without
// the texture chip, at 32 and 8 bits.
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "mode_fixture.h"

namespace found_textured_coverage_test {
namespace {

struct StackMode {
  bool pipeline;
  int bitsPerPixel;
  bool textureChip;
};

void PrintTo(const StackMode &m, std::ostream *out) {
  *out << (m.pipeline ? "pipeline" : "device-direct") << ", " << m.bitsPerPixel << " bits"
       << (m.textureChip ? "" : ", no texture chip");
}

std::string stackModeName(const ::testing::TestParamInfo<StackMode> &info) {
  return std::string(info.param.pipeline ? "Pipeline" : "DeviceDirect") + "_" +
         std::to_string(info.param.bitsPerPixel) + "Bits" + (info.param.textureChip ? "" : "_NoTextureChip");
}

class CoverageStack : public E2eStack, public ::testing::WithParamInterface<StackMode> {
protected:
  static constexpr int kWidth = 64, kHeight = 48;
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel, false));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWidth, kHeight, &error)) << error;
    glViewport(0, 0, kWidth, kHeight);
    usePixelWindow(kWidth, kHeight);
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  GlWindow window_;
};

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
TEST_P(CoverageStack, TexturedSliverCoversThePixelsOfTheBoardsGrid) {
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
  glDisable(GL_DITHER);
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

INSTANTIATE_TEST_SUITE_P(Modes, CoverageStack,
                         ::testing::Values(StackMode{false, 32, true}, StackMode{true, 32, true},
                                           StackMode{false, 32, false}, StackMode{true, 32, false},
                                           StackMode{false, 8, true}, StackMode{true, 8, true},
                                           StackMode{false, 8, false}, StackMode{true, 8, false}),
                         stackModeName);

} // namespace
} // namespace found_textured_coverage_test
