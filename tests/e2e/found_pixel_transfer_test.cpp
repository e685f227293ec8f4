// Faults the generated programs found in the pixel paths (the transfer, and
// the one texel that textures a point, bitmap or image), each a small
// whole-stack case with the value the GL rule gives: in device-direct and
// pipeline mode, with and without the texture chip, at 32 and 8 bits.
#include <GL/gl.h>

#include <array>
#include <string>
#include <vector>

#include "mode_fixture.h"
#include "stack_config.h"

namespace found_pixel_transfer_test {
namespace {

constexpr int kWidth = 64, kHeight = 48;
// A colour every format holds exactly (3-3-2 steps: red 5/7, green 2/7,
// blue 2/3), and the background it is told from.
constexpr std::array<int, 3> kColour = {182, 73, 170};
constexpr std::array<int, 3> kBackground = {0, 0, 0};

class FoundPixelTransfer : public ConfiguredStack {
protected:
  FoundPixelTransfer() : ConfiguredStack(kWidth, kHeight) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    usePixelWindow(kWidth, kHeight);
    glDisable(GL_DITHER);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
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

// The index shift and offset apply to colour and stencil indices only; a
// copy into a texture takes colour from the frame buffer, so only scale,
// bias and the colour maps reach its texels. A cleared colour copied under
// a shift of -1, an offset of 3 and a red scale of 0.4 keeps green, blue
// and alpha and takes red from 5/7 to 2/7 (a step of every buffer);
// luminance is the red component. Outside a list and replayed from one; the
// texels are read back and drawn under GL_REPLACE.
struct ShiftedCopy {
  GLenum internalFormat;
  int components;
  bool inList;
};

// A byte channel value as a buffer of `bits` bits holds and reads it: the
// nearest step, read back as whole bytes.
int heldAs(int value, int bits) {
  const int top = (1 << bits) - 1;
  const int step = (value * top * 2 + 255) / (2 * 255);
  return (step * 255 * 2 + top) / (2 * top);
}

TEST_P(FoundPixelTransfer, IndexShiftLeavesCopiedTexelsAlone) {
  constexpr float kRedScale = 0.4f;
  const int red = int(kColour[0] * kRedScale + 0.5f);
  const ShiftedCopy cases[] = {
      {GL_LUMINANCE_ALPHA, 2, false}, {GL_LUMINANCE_ALPHA, 2, true}, {GL_RGB, 3, false},
      {GL_RGB, 3, true},              {GL_RGBA, 4, false},           {GL_LUMINANCE, 1, true},
  };
  GLint bits[3] = {};
  glGetIntegerv(GL_RED_BITS, &bits[0]);
  glGetIntegerv(GL_GREEN_BITS, &bits[1]);
  glGetIntegerv(GL_BLUE_BITS, &bits[2]);
  glClearColor(kColour[0] / 255.0f, kColour[1] / 255.0f, kColour[2] / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  int drawX = 10;
  for (const ShiftedCopy &c : cases) {
    SCOPED_TRACE(::testing::Message() << "internal format 0x" << std::hex << c.internalFormat
                                      << (c.inList ? " in a list" : ""));
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const GLuint list = c.inList ? glGenLists(1) : 0;
    if (c.inList) glNewList(list, GL_COMPILE);
    glPixelTransferf(GL_INDEX_SHIFT, -1);
    glPixelTransferi(GL_INDEX_OFFSET, 3);
    glPixelTransferf(GL_RED_SCALE, kRedScale);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, 2, 2, 4, 4, 0);
    if (c.inList) {
      glEndList();
      glCallList(list);
      glDeleteLists(list, 1);
    }
    // Read back and drawn with the transfer off.
    glPixelTransferf(GL_INDEX_SHIFT, 0);
    glPixelTransferi(GL_INDEX_OFFSET, 0);
    glPixelTransferf(GL_RED_SCALE, 1);
    const bool luminance = c.components < 3;
    const std::array<int, 3> rgb = luminance ? std::array<int, 3>{red, red, red}
                                             : std::array<int, 3>{red, kColour[1], kColour[2]};
    std::vector<int> expected(rgb.begin(), rgb.begin() + (luminance ? 1 : 3));
    if (c.components == 2 || c.components == 4) expected.push_back(255);
    const GLenum format = c.components == 1   ? GL_LUMINANCE
                          : c.components == 2 ? GL_LUMINANCE_ALPHA
                          : c.components == 3 ? GL_RGB
                                              : GL_RGBA;
    std::array<GLubyte, 4 * 4 * 4> texels{};
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, texels.data());
    for (int texel : {0, 5, 15})
      for (int k = 0; k < c.components; ++k)
        EXPECT_EQ(int(texels[size_t(texel * c.components + k)]), expected[size_t(k)])
            << "texel " << texel << " component " << k;

    drawTextured(drawX, 10);
    const std::array<int, 3> drawn = colourAt(drawX + 1, 11);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(drawn[size_t(k)], heldAs(rgb[size_t(k)], bits[k])) << "drawn channel " << k;
    drawX += 6;
    glDeleteTextures(1, &name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// A point, a bitmap and a colour image take the one texel of their
// coordinates: the coordinates do not change across their fragments, so GL's
// level of detail is that of no change at all, which magnifies: level 0
// through the magnification filter, whatever the minification filter. A
// 2 x 2 level 0 with white at texel (0, 0) and black elsewhere, a red 1 x 1
// level 1, sampled at (3/8, 3/8): the nearest texel is white, the linear
// filter weighs white by 3/4 x 3/4. Without the chip the points and every
// raster-position texel were filtered with the minification filter (a
// mipmap filter as linear).
TEST_P(FoundPixelTransfer, OneTexelPrimitivesMagnify) {
  struct Filters {
    GLenum minFilter, magFilter;
    double grey; // the GL value, of 255
  };
  constexpr double kWhite = 255, kBlend = 255 * 0.75 * 0.75;
  // Levels a filtered 8-bit channel may be off by (the weighted sum is
  // truncated to the texel's width).
  constexpr double kFilterLevels = 2;
  const Filters cases[] = {
      {GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST, kWhite},
      {GL_LINEAR, GL_NEAREST, kWhite},
      {GL_NEAREST, GL_LINEAR, kBlend},
      {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, kBlend},
  };
  GLint bits[3] = {};
  glGetIntegerv(GL_RED_BITS, &bits[0]);
  glGetIntegerv(GL_GREEN_BITS, &bits[1]);
  glGetIntegerv(GL_BLUE_BITS, &bits[2]);
  // The pixel holds grey (a filtered value of 0..255): within the filter's
  // rounding at 8 bits a channel, the very step below 8.
  auto expectGrey = [&bits](int x, int y, double grey, const char *what) {
    const std::array<int, 3> got = colourAt(x, y);
    for (int c = 0; c < 3; ++c) {
      if (bits[c] >= 8) EXPECT_NEAR(got[size_t(c)], grey, kFilterLevels) << what << " channel " << c;
      else EXPECT_EQ(got[size_t(c)], heldAs(int(grey + 0.5), bits[c])) << what << " channel " << c;
    }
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
  const GLubyte bitmap[4] = {0xF0, 0xF0, 0xF0, 0xF0};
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
    glBitmap(4, 4, 0, 0, 0, 0, bitmap);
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

INSTANTIATE_TEST_SUITE_P(Configs, FoundPixelTransfer, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

} // namespace
} // namespace found_pixel_transfer_test
