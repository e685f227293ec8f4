// A textured, fogged glDrawPixels on a board without a texture chip: the
// device module hands the image to the kernel module's software pixel
// pass (OGLCMD_DRAW_PIXELS), which applies the texel at the raster
// position to every pixel through the texture environment; the window
// shows the image modulated by that texel, each source pixel as its zoomed
// block, and nothing outside it. With fog the board blends each pixel the
// pass writes towards the fog colour by the raster position's fog factor.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "no_texture_chip_stack.h"

namespace {

// A 2 x 2 texture, row 0 first; the raster position samples texel (1, 0).
const GLubyte kRasterTexture[2][2][4] = {{{255, 255, 255, 255}, {128, 255, 64, 255}},
                                   {{0, 0, 0, 255}, {255, 0, 255, 255}}};

class KernelPixelTexture : public NoTextureChipStack {
protected:
  // A new texture holding kRasterTexture, bound, nearest-filtered and
  // modulating (not enabled); its name.
  static GLuint bindModulatedRasterTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kRasterTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return name;
  }
};

constexpr int kPassImageW = 4, kPassImageH = 3, kPassRasterX = 30, kPassRasterY = 40, kPassZoom = 2;

// The image the pass tests draw: every pixel another colour.
void fillPassImage(GLubyte (&image)[kPassImageH][kPassImageW][3]) {
  for (int j = 0; j < kPassImageH; ++j)
    for (int i = 0; i < kPassImageW; ++i) {
      image[j][i][0] = GLubyte(20 + 60 * i);
      image[j][i][1] = GLubyte(250 - 70 * j);
      image[j][i][2] = GLubyte(100 + 10 * i + 40 * j);
    }
}

// The reference: each channel of the source byte times the texel's
// fraction, rounded.
uint32_t passModulated(const GLubyte *source) {
  const GLubyte *texel = kRasterTexture[0][1];
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k)
    out |= uint32_t(float(source[k]) * (float(texel[k]) / 255.0f) + 0.5f) << (16 - 8 * k);
  return out;
}

TEST_P(KernelPixelTexture, TexturedFoggedDrawPixelsIsModulatedByTheRasterTexel) {
  const GLuint name = bindModulatedRasterTexture();
  glEnable(GL_TEXTURE_2D);
  // Linear fog whose factor at the raster position (eye distance 0) is 1:
  // the image takes the fogged path and keeps its colours.
  const GLfloat fogColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  setLinearFog(1.0f, fogColour);
  glEnable(GL_FOG);

  glTexCoord2f(0.75f, 0.25f);
  glRasterPos2i(kPassRasterX, kPassRasterY);
  glPixelZoom(float(kPassZoom), float(kPassZoom));
  GLubyte image[kPassImageH][kPassImageW][3];
  fillPassImage(image);
  clearBoardRecords();
  glDrawPixels(kPassImageW, kPassImageH, GL_RGB, GL_UNSIGNED_BYTE, image);
  glFinish();
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  // The pass stores each window pixel once through the pixel port.
  size_t portStores = 0;
  for (const BoardAccess &a : boardLog())
    if (a.kind == BOARD_ACCESS_WRITE && a.source == BOARD_SOURCE_CPU && a.address >= BOARD_PIXEL_PORT &&
        a.address - BOARD_PIXEL_PORT < BOARD_PIXEL_PORT_SIZE)
      ++portStores;
  EXPECT_EQ(portStores, size_t(kPassImageW * kPassImageH * kPassZoom * kPassZoom))
      << "the image did not come through the kernel's software pass";

  for (int j = 0; j < kPassImageH; ++j)
    for (int i = 0; i < kPassImageW; ++i)
      for (int b = 0; b < kPassZoom * kPassZoom; ++b) {
        const int x = kPassRasterX + kPassZoom * i + b % kPassZoom, y = kPassRasterY + kPassZoom * j + b / kPassZoom;
        EXPECT_EQ(at(x, y), passModulated(image[j][i])) << "source " << i << "," << j << " at " << x << "," << y;
      }
  // Around the image the window stays clear.
  for (const auto &p : {std::pair{kPassRasterX - 1, kPassRasterY}, std::pair{kPassRasterX, kPassRasterY - 1},
                        std::pair{kPassRasterX + kPassZoom * kPassImageW, kPassRasterY}, std::pair{kPassRasterX, kPassRasterY + kPassZoom * kPassImageH}})
    EXPECT_EQ(at(p.first, p.second), 0u) << p.first << "," << p.second;
  glDeleteTextures(1, &name);
}

