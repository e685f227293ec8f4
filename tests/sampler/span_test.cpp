// Span texturing: the level-of-detail table (threshold, rounded logarithm,
// level pairs and their limits), the level blend through a span, the
// perspective divide's unusable q, one level of detail for an affine span
// and one per pixel otherwise, masked pixels, the one- and three-dimensional
// spans, and the fast two-dimensional path against the general one.
#include "sampler_fixture.h"

#include <cmath>
#include <cstring>

namespace {

using sampler_test::Sampler;
using sampler_test::TestSpan;
using sampler_test::TestTexture;

// A luminance pyramid whose level n is constant 10 (n + 1): the texel names
// the level it came from.
TestTexture levelNamedPyramid(uint32_t target, int32_t size, int levels) {
  TestTexture texture(target, DSM_TEXEL_L8, size, size, size, levels);
  for (int n = 0; n < levels; ++n)
    texture.fill(n, [n](int32_t, int32_t, int32_t) { return std::vector<uint32_t>{uint32_t(10 * (n + 1))}; });
  return texture;
}

int levelOf(const TexelRgba &texel) { return int(std::lround(texel.red * 255.0f / 10.0f)) - 1; }

TEST_F(Sampler, LevelOfDetailTable) {
  TestTexture texture = levelNamedPyramid(OGL_TARGET_2D, 64, 7);
  struct Case {
    uint32_t minFilter, magFilter;
    float rho;
    uint32_t filter;
    int32_t first, second;
    float lambda;
  } cases[] = {
      // sqrt(2) threshold: linear magnification beside a nearest-level minification.
      {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 1.3f, GL_LINEAR, 0, -1, 0.0f},
      {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, 1.3f, GL_NEAREST, 1, 0, std::log2(1.3f)},
      {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 1.4142135f, GL_LINEAR, 0, -1, 0.0f}, // equal magnifies
      {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 1.0f, GL_NEAREST, 0, -1, 0.0f},
      {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 2.9f, GL_NEAREST, 2, -1, 0.0f},   // log2 2.9 = 1.54
      {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 2.8f, GL_NEAREST, 1, -1, 0.0f},   // below 2 sqrt(2)
      {GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST, 6.0f, GL_LINEAR, 3, -1, 0.0f},
      {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 3.0f, GL_LINEAR, 2, 1, std::log2(3.0f)},
      {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 1000.0f, GL_LINEAR, 6, 6, std::log2(1000.0f)}, // past the last level
      {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 1000.0f, GL_NEAREST, 6, -1, 0.0f},
      {GL_LINEAR, GL_NEAREST, 5.0f, GL_LINEAR, 0, -1, 0.0f},
      {GL_NEAREST, GL_LINEAR, 0.5f, GL_LINEAR, 0, -1, 0.0f},
  };
  for (const Case &c : cases) {
    use(texture, GL_REPEAT, c.minFilter, c.magFilter);
    const bool mipmapped = c.minFilter != GL_NEAREST && c.minFilter != GL_LINEAR;
    ASSERT_EQ(state.textureMaxLevel, mipmapped ? 6 : 0);
    TestSpan span(1);
    span.dx(c.rho / 64, 0.0f).dy(0.0f, c.rho / 128);
    float lambda = -1.0f;
    uint32_t filter = 0;
    int32_t levels[2] = {-2, -2};
    vtCorvanDSM_computeLod2D(&state, &span.span, 0.0f, 0.0f, 1.0f, &lambda, vtCorvanDSM_lodThreshold(state.params),
                             &filter, levels);
    const std::string name = std::to_string(c.minFilter) + " rho=" + std::to_string(c.rho);
    EXPECT_EQ(filter, c.filter) << name;
    EXPECT_EQ(levels[0], c.first) << name;
    EXPECT_EQ(levels[1], c.second) << name;
    if (c.second >= 0) {
      EXPECT_NEAR(lambda, c.lambda, 1e-5f) << name;
    }
  }
}

TEST(SamplerLod, RoundedLogarithmBreaksAtSqrtTwoTimesAPowerOfTwo) {
  struct Case {
    float x;
    int32_t log;
  } cases[] = {{1.0f, 0}, {1.41f, 0}, {1.4143f, 1}, {2.0f, 1}, {2.8f, 1}, {2.9f, 2}, {0.5f, -1}, {0.7f, -1}, {0.71f, 0}};
  for (const Case &c : cases) EXPECT_EQ(vtCorvanDSM_roundLog2(c.x), c.log) << c.x;
}

// rho 3: lambda 1.585 blends level 1 (weight 0.415) with level 2 (0.585).
TEST_F(Sampler, TwoLevelsBlendByTheFractionOfLambda) {
  TestTexture texture(OGL_TARGET_2D, DSM_TEXEL_L8, 64, 64, 0, 7);
  for (int n = 0; n < 7; ++n)
    texture.fill(n, [n](int32_t, int32_t, int32_t) { return std::vector<uint32_t>{n == 2 ? 255u : 0u}; });
  use(texture, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
  TestSpan span(4);
  span.at(0.1f, 0.2f).dx(3.0f / 64, 0.0f);
  vtCorvanDSM_textureSpan2D(&state, &span.span);
  for (const TexelRgba &t : span.texels) EXPECT_NEAR(t.red, 0.585f, 1e-3f);

  TexelRgba coarser{1.0f, 0.0f, 1.0f, 0.5f};
  const TexelRgba finer{0.0f, 1.0f, 1.0f, 0.5f};
  vtCorvanDSM_blendLevels(std::log2(3.0f), &coarser, &finer);
  EXPECT_NEAR(coarser.red, 0.585f, 1e-3f);
  EXPECT_NEAR(coarser.green, 0.415f, 1e-3f);
  EXPECT_FLOAT_EQ(coarser.blue, 1.0f);
}

// A q within 2^-23 of zero is not divided by: s', t', r' are 1.
TEST_F(Sampler, ANearZeroQGivesCoordinatesOne) {
  TestTexture texture(OGL_TARGET_2D, DSM_TEXEL_RGBA8, 8, 8, 0, 1);
  texture.fill(0, [](int32_t i, int32_t j, int32_t) { return std::vector<uint32_t>{uint32_t(16 * i), uint32_t(16 * j), 0, 255}; });
  for (float q : {1e-8f, -1e-8f, 0.0f, 1.0f / 8388608}) {
    use(texture, DSM_WRAP_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
    TestSpan span(1);
    span.at(0.25f * q, 0.25f * q, 0.0f, q);
    vtCorvanDSM_textureSpan2D(&state, &span.span);
    EXPECT_FLOAT_EQ(span.texels[0].red, 7 * 16 / 255.0f) << q;
    EXPECT_FLOAT_EQ(span.texels[0].green, 7 * 16 / 255.0f) << q;
  }
  // Just above 2^-23 divides.
  use(texture, DSM_WRAP_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
  const float q = 2.0f / 8388608;
  TestSpan span(1);
  span.at(0.25f * q, 0.25f * q, 0.0f, q);
  vtCorvanDSM_textureSpan2D(&state, &span.span);
  EXPECT_FLOAT_EQ(span.texels[0].red, 2 * 16 / 255.0f);
  // The depth reference r' is 1 too: a depth of 1 passes GEQUAL, below fails.
  TestTexture depth(OGL_TARGET_2D, DSM_TEXEL_DEPTH16, 8, 8, 0, 1);
  depth.fill(0, [](int32_t i, int32_t j, int32_t) { return std::vector<uint32_t>{i == 7 && j == 7 ? 65535u : 65534u}; });
  params(OGL_TARGET_2D).textureCompare = 1;
  params(OGL_TARGET_2D).textureCompareOperator = DSM_COMPARE_GEQUAL_R;
  use(depth, DSM_WRAP_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
  TestSpan near(2);
  near.at(0.0f, 0.0f, 5e-8f, 1e-8f); // divided, r' would be 5 and fail
  vtCorvanDSM_textureSpan2D(&state, &near.span);
  EXPECT_FLOAT_EQ(near.texels[0].alpha, 1.0f);
  EXPECT_FLOAT_EQ(near.texels[1].alpha, 1.0f);
}

// With q constant the level is chosen once for the span; with q changing it
// follows each pixel (here from level 2 down to magnification).
TEST_F(Sampler, AnAffineSpanKeepsOneLevelAndAProjectiveOneChangesIt) {
  TestTexture texture = levelNamedPyramid(OGL_TARGET_2D, 64, 7);
  use(texture, GL_REPEAT, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST);
  TestSpan affine(8);
  affine.at(0.0f, 0.0f).dx(4.0f / 64, 0.0f).dy(0.0f, 1.0f / 64);
  vtCorvanDSM_textureSpan2D(&state, &affine.span);
  for (const TexelRgba &t : affine.texels) EXPECT_EQ(levelOf(t), 2);

  // rho at pixel i is 4 / (1 + i/2)^2: 4, 1.78, 1, ...
  TestSpan projective(4);
  projective.at(0.0f, 0.0f).dx(4.0f / 64, 0.0f, 0.0f, 0.5f);
  vtCorvanDSM_textureSpan2D(&state, &projective.span);
  EXPECT_EQ(levelOf(projective.texels[0]), 2);
  EXPECT_EQ(levelOf(projective.texels[1]), 1);
  EXPECT_EQ(levelOf(projective.texels[2]), 0);
  EXPECT_EQ(levelOf(projective.texels[3]), 0);
}

// Pixels the mask skips keep their texel, and the coordinates still step
// over them: each enabled pixel samples its own position.
TEST_F(Sampler, MaskedPixelsAreSkippedButStillAdvanceTheCoordinates) {
  TestTexture texture(OGL_TARGET_2D, DSM_TEXEL_RGBA8, 64, 1, 0, 1);
  texture.fill(0, [](int32_t i, int32_t, int32_t) { return std::vector<uint32_t>{uint32_t(3 * i), 0, 0, 255}; });
  for (bool simple : {false, true}) {
    use(texture, GL_REPEAT, GL_NEAREST, GL_NEAREST);
    ASSERT_TRUE(state.remf & REMF_TEXTURE_SIMPLE);
    if (!simple) state.remf &= ~REMF_TEXTURE_SIMPLE;
    TestSpan span(40);
    // Pixels 0, 2 and 33 (second word, second bit from the top).
    span.at(0.5f / 64, 0.5f).dx(1.0f / 64, 0.0f).masked({0xA0000000u, 0x40000000u});
    vtCorvanDSM_textureSpan2D(&state, &span.span);
    for (int32_t i = 0; i < 40; ++i) {
      const bool enabled = i == 0 || i == 2 || i == 33;
      EXPECT_FLOAT_EQ(span.texels[size_t(i)].red, enabled ? 3 * i / 255.0f : -1.0f) << i << " simple " << simple;
    }
  }
}

// The one-dimensional span clears the t derivatives and chooses its level by
// s alone; the three-dimensional one counts the r partials.
TEST_F(Sampler, OneAndThreeDimensionalSpansChooseLevelsByTheirOwnCoordinates) {
  TestTexture line = levelNamedPyramid(OGL_TARGET_1D, 64, 7);
  use(line, GL_REPEAT, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST);
  TestSpan span1(3);
  span1.at(0.0f, 5.0f).dx(1.0f / 64, 100.0f).dy(0.0f, 100.0f);
  vtCorvanDSM_textureSpan1D(&state, &span1.span);
  EXPECT_EQ(span1.coords[DSM_TC_T + 1], 0.0f);
  EXPECT_EQ(span1.coords[DSM_TC_T + 2], 0.0f);
  for (const TexelRgba &t : span1.texels) EXPECT_EQ(levelOf(t), 0);

  TestTexture volume = levelNamedPyramid(OGL_TARGET_3D, 16, 5);
  use(volume, GL_REPEAT, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST);
  TestSpan span3(3);
  span3.at(0.0f, 0.0f, 0.0f).dx(1.0f / 16, 0.0f, 4.0f / 16);
  vtCorvanDSM_textureSpan3D(&state, &span3.span);
  for (const TexelRgba &t : span3.texels) EXPECT_EQ(levelOf(t), 2);
}

// The 1-D span samples linearly along its row and blends two levels.
TEST_F(Sampler, OneDimensionalSpanFiltersAlongItsRow) {
  TestTexture line(OGL_TARGET_1D, DSM_TEXEL_RGBA8, 4, 1, 0, 3);
  line.fill(0, [](int32_t i, int32_t, int32_t) { return std::vector<uint32_t>{uint32_t(40 * i), 0, 0, 255}; });
  use(line, DSM_WRAP_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR);
  TestSpan span(2);
  span.at(0.5f, 0.0f).dx(0.125f, 0.0f);
  vtCorvanDSM_textureSpan1D(&state, &span.span);
  EXPECT_FLOAT_EQ(span.texels[0].red, 60.0f / 255) << "texels 1 and 2 equally";
  EXPECT_FLOAT_EQ(span.texels[1].red, 80.0f / 255) << "u = 2.5: texel 2";
}

// The fast path (level 0, nearest, repeat, 4-byte texels) gives exactly
// what the general path gives for the textures it serves.
TEST_F(Sampler, TheSimplePathEqualsTheGeneralPath) {
  for (uint32_t format : {DSM_TEXEL_RGBA8, DSM_TEXEL_RGB8}) {
    TestTexture texture(OGL_TARGET_2D, format, 8, 4, 0, 1);
    texture.fill(0, [](int32_t i, int32_t j, int32_t) {
      return std::vector<uint32_t>{uint32_t(31 * i), uint32_t(60 * j), uint32_t((i * 7 + j * 13) & 0xFF), uint32_t(17 * i + j)};
    });
    use(texture, GL_REPEAT, GL_NEAREST, GL_NEAREST);
    ASSERT_TRUE(state.remf & REMF_TEXTURE_SIMPLE) << format;
    for (float dq : {0.13f, -0.4f}) {
      TestSpan simple(24), general(24);
      for (TestSpan *s : {&simple, &general}) s->at(-1.3f, 2.1f, 0.0f, 1.0f).dx(0.37f, -0.21f, 0.0f, dq).masked({0xFFFF0F0Fu});
      vtCorvanDSM_textureSpan2D(&state, &simple.span);
      DsmSamplerState generalState = state;
      generalState.remf &= ~REMF_TEXTURE_SIMPLE;
      vtCorvanDSM_textureSpan2D(&generalState, &general.span);
      EXPECT_EQ(std::memcmp(simple.texels.data(), general.texels.data(), 24 * sizeof(TexelRgba)), 0)
          << format << " dq=" << dq;
      EXPECT_NE(simple.texels[0].red, -1.0f);
    }
  }
}

// The fast path is chosen only for the textures it serves.
TEST_F(Sampler, TheSimplePathIsChosenOnlyForRepeatNearestFourByteTextures) {
  struct Case {
    uint32_t format, wrap, minFilter, magFilter;
    bool simple;
  } cases[] = {
      {DSM_TEXEL_RGBA8, GL_REPEAT, GL_NEAREST, GL_NEAREST, true},
      {DSM_TEXEL_RGB8, GL_REPEAT, GL_NEAREST, GL_NEAREST, true},
      {DSM_TEXEL_LA16, GL_REPEAT, GL_NEAREST, GL_NEAREST, false},
      {DSM_TEXEL_RGBA8, GL_CLAMP, GL_NEAREST, GL_NEAREST, false},
      {DSM_TEXEL_RGBA8, GL_REPEAT, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, false},
      {DSM_TEXEL_RGBA8, GL_REPEAT, GL_NEAREST, GL_LINEAR, false},
  };
  for (const Case &c : cases) {
    TestTexture texture(OGL_TARGET_2D, c.format, 4, 4, 0, 1);
    use(texture, c.wrap, c.minFilter, c.magFilter);
    EXPECT_EQ(bool(state.remf & REMF_TEXTURE_SIMPLE), c.simple) << c.format << " " << c.wrap << " " << c.minFilter;
  }
}

} // namespace
