// glDrawPixels then glReadPixels through the whole stack, in device-direct
// and in pipeline mode: the device module's pixel chains, the kernel
// module's image writers and read-pixels packers, and the board model's
// colour buffer must agree on where a pixel lands and what it holds. Also
// glReadPixels of what GL drew (a cleared colour, a flat triangle) and of
// the depth and stencil buffers.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "mode_fixture.h"

namespace {

constexpr int kImageW = 7, kImageH = 3; // an odd width: rows end inside a word
constexpr int kAtX = 20, kAtY = 30;      // where the image's lower-left pixel lands

class PixelRoundTrip : public ModeStack {
 protected:
  void SetUp() override {
    ModeStack::SetUp();
    usePixelWindow(kWidth, kHeight);
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits_);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits_);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits_);
    clearTo(0, 0, 0, 0);
  }

  void clearTo(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // The window's pixels [x, x + w) x [y, y + h) as RGBA bytes, rows upward.
  std::vector<uint8_t> readRgba(int x, int y, int w, int h) {
    std::vector<uint8_t> out(size_t(4 * w * h), 0xCD);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }

  // Raster positions a quarter pixel in keep the place whatever the
  // rounding of the transform.
  static void rasterAt(int x, int y) { glRasterPos2f(float(x) + 0.25f, float(y) + 0.25f); }

  GLint alphaBits_ = 0, stencilBits_ = 0, depthBits_ = 0;
};

// ---- A reference for the OpenGL component conversions --------------------

int typeBytes(GLenum type) {
  switch (type) {
  case GL_UNSIGNED_BYTE: case GL_BYTE: return 1;
  case GL_UNSIGNED_SHORT: case GL_SHORT: return 2;
  default: return 4;
  }
}

// The largest unsigned value of the type's width, as a double.
double typeMax(GLenum type) { return std::ldexp(1.0, 8 * typeBytes(type)) - 1.0; }

// A stored component (a colour-buffer level 0-255 over 255) in the type.
// Signed types take floor(f (2^n - 1) / 2), unsigned ones round.
void encode(GLenum type, double f, uint8_t *out) {
  switch (type) {
  case GL_FLOAT: {
    const float v = float(f);
    std::memcpy(out, &v, 4);
    return;
  }
  case GL_BYTE: case GL_SHORT: case GL_INT: {
    const int64_t v = int64_t(std::floor(f * typeMax(type) * 0.5));
    std::memcpy(out, &v, size_t(typeBytes(type))); // little-endian low bytes
    return;
  }
  default: {
    const uint64_t v = uint64_t(std::llround(f * typeMax(type)));
    std::memcpy(out, &v, size_t(typeBytes(type)));
    return;
  }
  }
}

// A component in the type as OpenGL reads it: signed c to (2c + 1) / (2^n - 1).
double decode(GLenum type, const uint8_t *in) {
  switch (type) {
  case GL_FLOAT: { float v; std::memcpy(&v, in, 4); return v; }
  case GL_UNSIGNED_BYTE: return in[0] / 255.0;
  case GL_BYTE: return (2.0 * int8_t(in[0]) + 1.0) / 255.0;
  case GL_UNSIGNED_SHORT: { uint16_t v; std::memcpy(&v, in, 2); return v / 65535.0; }
  case GL_SHORT: { int16_t v; std::memcpy(&v, in, 2); return (2.0 * v + 1.0) / 65535.0; }
  case GL_UNSIGNED_INT: { uint32_t v; std::memcpy(&v, in, 4); return v / 4294967295.0; }
  default: { int32_t v; std::memcpy(&v, in, 4); return (2.0 * v + 1.0) / 4294967295.0; }
  }
}

// How far a read component may be from the reference: one unit of the type
// for the signed types, whose two halves of the rounding differ between
// packers; float and the unsigned types are exact on the buffer's levels.
double tolerance(GLenum type) {
  switch (type) {
  case GL_BYTE: case GL_SHORT: case GL_INT: return 2.0 / typeMax(type) + 1e-9;
  default: return 1e-6;
  }
}

