// The board's texture unit sampling texture memory: nearest and linear
// filters, the wraps, the choice of mipmap levels, the texel layouts, depth
// comparison and the environment operations, each against values worked
// out here from OpenGL's sampling rules.
#include <cmath>

#include "texture_fixture.h"

namespace {

using namespace texture;

uint8_t channel(uint32_t pixel, int c) { return uint8_t(pixel >> (16 - 8 * c)); }

// OpenGL's nearest texel index for coordinate s on n texels (-1 and n are
// the border).
int32_t nearestIndex(uint32_t wrap, double s, int32_t n) {
  const double half = 0.5 / n;
  switch (wrap) {
  case kRepeat: return ((int32_t(std::floor(s * n)) % n) + n) % n;
  case kClampToEdge: return std::clamp(int32_t(std::floor(std::clamp(s, half, 1 - half) * n)), 0, n - 1);
  case kClampToBorder: return std::clamp(int32_t(std::floor(std::clamp(s, -half, 1 + half) * n)), -1, n);
  default: return std::min(int32_t(std::floor(std::clamp(s, 0.0, 1.0) * n)), n - 1); // GL_CLAMP
  }
}

// OpenGL's linear filter of a row of texels with a border value outside.
double linearValue(uint32_t wrap, double s, const std::vector<double> &row, double border) {
  const int32_t n = int32_t(row.size());
  const double half = 0.5 / n;
  if (wrap == kClampToEdge) s = std::clamp(s, half, 1 - half);
  if (wrap == kClamp) s = std::clamp(s, 0.0, 1.0);
  const double u = s * n - 0.5;
  const int32_t i = int32_t(std::floor(u));
  const double a = u - i;
  auto texel = [&](int32_t k) {
    if (wrap == kRepeat) return row[size_t(((k % n) + n) % n)];
    if (wrap == kClampToEdge) return row[size_t(std::clamp(k, 0, n - 1))];
    return k < 0 || k >= n ? border : row[size_t(k)];
  };
  return (1 - a) * texel(i) + a * texel(i + 1);
}

TEST_F(TextureTest, NearestMagnificationAndRepeatPickTheTexelUnderEachPixel) {
  // Texel (x, y) of a 4 x 4 texture carries its position in red and green.
  load(4, 4, 1, 4, [](uint32_t, uint32_t x, uint32_t y) { return rgba((40 * x + 10) << 24 | (40 * y + 10) << 16 | 0xFF); });
  program(kNearest, false, kRepeat, kRepeat, kRgba);
  rectangle(0, 0, 8, 8, 0, 0, 1, 1);   // two pixels a texel
  rectangle(0, 10, 8, 4, 0, 0, 2, 1);  // the texture twice across
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      EXPECT_EQ(colour(x, y), uint32_t(40 * (x / 2) + 10) << 16 | uint32_t(40 * (y / 2) + 10) << 8);
    }
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(channel(colour(x, 10), 0), 40 * (x % 4) + 10) << x;
}

TEST_F(TextureTest, NearestWrapsOutsideZeroToOne) {
  // s runs from -1 to 2 over 12 pixels; the border colour is magenta.
  load(4, 4, 1, 4, [](uint32_t, uint32_t x, uint32_t) { return rgba((40 * x + 10) << 24 | 0xFF); });
  write(kBorder, 0xFFFF00FF);
  for (uint32_t wrap : {kRepeat, kClampToEdge, kClamp, kClampToBorder}) {
    SCOPED_TRACE(wrap);
    program(kNearest, false, wrap, kRepeat, kRgba);
    rectangle(0, 0, 12, 1, -1, 0.4f, 2, 0.4f);
    for (int32_t x = 0; x < 12; ++x) {
      const int32_t i = nearestIndex(wrap, -1 + (x + 0.5) / 4.0, 4);
      const uint32_t expected = i < 0 || i > 3 ? 0xFF00FF : uint32_t(40 * i + 10) << 16;
      EXPECT_EQ(colour(x, 0), expected) << x;
    }
  }
}

