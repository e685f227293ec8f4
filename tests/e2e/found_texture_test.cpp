// Texturing faults that random texturing state drawn against an independent
// renderer brought out, each with the value the GL rule gives: through the
// whole stack in both modes, with and without the texture chip where the
// two take different paths.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "mode_fixture.h"
#include "no_texture_chip_stack.h"

namespace found_texture_test {
namespace {

constexpr int kTexSize = 8;

// Texel (i, j) holds (32 i, 32 j, 96): the colour names the texel.
std::vector<GLubyte> namedTexels() {
  std::vector<GLubyte> t;
  for (int j = 0; j < kTexSize; ++j)
    for (int i = 0; i < kTexSize; ++i) t.insert(t.end(), {GLubyte(32 * i), GLubyte(32 * j), 96, 255});
  return t;
}

uint32_t namedTexel(double s, double t) {
  const int i = int(std::floor(s * kTexSize)), j = int(std::floor(t * kTexSize));
  return uint32_t(32 * i) << 16 | uint32_t(32 * j) << 8 | 96;
}

uint32_t pixelAt(int x, int y) {
  GLubyte p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// ---------------------------------------------------------------------------
// Sphere-map generation. The geometry processor used to leave s and t of a
// sphere-mapped vertex as the current coordinates in device-direct mode with
// the texture chip. A small square far down the eye's axis (u = (0, 0, -1)
// to a thousandth) with one unit normal: r = u - 2 n (n . u), m = 2 |r +
// (0, 0, 1)|, s = r.x / m + 1/2, t = r.y / m + 1/2.
struct SphereCase {
  const char *what;
  float normal[3];   // in object coordinates
  float rotateZ;     // degrees, on the modelview
  bool generateS;    // else s is the current 0.3
};

const SphereCase kSphereCases[] = {
    {"s and t", {0.48f, 0.36f, 0.8f}, 0, true},
    {"s and t, normal through the modelview", {0.36f, -0.48f, 0.8f}, 90, true},
    {"t only", {0.48f, 0.36f, 0.8f}, 0, false},
};

void sphereExpected(const SphereCase &c, double *s, double *t) {
  const double a = c.rotateZ * std::acos(-1.0) / 180.0;
  const double n[3] = {std::cos(a) * c.normal[0] - std::sin(a) * c.normal[1],
                       std::sin(a) * c.normal[0] + std::cos(a) * c.normal[1], c.normal[2]};
  const double u[3] = {0, 0, -1};
  const double d = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
  double r[3];
  for (int i = 0; i < 3; ++i) r[i] = u[i] - 2 * d * n[i];
  const double m = 2 * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1) * (r[2] + 1));
  *s = c.generateS ? r[0] / m + 0.5 : 0.3;
  *t = r[1] / m + 0.5;
}

void drawSphereMapped(int width, int height) {
  glViewport(0, 0, width, height);
  const std::vector<GLubyte> texels = namedTexels();
  const GLuint name = bindNearestTexture(kTexSize, kTexSize, texels.data(), GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, 1, 2000);
  glMatrixMode(GL_MODELVIEW);
  for (const SphereCase &c : kSphereCases) {
    SCOPED_TRACE(c.what);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (c.generateS) glEnable(GL_TEXTURE_GEN_S);
    else glDisable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glLoadIdentity();
    glTranslatef(0, 0, -1000);
    glRotatef(c.rotateZ, 0, 0, 1);
    glNormal3fv(c.normal);
    glTexCoord2f(0.3f, 0.9f);
    glBegin(GL_QUADS);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(-0.5f, 0.5f);
    glEnd();
    glFinish();
    double s = 0, t = 0;
    sphereExpected(c, &s, &t);
    EXPECT_EQ(pixelAt(width / 2, height / 2), namedTexel(s, t)) << "s " << s << " t " << t;
  }
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_2D);
  glLoadIdentity();
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

class SphereMap : public ModeStack {};
TEST_P(SphereMap, GeneratesTheReflectionCoordinates) { drawSphereMapped(kWidth, kHeight); }
INSTANTIATE_BOTH_MODES(SphereMap);

class SphereMapNoChip : public NoTextureChipStack {};
TEST_P(SphereMapNoChip, GeneratesTheReflectionCoordinates) { drawSphereMapped(kWidth, kHeight); }
INSTANTIATE_TEST_SUITE_P(Modes, SphereMapNoChip, ::testing::Bool(), modeName);

// ---------------------------------------------------------------------------
// A pyramid of one unsized internal format whose levels came from different
// pixel types (or from the framebuffer) is complete: the type chose 16-bit
// luminance texels for unsigned shorts and 8-bit ones otherwise, and a level
// of the other size was kept apart from level 0's block, so a mipmap filter
// found the texture unusable and drew untextured.
struct MixedTypesCase {
  const char *what;
  GLenum level0Type;
  GLenum otherType; // 0: level 1 copied from the framebuffer
};

const MixedTypesCase kMixedTypesCases[] = {
    {"level 0 from shorts, the others from bytes", GL_UNSIGNED_SHORT, GL_UNSIGNED_BYTE},
    {"level 0 from bytes, the others from shorts", GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT},
    {"level 0 from shorts, level 1 copied", GL_UNSIGNED_SHORT, 0},
};

constexpr int kPyramidSize = 4;
// One luminance a level, on whole bytes so that every texel size keeps it.
constexpr GLubyte kLevelLuminance[3] = {51, 153, 230};

void defineLuminanceLevel(int level, GLenum type) {
  const int n = kPyramidSize >> level;
  const GLubyte v = kLevelLuminance[level];
  if (type == GL_UNSIGNED_SHORT) {
    const std::vector<GLushort> texels(size_t(n * n), GLushort(v * 257));
    glTexImage2D(GL_TEXTURE_2D, level, GL_LUMINANCE, n, n, 0, GL_LUMINANCE, type, texels.data());
  } else {
    const std::vector<GLubyte> texels(size_t(n * n), v);
    glTexImage2D(GL_TEXTURE_2D, level, GL_LUMINANCE, n, n, 0, GL_LUMINANCE, type, texels.data());
  }
}

void drawMixedTypePyramids(int width, int height) {
  glViewport(0, 0, width, height);
  usePixelWindow(width, height);
  for (const MixedTypesCase &c : kMixedTypesCases) {
    SCOPED_TRACE(c.what);
    const GLfloat grey = kLevelLuminance[1] / 255.0f;
    glClearColor(grey, grey, grey, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    defineLuminanceLevel(0, c.level0Type);
    if (c.otherType) defineLuminanceLevel(1, c.otherType);
    else glCopyTexImage2D(GL_TEXTURE_2D, 1, GL_LUMINANCE, 0, 0, 2, 2, 0);
    defineLuminanceLevel(2, c.otherType ? c.otherType : GL_UNSIGNED_BYTE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Sixteen texels of level 0 over eight pixels: lambda 1, level 1.
    glColor3f(0, 0, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2i(8, 8);
    glTexCoord2f(4, 0), glVertex2i(16, 8);
    glTexCoord2f(4, 4), glVertex2i(16, 16);
    glTexCoord2f(0, 4), glVertex2i(8, 16);
    glEnd();
    glFinish();
    const uint32_t l = kLevelLuminance[1];
    EXPECT_EQ(pixelAt(12, 12), l << 16 | l << 8 | l);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

class MixedTypePyramid : public ModeStack {};
TEST_P(MixedTypePyramid, IsCompleteAndSamplesTheChosenLevel) { drawMixedTypePyramids(kWidth, kHeight); }
INSTANTIATE_BOTH_MODES(MixedTypePyramid);

class MixedTypePyramidNoChip : public NoTextureChipStack {};
TEST_P(MixedTypePyramidNoChip, IsCompleteAndSamplesTheChosenLevel) { drawMixedTypePyramids(kWidth, kHeight); }
INSTANTIATE_TEST_SUITE_P(Modes, MixedTypePyramidNoChip, ::testing::Bool(), modeName);

// ---------------------------------------------------------------------------
// The size answers of a level with a border: a one-dimensional image is one
// row, its border only left and right, so its height stays 1 (it was
// answered as 1 + 2 x border).
struct BorderedLevelCase {
  const char *what;
  GLenum target;
  int width, height; // with the border
  GLint answeredHeight;
};

const BorderedLevelCase kBorderedLevelCases[] = {
    {"1-D, border 1", GL_TEXTURE_1D, 18, 1, 1},
    {"2-D, border 1", GL_TEXTURE_2D, 10, 6, 6},
};

class BorderedLevelSizes : public ModeStack {};
TEST_P(BorderedLevelSizes, CountTheBorderOnlyWhereTheImageHasOne) {
  for (const BorderedLevelCase &c : kBorderedLevelCases) {
    SCOPED_TRACE(c.what);
    const std::vector<GLubyte> texels(size_t(c.width * c.height * 4), 200);
    if (c.target == GL_TEXTURE_1D)
      glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, c.width, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, c.width, c.height, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    GLint width = 0, height = 0, border = 0;
    glGetTexLevelParameteriv(c.target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(c.target, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(c.target, 0, GL_TEXTURE_BORDER, &border);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.answeredHeight);
    EXPECT_EQ(border, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}
INSTANTIATE_BOTH_MODES(BorderedLevelSizes);

// ---------------------------------------------------------------------------
// Copies from a 3-3-2 window into a texture take each channel's stored step
// as a whole byte (step k of n as k x 255 / n): the copy used to keep the
// read form, each channel's bits at the top of its byte, so white became
// 0xE0 red and green and 0xC0 blue.
class EightBitCopies : public E2eStack, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
  static constexpr int kWidth = 64, kHeight = 48;
  bool pipeline() const { return std::get<0>(GetParam()); }
  bool textureChip() const { return std::get<1>(GetParam()); }
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardOption("DefaultSettings.BitsPerPel", 8));
    if (!textureChip()) {
      ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0));
    }
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(pipeline());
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

struct CopyCase {
  const char *what;
  GLenum target;
  bool sub;
};

const CopyCase kCopyCases[] = {
    {"glCopyTexImage2D", GL_TEXTURE_2D, false},
    {"glCopyTexSubImage2D", GL_TEXTURE_2D, true},
    {"glCopyTexImage1D", GL_TEXTURE_1D, false},
    {"glCopyTexSubImage1D", GL_TEXTURE_1D, true},
};

TEST_P(EightBitCopies, TakeEachStoredStepAsAWholeByte) {
  // Steps 7, 2 and 2 of 7, 7 and 3.
  const GLubyte want[3] = {255, GLubyte(std::lround(2 * 255.0 / 7)), 170};
  for (const CopyCase &c : kCopyCases) {
    SCOPED_TRACE(c.what);
    glClearColor(want[0] / 255.0f, want[1] / 255.0f, want[2] / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(c.target, name);
    const std::vector<GLubyte> black(4 * 4 * 3, 0);
    if (c.target == GL_TEXTURE_2D) {
      if (c.sub) glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, black.data());
      if (c.sub) glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 8, 4, 4);
      else glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 4, 4, 0);
    } else {
      if (c.sub) glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, black.data());
      if (c.sub) glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 0, 8, 8, 4);
      else glCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, 8, 8, 4, 0);
    }
    std::vector<GLubyte> texels(4 * 4 * 3, 0x5A);
    glGetTexImage(c.target, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(texels[size_t(k)], want[k]) << "channel " << k;
    glDeleteTextures(1, &name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, EightBitCopies, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>> &info) {
                           return std::string(std::get<0>(info.param) ? "Pipeline" : "DeviceDirect") +
                                  (std::get<1>(info.param) ? "_TextureChip" : "_NoTextureChip");
                         });

// ---------------------------------------------------------------------------
// A textured line's level of detail is its coordinates' change per unit of
// its length. Without the texture chip the software line rasterizer took
// the change over the y difference as a y derivative, so a nearly
// horizontal line magnifying its texture was filtered as a steep
// minification (here with GL_LINEAR in place of the nearest texel).
void drawMagnifyingLine(int width, int height) {
  glViewport(0, 0, width, height);
  usePixelWindow(width, height);
  const std::vector<GLubyte> texels = namedTexels();
  const GLuint name = bindNearestTexture(kTexSize, kTexSize, texels.data(), GL_REPLACE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glEnable(GL_TEXTURE_2D);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // Eight texels over 140 pixels, rising two pixels: rho 0.06.
  constexpr float kX0 = 10.5f, kX1 = 150.5f, kY0 = 20.5f, kY1 = 22.5f, kT = 0.3f;
  glBegin(GL_LINES);
  glTexCoord2f(0, kT), glVertex2f(kX0, kY0);
  glTexCoord2f(1, kT), glVertex2f(kX1, kY1);
  glEnd();
  glFinish();
  int checked = 0;
  for (int x = int(kX0) + 2; x < int(kX1) - 2; ++x) {
    const double s = (x + 0.5 - kX0) / (kX1 - kX0);
    const double texel = s * kTexSize;
    if (std::fabs(texel - std::round(texel)) < 0.05) continue;
    // The pixel the line lights in this column.
    const int y = int(std::floor(kY0 + (kY1 - kY0) * (x + 0.5 - kX0) / (kX1 - kX0)));
    uint32_t got = pixelAt(x, y);
    if (got == 0) got = pixelAt(x, y + 1);
    if (got == 0) got = pixelAt(x, y - 1);
    ++checked;
    EXPECT_EQ(got, namedTexel(s, kT)) << "x " << x << " s " << s;
  }
  EXPECT_GT(checked, 100);
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

class MagnifyingLine : public ModeStack {};
TEST_P(MagnifyingLine, SamplesWithTheMagnificationFilter) { drawMagnifyingLine(kWidth, kHeight); }
INSTANTIATE_BOTH_MODES(MagnifyingLine);

class MagnifyingLineNoChip : public NoTextureChipStack {};
TEST_P(MagnifyingLineNoChip, SamplesWithTheMagnificationFilter) { drawMagnifyingLine(kWidth, kHeight); }
INSTANTIATE_TEST_SUITE_P(Modes, MagnifyingLineNoChip, ::testing::Bool(), modeName);

} // namespace
} // namespace found_texture_test