// The components of a format in client order, as indices into R, G, B, A
// (4 is luminance: R = G = B when drawn; read back as the board's average
// (R + G + B + 1) / 3 of the stored levels).
std::vector<int> formatChannels(GLenum format) {
  switch (format) {
  case GL_RGBA: return {0, 1, 2, 3};
  case GL_BGRA_EXT: return {2, 1, 0, 3};
  case GL_RGB: return {0, 1, 2};
  case GL_BGR_EXT: return {2, 1, 0};
  case GL_RED: return {0};
  case GL_GREEN: return {1};
  case GL_BLUE: return {2};
  case GL_ALPHA: return {3};
  case GL_LUMINANCE: return {4};
  case GL_LUMINANCE_ALPHA: return {4, 3};
  default: return {};
  }
}

// The colour buffer's RGBA levels a drawn pixel gives (alpha 255 without
// alpha planes); components absent from the format take 0, alpha 1.
std::array<int, 4> storedLevels(GLenum format, const std::vector<int> &levels, bool alphaPlanes) {
  std::array<int, 4> rgba{0, 0, 0, 255};
  const std::vector<int> channels = formatChannels(format);
  for (size_t i = 0; i < channels.size(); ++i) {
    if (channels[i] == 4) rgba[0] = rgba[1] = rgba[2] = levels[i];
    else rgba[size_t(channels[i])] = levels[i];
  }
  if (!alphaPlanes) rgba[3] = 255;
  return rgba;
}

// What reading the format gives of stored levels, as values in [0, 1].
std::vector<double> readBack(GLenum format, const std::array<int, 4> &rgba) {
  std::vector<double> out;
  for (int channel : formatChannels(format)) {
    if (channel == 4) out.push_back(((rgba[0] + rgba[1] + rgba[2] + 1) / 3) / 255.0);
    else out.push_back(rgba[size_t(channel)] / 255.0);
  }
  return out;
}

struct FormatName { GLenum value; const char *name; };
const FormatName kColourFormats[] = {
    {GL_RGBA, "GL_RGBA"},   {GL_RGB, "GL_RGB"},     {GL_BGRA_EXT, "GL_BGRA_EXT"},
    {GL_BGR_EXT, "GL_BGR_EXT"}, {GL_RED, "GL_RED"},     {GL_GREEN, "GL_GREEN"},
    {GL_BLUE, "GL_BLUE"},   {GL_ALPHA, "GL_ALPHA"}, {GL_LUMINANCE, "GL_LUMINANCE"},
    {GL_LUMINANCE_ALPHA, "GL_LUMINANCE_ALPHA"},
};
const FormatName kComponentTypes[] = {
    {GL_UNSIGNED_BYTE, "GL_UNSIGNED_BYTE"}, {GL_BYTE, "GL_BYTE"},   {GL_UNSIGNED_SHORT, "GL_UNSIGNED_SHORT"},
    {GL_SHORT, "GL_SHORT"},                 {GL_UNSIGNED_INT, "GL_UNSIGNED_INT"}, {GL_INT, "GL_INT"},
    {GL_FLOAT, "GL_FLOAT"},
};

// The level of component c of pixel i: spread so that a swapped channel,
// a shifted pixel or a lost row shows.
int levelOf(int pixel, int component) { return (37 * pixel + 71 * component + 29) % 256; }