TEST_F(TextureTest, NearestAtTheEdgesOfZeroToOne) {
  // s = 0, just below 1 and 1 on a 4-texel row: GL_CLAMP and
  // GL_CLAMP_TO_EDGE keep s = 1 in the last texel, GL_REPEAT wraps it.
  load(4, 1, 1, 1, [](uint32_t, uint32_t x, uint32_t) { return std::vector<uint8_t>{uint8_t(60 * x + 10)}; });
  struct Case {
    uint32_t wrap;
    float s;
    uint8_t texel;
  };
  const Case cases[] = {{kRepeat, 0.0f, 10},  {kRepeat, 0.9999f, 190},  {kRepeat, 1.0f, 10},
                        {kClamp, 1.0f, 190},  {kClampToEdge, 1.0f, 190}, {kClampToEdge, 0.0f, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.wrap << " at " << c.s);
    program(kNearest, false, c.wrap, kRepeat, kLuminance);
    point([&] {
      BoardRasterVertex v = vertex(0.5f, 0.5f);
      v.texture[0] = c.s, v.texture[3] = 1;
      return v;
    }());
    EXPECT_EQ(channel(colour(0, 0), 0), c.texel);
  }
}

TEST_F(TextureTest, LinearFilterBlendsNeighboursAndTheBorder) {
  // A row of two texels, 0 and 255, magnified to 8 pixels; GL_CLAMP blends
  // with the border (128 here) at both ends, GL_CLAMP_TO_EDGE never does.
  load(2, 2, 1, 1, [](uint32_t, uint32_t x, uint32_t) { return std::vector<uint8_t>{uint8_t(x ? 255 : 0)}; });
  write(kBorder, 0x80);
  for (uint32_t wrap : {kClamp, kClampToEdge, kRepeat, kClampToBorder}) {
    SCOPED_TRACE(wrap);
    program(kLinear, true, wrap, kClampToEdge, kLuminance);
    rectangle(0, 0, 8, 1, 0, 0.5f, 1, 0.5f);
    for (int32_t x = 0; x < 8; ++x) {
      const double expected = linearValue(wrap, (x + 0.5) / 8.0, {0.0, 255.0}, 128.0);
      EXPECT_NEAR(channel(colour(x, 0), 0), expected, 1.0) << x;
    }
  }
}

TEST_F(TextureTest, ATextureWithItsOwnBorderIsReadFromTheFrame) {
  // Frame texels hold 200; with the border bit set in the unit the frame is
  // sampled, not the border colour register.
  load(2, 2, 1, 1, [](uint32_t, uint32_t, uint32_t) { return std::vector<uint8_t>{0}; }, {200});
  write(kBorder, 0x10);
  program(kLinear, true, kClamp, kClamp, kLuminance);
  write(kControl, read(kControl) & ~kNoBorder);
  rectangle(0, 0, 8, 1, 0, 0.5f, 1, 0.5f);
  EXPECT_NEAR(channel(colour(0, 0), 0), 0.375 * 200, 1.0);
  program(kLinear, true, kClamp, kClamp, kLuminance); // the register's colour again
  rectangle(0, 0, 8, 1, 0, 0.5f, 1, 0.5f);
  EXPECT_NEAR(channel(colour(0, 0), 0), 0.375 * 16, 1.0);
}

