// Shading faults found by comparing lit, fogged and textured scenes with an
// independent renderer, each held here by a small whole-stack case in
// device-direct and pipeline mode: textured colours in buffers narrower than
// eight bits a channel, the raster distance, and the fog of vertices made by
// clipping.
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "mode_fixture.h"

namespace found_shading_test {
namespace {

// The buffer a case draws into: its colour steps per channel (red, green,
// blue) and the board options that give it.
struct NarrowBuffer {
  const char *name;
  int bitsPerPixel;
  int width, height; // desktop resolution
  std::array<int, 3> steps;
};
const NarrowBuffer k332{"332", 8, 0, 0, {7, 7, 3}};
const NarrowBuffer k444{"444", 32, 1600, 1200, {15, 15, 15}};

struct NarrowCase {
  NarrowBuffer buffer;
  bool pipeline;
  bool textureChip;
};
void PrintTo(const NarrowCase &c, std::ostream *out) {
  *out << (c.pipeline ? "pipeline " : "device-direct ") << c.buffer.name
       << (c.textureChip ? " texture chip" : " no texture chip");
}
std::string narrowName(const ::testing::TestParamInfo<NarrowCase> &info) {
  return std::string(info.param.pipeline ? "Pipeline_" : "DeviceDirect_") + info.param.buffer.name +
         (info.param.textureChip ? "_TextureChip" : "_NoTextureChip");
}

// A desktop whose colour buffer keeps fewer than eight bits a channel; on a
// board without texture memory textured primitives take the device module's
// software rasterizers, and textured images and bitmaps its software
// environment.
class NarrowTexture : public E2eStack, public ::testing::WithParamInterface<NarrowCase> {
protected:
  static constexpr int kSize = 32;
  void prepareRegistry() override {
    if (!GetParam().textureChip) {
      ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0));
    }
    const NarrowBuffer &b = GetParam().buffer;
    ASSERT_TRUE(setBoardOption("DefaultSettings.BitsPerPel", uint32_t(b.bitsPerPixel)));
    if (b.width) {
      ASSERT_TRUE(setBoardOption("DefaultSettings.XResolution", uint32_t(b.width)));
      ASSERT_TRUE(setBoardOption("DefaultSettings.YResolution", uint32_t(b.height)));
    }
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kSize, kSize, &error)) << error;
    GLint red = 0;
    glGetIntegerv(GL_RED_BITS, &red);
    ASSERT_EQ((1 << red) - 1, GetParam().buffer.steps[0]) << "not the buffer the case is about";
    glViewport(0, 0, kSize, kSize);
    usePixelWindow(kSize, kSize);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  // What glReadPixels gives for value in [0, 1] stored in channel c: the
  // nearest of the channel's steps, widened to a byte.
  int stored(double value, int c) const {
    const int steps = GetParam().buffer.steps[size_t(c)];
    return int(std::lround(double(std::lround(value * steps)) * 255.0 / steps));
  }
  GlWindow window_;
};

// A 2 x 2 RGB texture of one texel, bound, filtered nearest, under envMode
// and enabled (the caller deletes it).
GLuint enableOneTexelTexture(const std::array<GLubyte, 3> &texel, GLint envMode) {
  std::vector<GLubyte> texels;
  for (int i = 0; i < 4; ++i) texels.insert(texels.end(), texel.begin(), texel.end());
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
  glEnable(GL_TEXTURE_2D);
  return name;
}

// One textured triangle: the texture environment, the fragment colour and
// the texel. Every result lies on a 4-4-4 step and at least a third of a
// step from a 3-3-2 midpoint, so its nearest step is never in doubt.
struct TexturedRow {
  const char *name;
  GLint envMode;
  std::array<float, 3> colour;
  std::array<GLubyte, 3> texel;
};
const TexturedRow kTexturedRows[] = {
    {"ReplaceWhite", GL_REPLACE, {0.2f, 0.2f, 0.2f}, {255, 255, 255}},
    {"ReplaceGrey", GL_REPLACE, {0.0f, 0.0f, 0.0f}, {0xBB, 0x99, 0xAA}},
    {"ModulateWhiteByWhite", GL_MODULATE, {1.0f, 1.0f, 1.0f}, {255, 255, 255}},
    {"ModulateGrey", GL_MODULATE, {1.0f, 0.6f, 1.0f}, {0x44, 255, 0x55}},
    {"DecalOpaque", GL_DECAL, {0.0f, 0.0f, 0.0f}, {255, 0xDD, 255}},
};

// The environment's result (GL 1.1, RGB texture, so the texel's alpha is 1).
std::array<double, 3> environment(const TexturedRow &row) {
  std::array<double, 3> out{};
  for (size_t c = 0; c < 3; ++c) {
    const double t = row.texel[c] / 255.0, f = row.colour[c];
    out[c] = row.envMode == GL_MODULATE ? f * t : t; // REPLACE and DECAL (alpha 1) take the texel
  }
  return out;
}

