// Texture images through the whole stack in both modes: glTexImage then
// glGetTexImage round-tripping, a bordered level read back whole, texel
// formats without alpha, pixel transfer on the way in, generated mipmaps,
// the fit in texture memory and the polygon stipple under unpack options.
#include "mode_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr GLenum kGenerateMipmap = 0x8191;

// Each test starts with a fresh texture object bound to GL_TEXTURE_2D, and the helpers act on
// whatever is bound there. A test that binds another 2D texture has to bind name_ again before it
// relies on readBack for this one.
class TextureImages : public ModeStack {
protected:
  void SetUp() override {
    // GL calls need a current context, so the base set-up runs before the first of them; TearDown
    // mirrors this by deleting the texture before the base tears down.
    ModeStack::SetUp();
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
  }
  void TearDown() override {
    glDeleteTextures(1, &name_);
    ModeStack::TearDown();
  }
  // The buffer is 16 bytes longer than the image and prefilled with 0xCD; the first byte past the
  // image must survive, then the tail is cut off so results compare directly with a vector. The
  // caller's byte count must match the level's size under the current pack modes, or the guard
  // check fails or the comparison sees filler.
  std::vector<uint8_t> readBack(GLenum format, size_t bytes, GLint level = 0) {
    std::vector<uint8_t> out(bytes + 16, 0xCD);
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(out[bytes], 0xCD) << "written past the image";
    out.resize(bytes);
    return out;
  }
  GLuint name_ = 0;
};

// Byte i is 7i + 3 modulo 256. As 7 is odd, values repeat only after 256 bytes, so an 8 x 8 RGBA
// image holds each value once and a shifted or swapped texel shows. Equal sizes give equal bytes,
// so tests call it again for the expected value.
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
  // Texel (3, 5) starts at byte (5 * 8 + 3) * 4 = 172. RGBA rows are multiples of four bytes, so
  // the default alignment adds no padding.
  std::memcpy(&expected[(5 * 8 + 3) * 4], red, 4);
  EXPECT_EQ(readBack(GL_RGBA, pixels.size()), expected);
}

TEST_P(TextureImages, ABorderedLevelComesBackWithItsBorder) {
  // With a border of 1 the width and height count both edges: 8 + 2 * 1 = 10, so the whole image
  // is 400 bytes.
  const std::vector<uint8_t> pixels = pattern(10 * 10 * 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 10, 10, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(readBack(GL_RGBA, pixels.size()), pixels);
}

TEST_P(TextureImages, TexturesWithoutAlphaReadBackWithAlphaOne) {
  const uint8_t luminance[4] = {10, 20, 30, 40};
  // Two-texel rows take 2 bytes as luminance and 6 as RGB. Under the default alignment of 4 they
  // would be padded to 4 and 8, and the unpack would run past these tightly packed arrays.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, luminance);
  // GL returns luminance in red alone, with green and blue 0, rather than copying it to all three.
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
  // Pixel transfer also applies to glGetTexImage, so it goes back to neutral before the read;
  // otherwise the stored red of 100 would be halved again to 50. On the way in, red 200 and 20
  // become 100 and 10, while a blue bias of 1.0 clamps 50 and 60 to 255.
  glPixelTransferf(GL_RED_SCALE, 1.0f);
  glPixelTransferf(GL_BLUE_BIAS, 0.0f);
  EXPECT_EQ(readBack(GL_RGBA, 8), (std::vector<uint8_t>{100, 100, 255, 255, 10, 40, 255, 80}));
}

TEST_P(TextureImages, GeneratedMipmapsAreTheBoxFilterOfLevelZero) {
  // Generation is triggered by a change to level 0, so the parameter has to be set before the
  // image is given.
  glTexParameteri(GL_TEXTURE_2D, kGenerateMipmap, GL_TRUE);
  // Level 0: red is 0, 1, 2, 3 in each 2 x 2 block's order, plus 40 per block.
  std::vector<uint8_t> pixels(4 * 4 * 4, 0);
  // Only the red bytes are written. For example x = 3, y = 2 lies in block 3 and gets 0 + 1 + 120
  // = 121.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels[size_t((y * 4 + x) * 4)] = uint8_t((y & 1) * 2 + (x & 1) + 40 * ((y / 2) * 2 + x / 2));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  const std::vector<uint8_t> level1 = readBack(GL_RGBA, 2 * 2 * 4, 1);
  // The added 2 rounds to nearest: a plain 6 >> 2 would give 1. Offsets 0, 4, 8 and 12 are the
  // reds of level 1's four texels.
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
  // Compiling reports nothing for either list. The refused image raises its error when its list is
  // called, so each call is checked separately.
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  glCallList(lists);
  EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_VALUE)) << "2048 x 2048 with all its levels";
  glCallList(lists + 1);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  // Starting at -1 makes a query that writes nothing fail the comparison.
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
  // The stored state is read directly because glGetPolygonStipple would pass the mask through the
  // pack modes and hide its bit order.
  const OglContext *gl = currentGlState();
  ASSERT_NE(gl, nullptr);
  for (int r = 0; r < 32; ++r) {
    // Viewing the row as bytes checks its layout in memory, whatever the host's byte order makes
    // of the word.
    const uint8_t *row = reinterpret_cast<const uint8_t *>(&gl->polygonStipple.polygonStipple[r]);
    // Mirrors the row number within a byte: r = 5 has bits 0 and 2 set, giving 0x80 | 0x20 = 0xA0.
    uint8_t reversed = 0;
    for (int b = 0; b < 8; ++b)
      if (r >> b & 1) reversed |= uint8_t(0x80 >> b);
    EXPECT_EQ(row[0], 0x80) << r;
    EXPECT_EQ(row[3], reversed) << r;
  }
}

