// glCopyPixels(GL_COLOR) through the whole stack, in device-direct and
// pipeline mode, with and without a texture chip: in an RGBA window the
// copied fragments go through the pixel transfer, the zoom and the
// fragment operations (alpha test, blending) like drawn ones, also where
// source and destination overlap; in a colour-index window with a 2-D
// texture bound and enabled, index copies and index images are never
// textured and the index shift, offset and map still apply.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mode_fixture.h"

namespace copy_paths_test {
namespace {

using Rgba = std::array<int, 4>;

// A window rectangle as RGBA levels, rows upward.
std::vector<Rgba> rgbaRect(int x, int y, int w, int h) {
  std::vector<GLubyte> raw(size_t(4 * w * h), 0xCD);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  std::vector<Rgba> out(size_t(w * h));
  for (size_t i = 0; i < out.size(); ++i) out[i] = {raw[4 * i], raw[4 * i + 1], raw[4 * i + 2], raw[4 * i + 3]};
  return out;
}

std::string text(const Rgba &c) {
  return std::to_string(c[0]) + "/" + std::to_string(c[1]) + "/" + std::to_string(c[2]) + "/" +
         std::to_string(c[3]);
}

// Notes pixel (x, y) in wrong when a channel of what the window holds is
// more than one level from what the GL rules give.
void noteIfOff(std::ostringstream &wrong, int x, int y, const Rgba &got, const Rgba &expect) {
  for (size_t k = 0; k < 4; ++k)
    if (std::abs(got[k] - expect[k]) > 1) {
      wrong << " (" << x << "," << y << ")=" << text(got) << " not " << text(expect);
      return;
    }
}

// A level 0-255 of a GL value clamped to [0, 1].
int level(double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Raster positions a quarter pixel in keep the place whatever the rounding.
void rasterAt(int x, int y) { glRasterPos2f(float(x) + 0.25f, float(y) + 0.25f); }

// ---------------------------------------------------------------------------
// RGBA copies. The board's colour buffers keep no alpha: a pixel read from
// them has alpha 1, so a copied fragment's alpha is 1 after the pixel
// transfer's alpha scale and bias, and that alpha is what the alpha test and
// the blend see; the destination alpha is 1 as well.

constexpr int kW = 6, kH = 4;           // the copied rectangle
constexpr int kFromX = 20, kFromY = 30; // its source
constexpr Rgba kClear{51, 102, 153, 255};

Rgba sourceColour(int x, int y) { return {40 * x + 20, 230 - 50 * y, (x + 2 * y) % 3 * 90 + 15, 255}; }

class RgbaCopies : public ModeStack {
 protected:
  void SetUp() override {
    ModeStack::SetUp();
    usePixelWindow(kWidth, kHeight);
    GLint alphaBits = -1;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    ASSERT_EQ(alphaBits, 0);
  }

 public:
  // The cleared window with the source pattern drawn (nothing else on).
  void drawSource() {
    glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<GLubyte> image(size_t(4 * kW * kH));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        for (int k = 0; k < 3; ++k) image[size_t(4 * (y * kW + x) + k)] = GLubyte(sourceColour(x, y)[size_t(k)]);
        image[size_t(4 * (y * kW + x) + 3)] = GLubyte(17 * x + 9 * y); // not kept
      }
    rasterAt(kFromX, kFromY);
    glDrawPixels(kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  }
};

class RgbaCopiesNoChip : public RgbaCopies {
 protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0)); }
};

// One copy: the state it runs under, where it lands, and what a source
// pixel s makes of the destination pixel d (false: the fragment is
// discarded).
struct CopyCase {
  const char *name;
  int toX, toY;
  int zoom; // 1 or 2 in both directions
  std::function<void()> set, reset;
  std::function<bool(const Rgba &s, const Rgba &d, Rgba *out)> fragment;
};

bool plainFragment(const Rgba &s, const Rgba &, Rgba *out) {
  *out = s;
  return true;
}

void setAlphaTransfer(double scale, double bias) {
  glPixelTransferf(GL_ALPHA_SCALE, float(scale));
  glPixelTransferf(GL_ALPHA_BIAS, float(bias));
}

constexpr double kRedBias = -0.1;
constexpr double kAlphaRef = 0.5;
constexpr double kLowScale = 0.4;                 // alpha 1 becomes 0.4, below the reference
constexpr double kBlendScale = 0.5, kBlendBias = 0.1; // alpha 1 becomes 0.6