TEST_F(TextureTest, BorderTexelsSentThroughTheDownloadPortFrameTheLevel) {
  // A 2 x 2 luminance texture with a border; the left column and two
  // corners of its frame sent through the port in border mode, as the
  // kernel module sends them: the sampler finds each at its frame place.
  load(2, 2, 1, 1, [](uint32_t, uint32_t, uint32_t) { return std::vector<uint8_t>{100}; });
  program(kNearest, false, kClampToBorder, kClampToBorder, kLuminance);
  write(kControl, read(kControl) & ~kNoBorder);
  struct Sent {
    uint32_t part, x, y, value;
  };
  const Sent sent[] = {{7, 0, 0, 10}, {7, 1, 0, 20}, {0, 3, 0, 30}, {0, 0, 0, 40}};
  for (const Sent &t : sent) {
    write(BOARD_REG_TEX_DOWNLOAD_CONTROL, 0x22u << 16 | 1u << 12 | 0x400);
    write(BOARD_REG_TEX_DOWNLOAD_ADDRESS, t.x | t.y << 16);
    write(BOARD_REG_TEX_DESCRIPTOR, t.part | 1u << 16 | 1u << 20 | kMember << 24 | 1u << 28);
    write(BOARD_REG_TEX_DATA, t.value);
  }
  // Pixel centres of a 4 x 4 square over s, t in [-0.5, 1.5] fall on texel
  // columns and rows -1, 0, 1, 2.
  rectangle(0, 0, 4, 4, -0.5f, -0.5f, 1.5f, 1.5f);
  const uint32_t leftColumn[4] = {40, 10, 20, 30}; // rows -1 to 2
  for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(channel(colour(0, y), 0), leftColumn[y]) << "row " << y;
  EXPECT_EQ(channel(colour(1, 1), 0), 100u);
}

TEST_F(TextureTest, MipmapFiltersChooseLevelsByTheScale) {
  // Levels of a 4 x 4 texture: red, green, blue. A w x w rectangle over the
  // whole texture has lambda log2(4 / w).
  const uint32_t levelColour[3] = {0xFF000000, 0x00FF0000, 0x0000FF00};
  load(4, 4, 3, 4, [&](uint32_t l, uint32_t, uint32_t) { return rgba(levelColour[l] | 0xFF); });
  struct Case {
    uint32_t min;
    bool magLinear;
    float width;
    uint32_t expected; // 0xRRGGBB
  };
  const Case cases[] = {
      {kNearestMipNearest, false, 4, 0xFF0000},  // lambda 0: magnified
      {kNearest, false, 2, 0xFF0000},            // no mipmaps: level 0
      {kNearestMipNearest, false, 2, 0x00FF00},  // lambda 1
      {kLinearMipLinear, false, 2, 0x00FF00},    // lambda 1: level 1 alone
      {kNearestMipNearest, false, 1, 0x0000FF},  // lambda 2
      {kNearestMipLinear, false, 1, 0x0000FF},   // at the last level
      {kNearestMipNearest, true, 3, 0xFF0000},   // lambda 0.415 <= 0.5: magnified
      {kLinearMipLinear, false, 3, 0x956A00},    // 0.585 red + 0.415 green
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "min " << c.min << " width " << c.width);
    program(c.min, c.magLinear, kRepeat, kRepeat, kRgba);
    rectangle(0, 0, c.width, c.width, 0, 0, 1, 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(channel(colour(0, 0), k), channel(c.expected, k), 1.0) << k;
  }
}

