// Texel fetch and filtering at one level: the coordinate bounds of each
// wrap mode, nearest indices at the ends of the coordinate range, linear
// texel pairs and weights, the truncation of filtered stored values, the
// decoding of every texel format, the border colour in the frame of a level
// without a border, depth comparison, three-dimensional filtering and the
// single-texel look-ups.
#include "sampler_fixture.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

using sampler_test::Sampler;
using sampler_test::TestSpan;
using sampler_test::TestTexture;

constexpr float kEpsilon = 1.0f / 4096.0f;

TEST(SamplerBounds, EachWrapModeClampsToItsOwnBounds) {
  struct Case {
    uint32_t wrap;
    uint32_t size;
    float lower, upper;
  } cases[] = {
      {GL_REPEAT, 8, 0.0f, 1.0f},
      {GL_CLAMP, 8, 0.0f, 1.0f},
      {DSM_WRAP_CLAMP_TO_EDGE, 8, 1.0f / 16, 15.0f / 16},
      {DSM_WRAP_CLAMP_TO_EDGE, 1, 0.5f, 0.5f},
      {DSM_WRAP_CLAMP_TO_BORDER, 8, -1.0f / 16, 17.0f / 16},
      {DSM_WRAP_CLAMP_TO_BORDER, 2, -0.25f, 1.25f},
  };
  for (const Case &c : cases) {
    const DsmCoordBounds b = vtCorvanDSM_coordBounds(c.wrap, c.size);
    EXPECT_FLOAT_EQ(b.lower, c.lower) << std::hex << c.wrap << std::dec << " n=" << c.size;
    EXPECT_FLOAT_EQ(b.upper, c.upper) << std::hex << c.wrap << std::dec << " n=" << c.size;
  }
}

// An 8 x 8 luminance texture whose texel (i, j) holds 10 i + j + 1, a border
// colour of 0.2 (51) for the frame, and nearest sampling after wrapping.
TEST_F(Sampler, NearestIndicesAtTheEndsOfTheRangeFollowTheWrapMode) {
  TestTexture texture(OGL_TARGET_2D, DSM_TEXEL_L8, 8, 8, 0, 1);
  texture.fill(0, [](int32_t i, int32_t j, int32_t) { return std::vector<uint32_t>{uint32_t(10 * i + j + 1)}; });
  ogl->texture.textureParams[OGL_TARGET_2D].textureBorderColor[0] = 0.2f;
  const float below1 = 1.0f - FLT_EPSILON;
  struct Case {
    uint32_t wrap;
    float s;
    int32_t index; // 8: the frame
  } cases[] = {
      {GL_REPEAT, 0.0f, 0},         {GL_REPEAT, below1, 7},         {GL_REPEAT, 1.0f, 0},
      // GL_CLAMP at s = 1 (and past it, clamped) is the last texel, not
      // the frame: the texture's edge stretches, as OpenGL's nearest rule has it.
      {GL_CLAMP, 0.0f, 0},          {GL_CLAMP, below1, 7},          {GL_CLAMP, 1.0f, 7}, {GL_CLAMP, 1.5f, 7},
      {DSM_WRAP_CLAMP_TO_EDGE, 0.0f, 0}, {DSM_WRAP_CLAMP_TO_EDGE, below1, 7}, {DSM_WRAP_CLAMP_TO_EDGE, 1.0f, 7},
      {DSM_WRAP_CLAMP_TO_BORDER, 0.0f, 0}, {DSM_WRAP_CLAMP_TO_BORDER, below1, 7}, {DSM_WRAP_CLAMP_TO_BORDER, 1.0f, 8},
      {DSM_WRAP_CLAMP_TO_BORDER, -0.05f, -1}, {GL_CLAMP, -0.05f, 0},
  };
  for (const Case &c : cases) {
    use(texture, c.wrap, GL_NEAREST, GL_NEAREST);
    float s = c.s;
    vtCorvanDSM_wrapCoord(c.wrap, &s, state.bounds[0][0].lower, state.bounds[0][0].upper);
    EXPECT_EQ(vtCorvanDSM_nearestIndexFor(c.wrap, s, 8), c.index) << std::hex << c.wrap << std::dec << " s=" << c.s;
    TexelRgba out{-7, -7, -7, -7};
    vtCorvanDSM_fetch2D(&state, s, 3.5f / 8, 0, GL_NEAREST, &out);
    const bool frame = c.index < 0 || c.index > 7;
    EXPECT_FLOAT_EQ(out.red, (frame ? 51 : 10 * c.index + 4) / 255.0f) << std::hex << c.wrap << std::dec << " s=" << c.s;
    EXPECT_FLOAT_EQ(out.alpha, 1.0f);
  }
}