const CopyCase kCopyCases[] = {
    {"plain copy", 70, 80, 1, [] {}, [] {}, plainFragment},
    {"red bias, alpha scale and bias", 70, 80, 1,
     [] {
       glPixelTransferf(GL_RED_BIAS, float(kRedBias));
       setAlphaTransfer(kBlendScale, kBlendBias);
     },
     [] {
       glPixelTransferf(GL_RED_BIAS, 0);
       setAlphaTransfer(1, 0);
     },
     [](const Rgba &s, const Rgba &, Rgba *out) {
       *out = {level(s[0] / 255.0 + kRedBias), s[1], s[2], 255};
       return true;
     }},
    {"zoom 2 x 2", 70, 80, 2, [] { glPixelZoom(2, 2); }, [] { glPixelZoom(1, 1); }, plainFragment},
    {"overlapping, up and right", kFromX + 2, kFromY + 1, 1, [] {}, [] {}, plainFragment},
    {"overlapping, down and left", kFromX - 3, kFromY - 2, 1, [] {}, [] {}, plainFragment},
    {"alpha test passes the alpha of one", 70, 80, 1,
     [] {
       glAlphaFunc(GL_GREATER, float(kAlphaRef));
       glEnable(GL_ALPHA_TEST);
     },
     [] { glDisable(GL_ALPHA_TEST); }, plainFragment},
    {"alpha test discards a scaled-down alpha", 70, 80, 1,
     [] {
       setAlphaTransfer(kLowScale, 0);
       glAlphaFunc(GL_GREATER, float(kAlphaRef));
       glEnable(GL_ALPHA_TEST);
     },
     [] {
       glDisable(GL_ALPHA_TEST);
       setAlphaTransfer(1, 0);
     },
     [](const Rgba &, const Rgba &, Rgba *) { return kLowScale > kAlphaRef; }},
    {"blending by the transferred source alpha", 70, 80, 1,
     [] {
       setAlphaTransfer(kBlendScale, kBlendBias);
       glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
       glEnable(GL_BLEND);
     },
     [] {
       glDisable(GL_BLEND);
       setAlphaTransfer(1, 0);
     },
     [](const Rgba &s, const Rgba &d, Rgba *out) {
       const double a = kBlendScale + kBlendBias;
       for (size_t k = 0; k < 3; ++k) (*out)[k] = level((s[k] * a + d[k] * (1.0 - a)) / 255.0);
       (*out)[3] = 255;
       return true;
     }},
    {"blending by the destination alpha of one", 70, 80, 1,
     [] {
       glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
       glEnable(GL_BLEND);
     },
     [] { glDisable(GL_BLEND); },
     [](const Rgba &, const Rgba &d, Rgba *out) {
       *out = d;
       return true;
     }},
};

void copiesGoThroughTheFragmentOperations(RgbaCopies *fixture) {
  for (const CopyCase &c : kCopyCases) {
    SCOPED_TRACE(c.name);
    fixture->drawSource();
    c.set();
    rasterAt(c.toX, c.toY);
    glCopyPixels(kFromX, kFromY, kW, kH, GL_COLOR);
    c.reset();
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));

    // What the window holds after the copy, by the GL rules: the source
    // rectangle is read whole before any pixel is written.
    const int w = kW * c.zoom, h = kH * c.zoom;
    const int left = std::min(kFromX, c.toX) - 1, bottom = std::min(kFromY, c.toY) - 1;
    const int right = std::max(kFromX + kW, c.toX + w) + 1, top = std::max(kFromY + kH, c.toY + h) + 1;
    auto before = [&](int x, int y) {
      const bool inSource = x >= kFromX && x < kFromX + kW && y >= kFromY && y < kFromY + kH;
      return inSource ? sourceColour(x - kFromX, y - kFromY) : kClear;
    };
    const auto got = rgbaRect(left, bottom, right - left, top - bottom);
    std::ostringstream wrong;
    for (int y = bottom; y < top; ++y)
      for (int x = left; x < right; ++x) {
        Rgba expect = before(x, y);
        Rgba out{};
        if (x >= c.toX && x < c.toX + w && y >= c.toY && y < c.toY + h &&
            c.fragment(sourceColour((x - c.toX) / c.zoom, (y - c.toY) / c.zoom), expect, &out))
          expect = out;
        const Rgba &g = got[size_t((y - bottom) * (right - left) + (x - left))];
        noteIfOff(wrong, x, y, g, expect);
      }
    EXPECT_EQ(wrong.str(), "");
  }
}

