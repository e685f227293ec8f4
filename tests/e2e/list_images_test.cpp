// Images compiled into display lists on the whole stack, in both modes:
// texture images become a list texture defined once and lent to the bound
// texture at every call, or plain images of the bound texture; sub-images,
// 3-D images and bitmaps replay the image read at compile time through the
// client driver's entry points, whatever the unpack modes are by then, and
// leave the application's modes in place; image errors are raised at each
// call. Board pixels of glBitmap and glDrawPixels are not looked at here.
#include "mode_fixture.h"
#include "oglrt/oglrt.h"

#include <GL/gl.h>

#include <cstring>
#include <vector>

namespace {

constexpr GLenum kTexture3D = 0x806F, kUnpackImageHeight = 0x806E;
using Bytes = std::vector<uint8_t>;

Bytes pattern(size_t bytes, uint8_t seed) {
  Bytes p(bytes);
  for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t(i * 7 + seed);
  return p;
}

class ListImages : public ModeStack {
protected:
  void SetUp() override {
    ModeStack::SetUp();
    list_ = glGenLists(1);
    glGenTextures(2, names_);
    glBindTexture(GL_TEXTURE_2D, names_[0]);
  }
  void TearDown() override {
    glDeleteLists(list_, 1);
    glDeleteTextures(2, names_);
    ModeStack::TearDown();
  }
  Bytes level(GLint level, size_t bytes) {
    Bytes out(bytes + 8, 0xCD);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    out.resize(bytes);
    return out;
  }
  OglTextureObject *bound2D() { return currentGlState()->boundTextures[1]; }
  GLint unpackAlignment() {
    GLint value = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    return value;
  }
  GLuint list_ = 0;
  GLuint names_[2] = {};
};

// Levels 8, 4, 2, 1 make one list texture: its images are defined at the
// first call only, and every texture the list is called on shares them.
TEST_P(ListImages, AMipmapIsOneListTextureDefinedOnceAndShared) {
  std::vector<Bytes> images;
  glNewList(list_, GL_COMPILE);
  for (GLint lvl = 0, size = 8; size >= 1; ++lvl, size /= 2) {
    images.push_back(pattern(size_t(size) * size * 4, uint8_t(lvl + 1)));
    glTexImage2D(GL_TEXTURE_2D, lvl, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, images.back().data());
  }
  glEndList();
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  ASSERT_NE(currentGlState()->listTextures->head, nullptr);
  OglTextureObject *hidden = currentGlState()->listTextures->head->object;
  EXPECT_EQ(hidden->imagesPending, 1u);
  EXPECT_EQ(bound2D()->levels[0].data, nullptr); // the bound texture is untouched while compiling

  glCallList(list_);
  EXPECT_EQ(hidden->imagesPending, 0u);
  auto *const storage = static_cast<uint8_t *>(hidden->levels[0].data);
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(level(0, images[0].size()), images[0]);
  EXPECT_EQ(level(3, images[3].size()), images[3]);

  // A mark in the defined storage survives the next call: nothing is
  // defined again, and the next texture shares that storage.
  const uint8_t marked = uint8_t(storage[0] ^ 0xFF);
  storage[0] = marked;
  glBindTexture(GL_TEXTURE_2D, names_[1]);
  glCallList(list_);
  EXPECT_EQ(hidden->levels[0].data, storage);
  EXPECT_EQ(storage[0], marked);
  EXPECT_NE(bound2D()->flags & TEXF_BORROWED_STORAGE, 0u);
  EXPECT_EQ(bound2D()->levels[0].data, storage);
  EXPECT_EQ(level(1, images[1].size()), images[1]);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// Levels 2 x 8 and 1 x 4, stopping short of 1 x 1, are two plain images of
// whatever texture is bound, copied under the unpack modes of compile time
// (RGB rows padded to 8 bytes).
TEST_P(ListImages, OtherChainsArePlainImagesOfTheBoundTexture) {
  const Bytes padded = pattern(8 * 8, 11), small = pattern(4 * 4 * 4, 5);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glNewList(list_, GL_COMPILE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, padded.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, small.data());
  glEndList();
  EXPECT_EQ(currentGlState()->listTextures->head, nullptr);

  glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  glCallList(list_);
  EXPECT_EQ(unpackAlignment(), 2);
  EXPECT_EQ(bound2D()->flags & TEXF_BORROWED_STORAGE, 0u);
  Bytes expected;
  for (int row = 0; row < 8; ++row)
    for (int px = 0; px < 2; ++px) {
      expected.insert(expected.end(), padded.begin() + row * 8 + px * 3, padded.begin() + row * 8 + px * 3 + 3);
      expected.push_back(0xFF);
    }
  EXPECT_EQ(level(0, expected.size()), expected);
  EXPECT_EQ(level(1, 16), Bytes(small.begin(), small.begin() + 16));
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// A sub-image is read when it is compiled: changing the client memory or
// the unpack modes afterwards changes nothing.
TEST_P(ListImages, ASubImageReplaysWhatWasReadAtCompileTime) {
  const Bytes base = pattern(4 * 4 * 4, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.data());
  Bytes source = pattern(5 * 3 * 4, 90); // rows of 5 pixels, the image at (1, 1)
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
  glNewList(list_, GL_COMPILE);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
  glEndList();
  const Bytes compiled = source;
  std::fill(source.begin(), source.end(), 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  EXPECT_EQ(level(0, base.size()), base); // GL_COMPILE ran nothing

  glCallList(list_);
  Bytes expected = base;
  for (int row = 0; row < 2; ++row)
    std::memcpy(&expected[((2 + row) * 4 + 1) * 4], &compiled[((1 + row) * 5 + 1) * 4], 8);
  EXPECT_EQ(level(0, base.size()), expected);
  GLint rowLength = -1;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  EXPECT_EQ(rowLength, 0);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// A 3-D image reaches the 3-D texture through its exported entry point.
TEST_P(ListImages, AThreeDimensionalImageDefinesItsLevelAtEachCall) {
  using TexImage3D = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
  auto texImage3D = reinterpret_cast<TexImage3D>(wglGetProcAddress("glTexImage3DEXT"));
  ASSERT_NE(texImage3D, nullptr);
  const Bytes volume = pattern(4 * 4 * 5 * 4, 3); // 4 images 5 rows apart
  glPixelStorei(kUnpackImageHeight, 5);
  glNewList(list_, GL_COMPILE);
  texImage3D(kTexture3D, 0, GL_RGBA8, 4, 2, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, volume.data());
  glEndList();
  OglTextureObject *texture = currentGlState()->boundTextures[OGL_TARGET_3D];
  EXPECT_EQ(texture->levels[0].width, 0u);
  glCallList(list_);
  EXPECT_EQ(texture->levels[0].width, 4u);
  EXPECT_EQ(texture->levels[0].height, 2u);
  EXPECT_EQ(texture->levels[0].depth, 4u);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// glBitmap without an image moves the raster position at each call.
TEST_P(ListImages, ABitmapWithoutAnImageMovesTheRasterPosition) {
  glRasterPos2f(0.0f, 0.0f);
  GLfloat start[4], moved[4];
  glGetFloatv(GL_CURRENT_RASTER_POSITION, start);
  glNewList(list_, GL_COMPILE);
  glBitmap(0, 0, 0.0f, 0.0f, 5.0f, 0.0f, nullptr);
  glEndList();
  glGetFloatv(GL_CURRENT_RASTER_POSITION, moved);
  EXPECT_EQ(moved[0], start[0]);
  glCallList(list_);
  glCallList(list_);
  glGetFloatv(GL_CURRENT_RASTER_POSITION, moved);
  EXPECT_EQ(moved[0], start[0] + 10.0f);
  EXPECT_EQ(moved[1], start[1]);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

// An image the list refused when it was compiled raises its error at every
// call and nothing while compiling.
TEST_P(ListImages, ImageErrorsAreRaisedAtEachCall) {
  static const GLubyte pixels[64] = {};
  glNewList(list_, GL_COMPILE);
  glDrawPixels(2, 2, GL_RGB, GL_BITMAP, pixels);
  glEndList();
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  for (int call = 0; call < 2; ++call) {
    glCallList(list_);
    EXPECT_EQ(takeGlError(), GLenum(GL_INVALID_ENUM));
  }
}

INSTANTIATE_BOTH_MODES(ListImages);

} // namespace