TEST(SamplerLinear, PairsAndWeightsPerWrapMode) {
  struct Case {
    uint32_t wrap;
    float u;
    int32_t n;
    int32_t i0, i1;
    float fraction;
  } cases[] = {
      {GL_REPEAT, 0.25f, 8, 7, 0, 0.75f},             // the last texel weighs 0.25
      {GL_REPEAT, 8.0f, 8, 7, 0, 0.5f},
      {GL_REPEAT, 3.5f, 8, 3, 4, 0.0f},
      {GL_CLAMP, 0.0f, 8, -1, 0, 0.5f},               // frame and texel 0 equally
      {GL_CLAMP, 8.0f, 8, 7, 8, 0.5f},
      {DSM_WRAP_CLAMP_TO_EDGE, 0.5f, 8, 0, 1, 0.0f},
      {DSM_WRAP_CLAMP_TO_EDGE, 7.5f, 8, 7, 7, 0.0f},
      {DSM_WRAP_CLAMP_TO_EDGE, 0.5f, 1, 0, 0, 0.0f},  // one texel only
      {DSM_WRAP_CLAMP_TO_BORDER, -0.5f, 8, -1, 0, 0.0f},
      {DSM_WRAP_CLAMP_TO_BORDER, 8.5f, 8, 8, 8, 0.0f},
  };
  for (const Case &c : cases) {
    const DsmLinearPair p = vtCorvanDSM_linearPair(c.wrap, c.u, c.n);
    EXPECT_EQ(p.i0, c.i0) << std::hex << c.wrap << std::dec << " u=" << c.u;
    EXPECT_EQ(p.i1, c.i1) << std::hex << c.wrap << std::dec << " u=" << c.u;
    EXPECT_FLOAT_EQ(p.fraction, c.fraction) << std::hex << c.wrap << std::dec << " u=" << c.u;
  }
}

// The edge bounds already stop half a texel inside; the coordinate keeps its
// fraction, so neighbours are weighed by distance, not always equally.
TEST(SamplerLinear, ClampToEdgeKeepsTheFraction) {
  EXPECT_FLOAT_EQ(vtCorvanDSM_edgeClampCoord(4, 1.2f), 1.2f);
  EXPECT_FLOAT_EQ(vtCorvanDSM_edgeClampCoord(4, 0.1f), 0.5f);
  EXPECT_FLOAT_EQ(vtCorvanDSM_edgeClampCoord(4, 3.9f), 3.5f);
  EXPECT_FLOAT_EQ(vtCorvanDSM_edgeClampCoord(1, 0.9f), 0.5f);
  const DsmLinearPair p = vtCorvanDSM_linearPair(DSM_WRAP_CLAMP_TO_EDGE, vtCorvanDSM_edgeClampCoord(4, 1.2f), 4);
  EXPECT_EQ(p.i0, 0);
  EXPECT_EQ(p.i1, 1);
  EXPECT_NEAR(p.fraction, 0.7f, 1e-6f);
}

// Filters weigh stored values and truncate to the stored width: half-way
// between 0 and 255 is 127, between 0 and 65535 is 32767.
TEST_F(Sampler, LinearSumsAreTruncatedToTheStoredWidth) {
  struct Case {
    uint32_t format;
    uint32_t high;
    float expected;
  } cases[] = {{DSM_TEXEL_L8, 255, 127.0f / 255}, {DSM_TEXEL_LA16, 65535, 32767.0f / 65535}};
  for (const Case &c : cases) {
    TestTexture texture(OGL_TARGET_2D, c.format, 2, 2, 0, 1);
    const uint32_t high = c.high;
    texture.fill(0, [high](int32_t i, int32_t, int32_t) { return std::vector<uint32_t>{i ? high : 0u, high}; });
    use(texture, DSM_WRAP_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR);
    TexelRgba out{};
    vtCorvanDSM_fetch2D(&state, 0.5f, 0.25f, 0, GL_LINEAR, &out);
    EXPECT_FLOAT_EQ(out.red, c.expected) << c.format;
    EXPECT_FLOAT_EQ(out.green, c.expected) << c.format;
  }
}

