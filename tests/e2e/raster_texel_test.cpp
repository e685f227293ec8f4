// Texturing at the raster position through the whole stack, in device-direct
// and in pipeline mode, on a board with a texture chip (the device module
// sends the raster texel and the board's texture environment combines it
// with the bitmap colour) and on one without (the device module textures the
// bitmap colour itself). Every pixel of a bitmap or a colour image, and a
// depth image's colour, takes the one texel at the raster texture
// coordinates; for a 3-D texture the raster position's r picks the slice.
// (Colour images on a board without a texture chip are textured by the
// kernel's software pass.)
#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mode_fixture.h"
#include "driver_environment.h"

namespace raster_texel_test {
namespace {

constexpr int kAtX = 30, kAtY = 40;
// A 2 x 2 texture, row 0 first: red, green / blue, white.
const GLubyte kTexels[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};

class RasterTexel : public ModeStack {
 protected:
  void SetUp() override {
    ModeStack::SetUp();
    useWindowCoordinates(kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    name_ = bindNearestTexture(2, 2, kTexels);
    glEnable(GL_TEXTURE_2D);
  }
  void TearDown() override {
    glDeleteTextures(1, &name_);
    ModeStack::TearDown();
  }

 public:
  std::array<int, 3> pixel(int x, int y) {
    GLubyte p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  // The raster position with its texture coordinates and colour.
  static void rasterAt(float s, float t, float r, float g, float b) {
    glColor3f(r, g, b);
    glTexCoord2f(s, t);
    glRasterPos2f(float(kAtX) + 0.25f, float(kAtY) + 0.25f);
  }

 protected:
  GLuint name_ = 0;
};

bool near(const std::array<int, 3> &got, const std::array<int, 3> &expect) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(got[size_t(k)] - expect[size_t(k)]) > 1) return false;
  return true;
}

std::string text(const std::array<int, 3> &c) {
  return std::to_string(c[0]) + "/" + std::to_string(c[1]) + "/" + std::to_string(c[2]);
}

struct EnvCase {
  const char *name;
  GLint mode;
  float s, t;            // raster texture coordinates
  float colour[3];       // raster colour
  std::array<int, 3> expect;
};
const EnvCase kEnvCases[] = {
    {"replace, texel (1, 0)", GL_REPLACE, 0.75f, 0.25f, {0.2f, 0.2f, 0.2f}, {0, 255, 0}},
    {"replace, texel (0, 1)", GL_REPLACE, 0.25f, 0.75f, {0.2f, 0.2f, 0.2f}, {0, 0, 255}},
    {"modulate, white texel", GL_MODULATE, 0.75f, 0.75f, {1.0f, 0.5f, 0.25f}, {255, 128, 64}},
    {"modulate, red texel", GL_MODULATE, 0.25f, 0.25f, {1.0f, 0.5f, 0.25f}, {255, 0, 0}},
};

void bitmapsTakeTheRasterTexel(RasterTexel &test) {
  const GLubyte bits[2] = {0xFF, 0xFF}; // 8 x 2, every pixel set
  for (const EnvCase &c : kEnvCases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.mode);
    RasterTexel::rasterAt(c.s, c.t, c.colour[0], c.colour[1], c.colour[2]);
    glBitmap(8, 2, 0, 0, 0, 0, bits);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    for (const auto &[x, y] : {std::pair{kAtX, kAtY}, std::pair{kAtX + 7, kAtY + 1}, std::pair{kAtX + 3, kAtY}}) {
      const std::array<int, 3> got = test.pixel(x, y);
      EXPECT_TRUE(near(got, c.expect)) << "at " << x << "," << y << ": " << text(got) << " not " << text(c.expect);
    }
    EXPECT_EQ(test.pixel(kAtX + 8, kAtY), (std::array<int, 3>{0, 0, 0})) << "beside the bitmap";
  }
}

void depthImagesTakeTheTexturedRasterColour(RasterTexel &test) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  const GLfloat depth[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  for (const EnvCase &c : kEnvCases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.mode);
    RasterTexel::rasterAt(c.s, c.t, c.colour[0], c.colour[1], c.colour[2]);
    glDrawPixels(2, 2, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    const std::array<int, 3> got = test.pixel(kAtX + 1, kAtY + 1);
    EXPECT_TRUE(near(got, c.expect)) << text(got) << " not " << text(c.expect);
  }
  glDisable(GL_DEPTH_TEST);
}

TEST_P(RasterTexel, ColourImagesTakeTheRasterTexelThroughTheEnvironment) {
  // Every image pixel combines with the one texel (GL_MODULATE: the image
  // colour times it; GL_REPLACE: the texel), on the board's environment.
  const GLubyte image[2 * 2 * 3] = {255, 255, 255, 128, 128, 128, 255, 0, 255, 0, 255, 0};
  struct Case {
    GLint mode;
    float s, t;
    std::array<int, 3> expect[4];
  } cases[] = {
      {GL_MODULATE, 0.25f, 0.25f, {{255, 0, 0}, {128, 0, 0}, {255, 0, 0}, {0, 0, 0}}}, // red texel
      {GL_REPLACE, 0.75f, 0.25f, {{0, 255, 0}, {0, 255, 0}, {0, 255, 0}, {0, 255, 0}}}, // green texel
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode == GL_REPLACE ? "replace" : "modulate");
    glClear(GL_COLOR_BUFFER_BIT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.mode);
    rasterAt(c.s, c.t, 1, 1, 1);
    glDrawPixels(2, 2, GL_RGB, GL_UNSIGNED_BYTE, image);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    for (int p = 0; p < 4; ++p) {
      const std::array<int, 3> got = pixel(kAtX + p % 2, kAtY + p / 2);
      EXPECT_TRUE(near(got, c.expect[p])) << "pixel " << p << ": " << text(got) << " not " << text(c.expect[p]);
    }
  }
}

