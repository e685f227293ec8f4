// Texture images through the whole stack in both modes: glTexImage then
// glGetTexImage round-tripping, a bordered level read back whole, texel
// formats without alpha, pixel transfer on the way in, generated mipmaps,
// the fit in texture memory and the polygon stipple under unpack options.
#include "mode_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr GLenum kGenerateMipmap = 0x8191;

class TextureImages : public ModeStack {
protected:
  void SetUp() override {
    ModeStack::SetUp();
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
  }
  void TearDown() override {
    glDeleteTextures(1, &name_);
    ModeStack::TearDown();
  }
  std::vector<uint8_t> readBack(GLenum format, size_t bytes, GLint level = 0) {
    std::vector<uint8_t> out(bytes + 16, 0xCD);
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(out[bytes], 0xCD) << "written past the image";
    out.resize(bytes);
    return out;
  }
  GLuint name_ = 0;
};

std::vector<uint8_t> pattern(size_t bytes) {
  std::vector<uint8_t> p(bytes);
  for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t(i * 7 + 3);
  return p;
}

TEST_P(TextureImages, AnImageComesBackAsItWentIn) {
  const std::vector<uint8_t> pixels = pattern(8 * 8 * 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(readBack(GL_RGBA, pixels.size()), pixels);
  // A sub-image replaces its rectangle only.
  const uint8_t red[4] = {255, 0, 0, 255};
  glTexSubImage2D(GL_TEXTURE_2D, 0, 3, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
  std::vector<uint8_t> expected = pixels;
  std::memcpy(&expected[(5 * 8 + 3) * 4], red, 4);
  EXPECT_EQ(readBack(GL_RGBA, pixels.size()), expected);
}

TEST_P(TextureImages, ABorderedLevelComesBackWithItsBorder) {
  const std::vector<uint8_t> pixels = pattern(10 * 10 * 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 10, 10, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(readBack(GL_RGBA, pixels.size()), pixels);
}

TEST_P(TextureImages, TexturesWithoutAlphaReadBackWithAlphaOne) {
  const uint8_t luminance[4] = {10, 20, 30, 40};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, luminance);
  EXPECT_EQ(readBack(GL_RGBA, 16), (std::vector<uint8_t>{10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255}));
  EXPECT_EQ(readBack(GL_LUMINANCE, 4), (std::vector<uint8_t>{10, 20, 30, 40}));
  const uint8_t rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  EXPECT_EQ(readBack(GL_RGBA, 16), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
}

TEST_P(TextureImages, PixelTransferAppliesOnTheWayIn) {
  const uint8_t pixels[8] = {200, 100, 50, 255, 20, 40, 60, 80};
  glPixelTransferf(GL_RED_SCALE, 0.5f);
  glPixelTransferf(GL_BLUE_BIAS, 1.0f);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glPixelTransferf(GL_RED_SCALE, 1.0f);
  glPixelTransferf(GL_BLUE_BIAS, 0.0f);
  EXPECT_EQ(readBack(GL_RGBA, 8), (std::vector<uint8_t>{100, 100, 255, 255, 10, 40, 255, 80}));
}

TEST_P(TextureImages, GeneratedMipmapsAreTheBoxFilterOfLevelZero) {
  glTexParameteri(GL_TEXTURE_2D, kGenerateMipmap, GL_TRUE);
  // Level 0: red is 0, 1, 2, 3 in each 2 x 2 block's order, plus 40 per block.
  std::vector<uint8_t> pixels(4 * 4 * 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels[size_t((y * 4 + x) * 4)] = uint8_t((y & 1) * 2 + (x & 1) + 40 * ((y / 2) * 2 + x / 2));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  const std::vector<uint8_t> level1 = readBack(GL_RGBA, 2 * 2 * 4, 1);
  EXPECT_EQ(level1[0], 2) << "(0 + 1 + 2 + 3 + 2) >> 2";
  EXPECT_EQ(level1[4], 42);
  EXPECT_EQ(level1[8], 82);
  EXPECT_EQ(level1[12], 122);
  EXPECT_EQ(readBack(GL_RGBA, 4, 2)[0], 62) << "(2 + 42 + 82 + 122 + 2) >> 2";
}

// The client driver asks the device whether an image fits while it
// compiles it into a display list; the refusal is the list's error.
TEST_P(TextureImages, ACompiledImageMustFitHalfOfTextureMemory) {
  const GLuint lists = glGenLists(2);
  glNewList(lists, GL_COMPILE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2048, 2048, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glEndList();
  glNewList(lists + 1, GL_COMPILE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glEndList();
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  glCallList(lists);
  EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_VALUE)) << "2048 x 2048 with all its levels";
  glCallList(lists + 1);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  GLint width = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 1024);
  glDeleteLists(lists, 2);
}

TEST_P(TextureImages, TheStippleIsKeptMostSignificantBitFirstWhateverTheUnpackModes) {
  // Each row's first column set, and its row number in the last byte.
  uint8_t mask[32 * 4] = {};
  for (int r = 0; r < 32; ++r) {
    mask[r * 4] = 0x01; // LSB-first: column 0
    mask[r * 4 + 3] = uint8_t(r);
  }
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
  glPolygonStipple(mask);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  const OglContext *gl = currentGlState();
  ASSERT_NE(gl, nullptr);
  for (int r = 0; r < 32; ++r) {
    const uint8_t *row = reinterpret_cast<const uint8_t *>(&gl->polygonStipple.polygonStipple[r]);
    uint8_t reversed = 0;
    for (int b = 0; b < 8; ++b)
      if (r >> b & 1) reversed |= uint8_t(0x80 >> b);
    EXPECT_EQ(row[0], 0x80) << r;
    EXPECT_EQ(row[3], reversed) << r;
  }
}

INSTANTIATE_BOTH_MODES(TextureImages);

} // namespace