GLint levelValue(GLenum target, GLint level, GLenum pname) {
  GLint value = -1;
  glGetTexLevelParameteriv(target, level, pname, &value);
  return value;
}

// A list holding only a level-0 image replaces level 0 and leaves the other
// levels of the bound texture, which stays mipmap-complete.
TEST_P(TextureImages, AListsLevelZeroImageKeepsTheOtherLevels) {
  // Sizes 8, 4, 2 and 1 for levels 0 to 3 make a full mipmap chain.
  for (GLint level = 0, size = 8; level <= 3; ++level, size /= 2)
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pattern(size_t(size * size * 4)).data());
  const std::vector<uint8_t> level1 = readBack(GL_RGBA, 4 * 4 * 4, 1);
  const std::vector<uint8_t> red(8 * 8 * 4, 0x40);
  const GLuint list = glGenLists(1);
  // Texel data is read while the list is compiled, so the calls below replay the list's own copy;
  // the second run shows that the first did not use it up.
  glNewList(list, GL_COMPILE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
  glEndList();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    glCallList(list);
    EXPECT_EQ(readBack(GL_RGBA, red.size()), red);
    EXPECT_EQ(levelValue(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(levelValue(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(readBack(GL_RGBA, level1.size(), 1), level1);
  }
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  glDeleteLists(list, 1);
}

// GL_MAX_TEXTURE_SIZE is enforced; a proxy of a size the device does not
// take answers zeros without an error.
TEST_P(TextureImages, TheLargestTextureSizeIsEnforced) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  // The sizes below are chosen around this limit, so a different one ends the test here.
  ASSERT_EQ(largest, 1024);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pattern(64).data());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2048, 2048, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_VALUE));
  EXPECT_EQ(levelValue(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 4) << "the old image stays";
  // 2050 is 2048 plus a border texel at each end, a valid form, which leaves the size limit as the
  // reason for refusal.
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 2050, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_VALUE));

  // Each size is a power of two plus twice its border (66 = 64 + 2, 32770 = 32768 + 2), so only
  // the limit separates accepted from refused.
  const struct {
    GLsizei size;
    GLint border;
    GLint answered;
  } proxies[] = {{1024, 0, 1024}, {66, 1, 66}, {2048, 0, 0}, {32770, 1, 0}};
  for (const auto &p : proxies) {
    SCOPED_TRACE(p.size);
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, p.size, p.size, p.border, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(levelValue(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), p.answered);
    EXPECT_EQ(levelValue(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), p.answered);
    EXPECT_EQ(levelValue(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_BORDER), p.answered ? p.border : 0);
    EXPECT_EQ(levelValue(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_COMPONENTS), p.answered ? GL_RGBA8 : 0);
  }
}