TEST_P(RgbaCopies, CopiesGoThroughTheFragmentOperations) { copiesGoThroughTheFragmentOperations(this); }
TEST_P(RgbaCopiesNoChip, CopiesGoThroughTheFragmentOperations) { copiesGoThroughTheFragmentOperations(this); }

// The images copies are drawn like: an RGBA image's own alpha, through the
// board's image path and (with a transfer term) the kernel's pass, meets the
// alpha test and blending at every pixel.
constexpr int kAlphaRefImage = 128; // GL_GREATER 128 / 255
int imageAlpha(int x, int y) { return 10 + 30 * x + 20 * y; } // 10 to 220

struct ImageCase {
  const char *name;
  bool alphaTest, blend;
  double redBias;
};
const ImageCase kImageCases[] = {
    {"blending by the image's alpha", false, true, 0.0},
    {"alpha test on the image's alpha", true, false, 0.0},
    {"blending after a red bias", false, true, kRedBias},
    {"alpha test after a red bias", true, false, kRedBias},
};

void imagesGoThroughTheFragmentOperations(RgbaCopies *fixture) {
  std::vector<GLubyte> image(size_t(4 * kW * kH));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      for (int k = 0; k < 3; ++k) image[size_t(4 * (y * kW + x) + k)] = GLubyte(sourceColour(x, y)[size_t(k)]);
      image[size_t(4 * (y * kW + x) + 3)] = GLubyte(imageAlpha(x, y));
    }
  constexpr int kAtX = 70, kAtY = 80;
  for (const ImageCase &c : kImageCases) {
    SCOPED_TRACE(c.name);
    fixture->drawSource();
    glPixelTransferf(GL_RED_BIAS, float(c.redBias));
    glAlphaFunc(GL_GREATER, kAlphaRefImage / 255.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (c.alphaTest) glEnable(GL_ALPHA_TEST);
    if (c.blend) glEnable(GL_BLEND);
    rasterAt(kAtX, kAtY);
    glDrawPixels(kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glPixelTransferf(GL_RED_BIAS, 0);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));

    const auto got = rgbaRect(kAtX, kAtY, kW, kH);
    std::ostringstream wrong;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Rgba src = sourceColour(x, y);
        const double a = imageAlpha(x, y) / 255.0;
        const double s[3] = {src[0] / 255.0 + c.redBias, src[1] / 255.0, src[2] / 255.0};
        Rgba expect = kClear;
        if (!c.alphaTest || imageAlpha(x, y) > kAlphaRefImage)
          for (size_t k = 0; k < 3; ++k) {
            const double v = std::clamp(s[k], 0.0, 1.0);
            expect[k] = c.blend ? level(v * a + kClear[k] / 255.0 * (1.0 - a)) : level(v);
          }
        const Rgba &g = got[size_t(y * kW + x)];
        noteIfOff(wrong, x, y, g, expect);
      }
    EXPECT_EQ(wrong.str(), "");
  }
}

TEST_P(RgbaCopies, ImagesGoThroughTheFragmentOperations) { imagesGoThroughTheFragmentOperations(this); }
TEST_P(RgbaCopiesNoChip, ImagesGoThroughTheFragmentOperations) { imagesGoThroughTheFragmentOperations(this); }

INSTANTIATE_BOTH_MODES(RgbaCopies);
INSTANTIATE_BOTH_MODES(RgbaCopiesNoChip);

// ---------------------------------------------------------------------------
// Colour-index copies and images with a 2-D texture bound and enabled.

constexpr int kIndexBits = 8;
constexpr int kIndexMax = (1 << kIndexBits) - 1;

// A window with the board's double-buffered colour-index format on an
// eight-bit desktop, in device-direct or pipeline mode.
class IndexCopies : public E2eStack, public ::testing::WithParamInterface<bool> {
 protected:
  static constexpr int kWidth = 200, kHeight = 160;
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardOption("DefaultSettings.BitsPerPel", 8));
    ASSERT_TRUE(registry_->setDriverSetting("ColorIndexAcceleration", "TRUE"));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam());
    std::string error;
    ASSERT_TRUE(openIndexWindow(&window_, 100, 80, kWidth, kHeight, kIndexBits, 24, &error)) << error;
    GLint indexBits = 0;
    glGetIntegerv(GL_INDEX_BITS, &indexBits);
    ASSERT_EQ(indexBits, kIndexBits);
    glViewport(0, 0, kWidth, kHeight);
    usePixelWindow(kWidth, kHeight);
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  GlWindow window_;
};