// White texels and white fragments come out white, and every textured
// colour takes its nearest step, as untextured colours do: the software
// rasterizers hand the board whole bytes, not values on the narrower
// channel field's scale (white as 0xE0 or 0xF0 drew one step short).
TEST_P(NarrowTexture, TexturedTrianglesTakeTheNearestStep) {
  std::ostringstream wrong;
  for (const TexturedRow &row : kTexturedRows) {
    const GLuint name = enableOneTexelTexture(row.texel, row.envMode);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glColor3f(row.colour[0], row.colour[1], row.colour[2]);
    glTexCoord2f(0.25f, 0.25f);
    glVertex2f(0, 0);
    glVertex2f(2 * kSize, 0);
    glVertex2f(0, 2 * kSize);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &name);
    GLubyte got[4] = {};
    glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
    const std::array<double, 3> want = environment(row);
    for (int c = 0; c < 3; ++c)
      if (got[c] != stored(want[size_t(c)], c))
        wrong << "\n  " << row.name << " channel " << c << ": " << int(got[c]) << " not "
              << stored(want[size_t(c)], c);
  }
  EXPECT_EQ(wrong.str(), "");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A bitmap and an image textured at the raster position take the raster
// texel through the environment: the same rows, the bitmap coloured by the
// raster colour, the image by its pixels' colour (the row's colour too).
TEST_P(NarrowTexture, TexturedBitmapsAndImagesTakeTheNearestStep) {
  constexpr int kSide = 8;
  const std::vector<GLubyte> ones(kSide * kSide / 8, 0xFF);
  std::ostringstream wrong;
  for (const TexturedRow &row : kTexturedRows) {
    const GLuint name = enableOneTexelTexture(row.texel, row.envMode);
    const std::array<GLubyte, 3> byte{GLubyte(std::lround(row.colour[0] * 255)), GLubyte(std::lround(row.colour[1] * 255)),
                                      GLubyte(std::lround(row.colour[2] * 255))};
    std::vector<GLubyte> image;
    for (int i = 0; i < kSide * kSide; ++i) image.insert(image.end(), byte.begin(), byte.end());
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(row.colour[0], row.colour[1], row.colour[2]);
    glTexCoord2f(0.25f, 0.25f);
    glRasterPos2f(4.25f, 4.25f);
    glBitmap(kSide, kSide, 0, 0, 0, 0, ones.data());
    glRasterPos2f(20.25f, 4.25f);
    glDrawPixels(kSide, kSide, GL_RGB, GL_UNSIGNED_BYTE, image.data());
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &name);
    const std::array<double, 3> want = environment(row);
    for (const int x : {6, 22}) {
      GLubyte got[4] = {};
      glReadPixels(x, 6, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
      for (int c = 0; c < 3; ++c)
        if (got[c] != stored(want[size_t(c)], c))
          wrong << "\n  " << row.name << (x == 6 ? " bitmap" : " image") << " channel " << c << ": " << int(got[c])
                << " not " << stored(want[size_t(c)], c);
    }
  }
  EXPECT_EQ(wrong.str(), "");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Buffers, NarrowTexture,
                         ::testing::Values(NarrowCase{k332, false, false}, NarrowCase{k332, true, false},
                                           NarrowCase{k444, false, false}, NarrowCase{k444, true, false},
                                           NarrowCase{k332, false, true}, NarrowCase{k332, true, true},
                                           NarrowCase{k444, false, true}, NarrowCase{k444, true, true}),
                         narrowName);

// The raster distance is the eye's distance from the raster position, never
// negative: a point in front of the eye has a negative eye z, and the query
// gave that z itself. Points on the eye's axis, so the exact distance and
// its |z| approximation agree; eye w of 1 and of 2; in front of the eye
// under a perspective and an orthographic view, and behind it under the
// orthographic one.
struct DistanceRow {
  const char *name;
  bool perspective;
  float eyeZ;             // the modelview's translation along z
  std::array<float, 4> position;
  float distance;
};
const DistanceRow kDistanceRows[] = {
    {"FrustumInFront", true, -3.0f, {0, 0, 0, 1}, 3.0f},
    {"FrustumEyeW2", true, 0.0f, {0, 0, -5, 2}, 2.5f},
    {"OrthoInFront", false, -0.5f, {0, 0, 0, 1}, 0.5f},
    {"OrthoBehind", false, 0.75f, {0, 0, 0, 1}, 0.75f},
};

class RasterDistance : public ModeStack {};

