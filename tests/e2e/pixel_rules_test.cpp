// Images, copies and clears against the GL rules, through the whole stack in
// device-direct and pipeline mode, on boards with and without a texture
// chip: the logic operation on image and copied pixels (direct rows, zoomed
// and copied), fog on plain copies, stencil copies of any width, zoom below
// one and zoomed blocks that start left of or below the window (the pixel
// centre rule on both axes), the index shift and offset of stencil images,
// and clears under the depth and stencil write masks.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mode_fixture.h"

namespace pixel_rules_test {
namespace {

using Rgb = std::array<int, 3>;

std::string text(const Rgb &c) {
  return std::to_string(c[0]) + "/" + std::to_string(c[1]) + "/" + std::to_string(c[2]);
}

// A window rectangle as RGB levels, rows upward.
std::vector<Rgb> rgbRect(int x, int y, int w, int h) {
  std::vector<GLubyte> raw(size_t(4 * w * h), 0xCD);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  std::vector<Rgb> out(size_t(w * h));
  for (size_t i = 0; i < out.size(); ++i) out[i] = {raw[4 * i], raw[4 * i + 1], raw[4 * i + 2]};
  return out;
}

// The largest stencil value the window keeps.
int stencilMax() {
  GLint bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  EXPECT_GT(bits, 0);
  return (1 << bits) - 1;
}

// A window rectangle of stencil values, rows upward.
std::vector<int> stencilRect(int x, int y, int w, int h) {
  std::vector<GLubyte> raw(size_t(w * h), 0xCD);
  glReadPixels(x, y, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, raw.data());
  return std::vector<int>(raw.begin(), raw.end());
}

// The window pixels whose centres lie in [from, from + zoom) (either
// order): first and last, empty when last < first.
std::pair<int, int> coveredPixels(double from, double zoom) {
  const double lo = std::min(from, from + zoom), hi = std::max(from, from + zoom);
  return {int(std::ceil(lo + 0.5)) - 1, int(std::ceil(hi + 0.5)) - 2};
}

// The source column (or row) of n whose zoomed block holds the centre of
// window pixel p, -1 for none.
int sourceOf(int p, double raster, double zoom, int n) {
  for (int i = 0; i < n; ++i) {
    const auto [first, last] = coveredPixels(raster + i * zoom, zoom);
    if (p >= first && p <= last) return i;
  }
  return -1;
}

// Compares region (x, y, w, h) of the window with expect(x, y), channel by
// channel within tolerance; the pixels that differ, as text.
std::string wrongPixels(int x0, int y0, int w, int h, const std::function<Rgb(int, int)> &expect, int tolerance = 0) {
  const auto got = rgbRect(x0, y0, w, h);
  std::ostringstream wrong;
  int count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb e = expect(x0 + x, y0 + y), &g = got[size_t(y * w + x)];
      for (size_t k = 0; k < 3; ++k)
        if (std::abs(g[k] - e[k]) > tolerance) {
          if (++count <= 12) wrong << " (" << x0 + x << "," << y0 + y << ")=" << text(g) << " not " << text(e);
          break;
        }
    }
  if (count > 12) wrong << " ... " << count << " in all";
  return wrong.str();
}

constexpr Rgb kBackground{54, 108, 147};
constexpr int kWindowW = 200, kWindowH = 160; // the fixture's window

// Window coordinates, tight pixel storage, the background colour cleared.
class PixelRules : public ModeStack {
  static_assert(kWidth == kWindowW && kHeight == kWindowH);

 protected:
  void SetUp() override {
    ModeStack::SetUp();
    usePixelWindow(kWidth, kHeight);
    clearBackground();
  }