class IndexCopiesNoChip : public IndexCopies {
 protected:
  void prepareRegistry() override {
    IndexCopies::prepareRegistry();
    ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0));
  }
};

constexpr int kClearIndex = 9;
int sourceIndex(int x, int y) { return (37 * x + 11 * y + 3) % 200 + 20; }

// The index transfer of a copy or an image: shift, offset, then (map on)
// the I-to-I map of 16 entries; what the buffer keeps is the low bits of
// the nearest whole index (a right shift leaves a half, which goes up).
struct IndexTransfer {
  const char *name;
  int shift, offset;
  bool map;
};
int mappedIndex(int i) { return (i * 7 + 5) % 251; }
int transferred(const IndexTransfer &t, int i) {
  int v = t.shift >= 0 ? i << t.shift : (i + (1 << (-t.shift - 1))) >> -t.shift;
  v += t.offset;
  if (t.map) v = mappedIndex(v & 15);
  return v & kIndexMax;
}
const IndexTransfer kTransfers[] = {
    {"no transfer", 0, 0, false},
    {"shift 1 offset 3", 1, 3, false},
    {"shift -1 offset 100", -1, 100, false},
    {"through the I-to-I map", 0, 2, true},
};

void setTransfer(const IndexTransfer &t) {
  glPixelTransferi(GL_INDEX_SHIFT, t.shift);
  glPixelTransferi(GL_INDEX_OFFSET, t.offset);
  glPixelTransferi(GL_MAP_COLOR, t.map ? GL_TRUE : GL_FALSE);
}

// A 2-D texture of four distinct texels, bound, replacing the fragment's
// colour were it applied.
GLuint bindTexture() {
  static const GLubyte kTexels[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {9, 99, 199, 9}}};
  const GLuint name = bindNearestTexture(2, 2, kTexels, GL_REPLACE);
  glTexCoord2f(0.75f, 0.75f);
  return name;
}

std::vector<int> indexRect(int x, int y, int w, int h) {
  std::vector<GLubyte> raw(size_t(w * h), 0xCD);
  glReadPixels(x, y, w, h, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, raw.data());
  return std::vector<int>(raw.begin(), raw.end());
}

// Index images drawn with untouched transfer: the source pattern, at
// object z.
void drawIndexSource(int atX, int atY, float z = 0.0f) {
  std::vector<GLubyte> image(size_t(kW * kH));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) image[size_t(y * kW + x)] = GLubyte(sourceIndex(x, y));
  glRasterPos3f(float(atX) + 0.25f, float(atY) + 0.25f, z);
  glDrawPixels(kW, kH, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, image.data());
}

// The destination with a border of one pixel against the transfer's
// expectation; the border keeps the clear index.
std::string wrongIndexes(const IndexTransfer &t, int toX, int toY) {
  setTransfer(IndexTransfer{"", 0, 0, false}); // the read-back itself untransferred
  const auto got = indexRect(toX - 1, toY - 1, kW + 2, kH + 2);
  std::ostringstream wrong;
  for (int y = 0; y < kH + 2; ++y)
    for (int x = 0; x < kW + 2; ++x) {
      const bool in = x >= 1 && x <= kW && y >= 1 && y <= kH;
      const int expect = in ? transferred(t, sourceIndex(x - 1, y - 1)) : kClearIndex;
      const int g = got[size_t(y * (kW + 2) + x)];
      if (g != expect) wrong << " (" << x - 1 << "," << y - 1 << ")=" << g << " not " << expect;
    }
  return wrong.str();
}

