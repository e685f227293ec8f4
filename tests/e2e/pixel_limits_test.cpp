// Pixel operations at the ends of their ranges, on the whole stack: a
// raster position moved far outside the window by a bitmap's move, and
// images under huge pixel zooms. Nothing outside the window is drawn, the
// part on it is GL's, no conversion overflows (the sanitizer build checks),
// and a zoomed image costs no more than the window shows. Both modes, with
// and without the texture chip, at 32 and 8 bits per pixel.
#include <GL/gl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mode_fixture.h"
#include "stack_config.h"

namespace pixel_limits_test {
namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr uint32_t kBackground = 0; // no image colour is black

// The colours of a small image: its pixel (i, j), on the steps every window
// format keeps exactly (3-3-2).
uint32_t imageColour(int i, int j) {
  static const uint32_t kColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  return kColours[(i + 2 * j) % 4];
}

std::vector<uint8_t> imageOf(int width, int height) {
  std::vector<uint8_t> rgba;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const uint32_t c = imageColour(i, j);
      rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0xFF});
    }
  return rgba;
}

class PixelLimits : public ConfiguredStack {
protected:
  PixelLimits() : ConfiguredStack(kWidth, kHeight) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure())
      return;
    usePixelWindow(kWidth, kHeight);
  }
  static void clearWindow() {
    glClearColor(float(kBackground >> 16) / 255.0f, float(kBackground >> 8 & 0xFF) / 255.0f,
                 float(kBackground & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  // The window's colours, rows up from the bottom.
  static std::vector<uint32_t> window() {
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> out;
    for (size_t i = 0; i < rgba.size(); i += 4)
      out.push_back(uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]);
    return out;
  }
  // Pixels of the window that differ from want(x, y), the first few
  // reported.
  static int wrongPixels(const std::vector<uint32_t> &got, const std::function<uint32_t(int, int)> &want) {
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t w = want(x, y), g = got[size_t(y) * kWidth + x];
        if (g != w && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " holds " << std::hex << g << " for " << w;
      }
    return wrong;
  }
};

// The raster position moved by a bitmap far outside the window (3e9 is
// beyond any 32-bit pixel number): an image, a copy, a depth image and a
// bitmap there draw nothing, and the window keeps every pixel.
TEST_P(PixelLimits, ARasterPositionFarOutsideTheWindowDrawsNothing) {
  const struct {
    float moveX, moveY;
  } moves[] = {{3e9f, 0}, {-3e9f, 0}, {0, 3e9f}, {0, -3e9f}, {-3e9f, -3e9f}, {3e38f, 3e38f}};
  const std::vector<uint8_t> image = imageOf(8, 8);
  const std::vector<GLuint> depth(64, 0);
  const std::vector<uint8_t> bits(8, 0xFF);
  const std::function<void()> draws[] = {
      [&] { glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, image.data()); },
      [] { glCopyPixels(0, 0, 8, 8, GL_COLOR); },
      [&] { glDrawPixels(8, 8, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth.data()); },
      [&] { glBitmap(8, 8, 0, 0, 0, 0, bits.data()); },
  };
  glColor3f(1, 1, 1);
  for (const auto &m : moves)
    for (size_t d = 0; d < std::size(draws); ++d) {
      SCOPED_TRACE("move " + std::to_string(m.moveX) + ", " + std::to_string(m.moveY) + ", draw " + std::to_string(d));
      clearWindow();
      glRasterPos2i(20, 20);
      glBitmap(0, 0, 0, 0, m.moveX, m.moveY, nullptr);
      GLboolean valid = GL_FALSE;
      glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
      EXPECT_TRUE(valid);
      draws[d]();
      glFinish();
      EXPECT_EQ(wrongPixels(window(), [](int, int) { return kBackground; }), 0);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A raster position a few pixels left of and below the window: the image's
// part on the window is drawn where GL puts it.
TEST_P(PixelLimits, ARasterPositionJustOutsideTheWindowDrawsTheClippedPart) {
  const std::vector<uint8_t> image = imageOf(8, 8);
  clearWindow();
  glRasterPos2i(0, 0);
  glBitmap(0, 0, 0, 0, -4, -3, nullptr);
  glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  glFinish();
  EXPECT_EQ(wrongPixels(window(), [](int x, int y) { return x < 4 && y < 5 ? imageColour(x + 4, y + 3) : kBackground; }),
            0);
}

// Huge zooms of colour, depth and stencil images: each source pixel covers
// the window pixels whose centres lie in its zoomed interval, so only the
// image's first pixel reaches the window; drawing it costs no more than the
// window holds.
TEST_P(PixelLimits, AHugeZoomDrawsTheWindowsPartAtOnce) {
  constexpr float kRaster = 10.25f;
  constexpr GLuint kDepth = 0x40000000u; // a quarter of the range
  constexpr GLubyte kStencil = 5;
  const struct {
    const char *name;
    float zoomX, zoomY;
    int width, height;
    float rasterX, rasterY;
    std::function<bool(int, int)> reached; // window pixels the image's first pixel covers
  } zooms[] = {
      {"up and right", 1e6f, 1e6f, 4, 3, kRaster, kRaster, [](int x, int y) { return x >= 10 && y >= 10; }},
      {"down and left", -1e6f, -1e6f, 4, 3, kRaster, kRaster, [](int x, int y) { return x < 10 && y < 10; }},
      {"right and down", 1e6f, -1e6f, 4, 3, kRaster, kRaster, [](int x, int y) { return x >= 10 && y < 10; }},
      {"one pixel over the window", 1000.0f, 1000.0f, 1, 1, 0, 0, [](int, int) { return true; }},
      {"a large image", 3e4f, 3e4f, 256, 256, kRaster, kRaster, [](int x, int y) { return x >= 10 && y >= 10; }},
      {"a large image down and left", -3e4f, -3e4f, 256, 256, kRaster, kRaster,
       [](int x, int y) { return x < 10 && y < 10; }},
  };
  enum Format { COLOUR, DEPTH, STENCIL };
  for (Format format : {COLOUR, DEPTH, STENCIL})
    for (const auto &z : zooms) {
      SCOPED_TRACE(std::string(z.name) + (format == COLOUR ? ", colour" : format == DEPTH ? ", depth" : ", stencil"));
      const size_t n = size_t(z.width) * z.height;
      const std::vector<uint8_t> image = imageOf(z.width, z.height);
      const std::vector<GLuint> depths(n, kDepth);
      const std::vector<GLubyte> stencils(n, kStencil);
      clearWindow();
      glEnable(GL_DEPTH_TEST); // depth images write depth only through the depth test
      glDepthFunc(GL_ALWAYS);
      glRasterPos2f(z.rasterX, z.rasterY);
      glPixelZoom(z.zoomX, z.zoomY);
      const auto start = std::chrono::steady_clock::now();
      if (format == COLOUR)
        glDrawPixels(z.width, z.height, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
      else if (format == DEPTH)
        glDrawPixels(z.width, z.height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depths.data());
      else
        glDrawPixels(z.width, z.height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencils.data());
      glFinish();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      glPixelZoom(1, 1);
      glDisable(GL_DEPTH_TEST);
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
      EXPECT_LT(seconds, 1.0);
#endif
      if (format == COLOUR) {
        EXPECT_EQ(wrongPixels(window(), [&](int x, int y) { return z.reached(x, y) ? imageColour(0, 0) : kBackground; }),
                  0);
        continue;
      }
      // Depth as 32-bit words (the buffer keeps 24 bits), stencil as bytes.
      std::vector<GLuint> values(size_t(kWidth) * kHeight);
      glReadPixels(0, 0, kWidth, kHeight, format == DEPTH ? GL_DEPTH_COMPONENT : GL_STENCIL_INDEX, GL_UNSIGNED_INT,
                   values.data());
      int wrong = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const GLuint got = values[size_t(y) * kWidth + x];
          const bool reached = z.reached(x, y);
          const bool right = format == STENCIL ? got == (reached ? kStencil : 0u)
                                               : got >> 8 == (reached ? kDepth : 0xFFFFFFFFu) >> 8;
          if (!right && wrong++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y << " holds " << std::hex << got;
        }
      EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, PixelLimits, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

} // namespace
} // namespace pixel_limits_test