TEST_P(RasterTexel, ASubImageWrittenIntoTextureMemoryIsWhatTheRasterSees) {
  // A sub-image the direct path writes into texture memory: the raster
  // look-up, made from the client's copy, must see it too.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const GLubyte bits[1] = {0x80};
  rasterAt(0.75f, 0.25f, 1, 1, 1);
  glBitmap(1, 1, 0, 0, 0, 0, bits); // draws once, so the texture is placed in texture memory
  const GLubyte yellow[4] = {255, 255, 0, 255};
  glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, yellow);
  glClear(GL_COLOR_BUFFER_BIT);
  rasterAt(0.75f, 0.25f, 1, 1, 1);
  glBitmap(1, 1, 0, 0, 0, 0, bits);
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  const std::array<int, 3> got = pixel(kAtX, kAtY);
  EXPECT_EQ(got, (std::array<int, 3>{255, 255, 0})) << text(got);
}

// With fog the textured colour goes half way to the fog colour (linear fog
// from 0 to 2 at eye distance 1), bitmaps and images alike: the texel
// first, then fog.
void fogFollowsTheTexel(RasterTexel &test) {
  const GLfloat fogColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  setLinearFog(2.0f, fogColour);
  glEnable(GL_FOG);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  const GLubyte bits[2] = {0xFF, 0xFF};
  const GLubyte white[2 * 2 * 3] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  for (const bool image : {false, true}) {
    SCOPED_TRACE(image ? "image" : "bitmap");
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glTexCoord2f(0.25f, 0.25f); // the red texel
    glRasterPos3f(float(kAtX) + 0.25f, float(kAtY) + 0.25f, -1.0f);
    if (image) glDrawPixels(2, 2, GL_RGB, GL_UNSIGNED_BYTE, white);
    else glBitmap(8, 2, 0, 0, 0, 0, bits);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    const std::array<int, 3> got = test.pixel(kAtX + 1, kAtY + 1), expect{128, 0, 128};
    EXPECT_TRUE(near(got, expect)) << text(got) << " not " << text(expect);
  }
  glDisable(GL_FOG);
}

TEST_P(RasterTexel, BitmapsTakeTheRasterTexelThroughTheEnvironment) { bitmapsTakeTheRasterTexel(*this); }
TEST_P(RasterTexel, FogFollowsTheTexel) { fogFollowsTheTexel(*this); }
TEST_P(RasterTexel, DepthImagesTakeTheTexturedRasterColour) { depthImagesTakeTheTexturedRasterColour(*this); }
INSTANTIATE_BOTH_MODES(RasterTexel);

