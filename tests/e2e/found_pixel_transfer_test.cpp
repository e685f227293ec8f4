// Faults the generated programs found in the pixel transfer, each a small
// whole-stack case with the value the GL rule gives: in device-direct and
// pipeline mode, with and without the texture chip, at 32 and 8 bits.
#include <GL/gl.h>

#include <array>
#include <string>

#include "mode_fixture.h"

namespace found_pixel_transfer_test {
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
// A colour every format holds exactly (3-3-2 steps: red 5/7, green 2/7,
// blue 2/3), and the background it is told from.
constexpr std::array<int, 3> kColour = {182, 73, 170};
constexpr std::array<int, 3> kBackground = {0, 0, 0};

class FoundPixelTransfer : public E2eStack, public ::testing::WithParamInterface<Config> {
protected:
  void prepareRegistry() override {
    if (!GetParam().textureChip) {
      ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0));
    }
    if (GetParam().bitsPerPixel == 8) {
      ASSERT_TRUE(setBoardOption("DefaultSettings.BitsPerPel", 8));
    }
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWidth, kHeight, &error)) << error;
    glViewport(0, 0, kWidth, kHeight);
    usePixelWindow(kWidth, kHeight);
    glDisable(GL_DITHER);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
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
  // A 4 x 4 block of kColour at window (x, y).
  static void drawBlock(int x, int y) {
    glColor3ub(GLubyte(kColour[0]), GLubyte(kColour[1]), GLubyte(kColour[2]));
    glRectf(float(x), float(y), float(x + 4), float(y + 4));
  }
  // The texture of name bound, drawn over a 4 x 4 block at window (x, y)
  // under GL_REPLACE.
  static void drawTextured(int x, int y) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(float(x), float(y));
    glTexCoord2f(1, 0);
    glVertex2f(float(x + 4), float(y));
    glTexCoord2f(1, 1);
    glVertex2f(float(x + 4), float(y + 4));
    glTexCoord2f(0, 1);
    glVertex2f(float(x), float(y + 4));
    glEnd();
    glDisable(GL_TEXTURE_2D);
  }
  GlWindow window_;
};

// GL_MAP_STENCIL maps stencil indices through GL_PIXEL_MAP_S_TO_S and
// nothing else: colours go through the colour maps only while GL_MAP_COLOR
// is on. With the stencil map on alone, every colour image (drawn, copied,
// read, made a texture or copied into one) keeps its colour, while the
// default colour maps (one entry, 0) would make it black; a stencil image
// is mapped.
TEST_P(FoundPixelTransfer, StencilMapLeavesColoursAlone) {
  const GLfloat stencilMap[2] = {5, 3};
  glPixelMapfv(GL_PIXEL_MAP_S_TO_S, 2, stencilMap);
  glPixelTransferi(GL_MAP_STENCIL, GL_TRUE);
  drawBlock(2, 2);

  std::array<GLubyte, 4 * 4 * 3> image;
  for (size_t i = 0; i < image.size(); ++i) image[i] = GLubyte(kColour[i % 3]);
  glRasterPos2i(10, 2);
  glDrawPixels(4, 4, GL_RGB, GL_UNSIGNED_BYTE, image.data());
  EXPECT_EQ(colourAt(11, 3), kColour) << "glDrawPixels";

  glRasterPos2i(18, 2);
  glCopyPixels(2, 2, 4, 4, GL_COLOR);
  EXPECT_EQ(colourAt(19, 3), kColour) << "glCopyPixels";

  GLubyte read[3] = {};
  glReadPixels(3, 3, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, read);
  EXPECT_EQ((std::array<int, 3>{read[0], read[1], read[2]}), kColour) << "glReadPixels";

  GLuint names[2] = {};
  glGenTextures(2, names);
  std::array<GLubyte, 4 * 4 * 4> texels;
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = i % 4 == 3 ? 255 : GLubyte(kColour[i % 4]);
  glBindTexture(GL_TEXTURE_2D, names[0]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  drawTextured(26, 2);
  EXPECT_EQ(colourAt(27, 3), kColour) << "glTexImage2D";

  glBindTexture(GL_TEXTURE_2D, names[1]);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 4, 4, 0);
  drawTextured(34, 2);
  EXPECT_EQ(colourAt(35, 3), kColour) << "glCopyTexImage2D";
  EXPECT_EQ(colourAt(40, 20), kBackground);
  glDeleteTextures(2, names);

  // The stencil map itself: index 1 becomes 3, index 2 (wrapped to 0) 5.
  const GLubyte indices[2] = {1, 2};
  glRasterPos2i(2, 20);
  glDrawPixels(2, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, indices);
  // Read back with the map off (a read goes through it too).
  glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
  GLubyte stencil[2] = {};
  glReadPixels(2, 20, 2, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
  EXPECT_EQ(stencil[0], 3);
  EXPECT_EQ(stencil[1], 5);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

std::vector<Config> configs() {
  std::vector<Config> out;
  for (bool pipeline : {false, true})
    for (bool chip : {true, false})
      for (int bits : {32, 8}) out.push_back({pipeline, chip, bits});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Configs, FoundPixelTransfer, ::testing::ValuesIn(configs()), configName);

} // namespace
} // namespace found_pixel_transfer_test