TEST_P(PixelRoundTrip, DrawThenReadRoundTripsEveryColourFormatAndType) {
  const bool alphaPlanes = alphaBits_ > 0;
  for (const FormatName &format : kColourFormats) {
    for (const FormatName &type : kComponentTypes) {
      SCOPED_TRACE(std::string(format.name) + " / " + type.name);
      const size_t components = formatChannels(format.value).size();
      const size_t size = size_t(typeBytes(type.value));
      std::vector<uint8_t> image(size_t(kImageW * kImageH) * components * size);
      std::vector<std::vector<int>> levels(size_t(kImageW * kImageH));
      for (int p = 0; p < kImageW * kImageH; ++p)
        for (size_t c = 0; c < components; ++c) {
          const int level = levelOf(p, int(c));
          // Signed types reach the level through (2c + 1) / (2^n - 1): odd
          // levels only, so drawn values stay exact.
          const bool isSigned = type.value == GL_BYTE || type.value == GL_SHORT || type.value == GL_INT;
          const int drawn = isSigned ? level | 1 : level;
          levels[size_t(p)].push_back(drawn);
          encode(type.value, drawn / 255.0, &image[(size_t(p) * components + c) * size]);
        }

      clearTo(0, 0, 0, 0);
      rasterAt(kAtX, kAtY);
      glDrawPixels(kImageW, kImageH, format.value, type.value, image.data());
      ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));

      // The colour buffer, one pixel around the image, as RGBA bytes.
      const std::vector<uint8_t> around = readRgba(kAtX - 1, kAtY - 1, kImageW + 2, kImageH + 2);
      std::ostringstream wrong;
      for (int y = 0; y < kImageH + 2; ++y)
        for (int x = 0; x < kImageW + 2; ++x) {
          const bool inside = x >= 1 && x <= kImageW && y >= 1 && y <= kImageH;
          std::array<int, 4> expect{0, 0, 0, alphaPlanes ? 0 : 255};
          if (inside)
            expect = storedLevels(format.value, levels[size_t((y - 1) * kImageW + (x - 1))], alphaPlanes);
          const uint8_t *got = &around[size_t(4 * ((kImageW + 2) * y + x))];
          for (int c = 0; c < 4; ++c)
            if (got[c] != expect[size_t(c)])
              wrong << " (" << x - 1 << "," << y - 1 << ")[" << c << "]=" << int(got[c]) << " not "
                    << expect[size_t(c)];
        }
      EXPECT_EQ(wrong.str(), "") << "as RGBA bytes";

      // The same rectangle read in the drawn format and type.
      std::vector<uint8_t> read(image.size(), 0xCD);
      glReadPixels(kAtX, kAtY, kImageW, kImageH, format.value, type.value, read.data());
      ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
      std::ostringstream off;
      for (int p = 0; p < kImageW * kImageH; ++p) {
        const std::vector<double> expect =
            readBack(format.value, storedLevels(format.value, levels[size_t(p)], alphaPlanes));
        for (size_t c = 0; c < components; ++c) {
          const double got = decode(type.value, &read[(size_t(p) * components + c) * size]);
          if (std::fabs(got - expect[c]) > tolerance(type.value))
            off << " pixel " << p << "[" << c << "]=" << got * 255.0 << " not " << expect[c] * 255.0;
        }
      }
      EXPECT_EQ(off.str(), "") << "in the drawn format (levels of 255)";
    }
  }
}

TEST_P(PixelRoundTrip, ReadPixelsSeesTheClearedColourAndAFlatTriangle) {
  clearTo(0.2f, 0.4f, 0.6f, 0.8f); // levels 51, 102, 153, 204
  glColor3ub(250, 10, 90);
  glBegin(GL_TRIANGLES); // covers pixel (x, y) for x + y < 60 within [10, 50) x [10, 50)
  glVertex2f(10, 10);
  glVertex2f(50, 10);
  glVertex2f(10, 50);
  glEnd();
  const std::vector<uint8_t> pixels = readRgba(0, 0, 60, 60);
  const auto at = [&](int x, int y) {
    const uint8_t *p = &pixels[size_t(4 * (60 * y + x))];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const int alpha = alphaBits_ > 0 ? 204 : 255;
  const std::array<int, 4> cleared{51, 102, 153, alpha};
  EXPECT_EQ(at(0, 0), cleared);
  EXPECT_EQ(at(59, 59), cleared);
  EXPECT_EQ(at(9, 20), cleared);
  EXPECT_EQ(at(20, 9), cleared);
  EXPECT_EQ(at(40, 40), cleared) << "beyond the hypotenuse";
  const std::array<int, 4> drawn{250, 10, 90, 255};
  EXPECT_EQ(at(10, 10), drawn) << "the lower-left corner";
  EXPECT_EQ(at(48, 10), drawn);
  EXPECT_EQ(at(10, 48), drawn);
  EXPECT_EQ(at(25, 25), drawn);
  // A read as single components and as floats gives the same buffer.
  GLfloat green[2] = {};
  glReadPixels(9, 20, 2, 1, GL_GREEN, GL_FLOAT, green);
  EXPECT_FLOAT_EQ(green[0], 102 / 255.0f);
  EXPECT_FLOAT_EQ(green[1], 10 / 255.0f);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
}

TEST_P(PixelRoundTrip, DepthReadsShowTheClearedValueAndADrawnTriangle) {
  ASSERT_GT(depthBits_, 0);
  glClearDepth(0.25);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glBegin(GL_TRIANGLES); // object z 0 is window depth 0.5 under the [-1, 1] range
  glVertex3f(10, 10, 0);
  glVertex3f(50, 10, 0);
  glVertex3f(10, 50, 0);
  glEnd();
  glDisable(GL_DEPTH_TEST);
  // One row across the triangle's edge: pixels 38 to 41 of row 20 (inside
  // while x + 20 + 1 < 60).
  GLfloat floats[4] = {-1, -1, -1, -1};
  GLushort shorts[4] = {};
  GLuint words[4] = {};
  glReadPixels(37, 20, 4, 1, GL_DEPTH_COMPONENT, GL_FLOAT, floats);
  glReadPixels(37, 20, 4, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, shorts);
  glReadPixels(37, 20, 4, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, words);
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  const double step = 1.0 / std::ldexp(1.0, depthBits_);
  const double expect[4] = {0.5, 0.5, 0.25, 0.25};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("pixel " + std::to_string(37 + i));
    EXPECT_NEAR(floats[i], expect[i], 2 * step);
    EXPECT_NEAR(shorts[i], expect[i] * 65535.0, 2.0);
    EXPECT_NEAR(words[i] / 4294967295.0, expect[i], 2 * step);
  }
}