// Without a texture chip the device module textures the colour itself.
class RasterTexelNoChip : public RasterTexel {
 protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0)); }
};

TEST_P(RasterTexelNoChip, BitmapsTakeTheRasterTexelThroughTheEnvironment) { bitmapsTakeTheRasterTexel(*this); }
TEST_P(RasterTexelNoChip, FogFollowsTheTexel) { fogFollowsTheTexel(*this); }
TEST_P(RasterTexelNoChip, DepthImagesTakeTheTexturedRasterColour) { depthImagesTakeTheTexturedRasterColour(*this); }
INSTANTIATE_BOTH_MODES(RasterTexelNoChip);

// A 3-D texture of four 2 x 2 slices, each slice one colour: red, green,
// blue, yellow from r = 0 up. The raster position's r picks the slice
// through the R wrap mode, for bitmaps and colour images. (A textured
// glCopyPixels draws nothing at all, with 2-D textures too: not covered
// here.)
constexpr GLenum kTexture3D = 0x806F; // GL_TEXTURE_3D_EXT
constexpr GLenum kWrapR = 0x8072;     // GL_TEXTURE_WRAP_R_EXT
constexpr int kSlices = 4;
const std::array<int, 3> kSliceColour[kSlices] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

class RasterTexel3D : public RasterTexel {
 protected:
  void SetUp() override {
    RasterTexel::SetUp();
    allowThreeDimensionalSelection(selection3D());
    using TexImage3D = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
    auto texImage3D = reinterpret_cast<TexImage3D>(wglGetProcAddress("glTexImage3DEXT"));
    ASSERT_NE(texImage3D, nullptr);
    GLubyte texels[kSlices][2][2][4];
    for (int k = 0; k < kSlices; ++k)
      for (int i = 0; i < 4; ++i) {
        GLubyte *texel = texels[k][i / 2][i % 2];
        for (int c = 0; c < 3; ++c) texel[c] = GLubyte(kSliceColour[k][size_t(c)]);
        texel[3] = 255;
      }
    glGenTextures(1, &volume_);
    glBindTexture(kTexture3D, volume_);
    texImage3D(kTexture3D, 0, GL_RGBA, 2, 2, kSlices, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(kTexture3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(kTexture3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glDisable(GL_TEXTURE_2D);
    glEnable(kTexture3D);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  }
  void TearDown() override {
    glDeleteTextures(1, &volume_);
    allowThreeDimensionalSelection(false);
    RasterTexel::TearDown();
  }
  virtual bool selection3D() const { return true; }

 public:
  static void rasterAt3(float r) {
    glColor3f(1, 1, 1);
    glTexCoord3f(0.25f, 0.75f, r);
    glRasterPos2f(float(kAtX) + 0.25f, float(kAtY) + 0.25f);
  }

 protected:
  GLuint volume_ = 0;
};

struct SliceCase {
  const char *name;
  GLint wrapR;
  float r;
  int slice;
};
const SliceCase kSliceCases[] = {
    {"r in the first slice", GL_REPEAT, 0.1f, 0},
    {"r in the second slice", GL_REPEAT, 0.3f, 1},
    {"r in the third slice", GL_REPEAT, 0.6f, 2},
    {"r in the last slice", GL_REPEAT, 0.9f, 3},
    {"repeat wraps r above 1", GL_REPEAT, 1.3f, 1},
    {"repeat wraps r below 0", GL_REPEAT, -0.3f, 2},
    {"clamp keeps r above 1 in the last slice", GL_CLAMP, 1.6f, 3},
    {"clamp keeps r below 0 in the first slice", GL_CLAMP, -0.4f, 0},
};

// A bitmap, a colour image or a depth image (whose points take the
// textured raster colour) at the raster position, in GL_REPLACE, for each
// case; what is drawn is checked at two of its pixels.
enum class RasterOp { Bitmap, Image, DepthImage };
void slicesFollowR(RasterTexel3D &test, RasterOp op) {
  const GLubyte bits[2] = {0xC0, 0xC0}; // 2 x 2, every pixel set
  const GLubyte grey[2 * 2 * 3] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  for (const SliceCase &c : kSliceCases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    glTexParameteri(kTexture3D, kWrapR, c.wrapR);
    RasterTexel3D::rasterAt3(c.r);
    if (op == RasterOp::Bitmap) {
      glBitmap(2, 2, 0, 0, 0, 0, bits);
    } else if (op == RasterOp::Image) {
      glDrawPixels(2, 2, GL_RGB, GL_UNSIGNED_BYTE, grey);
    } else {
      const GLfloat depth[4] = {0.5f, 0.5f, 0.5f, 0.5f};
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_ALWAYS);
      glDrawPixels(2, 2, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
      glDisable(GL_DEPTH_TEST);
    }
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    const std::array<int, 3> &expect = kSliceColour[c.slice];
    for (const auto &[x, y] : {std::pair{kAtX, kAtY}, std::pair{kAtX + 1, kAtY + 1}}) {
      const std::array<int, 3> got = test.pixel(x, y);
      EXPECT_TRUE(near(got, expect)) << "at " << x << "," << y << ": " << text(got) << " not " << text(expect);
    }
  }
}

// GL_MODULATE: the image colour times the slice's texel.
void imagesModulateTheSlice(RasterTexel3D &test) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(kTexture3D, kWrapR, GL_REPEAT);
  const GLubyte image[3] = {255, 128, 64};
  glClear(GL_COLOR_BUFFER_BIT);
  RasterTexel3D::rasterAt3(0.9f); // yellow
  glDrawPixels(1, 1, GL_RGB, GL_UNSIGNED_BYTE, image);
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  const std::array<int, 3> got = test.pixel(kAtX, kAtY), expect{255, 128, 0};
  EXPECT_TRUE(near(got, expect)) << text(got) << " not " << text(expect);
}

TEST_P(RasterTexel3D, BitmapsTakeTheSliceRPicks) { slicesFollowR(*this, RasterOp::Bitmap); }
TEST_P(RasterTexel3D, ImagesTakeTheSliceRPicks) { slicesFollowR(*this, RasterOp::Image); }
TEST_P(RasterTexel3D, DepthImagesTakeTheSliceRPicks) { slicesFollowR(*this, RasterOp::DepthImage); }
TEST_P(RasterTexel3D, ImagesModulateTheSlicesTexel) { imagesModulateTheSlice(*this); }
INSTANTIATE_BOTH_MODES(RasterTexel3D);

// Without the environment row the device module's selection bits leave the
// 3-D texture out, but a board with a texture chip textures with it all
// the same: the raster texel must be sent for it.
class RasterTexel3DBoardUnitOnly : public RasterTexel3D {
 protected:
  bool selection3D() const override { return false; }
};

TEST_P(RasterTexel3DBoardUnitOnly, BitmapsTakeTheSliceRPicks) { slicesFollowR(*this, RasterOp::Bitmap); }
TEST_P(RasterTexel3DBoardUnitOnly, ImagesTakeTheSliceRPicks) { slicesFollowR(*this, RasterOp::Image); }
INSTANTIATE_BOTH_MODES(RasterTexel3DBoardUnitOnly);

// Without a texture chip the device module textures bitmaps itself and the
// kernel's pass textures images.
class RasterTexel3DNoChip : public RasterTexel3D {
 protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0)); }
};

TEST_P(RasterTexel3DNoChip, BitmapsTakeTheSliceRPicks) { slicesFollowR(*this, RasterOp::Bitmap); }
TEST_P(RasterTexel3DNoChip, ImagesTakeTheSliceRPicks) { slicesFollowR(*this, RasterOp::Image); }
TEST_P(RasterTexel3DNoChip, DepthImagesTakeTheSliceRPicks) { slicesFollowR(*this, RasterOp::DepthImage); }
TEST_P(RasterTexel3DNoChip, ImagesModulateTheSlicesTexel) { imagesModulateTheSlice(*this); }
INSTANTIATE_BOTH_MODES(RasterTexel3DNoChip);

} // namespace
} // namespace raster_texel_test