// The reference fogged: each channel of c (0x00RRGGBB) blended towards the
// fog colour by factor f, rounded.
uint32_t passFogged(uint32_t c, float f, const GLfloat fog[3]) {
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    const float channel = float((c >> (16 - 8 * k)) & 0xFF);
    out |= uint32_t(std::lround(f * channel + (1.0f - f) * fog[k] * 255.0f)) << (16 - 8 * k);
  }
  return out;
}

bool passWithin1(uint32_t got, uint32_t expect) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((got >> shift) & 0xFF) - int((expect >> shift) & 0xFF)) > 1) return false;
  return true;
}

TEST_P(KernelPixelTexture, FogBlendsEveryPixelByTheRasterFogFactor) {
  const GLuint name = bindModulatedRasterTexture();
  // Linear fog from 0 to 2 with the raster position at eye distance 1: the
  // factor is 1/2, so every pixel lies half way to the fog colour.
  constexpr float kFactor = 0.5f;
  const GLfloat fogColour[4] = {0.0f, 0.25f, 1.0f, 1.0f};
  setLinearFog(2.0f, fogColour);
  glEnable(GL_FOG);
  GLubyte image[kPassImageH][kPassImageW][3];
  fillPassImage(image);
  const auto source = [&](int i, int j) {
    return uint32_t(image[j][i][0]) << 16 | uint32_t(image[j][i][1]) << 8 | image[j][i][2];
  };
  // Untextured, then textured (the texel modulates before fog blends).
  for (const bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "textured" : "untextured");
    if (textured) glEnable(GL_TEXTURE_2D);
    glClear(GL_COLOR_BUFFER_BIT);
    glTexCoord2f(0.75f, 0.25f);
    glRasterPos3f(float(kPassRasterX), float(kPassRasterY), -1.0f);
    glDrawPixels(kPassImageW, kPassImageH, GL_RGB, GL_UNSIGNED_BYTE, image);
    glFinish();
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    for (int j = 0; j < kPassImageH; ++j)
      for (int i = 0; i < kPassImageW; ++i) {
        const uint32_t expect = passFogged(textured ? passModulated(image[j][i]) : source(i, j), kFactor, fogColour);
        const uint32_t got = at(kPassRasterX + i, kPassRasterY + j);
        EXPECT_TRUE(passWithin1(got, expect)) << "source " << i << "," << j << ": " << std::hex << got << " not " << expect;
      }
    EXPECT_EQ(at(kPassRasterX + kPassImageW, kPassRasterY), 0u) << "beside the image";
  }
  // A bitmap fogs by the same factor: the raster colour half way to the fog.
  glDisable(GL_TEXTURE_2D);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1.0f, 1.0f, 1.0f);
  glRasterPos3f(float(kPassRasterX), float(kPassRasterY), -1.0f);
  const GLubyte bits[2] = {0xFF, 0xFF}; // 8 x 2
  glBitmap(8, 2, 0, 0, 0, 0, bits);
  glFinish();
  EXPECT_TRUE(passWithin1(at(kPassRasterX, kPassRasterY), passFogged(0xFFFFFF, kFactor, fogColour)))
      << std::hex << at(kPassRasterX, kPassRasterY);
  glDisable(GL_FOG);
  glDeleteTextures(1, &name);
}

// What the accumulation buffer returns through the pixel port is neither
// textured nor fogged, whatever the texture and fog state: only images are.
TEST_P(KernelPixelTexture, AccumulationReturnsAreNeitherTexturedNorFogged) {
  GLint accumBits = 0;
  glGetIntegerv(GL_ACCUM_RED_BITS, &accumBits);
  if (accumBits == 0) GTEST_SKIP() << "no accumulation buffer";
  const GLuint name = bindModulatedRasterTexture();
  const GLfloat fogColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  setLinearFog(2.0f, fogColour);
  const GLubyte grey[3] = {200, 100, 50};
  glRasterPos2i(kPassRasterX, kPassRasterY);
  glDrawPixels(1, 1, GL_RGB, GL_UNSIGNED_BYTE, grey);
  glAccum(GL_LOAD, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // An image drawn fogged and textured first leaves the board's raster
  // texel and fog factor set.
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_FOG);
  glTexCoord2f(0.75f, 0.25f);
  glRasterPos3f(float(kPassRasterX + 10), float(kPassRasterY), -1.0f);
  glDrawPixels(1, 1, GL_RGB, GL_UNSIGNED_BYTE, grey);
  glAccum(GL_RETURN, 1.0f);
  glFinish();
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(passWithin1(at(kPassRasterX, kPassRasterY), 0xC86432u)) << std::hex << at(kPassRasterX, kPassRasterY);
  glDisable(GL_FOG);
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &name);
}

INSTANTIATE_BOTH_MODES(KernelPixelTexture);

} // namespace