TEST_F(TextureTest, LayoutsExpandToRedGreenBlueAlpha) {
  // Colour from the texel (rgb), then with the fragment's white and the
  // texel's alpha blended over black (alpha as grey).
  write(raster::kBlendControl, 2u << 8 | 4u << 4 | 0u);
  struct Case {
    uint32_t layout, size;
    std::vector<uint8_t> bytes;
    uint32_t rgb;
    uint8_t alpha;
  };
  const Case cases[] = {
      {kRgba, 1, {10, 20, 30, 40}, 0x0A141E, 40},  {kRgb, 1, {10, 20, 30, 99}, 0x0A141E, 255},
      {kLuminance, 1, {50}, 0x323232, 255},        {kLuminanceAlpha, 1, {50, 60}, 0x323232, 60},
      {kIntensity, 1, {70}, 0x464646, 70},         {kAlpha, 1, {80}, 0x000000, 80},
      {kLuminance, 3, {0x00, 0x80}, 0x808080, 255}, {kLuminanceAlpha, 3, {0, 0x40, 0, 0x20}, 0x404040, 0x20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << " size " << c.size);
    load(1, 1, 1, uint32_t(c.bytes.size()), [&](uint32_t, uint32_t, uint32_t) { return c.bytes; });
    program(kNearest, false, kRepeat, kRepeat, c.layout, c.size, kTexel, kTexel);
    rectangle(0, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(colour(0, 0), c.rgb);
    program(kNearest, false, kRepeat, kRepeat, c.layout, c.size, kTexel, kFragment);
    write(raster::kFragmentControl, kTextureOn | raster::kBlendOrLogic);
    rectangle(1, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_NEAR(channel(colour(1, 0), 0), c.alpha, 1.0);
  }
}

TEST_F(TextureTest, DepthComparisonGivesOneOrZero) {
  // A 16-bit depth texel D of one half; r is the reference. The operator
  // names the texel's side: less-or-equal passes where D <= r,
  // greater-or-equal where D >= r.
  load(1, 1, 1, 2, [](uint32_t, uint32_t, uint32_t) { return std::vector<uint8_t>{0x00, 0x80}; });
  struct Case {
    bool gequal;
    float r;
    uint32_t expected;
  };
  for (const Case &c : {Case{false, 0.25f, 0}, Case{false, 0.75f, 0xFFFFFF}, Case{true, 0.25f, 0xFFFFFF},
                        Case{true, 0.75f, 0}}) {
    SCOPED_TRACE(testing::Message() << c.gequal << " r " << c.r);
    program(kNearest, false, kRepeat, kRepeat, kDepth, 3, kTexel, kTexel, kCompare | (c.gequal ? kCompareGequal : 0));
    BoardRasterVertex v = vertex(0.5f, 0.5f);
    v.texture[2] = c.r, v.texture[3] = 1;
    point(v);
    EXPECT_EQ(colour(0, 0), c.expected);
  }
}

TEST_F(TextureTest, EnvironmentOperationsCombineTexelAndFragment) {
  // Texel (128, 64, 255, 64), fragment (64, 128, 192) with alpha 0.5, the
  // environment colour (255, 0, 0) with alpha 128. Alpha is seen through
  // blending the colour over black by it.
  const double t[4] = {128 / 255.0, 64 / 255.0, 1.0, 64 / 255.0}, f[4] = {64 / 255.0, 128 / 255.0, 192 / 255.0, 0.5},
               e[4] = {1.0, 0.0, 0.0, 128 / 255.0};
  load(1, 1, 1, 4, [](uint32_t, uint32_t, uint32_t) { return rgba(0x8040FF40); });
  write(kEnvColour, 0x80FF0000);
  write(raster::kBlendControl, 2u << 8 | 4u << 4 | 0u);
  auto colourOf = [&](uint32_t op, int k) {
    switch (op) {
    case kModulate: return f[k] * t[k];
    case kFragment: return f[k];
    case kTexel: return t[k];
    case kBlend: return f[k] * (1 - t[k]) + e[k] * t[k];
    default: return f[k] * (1 - t[3]) + t[k] * t[3]; // decal
    }
  };
  auto alphaOf = [&](uint32_t op) { return colourOf(op == kDecal ? kFragment : op, 3); };
  int32_t x = 0;
  for (uint32_t alphaOp : {kModulate, kFragment, kTexel, kBlend})
    for (uint32_t colourOp : {kModulate, kFragment, kTexel, kBlend, kDecal}) {
      SCOPED_TRACE(testing::Message() << "alpha " << alphaOp << " colour " << colourOp);
      program(kNearest, false, kRepeat, kRepeat, kRgba, 1, alphaOp, colourOp);
      write(raster::kFragmentControl, kTextureOn | raster::kBlendOrLogic);
      rectangle(float(x), 0, 1, 1, 0, 0, 1, 1, 0x4080C0, 0.5f);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(channel(colour(x, 0), k), 255 * colourOf(colourOp, k) * alphaOf(alphaOp), 1.0) << k;
      ++x;
    }
}

TEST_F(TextureTest, TexturingOffLeavesTheColour) {
  load(1, 1, 1, 4, [](uint32_t, uint32_t, uint32_t) { return rgba(0x000000FF); });
  program(kNearest, false, kRepeat, kRepeat, kRgba);
  write(raster::kFragmentControl, 0);
  rectangle(0, 0, 1, 1, 0, 0, 1, 1, 0x123456);
  EXPECT_EQ(colour(0, 0), 0x123456u);
}

} // namespace
