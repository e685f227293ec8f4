// Faults the generated programs found where one texel serves a whole
// primitive (a point, a bitmap, an image at the raster position), each a
// small whole-stack case with the value the GL rule gives: in device-direct
// and pipeline mode, with and without the texture chip, at 32 and 8 bits.
#include <GL/gl.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "mode_fixture.h"

namespace found_pixel_maps_test {
namespace {

struct Config {
  bool pipeline;
  bool textureChip;
  int bitsPerPixel;
};

std::string configName(const ::testing::TestParamInfo<Config> &info) {
  return std::string(info.param.pipeline ? "Pipeline_" : "DeviceDirect_") +
         (info.param.textureChip ? "TextureChip_" : "NoTextureChip_") + std::to_string(info.param.bitsPerPixel) +
         "Bits";
}

constexpr int kWidth = 64, kHeight = 48;

class FoundPixelMaps : public E2eStack, public ::testing::WithParamInterface<Config> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWidth, kHeight, &error)) << error;
    glViewport(0, 0, kWidth, kHeight);
    usePixelWindow(kWidth, kHeight);
    glDisable(GL_DITHER);
    glGetIntegerv(GL_RED_BITS, &bits_[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits_[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits_[2]);
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  static std::array<int, 3> colourAt(int x, int y) {
    GLubyte p[3] = {};
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  // A byte channel value as a buffer of `bits` bits holds and reads it:
  // the nearest step, read back as whole bytes.
  static int heldAs(int value, int bits) {
    const int top = (1 << bits) - 1;
    const int step = (value * top * 2 + 255) / (2 * 255);
    return (step * 255 * 2 + top) / (2 * top);
  }
  // The pixel holds grey (a filtered value of 0..255): within the
  // filter's rounding at 8 bits a channel, the very step below 8.
  void expectGrey(int x, int y, double grey, const char *what) {
    const std::array<int, 3> got = colourAt(x, y);
    for (int c = 0; c < 3; ++c) {
      if (bits_[c] >= 8) EXPECT_NEAR(got[size_t(c)], grey, kFilterLevels) << what << " channel " << c;
      else EXPECT_EQ(got[size_t(c)], heldAs(int(grey + 0.5), bits_[c])) << what << " channel " << c;
    }
  }
  // Levels a filtered 8-bit channel may be off by (the weighted sum is
  // truncated to the texel's width).
  static constexpr double kFilterLevels = 2;
  GlWindow window_;
  GLint bits_[3] = {};
};

// A point, a bitmap and a colour image take the one texel of their
// coordinates: the coordinates do not change across their fragments, so GL's
// level of detail is that of no change at all, which magnifies: level 0
// through the magnification filter, whatever the minification filter. A
// 2 x 2 level 0 with white at texel (0, 0) and black elsewhere, a red 1 x 1
// level 1, sampled at (3/8, 3/8): the nearest texel is white, the linear
// filter weighs white by 3/4 x 3/4. Without the chip the points and every
// raster-position texel were filtered with the minification filter (a
// mipmap filter as linear).
TEST_P(FoundPixelMaps, OneTexelPrimitivesMagnify) {
  struct Filters {
    GLenum minFilter, magFilter;
    double grey; // the GL value, of 255
  };
  constexpr double kWhite = 255, kBlend = 255 * 0.75 * 0.75;
  const Filters cases[] = {
      {GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST, kWhite},
      {GL_LINEAR, GL_NEAREST, kWhite},
      {GL_NEAREST, GL_LINEAR, kBlend},
      {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, kBlend},
  };
  constexpr float kCoordinate = 0.375f;
  const GLubyte level0[2 * 2 * 4] = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  const GLubyte level1[4] = {255, 0, 0, 255};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0);
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, level1);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const GLubyte bits[4] = {0xF0, 0xF0, 0xF0, 0xF0};
  const std::vector<GLubyte> image(4 * 4 * 4, 255);
  for (const Filters &f : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "min 0x" << f.minFilter << " mag 0x" << f.magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(f.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(f.magFilter));
    glClearColor(0, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glTexCoord2f(kCoordinate, kCoordinate);
    glPointSize(3);
    glBegin(GL_POINTS);
    glVertex2f(10.5f, 10.5f);
    glEnd();
    glPointSize(1);
    glRasterPos2i(20, 10);
    glBitmap(4, 4, 0, 0, 0, 0, bits);
    glRasterPos2i(30, 10);
    glDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glDisable(GL_TEXTURE_2D);
    glFinish();
    expectGrey(10, 10, f.grey, "point centre");
    expectGrey(9, 11, f.grey, "point corner");
    expectGrey(21, 11, f.grey, "bitmap");
    expectGrey(31, 11, f.grey, "image");
  }
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

std::vector<Config> configs() {
  std::vector<Config> all;
  for (bool pipeline : {false, true})
    for (bool chip : {true, false})
      for (int bits : {32, 8}) all.push_back({pipeline, chip, bits});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Configs, FoundPixelMaps, ::testing::ValuesIn(configs()), configName);

} // namespace
} // namespace found_pixel_maps_test
