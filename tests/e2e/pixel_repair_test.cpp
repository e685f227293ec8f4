// Pixel operations that once drew nothing or only part of their pixels,
// through the whole stack in device-direct and pipeline mode, on boards with
// and without a texture chip: textured glCopyPixels (the copy chain reads
// the source rectangle and draws it textured at the raster position),
// bitmaps of one pixel at any position, and depth images with negative
// zoom factors.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mode_fixture.h"
#include "driver_environment.h"

namespace pixel_repair_test {
namespace {

constexpr double kCleared = 0.5;
constexpr int kWindowW = 200, kWindowH = 160; // the fixture's window

// Window rectangle as RGB triples, rows upward.
std::vector<std::array<int, 3>> rgbRect(int x, int y, int w, int h) {
  std::vector<GLubyte> raw(size_t(4 * w * h), 0xCD);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  std::vector<std::array<int, 3>> out(size_t(w * h));
  for (size_t i = 0; i < out.size(); ++i) out[i] = {raw[4 * i], raw[4 * i + 1], raw[4 * i + 2]};
  return out;
}

// Window coordinates over a black back buffer; depth cleared to 0.5.
class PixelRepair : public ModeStack {
 protected:
  void SetUp() override {
    ModeStack::SetUp();
    usePixelWindow(kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    glClearDepth(kCleared);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  static_assert(kWidth == kWindowW && kHeight == kWindowH);
};

// The same on a board booted without texture memory.
class PixelRepairNoChip : public PixelRepair {
 protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0)); }
};

std::string text(const std::array<int, 3> &c) {
  return std::to_string(c[0]) + "/" + std::to_string(c[1]) + "/" + std::to_string(c[2]);
}

// ---------------------------------------------------------------------------
// Textured glCopyPixels: every copied pixel goes through the texture
// environment with the one texel at the raster texture coordinates.

constexpr int kCopyW = 6, kCopyH = 4;
constexpr int kFromX = 20, kFromY = 30, kToX = 60, kToY = 70;
// A 2 x 2 texture, row 0 first: red, a mixed colour / blue, white.
const GLubyte kTexels[2][2][4] = {{{255, 0, 0, 255}, {128, 255, 64, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};

std::array<int, 3> patternColour(int x, int y) { return {40 * x + 20, 250 - 50 * y, (x + y) % 2 ? 200 : 30}; }

struct CopyCase {
  const char *name;
  GLint mode;
  float s, t;
  std::array<int, 3> texel;
};
const CopyCase kCopyCases[] = {
    {"replace takes the texel", GL_REPLACE, 0.25f, 0.75f, {0, 0, 255}},
    {"modulate by the mixed texel", GL_MODULATE, 0.75f, 0.25f, {128, 255, 64}},
    {"modulate by the red texel", GL_MODULATE, 0.25f, 0.25f, {255, 0, 0}},
};

void texturedCopiesTakeTheRasterTexel(bool texture3D) {
  constexpr GLenum kTexture3D = 0x806F; // GL_TEXTURE_3D_EXT
  if (texture3D) allowThreeDimensionalSelection(true);
  GLuint name = 0;
  glGenTextures(1, &name);
  const GLenum target = texture3D ? kTexture3D : GL_TEXTURE_2D;
  glBindTexture(target, name);
  if (texture3D) {
    using TexImage3D = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
    auto texImage3D = reinterpret_cast<TexImage3D>(wglGetProcAddress("glTexImage3DEXT"));
    ASSERT_NE(texImage3D, nullptr);
    texImage3D(kTexture3D, 0, GL_RGBA, 2, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
  }
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  std::vector<GLubyte> pattern(size_t(3 * kCopyW * kCopyH));
  for (int y = 0; y < kCopyH; ++y)
    for (int x = 0; x < kCopyW; ++x)
      for (int k = 0; k < 3; ++k) pattern[size_t(3 * (y * kCopyW + x) + k)] = GLubyte(patternColour(x, y)[size_t(k)]);

  for (const CopyCase &c : kCopyCases) {
    SCOPED_TRACE(c.name);
    glDisable(target);
    glClear(GL_COLOR_BUFFER_BIT);
    glRasterPos2f(float(kFromX) + 0.25f, float(kFromY) + 0.25f);
    glDrawPixels(kCopyW, kCopyH, GL_RGB, GL_UNSIGNED_BYTE, pattern.data());

    glEnable(target);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.mode);
    glColor3f(1, 1, 1);
    glTexCoord3f(c.s, c.t, 0.5f);
    glRasterPos2f(float(kToX) + 0.25f, float(kToY) + 0.25f);
    glCopyPixels(kFromX, kFromY, kCopyW, kCopyH, GL_COLOR);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    glDisable(target);

    // The destination with a border of one pixel, which stays black.
    const auto got = rgbRect(kToX - 1, kToY - 1, kCopyW + 2, kCopyH + 2);
    std::ostringstream wrong;
    for (int y = 0; y < kCopyH + 2; ++y)
      for (int x = 0; x < kCopyW + 2; ++x) {
        const bool in = x >= 1 && x <= kCopyW && y >= 1 && y <= kCopyH;
        std::array<int, 3> expect{0, 0, 0};
        if (in) {
          const std::array<int, 3> source = patternColour(x - 1, y - 1);
          for (int k = 0; k < 3; ++k)
            expect[size_t(k)] = c.mode == GL_REPLACE ? c.texel[size_t(k)]
                                                     : (source[size_t(k)] * c.texel[size_t(k)] + 127) / 255;
        }
        const std::array<int, 3> &g = got[size_t(y * (kCopyW + 2) + x)];
        for (int k = 0; k < 3; ++k)
          if (std::abs(g[size_t(k)] - expect[size_t(k)]) > 1) {
            wrong << " (" << x - 1 << "," << y - 1 << ")=" << text(g) << " not " << text(expect);
            break;
          }
      }
    EXPECT_EQ(wrong.str(), "");
  }
  glDeleteTextures(1, &name);
  if (texture3D) allowThreeDimensionalSelection(false);
}

TEST_P(PixelRepair, TexturedCopiesTakeTheRasterTexel) { texturedCopiesTakeTheRasterTexel(false); }
TEST_P(PixelRepairNoChip, TexturedCopiesTakeTheRasterTexel) { texturedCopiesTakeTheRasterTexel(false); }
TEST_P(PixelRepair, CopiesWithAThreeDimensionalTextureTakeTheRasterTexel) { texturedCopiesTakeTheRasterTexel(true); }
TEST_P(PixelRepairNoChip, CopiesWithAThreeDimensionalTextureTakeTheRasterTexel) {
  texturedCopiesTakeTheRasterTexel(true);
}

// ---------------------------------------------------------------------------
// Bitmaps of every pixel set, small and large, at even, odd and edge
// positions given as whole window pixels: exactly their rectangle takes the
// raster colour, on the board's bitmap path and (unpack LSB-first) through
// the software re-packing pass.

struct BitmapCase {
  int x, y, w, h;
};
const BitmapCase kBitmapCases[] = {
    {30, 40, 1, 1}, {31, 40, 1, 1}, {32, 40, 1, 1}, {90, 40, 1, 1}, {0, 0, 1, 1},    {199, 159, 1, 1},
    {30, 40, 2, 1}, {30, 40, 1, 2}, {30, 40, 8, 2}, {30, 40, 33, 1}, {64, 20, 1, 1}, {63, 21, 3, 3},
};

void bitmapsCoverTheirRectangle() {
  const std::vector<GLubyte> ones(64, 0xFF);
  for (const bool lsbFirst : {false, true})
  for (const BitmapCase &c : kBitmapCases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.x) + "," +
                 std::to_string(c.y) + (lsbFirst ? ", LSB first" : ""));
    glPixelStorei(GL_UNPACK_LSB_FIRST, lsbFirst);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1.0f, 0.0f, 0.0f);
    glRasterPos2i(c.x, c.y); // a whole window pixel, as the transform gives it
    glBitmap(c.w, c.h, 0, 0, 0, 0, ones.data());
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    const int left = std::max(c.x - 1, 0), bottom = std::max(c.y - 1, 0);
    const int right = std::min(c.x + c.w + 1, kWindowW), top = std::min(c.y + c.h + 1, kWindowH);
    const auto got = rgbRect(left, bottom, right - left, top - bottom);
    std::ostringstream wrong;
    for (int y = bottom; y < top; ++y)
      for (int x = left; x < right; ++x) {
        const bool in = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        const std::array<int, 3> expect = in ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 0, 0};
        const std::array<int, 3> &g = got[size_t((y - bottom) * (right - left) + (x - left))];
        if (g != expect) wrong << " (" << x << "," << y << ")=" << text(g);
      }
    EXPECT_EQ(wrong.str(), "");
  }
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