TEST_P(PixelRoundTrip, StencilReadsShowTheClearedValueInEveryType) {
  ASSERT_GT(stencilBits_, 0);
  glClearStencil(5);
  glClear(GL_STENCIL_BUFFER_BIT);
  const int w = kImageW, h = kImageH; // an odd width: packed rows end inside a word
  std::vector<GLubyte> bytes(size_t(w * h), 0xCD);
  std::vector<GLshort> shorts(size_t(w * h), -1);
  std::vector<GLuint> words(size_t(w * h), 0xCDCDCDCD);
  std::vector<GLfloat> floats(size_t(w * h), -1.0f);
  glReadPixels(kAtX, kAtY, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, bytes.data());
  glReadPixels(kAtX, kAtY, w, h, GL_STENCIL_INDEX, GL_SHORT, shorts.data());
  glReadPixels(kAtX, kAtY, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_INT, words.data());
  glReadPixels(kAtX, kAtY, w, h, GL_STENCIL_INDEX, GL_FLOAT, floats.data());
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  for (size_t i = 0; i < bytes.size(); ++i) {
    SCOPED_TRACE("pixel " + std::to_string(i));
    EXPECT_EQ(bytes[i], 5);
    EXPECT_EQ(shorts[i], 5);
    EXPECT_EQ(words[i], 5u);
    EXPECT_EQ(floats[i], 5.0f);
  }
}

TEST_P(PixelRoundTrip, StencilImagesRoundTrip) {
  ASSERT_GT(stencilBits_, 0);
  glClearStencil(5);
  glClear(GL_STENCIL_BUFFER_BIT);
  GLubyte image[kImageW * kImageH];
  for (int i = 0; i < kImageW * kImageH; ++i) image[i] = GLubyte(i * 11 + 3);
  rasterAt(kAtX, kAtY);
  glDrawPixels(kImageW, kImageH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, image);
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  const int mask = (1 << std::min(stencilBits_, 8)) - 1;
  // One pixel around the image: the neighbours keep the cleared value.
  const int w = kImageW + 2, h = kImageH + 2;
  std::vector<GLubyte> bytes(size_t(w * h), 0xCD);
  std::vector<GLuint> words(size_t(w * h), 0xCDCDCDCD);
  glReadPixels(kAtX - 1, kAtY - 1, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, bytes.data());
  glReadPixels(kAtX - 1, kAtY - 1, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_INT, words.data());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      SCOPED_TRACE("at " + std::to_string(x - 1) + "," + std::to_string(y - 1));
      const bool inside = x >= 1 && x <= kImageW && y >= 1 && y <= kImageH;
      const int expect = inside ? image[(y - 1) * kImageW + (x - 1)] & mask : 5;
      EXPECT_EQ(bytes[size_t(y * w + x)], expect);
      EXPECT_EQ(words[size_t(y * w + x)], GLuint(expect));
    }
}

INSTANTIATE_BOTH_MODES(PixelRoundTrip);

} // namespace