// Storage no image filled reads back as zeros, whatever the heap held.
TEST_P(TextureImages, LevelsNeverGivenTexelsReadAsZero) {
  // Fills and frees a chain of the same level sizes, so that storage reused from it would show
  // 0xA5 instead of zeros.
  GLuint earlier = 0;
  glGenTextures(1, &earlier);
  glBindTexture(GL_TEXTURE_2D, earlier);
  for (GLint level = 0, size = 8; size >= 1; ++level, size /= 2)
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 std::vector<uint8_t>(size_t(size * size * 4), 0xA5).data());
  glDeleteTextures(1, &earlier);
  glBindTexture(GL_TEXTURE_2D, name_);
  // Only level 2 is given. A 2 x 2 level 2 implies an 8 x 8 level 0, which is the size read back
  // below.
  glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pattern(16).data());
  EXPECT_EQ(readBack(GL_RGBA, 16, 2), pattern(16));
  EXPECT_EQ(readBack(GL_RGBA, 8 * 8 * 4, 0), std::vector<uint8_t>(8 * 8 * 4, 0));
}

// Component sizes are 0 for components the internal format lacks;
// luminance and intensity sizes are those of the texel's first component.
TEST_P(TextureImages, ComponentSizesAreZeroForAbsentComponents) {
  // The red column also serves for blue. GL_RGB5 expects 8 rather than 5, because the answer
  // describes the stored texel and not the requested format.
  const struct {
    GLint internalFormat;
    GLint red, alpha, luminance;
  } formats[] = {
      {GL_RGBA8, 8, 8, 8},   {GL_RGB8, 8, 0, 8},  {GL_RGB5, 8, 0, 8},
      {GL_ALPHA8, 0, 8, 0},  {GL_LUMINANCE8_ALPHA8, 0, 8, 8},
  };
  for (const auto &f : formats) {
    SCOPED_TRACE(f.internalFormat);
    glTexImage2D(GL_TEXTURE_2D, 0, f.internalFormat, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pattern(16).data());
    EXPECT_EQ(levelValue(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE), f.red);
    EXPECT_EQ(levelValue(GL_TEXTURE_2D, 0, GL_TEXTURE_BLUE_SIZE), f.red);
    EXPECT_EQ(levelValue(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE), f.alpha);
    EXPECT_EQ(levelValue(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE), f.luminance);
  }
}

// One bank of texture memory, which fewer textures fill.
class TextureResidency : public TextureImages {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.TextureBanks", 1)); }
};

// Residency answers where the kernel placed the textures: drawing with more
// 512 x 512 textures than texture memory holds pushes the earliest out.
TEST_P(TextureResidency, ResidencyAnswersFromThePlacement) {
  constexpr GLsizei kCount = 18;
  GLuint names[kCount] = {};
  glGenTextures(kCount, names);
  glEnable(GL_TEXTURE_2D);
  for (GLuint name : names) {
    glBindTexture(GL_TEXTURE_2D, name);
    // The default minification filter needs mipmaps; with level 0 alone the texture would be
    // incomplete and the triangle would be drawn without it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBegin(GL_TRIANGLES);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glVertex2f(0.1f, 0);
    glVertex2f(0, 0.1f);
    glEnd();
    // Finishing after each triangle keeps the textures' use in array order, on which the first and
    // last checks below depend.
    glFinish();
  }
  GLboolean resident[kCount] = {};
  // GL fills the array only when at least one texture is not resident. Had all been resident, it
  // would keep its zeros and the count check below would fail.
  EXPECT_EQ(glAreTexturesResident(kCount, names, resident), GLboolean(GL_FALSE));
  int count = 0;
  for (GLboolean r : resident) count += r == GL_TRUE;
  EXPECT_GT(count, 0);
  EXPECT_LT(count, kCount);
  EXPECT_EQ(resident[0], GLboolean(GL_FALSE)) << "the first drawn went first";
  EXPECT_EQ(resident[kCount - 1], GLboolean(GL_TRUE)) << "the last drawn is placed";
  // Asking placed nothing: the answer stays.
  GLboolean again[kCount] = {};
  glAreTexturesResident(kCount, names, again);
  EXPECT_TRUE(std::equal(resident, resident + kCount, again));
  GLint first = -1;
  // Binding alone must not place the texture: the query still answers 0 because nothing is drawn
  // with it.
  glBindTexture(GL_TEXTURE_2D, names[0]);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_RESIDENT, &first);
  EXPECT_EQ(first, 0);
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(kCount, names);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_BOTH_MODES(TextureImages);
// Deriving from TextureImages shares its fixture code but not its tests, so this runs the
// residency test alone.
INSTANTIATE_BOTH_MODES(TextureResidency);

} // namespace