TEST_P(PixelRepair, BitmapsOfEverySizeCoverTheirRectangle) { bitmapsCoverTheirRectangle(); }
TEST_P(PixelRepairNoChip, BitmapsOfEverySizeCoverTheirRectangle) { bitmapsCoverTheirRectangle(); }

// ---------------------------------------------------------------------------
// Depth images under pixel zoom: each source pixel fills the pixels whose
// centres lie in its zoomed rectangle, in either direction.

constexpr int kDepthW = 5, kDepthH = 3;
constexpr float kRasterX = 60.25f, kRasterY = 50.25f;
constexpr int kCopyFrom = 10; // where a copied image is drawn first, outside the region checked

float sourceDepth(int x, int y) { return 0.05f + 0.06f * float(y * kDepthW + x); }

// Pixels whose centres lie in [from, from + zoom) (either order).
std::pair<int, int> coveredPixels(double from, double zoom) {
  const double lo = std::min(from, from + zoom), hi = std::max(from, from + zoom);
  return {int(std::ceil(lo + 0.5)) - 1, int(std::ceil(hi + 0.5)) - 2};
}

struct ZoomCase {
  float zx, zy;
};
const ZoomCase kZoomCases[] = {{-1, 1}, {1, -1}, {-2, -3}, {-1, -1}, {2, -1.5f}, {1.5f, 2}};