void indexesAreNeverTextured() {
  GLfloat map[16];
  for (int i = 0; i < 16; ++i) map[i] = float(mappedIndex(i));
  glPixelMapfv(GL_PIXEL_MAP_I_TO_I, 16, map);
  const GLuint name = bindTexture();
  constexpr int kToX = 70, kToY = 80;
  for (const bool textured : {false, true})
    for (const IndexTransfer &t : kTransfers) {
      SCOPED_TRACE(std::string(t.name) + (textured ? ", texture enabled" : ", texture disabled"));
      glClearIndex(float(kClearIndex));
      glClear(GL_COLOR_BUFFER_BIT);
      setTransfer(IndexTransfer{"", 0, 0, false});
      drawIndexSource(kFromX, kFromY);
      if (textured) glEnable(GL_TEXTURE_2D);
      setTransfer(t);
      rasterAt(kToX, kToY);
      glCopyPixels(kFromX, kFromY, kW, kH, GL_COLOR);
      glDisable(GL_TEXTURE_2D);
      ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
      EXPECT_EQ(wrongIndexes(t, kToX, kToY), "") << "glCopyPixels";

      glClear(GL_COLOR_BUFFER_BIT);
      if (textured) glEnable(GL_TEXTURE_2D);
      setTransfer(t);
      drawIndexSource(kToX, kToY);
      glDisable(GL_TEXTURE_2D);
      ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
      EXPECT_EQ(wrongIndexes(t, kToX, kToY), "") << "glDrawPixels";
    }
  glDeleteTextures(1, &name);
}

// Index images and copies meet the depth test at the raster position's
// depth and the stencil test, as RGBA ones do: behind a quad drawn first
// they leave it, in front of it they land; under a stencil test that fails
// they leave the window alone.
void indexesMeetTheDepthAndStencilTests() {
  constexpr int kQuadIndex = 50, kCopyFrom = 120;
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  struct Draw {
    const char *name;
    bool copy;
    float z;        // object z: -0.9 lies behind the quad, 0.9 in front
    bool stencilFails;
  };
  const Draw draws[] = {
      {"image behind", false, -0.9f, false}, {"image in front", false, 0.9f, false},
      {"copy behind", true, -0.9f, false},   {"copy in front", true, 0.9f, false},
      {"image, stencil test failing", false, 0.9f, true}, {"copy, stencil test failing", true, 0.9f, true},
  };
  constexpr int kToX = 30, kToY = 30;
  for (const Draw &d : draws) {
    if (d.stencilFails && stencilBits == 0) continue;
    SCOPED_TRACE(d.name);
    glDisable(GL_DEPTH_TEST);
    glClearIndex(float(kClearIndex));
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    setTransfer(IndexTransfer{"", 0, 0, false});
    if (d.copy) drawIndexSource(kCopyFrom, kCopyFrom);
    // A quad at object z 0.5 (depth 0.25) under the whole destination.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glIndexi(kQuadIndex);
    glRectf(kToX - 5, kToY - 5, kToX + kW + 5, kToY + kH + 5);
    if (d.stencilFails) {
      glStencilFunc(GL_EQUAL, 1, 0xFF);
      glEnable(GL_STENCIL_TEST);
    }
    if (d.copy) {
      glRasterPos3f(float(kToX) + 0.25f, float(kToY) + 0.25f, d.z);
      glCopyPixels(kCopyFrom, kCopyFrom, kW, kH, GL_COLOR);
    } else {
      drawIndexSource(kToX, kToY, d.z);
    }
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    const bool lands = d.z > 0 && !d.stencilFails;
    const auto got = indexRect(kToX, kToY, kW, kH);
    std::ostringstream wrong;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int expect = lands ? sourceIndex(x, y) : kQuadIndex, g = got[size_t(y * kW + x)];
        if (g != expect) wrong << " (" << x << "," << y << ")=" << g << " not " << expect;
      }
    EXPECT_EQ(wrong.str(), "");
  }
}

TEST_P(IndexCopies, IndexesMeetTheDepthAndStencilTests) { indexesMeetTheDepthAndStencilTests(); }
TEST_P(IndexCopiesNoChip, IndexesMeetTheDepthAndStencilTests) { indexesMeetTheDepthAndStencilTests(); }

TEST_P(IndexCopies, IndexesAreNeverTextured) { indexesAreNeverTextured(); }
TEST_P(IndexCopiesNoChip, IndexesAreNeverTextured) { indexesAreNeverTextured(); }

INSTANTIATE_TEST_SUITE_P(Modes, IndexCopies, ::testing::Bool(), modeName);
INSTANTIATE_TEST_SUITE_P(Modes, IndexCopiesNoChip, ::testing::Bool(), modeName);

} // namespace
} // namespace copy_paths_test