TEST_P(RasterDistance, IsTheEyeDistance) {
  for (const DistanceRow &row : kDistanceRows) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (row.perspective)
      glFrustum(-1, 1, -1, 1, 1, 10);
    else
      glOrtho(-1, 1, -1, 1, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, row.eyeZ);
    glRasterPos4f(row.position[0], row.position[1], row.position[2], row.position[3]);
    GLboolean valid = GL_FALSE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    ASSERT_TRUE(valid) << row.name;
    GLfloat distance = -1;
    glGetFloatv(GL_CURRENT_RASTER_DISTANCE, &distance);
    EXPECT_FLOAT_EQ(distance, row.distance) << row.name;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_BOTH_MODES(RasterDistance);

// A fogged triangle that crosses the eye plane and is cut by the near and
// far planes of an orthographic view. A vertex made by clipping takes its
// eye z by interpolation along the edge, and its fog factor from the
// magnitude of that z: clip-made vertices took the interpolation of the
// end points' factors (or of their distances |z|), which for an edge running
// from one side of the eye to the other is far from either.
//
// The view keeps eye z in [-2, 1] (near -1, far 2) and the triangle's eye z
// is -3x, so the near plane cuts it at x = -1/3 (distance 1), the eye plane
// runs through x = 0 and the far plane cuts it at x = 2/3 (distance 2); the
// end points lie at distances 6 and 12. Every vertex drawn is clip-made,
// so the factor is f(1) along the left edge, f(2) along the right and
// linear in x between: white faded towards black, each pixel f x 255.
struct FogRow {
  const char *name;
  GLint mode;
  float density, start, end;
};
const FogRow kFogRows[] = {
    {"Exp", GL_EXP, 0.5f, 0.0f, 1.0f},
    {"Exp2", GL_EXP2, 0.5f, 0.0f, 1.0f},
    {"Linear", GL_LINEAR, 1.0f, 0.0f, 4.0f},
};

// The GL fog factor at eye distance d, clamped to [0, 1].
double fogFactorAt(const FogRow &row, double d) {
  double f = 1.0;
  if (row.mode == GL_EXP) f = std::exp(-row.density * d);
  else if (row.mode == GL_EXP2) f = std::exp(-(row.density * d) * (row.density * d));
  else f = (row.end - d) / (row.end - row.start);
  return f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f;
}

class ClippedFog : public ModeStack {};

TEST_P(ClippedFog, ClipMadeVerticesTakeTheFogOfTheirEyeDistance) {
  constexpr double kNearX = -1.0 / 3.0, kFarX = 2.0 / 3.0; // where the planes cut, in x
  constexpr double kNearDistance = 1.0, kFarDistance = 2.0;
  constexpr int kTolerance = 1;  // levels: the conversion to 8 bits
  constexpr int kEdgeMargin = 2; // columns kept away from the cut edges
  const GLfloat black[4] = {0, 0, 0, 0};
  std::ostringstream wrong;
  for (const FogRow &row : kFogRows) {
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glFogi(GL_FOG_MODE, row.mode);
    glFogf(GL_FOG_DENSITY, row.density);
    glFogf(GL_FOG_START, row.start);
    glFogf(GL_FOG_END, row.end);
    glFogfv(GL_FOG_COLOR, black);
    glEnable(GL_FOG);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    glVertex3f(-2, -2, 6);
    glVertex3f(4, -2, -12);
    glVertex3f(-2, 4, 6);
    glEnd();
    glDisable(GL_FOG);
    std::vector<GLubyte> pixels(size_t(kWidth) * 4);
    glReadPixels(0, kHeight / 2, kWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const double nearFactor = fogFactorAt(row, kNearDistance), farFactor = fogFactorAt(row, kFarDistance);
    const int first = int(std::ceil((kNearX + 1) * kWidth / 2)) + kEdgeMargin;
    const int last = int(std::floor((kFarX + 1) * kWidth / 2)) - kEdgeMargin;
    // The column furthest from the expected fog, and how many are beyond the
    // tolerance.
    int worstX = -1, worstOff = 0, worstGot = 0, worstWant = 0, beyond = 0;
    for (int x = first; x <= last; ++x) {
      const double ndcX = (x + 0.5) / (kWidth / 2.0) - 1.0;
      const double f = nearFactor + (ndcX - kNearX) / (kFarX - kNearX) * (farFactor - nearFactor);
      const int want = int(std::lround(f * 255));
      bool counted = false;
      for (int c = 0; c < 3; ++c) {
        const int got = pixels[size_t(x) * 4 + size_t(c)], off = std::abs(got - want);
        if (off <= kTolerance) continue;
        if (!counted) ++beyond, counted = true;
        if (off > worstOff) worstX = x, worstOff = off, worstGot = got, worstWant = want;
      }
    }
    if (beyond)
      wrong << "\n  " << row.name << ": " << beyond << " columns off, worst x " << worstX << ": " << worstGot
            << " not " << worstWant;
  }
  EXPECT_EQ(wrong.str(), "");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_BOTH_MODES(ClippedFog);

} // namespace
} // namespace found_shading_test