// drawn: the image drawn zoomed at the raster position, or drawn unzoomed
// elsewhere and copied zoomed (glCopyPixels of GL_DEPTH) to it.
enum class DepthSource { Drawn, Copied };
void zoomedDepthFollowsTheZoomRule(double step, DepthSource how) {
  std::vector<float> image(size_t(kDepthW * kDepthH));
  for (int y = 0; y < kDepthH; ++y)
    for (int x = 0; x < kDepthW; ++x) image[size_t(y * kDepthW + x)] = sourceDepth(x, y);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  // The window region any of the cases can reach, with a border.
  constexpr int kLeft = 45, kBottom = 35, kRegionW = 30, kRegionH = 30;
  for (const ZoomCase &c : kZoomCases) {
    SCOPED_TRACE("zoom " + std::to_string(c.zx) + ", " + std::to_string(c.zy));
    glClear(GL_DEPTH_BUFFER_BIT);
    if (how == DepthSource::Copied) {
      glRasterPos2f(kCopyFrom + 0.25f, kCopyFrom + 0.25f);
      glDrawPixels(kDepthW, kDepthH, GL_DEPTH_COMPONENT, GL_FLOAT, image.data());
    }
    glRasterPos2f(kRasterX, kRasterY);
    glPixelZoom(c.zx, c.zy);
    if (how == DepthSource::Copied) glCopyPixels(kCopyFrom, kCopyFrom, kDepthW, kDepthH, GL_DEPTH);
    else glDrawPixels(kDepthW, kDepthH, GL_DEPTH_COMPONENT, GL_FLOAT, image.data());
    glPixelZoom(1, 1);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));

    std::vector<double> expect(size_t(kRegionW * kRegionH), kCleared);
    for (int y = 0; y < kDepthH; ++y)
      for (int x = 0; x < kDepthW; ++x) {
        const auto [x0, x1] = coveredPixels(kRasterX + x * double(c.zx), c.zx);
        const auto [y0, y1] = coveredPixels(kRasterY + y * double(c.zy), c.zy);
        for (int wy = y0; wy <= y1; ++wy)
          for (int wx = x0; wx <= x1; ++wx) {
            ASSERT_TRUE(wx >= kLeft && wx < kLeft + kRegionW && wy >= kBottom && wy < kBottom + kRegionH);
            expect[size_t((wy - kBottom) * kRegionW + (wx - kLeft))] = sourceDepth(x, y);
          }
      }
    std::vector<float> got(size_t(kRegionW * kRegionH), -1.0f);
    glReadPixels(kLeft, kBottom, kRegionW, kRegionH, GL_DEPTH_COMPONENT, GL_FLOAT, got.data());
    std::ostringstream wrong;
    for (size_t i = 0; i < got.size(); ++i)
      if (std::fabs(got[i] - expect[i]) > 2 * step)
        wrong << " (" << kLeft + int(i) % kRegionW << "," << kBottom + int(i) / kRegionW << ")=" << got[i] << " not "
              << expect[i];
    EXPECT_EQ(wrong.str(), "");
  }
  glDisable(GL_DEPTH_TEST);
}

double depthStep() {
  GLint bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  EXPECT_GT(bits, 0);
  return 1.0 / std::ldexp(1.0, bits);
}

TEST_P(PixelRepair, ZoomedDepthImagesFollowTheZoomRuleInBothDirections) {
  zoomedDepthFollowsTheZoomRule(depthStep(), DepthSource::Drawn);
}
TEST_P(PixelRepairNoChip, ZoomedDepthImagesFollowTheZoomRuleInBothDirections) {
  zoomedDepthFollowsTheZoomRule(depthStep(), DepthSource::Drawn);
}
TEST_P(PixelRepair, ZoomedDepthCopiesFollowTheZoomRuleInBothDirections) {
  zoomedDepthFollowsTheZoomRule(depthStep(), DepthSource::Copied);
}

INSTANTIATE_BOTH_MODES(PixelRepair);
INSTANTIATE_BOTH_MODES(PixelRepairNoChip);

} // namespace
} // namespace pixel_repair_test