 public:
  static void clearBackground() {
    glClearColor(kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

class PixelRulesNoChip : public PixelRules {
 protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0)); }
};

// Raster positions a quarter pixel in keep the place whatever the rounding.
void rasterAt(int x, int y, float z = 0.0f) { glRasterPos3f(float(x) + 0.25f, float(y) + 0.25f, z); }

// A source image of w x h distinct colours, as RGB bytes.
Rgb sourceColour(int x, int y) { return {(37 * x + 11 * y + 200) % 256, (23 * y + 5 * x + 40) % 256, (x * y * 13 + 90) % 256}; }
std::vector<GLubyte> sourceImage(int w, int h) {
  std::vector<GLubyte> image(size_t(3 * w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (size_t k = 0; k < 3; ++k) image[size_t(3 * (y * w + x)) + k] = GLubyte(sourceColour(x, y)[k]);
  return image;
}

// The pixels that differ around a w x h image drawn (or copied) zoomed by a
// whole zoom at (atX, atY): the background outside it, channel k of source
// pixel s as channel(s[k], k) inside.
std::string wrongAroundImage(int atX, int atY, int w, int h, int zoom, const std::function<int(int, size_t)> &channel,
                             int tolerance = 0) {
  return wrongPixels(atX - 1, atY - 1, w * zoom + 2, h * zoom + 2, [&](int x, int y) {
    const int i = x - atX, j = y - atY;
    if (i < 0 || j < 0 || i >= w * zoom || j >= h * zoom) return kBackground;
    const Rgb s = sourceColour(i / zoom, j / zoom);
    Rgb out;
    for (size_t k = 0; k < 3; ++k) out[k] = channel(s[k], k);
    return out;
  }, tolerance);
}

// Where copied images are drawn first, away from every checked region.
constexpr int kCopyFromX = 140, kCopyFromY = 110;

// ---------------------------------------------------------------------------
// The logic operation applies to every image and copied pixel: destination
// op source, bit by bit.

constexpr int kLogicW = 6, kLogicH = 4, kLogicX = 30, kLogicY = 30;

int logicOp(GLenum op, int s, int d) {
  switch (op) {
  case GL_XOR: return s ^ d;
  case GL_AND: return s & d;
  case GL_INVERT: return ~d & 0xFF;
  default: return s;
  }
}

void logicOpAppliesToImagesAndCopies() {
  const std::vector<GLubyte> image = sourceImage(kLogicW, kLogicH);
  for (const GLenum op : {GL_XOR, GL_AND, GL_INVERT})
    for (const bool copy : {false, true})
      for (const int zoom : {1, 2}) {
        SCOPED_TRACE(std::string(copy ? "copy" : "image") + ", op " + std::to_string(op) + ", zoom " +
                     std::to_string(zoom));
        PixelRules::clearBackground();
        if (copy) {
          rasterAt(kCopyFromX, kCopyFromY);
          glDrawPixels(kLogicW, kLogicH, GL_RGB, GL_UNSIGNED_BYTE, image.data());
        }
        glLogicOp(op);
        glEnable(GL_COLOR_LOGIC_OP);
        glPixelZoom(float(zoom), float(zoom));
        rasterAt(kLogicX, kLogicY);
        if (copy) glCopyPixels(kCopyFromX, kCopyFromY, kLogicW, kLogicH, GL_COLOR);
        else glDrawPixels(kLogicW, kLogicH, GL_RGB, GL_UNSIGNED_BYTE, image.data());
        glPixelZoom(1, 1);
        glDisable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_COPY);
        ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
        const std::string wrong = wrongAroundImage(kLogicX, kLogicY, kLogicW, kLogicH, zoom, [&](int v, size_t k) {
          return logicOp(op, v, kBackground[k]);
        });
        EXPECT_EQ(wrong, "");
      }
}

TEST_P(PixelRules, LogicOpAppliesToImagesAndCopies) { logicOpAppliesToImagesAndCopies(); }
TEST_P(PixelRulesNoChip, LogicOpAppliesToImagesAndCopies) { logicOpAppliesToImagesAndCopies(); }

// ---------------------------------------------------------------------------
// Copies, zoomed or not, are fogged by the raster position's fog factor, as
// images are: linear fog 0 to 2 at eye distance 0.5 keeps three quarters of
// the colour.

void copiesAreFogged() {
  constexpr int kW = 5, kH = 3, kAtX = 40, kAtY = 50;
  constexpr double kKept = 0.75;
  const GLfloat fogColour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  const std::vector<GLubyte> image = sourceImage(kW, kH);
  for (const bool copy : {false, true})
    for (const int zoom : {1, 2}) {
      SCOPED_TRACE(std::string(copy ? "copy" : "image") + ", zoom " + std::to_string(zoom));
      PixelRules::clearBackground();
      rasterAt(kCopyFromX, kCopyFromY);
      glDrawPixels(kW, kH, GL_RGB, GL_UNSIGNED_BYTE, image.data());
      setLinearFog(2.0f, fogColour);
      glEnable(GL_FOG);
      glPixelZoom(float(zoom), float(zoom));
      rasterAt(kAtX, kAtY, -0.5f);
      if (copy) glCopyPixels(kCopyFromX, kCopyFromY, kW, kH, GL_COLOR);
      else glDrawPixels(kW, kH, GL_RGB, GL_UNSIGNED_BYTE, image.data());
      glPixelZoom(1, 1);
      glDisable(GL_FOG);
      ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
      const std::string wrong = wrongAroundImage(
          kAtX, kAtY, kW, kH, zoom,
          [&](int v, size_t k) { return int(std::lround(kKept * v + (1 - kKept) * 255.0 * fogColour[k])); }, 1);
      EXPECT_EQ(wrong, "");
    }
}

TEST_P(PixelRules, CopiesAreFoggedLikeImages) { copiesAreFogged(); }
TEST_P(PixelRulesNoChip, CopiesAreFoggedLikeImages) { copiesAreFogged(); }

// ---------------------------------------------------------------------------
// Stencil copies of every width keep their rows; stencil images take the
// index shift and offset once.

int stencilValue(int x, int y) { return (7 * x + 29 * y + 3) % 251 + 1; } // kept masked to the planes

void stencilCopiesKeepTheirRows() {
  constexpr int kH = 5, kToX = 20, kToY = 20;
  const int mask = stencilMax();
  for (const int w : {20, 21, 22, 23, 7, 1}) {
    SCOPED_TRACE("width " + std::to_string(w));
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    std::vector<GLubyte> image(size_t(w * kH));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < w; ++x) image[size_t(y * w + x)] = GLubyte(stencilValue(x, y));
    rasterAt(kCopyFromX - 40, kCopyFromY);
    glDrawPixels(w, kH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, image.data());
    rasterAt(kToX, kToY);
    glCopyPixels(kCopyFromX - 40, kCopyFromY, w, kH, GL_STENCIL);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    const auto got = stencilRect(kToX - 1, kToY - 1, w + 2, kH + 2);
    std::ostringstream wrong;
    int count = 0;
    for (int y = 0; y < kH + 2; ++y)
      for (int x = 0; x < w + 2; ++x) {
        const bool in = x >= 1 && x <= w && y >= 1 && y <= kH;
        const int expect = in ? stencilValue(x - 1, y - 1) & mask : 0, g = got[size_t(y * (w + 2) + x)];
        if (g != expect && ++count <= 12) wrong << " (" << x - 1 << "," << y - 1 << ")=" << g << " not " << expect;
      }
    EXPECT_EQ(wrong.str(), "") << count << " wrong";
  }
}

TEST_P(PixelRules, StencilCopiesOfEveryWidthKeepTheirRows) { stencilCopiesKeepTheirRows(); }
TEST_P(PixelRulesNoChip, StencilCopiesOfEveryWidthKeepTheirRows) { stencilCopiesKeepTheirRows(); }

void stencilImagesTakeShiftAndOffsetOnce() {
  struct Case {
    int shift, offset;
    float zoom;
    GLenum type;
    bool depthTest; // on, passing: the image goes through the fragment stage
    bool list = false; // compiled into a display list and called
  };
  const Case cases[] = {{0, 2, 1, GL_UNSIGNED_BYTE, false},  {1, 0, 1, GL_UNSIGNED_BYTE, false},
                        {-1, 0, 1, GL_UNSIGNED_BYTE, false}, {2, 5, 1, GL_UNSIGNED_BYTE, false},
                        {-1, 40, 1, GL_UNSIGNED_BYTE, false}, {0, 2, 2, GL_UNSIGNED_BYTE, false},
                        {1, 0, 2, GL_UNSIGNED_BYTE, false},  {0, 2, 1, GL_UNSIGNED_SHORT, false},
                        {1, 0, 1, GL_FLOAT, false},          {0, 2, 1, GL_UNSIGNED_BYTE, true},
                        {1, 3, 2, GL_UNSIGNED_INT, true},    {0, 2, 1, GL_UNSIGNED_BYTE, false, true},
                        {1, 0, 2, GL_UNSIGNED_BYTE, false, true}};
  const int values[4] = {3, 7, 100, 201};
  constexpr int kAtX = 50, kAtY = 60;
  const int mask = stencilMax();
  for (const Case &c : cases) {
    SCOPED_TRACE("shift " + std::to_string(c.shift) + " offset " + std::to_string(c.offset) + " zoom " +
                 std::to_string(c.zoom) + " type " + std::to_string(c.type) + (c.depthTest ? " depth test" : "") +
                 (c.list ? " in a list" : ""));
    std::vector<GLubyte> bytes(4);
    std::vector<GLushort> shorts(4);
    std::vector<GLuint> ints(4);
    std::vector<GLfloat> floats(4);
    for (size_t i = 0; i < 4; ++i) {
      bytes[i] = GLubyte(values[i]);
      shorts[i] = GLushort(values[i]);
      ints[i] = GLuint(values[i]);
      floats[i] = GLfloat(values[i]);
    }
    const void *data = c.type == GL_UNSIGNED_SHORT ? static_cast<const void *>(shorts.data())
                       : c.type == GL_UNSIGNED_INT ? static_cast<const void *>(ints.data())
                       : c.type == GL_FLOAT        ? static_cast<const void *>(floats.data())
                                                   : static_cast<const void *>(bytes.data());
    glClearStencil(0);
    glClearDepth(1.0);
    glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (c.depthTest) {
      glDepthFunc(GL_LESS);
      glEnable(GL_DEPTH_TEST);
    }
    glPixelTransferi(GL_INDEX_SHIFT, c.shift);
    glPixelTransferi(GL_INDEX_OFFSET, c.offset);
    rasterAt(kAtX, kAtY);
    glPixelZoom(c.zoom, c.zoom);
    if (c.list) {
      const GLuint list = glGenLists(1);
      glNewList(list, GL_COMPILE);
      glDrawPixels(4, 1, GL_STENCIL_INDEX, c.type, data);
      glEndList();
      glCallList(list);
      glDeleteLists(list, 1);
    } else {
      glDrawPixels(4, 1, GL_STENCIL_INDEX, c.type, data);
    }
    glPixelZoom(1, 1);
    glPixelTransferi(GL_INDEX_SHIFT, 0);
    glPixelTransferi(GL_INDEX_OFFSET, 0);
    glDisable(GL_DEPTH_TEST);
    ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    const int step = int(c.zoom);
    const auto got = stencilRect(kAtX, kAtY, 4 * step, 1);
    for (int i = 0; i < 4 * step; i += step) {
      const int v = values[i / step], shifted = c.shift >= 0 ? v << c.shift : v >> -c.shift;
      EXPECT_EQ(got[size_t(i)], (shifted + c.offset) & mask) << "value " << v;
    }
  }
}

TEST_P(PixelRules, StencilImagesTakeTheIndexShiftAndOffsetOnce) { stencilImagesTakeShiftAndOffsetOnce(); }
TEST_P(PixelRulesNoChip, StencilImagesTakeTheIndexShiftAndOffsetOnce) { stencilImagesTakeShiftAndOffsetOnce(); }

// ---------------------------------------------------------------------------
// Zoomed images and copies: source pixel (i, j) fills the window pixels
// whose centres lie in its zoomed rectangle, on both axes alike, at whole
// and fractional raster positions, also where the rectangle starts left of
// or below the window (only the visible pixels are written).

constexpr int kZoomW = 10, kZoomH = 8;

struct ZoomCase {
  float x, y; // the raster position in window coordinates
  float zx, zy;
};
const ZoomCase kZoomCases[] = {
    {5, 5, 0.5f, 0.5f},          {10, 10, 0.5f, 0.5f},        {5, 7, 0.75f, 0.75f},
    {40, 30, 0.5f, 0.5f},        {40.5f, 30.5f, 0.5f, 0.5f},  {41.3f, 31.1f, 0.5f, 0.75f},
    {40, 30, 0.75f, 0.75f},      {40.25f, 30, 0.75f, 0.5f},   {41, 31.5f, 0.75f, 0.75f},
    {20.25f, -7, 2, 2},          {2.5f, -1, 1, 1.5f},         {-10, 20.25f, 2, 2},
    {-5.5f, 0, 2, 2},            {-3, -3, 1.5f, 1.5f},        {-1.5f, -2.5f, 0.5f, 0.75f},
};

// How the raster position is set: glRasterPos2f in the window's own
// viewport (inside the window only), or exactly (any position): set inside
// a viewport of 256 x 256 window pixels (larger than the window) with a
// projection to match, then moved by an empty bitmap.
enum class Placement { Transformed, Moved };

void placeRaster(Placement how, float x, float y) {
  constexpr int kSide = 256;
  if (how == Placement::Transformed) {
    glViewport(0, 0, kWindowW, kWindowH);
    useWindowCoordinates(kWindowW, kWindowH);
    glRasterPos2f(x, y);
    return;
  }
  glViewport(0, 0, kSide, kSide);
  useWindowCoordinates(kSide, kSide);
  glRasterPos2f(64, 64);
  glBitmap(0, 0, 0, 0, x - 64, y - 64, nullptr);
}

void zoomFollowsThePixelCentreRule() {
  const std::vector<GLubyte> image = sourceImage(kZoomW, kZoomH);
  for (const Placement how : {Placement::Transformed, Placement::Moved})
    for (const bool copy : {false, true})
      for (const ZoomCase &c : kZoomCases) {
        if (how == Placement::Transformed && (c.x < 0 || c.y < 0)) continue;
        SCOPED_TRACE(std::string(copy ? "copy" : "image") + " at " + std::to_string(c.x) + ", " +
                     std::to_string(c.y) + (how == Placement::Moved ? " (moved)" : "") + " zoom " +
                     std::to_string(c.zx) + ", " + std::to_string(c.zy));
        PixelRules::clearBackground();
        if (copy) {
          placeRaster(Placement::Moved, kCopyFromX, kCopyFromY);
          glDrawPixels(kZoomW, kZoomH, GL_RGB, GL_UNSIGNED_BYTE, image.data());
        }
        placeRaster(how, c.x, c.y);
        glPixelZoom(c.zx, c.zy);
        if (copy) glCopyPixels(kCopyFromX, kCopyFromY, kZoomW, kZoomH, GL_COLOR);
        else glDrawPixels(kZoomW, kZoomH, GL_RGB, GL_UNSIGNED_BYTE, image.data());
        glPixelZoom(1, 1);
        ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
        // Every window pixel the zoomed image can reach, with a border.
        const int left = std::max(int(std::floor(c.x)) - 1, 0), bottom = std::max(int(std::floor(c.y)) - 1, 0);
        const int right = int(std::ceil(c.x + kZoomW * c.zx)) + 1, top = int(std::ceil(c.y + kZoomH * c.zy)) + 1;
        const std::string wrong = wrongPixels(left, bottom, right - left, top - bottom, [&](int x, int y) {
          const int i = sourceOf(x, c.x, c.zx, kZoomW), j = sourceOf(y, c.y, c.zy, kZoomH);
          return i < 0 || j < 0 ? kBackground : sourceColour(i, j);
        });
        EXPECT_EQ(wrong, "");
      }
}

TEST_P(PixelRules, ZoomFollowsThePixelCentreRuleOnBothAxes) { zoomFollowsThePixelCentreRule(); }
TEST_P(PixelRulesNoChip, ZoomFollowsThePixelCentreRuleOnBothAxes) { zoomFollowsThePixelCentreRule(); }

// ---------------------------------------------------------------------------
// Clears write only the depth and stencil bits the write masks enable.

void clearsHonourTheWriteMasks() {
  constexpr int kX = 30, kY = 40;
  const int mask = stencilMax();
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  glClearDepth(0.25);
  glClearStencil(0x0F);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  glDepthMask(GL_FALSE);
  glStencilMask(0x06);
  glClearDepth(0.75);
  glClearStencil(0xF2);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  float depth = -1;
  glReadPixels(kX, kY, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_NEAR(depth, 0.25, 1e-4) << "depth cleared under glDepthMask(GL_FALSE)";
  const int masked = ((0x0F & ~0x06) | (0xF2 & 0x06)) & mask; // bits 1 and 2 from the clear value
  EXPECT_EQ(stencilRect(kX, kY, 1, 1)[0], masked) << "stencil bits outside the mask";

  // The depth clear alone, and a stencil clear under a mask of one bit.
  glDepthMask(GL_FALSE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_TRUE);
  glReadPixels(kX, kY, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_NEAR(depth, 0.25, 1e-4);
  glStencilMask(0x08);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  glStencilMask(0xFF);
  EXPECT_EQ(stencilRect(kX, kY, 1, 1)[0], masked & ~0x08);
}

TEST_P(PixelRules, ClearsHonourTheDepthAndStencilWriteMasks) { clearsHonourTheWriteMasks(); }
TEST_P(PixelRulesNoChip, ClearsHonourTheDepthAndStencilWriteMasks) { clearsHonourTheWriteMasks(); }

// ---------------------------------------------------------------------------
// Without the texture chip a textured antialiased point of size 1 is drawn
// in software from the coverage table: centred in a pixel it covers that
// pixel alone, by the share of the disc, 0.784 of its colour blended over
// black.

TEST_P(PixelRulesNoChip, TexturedSmoothPointCentredInAPixelCoversItAlone) {
  constexpr int kX = 60, kY = 70;
  constexpr double kCoverage = 0.784;
  const GLubyte white[4] = {255, 255, 255, 255};
  const GLuint name = bindNearestTexture(1, 1, white, GL_MODULATE);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPointSize(1);
  glColor3f(1, 1, 1);
  glBegin(GL_POINTS);
  glTexCoord2f(0.5f, 0.5f);
  glVertex2f(kX + 0.5f, kY + 0.5f);
  glEnd();
  glDisable(GL_BLEND);
  glDisable(GL_POINT_SMOOTH);
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &name);
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  const int centre = int(std::lround(kCoverage * 255));
  const std::string wrong = wrongPixels(kX - 2, kY - 2, 5, 5, [&](int x, int y) {
    return x == kX && y == kY ? Rgb{centre, centre, centre} : Rgb{0, 0, 0};
  }, 1);
  EXPECT_EQ(wrong, "");
}

// A nearest-filtered texture sampled exactly on texel boundaries takes the
// texel floor(u) gives, the upper one, with and without the chip: a row of
// eight texels over a quad from x = 9.5 to 25.5 puts pixel k's centre at
// u = (k - 9) / 2.

void texelBoundariesTakeTheUpperTexel(bool normalised) {
  constexpr int kTexels = 8, kLeft = 9, kBottom = 40, kRows = 4;
  // In window coordinates, or through the view of [-1, 1] (vertices a float
  // step off the window values).
  const auto vertex = [&](float x, float y) {
    if (normalised) glVertex2f(x / (kWindowW / 2.0f) - 1.0f, y / (kWindowH / 2.0f) - 1.0f);
    else glVertex2f(x, y);
  };
  if (normalised) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  }
  std::vector<GLubyte> texels(size_t(4 * kTexels));
  for (int i = 0; i < kTexels; ++i) {
    texels[size_t(4 * i)] = GLubyte(30 * i + 10);
    texels[size_t(4 * i + 1)] = GLubyte(250 - 30 * i);
    texels[size_t(4 * i + 2)] = GLubyte(i % 2 ? 200 : 40);
    texels[size_t(4 * i + 3)] = 255;
  }
  const GLuint name = bindNearestTexture(kTexels, 1, texels.data(), GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  const float x0 = kLeft + 0.5f, x1 = x0 + 2 * kTexels;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0.5f);
  vertex(x0, kBottom);
  glTexCoord2f(1, 0.5f);
  vertex(x1, kBottom);
  glTexCoord2f(1, 0.5f);
  vertex(x1, kBottom + kRows);
  glTexCoord2f(0, 0.5f);
  vertex(x0, kBottom + kRows);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &name);
  ASSERT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  // The pixels wholly inside the quad.
  const std::string wrong = wrongPixels(kLeft + 1, kBottom, 2 * kTexels - 1, kRows, [&](int x, int) {
    const int i = (x - kLeft) / 2; // floor(u)
    return Rgb{texels[size_t(4 * i)], texels[size_t(4 * i + 1)], texels[size_t(4 * i + 2)]};
  });
  EXPECT_EQ(wrong, "");
}

TEST_P(PixelRules, TexelBoundariesTakeTheUpperTexel) {
  texelBoundariesTakeTheUpperTexel(false);
  texelBoundariesTakeTheUpperTexel(true);
}
TEST_P(PixelRulesNoChip, TexelBoundariesTakeTheUpperTexel) {
  texelBoundariesTakeTheUpperTexel(false);
  texelBoundariesTakeTheUpperTexel(true);
}

INSTANTIATE_BOTH_MODES(PixelRules);
INSTANTIATE_BOTH_MODES(PixelRulesNoChip);

} // namespace
} // namespace pixel_rules_test