TEST(SamplerDecode, EveryFormatFillsItsComponentsAndLeavesTheRest) {
  constexpr float kSentinel = -7.0f;
  const float b = 1.0f / 255, w = 1.0f / 65535;
  struct Case {
    uint32_t format;
    uint8_t bytes[4];
    TexelRgba expected;
  } cases[] = {
      {DSM_TEXEL_RGBA8, {10, 20, 30, 40}, {10 * b, 20 * b, 30 * b, 40 * b}},
      {DSM_TEXEL_RGB8, {10, 20, 30, 40}, {10 * b, 20 * b, 30 * b, 1.0f}},
      {DSM_TEXEL_LA16, {0x10, 0x01, 0x20, 0x02}, {0x110 * w, 0x110 * w, 0x110 * w, 0x220 * w}},
      {DSM_TEXEL_LA8, {50, 60}, {50 * b, 50 * b, 50 * b, 60 * b}},
      {DSM_TEXEL_L16, {0xFF, 0xFF}, {1.0f, 1.0f, 1.0f, 1.0f}},
      {DSM_TEXEL_L8, {70}, {70 * b, 70 * b, 70 * b, 1.0f}},
      {DSM_TEXEL_A16, {0x00, 0x80}, {kSentinel, kSentinel, kSentinel, 0x8000 * w}},
      {DSM_TEXEL_A8, {90}, {kSentinel, kSentinel, kSentinel, 90 * b}},
      {DSM_TEXEL_I16, {0x34, 0x12}, {0x1234 * w, 0x1234 * w, 0x1234 * w, 0x1234 * w}},
      {DSM_TEXEL_I8, {200}, {200 * b, 200 * b, 200 * b, 200 * b}},
      {DSM_TEXEL_DEPTH16, {0xFF, 0xFF}, {0, 0, 0, 1.0f}},
      {DSM_TEXEL_DEPTH32, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {DSM_TEXEL_NONE, {1, 2, 3, 4}, {kSentinel, kSentinel, kSentinel, kSentinel}},
      {DSM_TEXEL_FORMATS, {1, 2, 3, 4}, {kSentinel, kSentinel, kSentinel, kSentinel}},
  };
  for (const Case &c : cases) {
    TexelRgba out{kSentinel, kSentinel, kSentinel, kSentinel};
    vtCorvanDSM_decodeTexel(c.format, c.bytes, &out);
    EXPECT_FLOAT_EQ(out.red, c.expected.red) << c.format;
    EXPECT_FLOAT_EQ(out.green, c.expected.green) << c.format;
    EXPECT_FLOAT_EQ(out.blue, c.expected.blue) << c.format;
    EXPECT_FLOAT_EQ(out.alpha, c.expected.alpha) << c.format;
  }
}

// Without a border the frame's bytes are not the image's: GL_CLAMP blends
// with the border colour. A bordered level reads its stored frame.
TEST_F(Sampler, TheFrameIsTheBorderColourUnlessTheLevelHasABorder) {
  TestTexture texture(OGL_TARGET_2D, DSM_TEXEL_RGBA8, 4, 4, 0, 1);
  texture.fill(0, [](int32_t, int32_t, int32_t) { return std::vector<uint32_t>{200, 200, 200, 200}; });
  float *border = params(OGL_TARGET_2D).textureBorderColor;
  border[0] = 0.0f, border[1] = 0.4f, border[2] = 1.0f, border[3] = 0.0f;
  use(texture, GL_CLAMP, GL_LINEAR, GL_LINEAR);
  TexelRgba out{};
  // u = 0: frame texel -1 and texel 0 half each; v at a texel centre.
  vtCorvanDSM_fetch2D(&state, 0.0f, 1.5f / 4, 0, GL_LINEAR, &out);
  EXPECT_FLOAT_EQ(out.red, 100.0f / 255) << "(0 + 200) / 2";
  EXPECT_FLOAT_EQ(out.green, 151.0f / 255) << "(102 + 200) / 2";
  EXPECT_FLOAT_EQ(out.blue, 227.0f / 255) << "(255 + 200) / 2, truncated";
  EXPECT_FLOAT_EQ(out.alpha, 100.0f / 255);

  texture.withBorder();
  for (int32_t j = -1; j <= 4; ++j) texture.set(0, -1, j, -1, {0, 0, 0, 0});
  vtCorvanDSM_fetch2D(&state, 0.0f, 1.5f / 4, 0, GL_LINEAR, &out);
  EXPECT_FLOAT_EQ(out.green, 100.0f / 255) << "the stored frame texel, not the border colour";
}

TEST_F(Sampler, DepthComparisonGivesAlphaAndFiltersTheResults) {
  struct Case {
    uint32_t format;
    uint32_t low, high; // texels 0 and 1
    uint32_t op;
    float r;
    uint32_t filter;
    float s;
    float expected;
  } cases[] = {
      {DSM_TEXEL_DEPTH16, 32768, 32768, DSM_COMPARE_LEQUAL_R, 0.5f, GL_NEAREST, 0.25f, 0.0f}, // 32768/65535 > 0.5
      {DSM_TEXEL_DEPTH16, 32768, 32768, DSM_COMPARE_GEQUAL_R, 0.5f, GL_NEAREST, 0.25f, 1.0f},
      {DSM_TEXEL_DEPTH16, 0, 65535, DSM_COMPARE_LEQUAL_R, 0.5f, GL_LINEAR, 0.5f, 0.5f},       // one of two passes
      {DSM_TEXEL_DEPTH16, 0, 65535, DSM_COMPARE_LEQUAL_R, 0.5f, GL_LINEAR, 0.375f, 0.75f},
      {DSM_TEXEL_DEPTH32, 0xFFFFFFFF, 0, DSM_COMPARE_GEQUAL_R, 1.0f, GL_NEAREST, 0.25f, 1.0f},
      {DSM_TEXEL_DEPTH32, 0xFFFFFFFF, 0, DSM_COMPARE_GEQUAL_R, 1.0f, GL_NEAREST, 0.75f, 0.0f},
  };
  for (const Case &c : cases) {
    TestTexture texture(OGL_TARGET_2D, c.format, 2, 2, 0, 1);
    const uint32_t low = c.low, high = c.high;
    texture.fill(0, [=](int32_t i, int32_t, int32_t) { return std::vector<uint32_t>{i ? high : low}; });
    params(OGL_TARGET_2D).textureCompare = 1;
    params(OGL_TARGET_2D).textureCompareOperator = c.op;
    use(texture, DSM_WRAP_CLAMP_TO_EDGE, c.filter, c.filter);
    ASSERT_TRUE(state.rmmf & (c.op == DSM_COMPARE_LEQUAL_R ? RMMF_TEXTURE_LEQUAL_R : RMMF_TEXTURE_GEQUAL_R));
    ASSERT_TRUE(state.rmmf & RMMF_TEXTURE_NO_COLOR);
    TexelRgba out{-7, -7, -7, -7};
    vtCorvanDSM_fetchDepth2D(&state, c.s, 0.25f, c.r, 0, c.filter, &out);
    EXPECT_FLOAT_EQ(out.alpha, c.expected) << c.format << " s=" << c.s;
    EXPECT_EQ(out.red, 0.0f);
    EXPECT_EQ(out.blue, 0.0f);
  }
}

TEST_F(Sampler, ThreeDimensionalFetchWeighsTwoSlices) {
  TestTexture texture(OGL_TARGET_3D, DSM_TEXEL_L8, 2, 2, 2, 1);
  texture.fill(0, [](int32_t, int32_t, int32_t k) { return std::vector<uint32_t>{k ? 200u : 0u}; });
  use(texture, DSM_WRAP_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR);
  TexelRgba out{};
  vtCorvanDSM_fetch3D(&state, 0.5f, 0.5f, 0.5f, 0, GL_LINEAR, &out);
  EXPECT_FLOAT_EQ(out.red, 100.0f / 255);
  vtCorvanDSM_fetch3D(&state, 0.5f, 0.5f, 0.625f, 0, GL_LINEAR, &out);
  EXPECT_FLOAT_EQ(out.red, 150.0f / 255) << "three quarters of the upper slice";
  vtCorvanDSM_fetch3D(&state, 0.1f, 0.9f, 0.75f, 0, GL_NEAREST, &out);
  EXPECT_FLOAT_EQ(out.red, 200.0f / 255);
}

// A texel of an RGBA texture naming its own position: red 16 i, green 16 j,
// blue 16 k.
std::vector<uint32_t> position(int32_t i, int32_t j, int32_t k) {
  return {uint32_t(16 * i), uint32_t(16 * j), uint32_t(16 * k), 255};
}

TEST_F(Sampler, SingleTexelLookupsWithAZeroQUseCoordinatesOne) {
  struct Case {
    uint32_t target;
    void (*lookup)(const DsmSamplerState *, DsmTextureSpan *);
    float expected[3];
  } cases[] = {
      {OGL_TARGET_1D, vtCorvanDSM_lookupTexel1D, {7 * 16, 0, 0}},
      {OGL_TARGET_2D, vtCorvanDSM_lookupTexel2D, {7 * 16, 7 * 16, 0}},
      {OGL_TARGET_3D, vtCorvanDSM_lookupTexel3D, {7 * 16, 7 * 16, 7 * 16}},
  };
  for (const Case &c : cases) {
    TestTexture texture(c.target, DSM_TEXEL_RGBA8, 8, 8, 8, 1);
    texture.fill(0, position);
    for (float q : {0.0f, 1e-8f, -1e-8f}) {
      use(texture, DSM_WRAP_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
      TestSpan span(1);
      span.at(0.5f * q, 0.5f * q, 0.5f * q, q);
      c.lookup(&state, &span.span);
      EXPECT_FLOAT_EQ(span.texels[0].red, c.expected[0] / 255) << c.target << " q=" << q;
      EXPECT_FLOAT_EQ(span.texels[0].green, c.expected[1] / 255) << c.target << " q=" << q;
      EXPECT_FLOAT_EQ(span.texels[0].blue, c.expected[2] / 255) << c.target << " q=" << q;
    }
    // A usable q divides: the middle of the texture.
    use(texture, DSM_WRAP_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
    TestSpan span(1);
    span.at(0.5f * 2.0f, 0.5f * 2.0f, 0.5f * 2.0f, 2.0f);
    c.lookup(&state, &span.span);
    EXPECT_FLOAT_EQ(span.texels[0].red, 4 * 16 / 255.0f) << c.target;
  }
}

// A single position has no change of coordinates across fragments: it
// magnifies, so the magnification filter decides whatever the minification
// filter (a mipmap filter included), always at level 0.
TEST_F(Sampler, SingleTexelLookupsFilterWithTheMagnificationFilter) {
  TestTexture texture(OGL_TARGET_1D, DSM_TEXEL_L8, 4, 1, 0, 3);
  texture.fill(0, [](int32_t i, int32_t, int32_t) { return std::vector<uint32_t>{uint32_t(40 * i)}; });
  texture.fill(1, [](int32_t, int32_t, int32_t) { return std::vector<uint32_t>{255}; });
  struct Case {
    uint32_t minFilter, magFilter;
    float expected; // of 255, at s = 0.5 (u = 2)
  } cases[] = {
      {GL_NEAREST, GL_LINEAR, 60},              // texels 1 and 2 equally
      {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 60}, // level 0, not level 1's 255
      {GL_LINEAR, GL_NEAREST, 80},              // texel 2
      {GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST, 80},
      {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 80},
  };
  for (const Case &c : cases) {
    use(texture, DSM_WRAP_CLAMP_TO_EDGE, c.minFilter, c.magFilter);
    TestSpan span(1);
    span.at(0.5f, 0.0f);
    vtCorvanDSM_lookupTexel1D(&state, &span.span);
    EXPECT_FLOAT_EQ(span.texels[0].red, c.expected / 255) << std::hex << c.minFilter << " " << c.magFilter;
  }
}

} // namespace
