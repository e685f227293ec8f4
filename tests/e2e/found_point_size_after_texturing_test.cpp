// Wide points after textured primitives, as a generated program (an
// evaluated, textured line strip followed by points) found them wrong: the
// device module's own textured rasterizers (without the texture chip) sent
// one-pixel spans through the board's point size registers, and the points
// the board drew next came out one pixel wide. Both modes, at 32 and 8 bits,
// with and without the texture chip.
#include <GL/gl.h>

#include <cmath>
#include <ostream>
#include <string>

#include "mode_fixture.h"

namespace found_point_size_after_texturing_test {
namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr float kPointSize = 4;
// The untextured point, and the window square read round it.
constexpr float kPointX = 20.3f, kPointY = 20.4f;
constexpr int kReadX = 14, kReadY = 14, kReadSide = 12;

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

class WidePointAfterTexturing : public E2eStack, public ::testing::WithParamInterface<StackMode> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    ASSERT_EQ(pdev()->bitsPerPixel, uint32_t(GetParam().bitsPerPixel));
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWidth, kHeight, &error)) << error;
    glViewport(0, 0, kWidth, kHeight);
    usePixelWindow(kWidth, kHeight);
    glDisable(GL_DITHER);
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  GlWindow window_;
};

// The textured primitives drawn first, all away from the point's square.
struct Case {
  const char *name;
  GLenum mode;
  float vertices[3][2];
  int count;
  bool evaluated; // through a one-dimensional evaluator of the vertices
};
const Case kCases[] = {
    {"evaluated line strip", GL_LINE_STRIP, {{40, 4}, {60, 30}, {44, 44}}, 3, true},
    {"line strip", GL_LINE_STRIP, {{40, 4}, {60, 30}, {44, 44}}, 3, false},
    {"lines", GL_LINES, {{40, 4}, {60, 30}}, 2, false},
    {"line loop", GL_LINE_LOOP, {{40, 4}, {60, 30}, {44, 44}}, 3, false},
    {"triangle", GL_TRIANGLES, {{40, 4}, {60, 30}, {44, 44}}, 3, false},
    {"point", GL_POINTS, {{50, 10}}, 1, false},
};

void drawTextured(const Case &k) {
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
  for (const Case &k : kCases) {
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

INSTANTIATE_TEST_SUITE_P(Modes, WidePointAfterTexturing,
                         ::testing::Values(StackMode{false, 32, true}, StackMode{true, 32, true},
                                           StackMode{false, 32, false}, StackMode{true, 32, false},
                                           StackMode{false, 8, false}, StackMode{true, 8, false}),
                         stackModeName);

} // namespace
} // namespace found_point_size_after_texturing_test
