// Mipmap generation on hand-built texture objects: the box filter's values
// in one, two and three dimensions, a level with a dimension of 1 that never
// reads its frame (filled with a sentinel), the frames of the generated
// levels, and 32-bit depth sums.
#include "texel_formats.h"
#include "dsm_texture_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr uint8_t kSentinel = 0xEE;

// A texture whose pyramid lives in one block; level 0 framed and filled
// with the sentinel, its texels from texel(x, y, component).
struct Pyramid {
  std::unique_ptr<OglTextureObject> object = std::make_unique<OglTextureObject>();
  std::vector<uint8_t> block;
  int32_t bytes;
  Pyramid(uint32_t target, uint32_t code, int32_t width, int32_t height, uint16_t levels,
          uint32_t (*texel)(int32_t, int32_t, int)) {
    const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(code);
    bytes = int32_t(info->bytes);
    block.assign(size_t((width + 2) * (height + 2) * bytes * 4), kSentinel);
    object->target = target;
    object->levelCount = levels;
    object->deviceTexture = -1;
    OglTextureLevel &l = object->levels[0];
    l.data = block.data();
    l.texelFormat = code;
    l.layout = uint32_t(bytes);
    l.width = uint16_t(width);
    l.height = uint16_t(height);
    const int cb = info->componentBytes, components = bytes / cb;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        for (int k = 0; k < components; ++k) {
          uint8_t *p = at(0, width, x, y) + k * cb;
          const uint32_t v = texel(x, y, k);
          for (int b = 0; b < cb; ++b) p[b] = uint8_t(v >> (8 * b));
        }
  }
  // Texel (x, y) of the level whose framed block starts at `offset` texels.
  uint8_t *at(int64_t offset, int32_t width, int32_t x, int32_t y) {
    return block.data() + (offset + int64_t(y + 1) * (width + 2) + x + 1) * bytes;
  }
};

TEST(Mipmaps, FourByFourBoxFiltersToTwoByTwoAndOneByOne) {
  // Component 0 counts 0..15 in row order; component 3 is constant 200.
  Pyramid p(1, DSM_TEXEL_RGBA8, 4, 4, 3, [](int32_t x, int32_t y, int k) -> uint32_t {
    return k == 0 ? uint32_t(4 * y + x) : k == 3 ? 200u : uint32_t(255 * ((x + y) & 1));
  });
  vtCorvanDSM_buildMipmaps(p.object.get());
  const int64_t level1 = 6 * 6, level2 = level1 + 4 * 4;
  // (0 + 1 + 4 + 5 + 2) >> 2 = 3; (2 + 3 + 6 + 7 + 2) >> 2 = 5; ...
  EXPECT_EQ(p.at(level1, 2, 0, 0)[0], 3);
  EXPECT_EQ(p.at(level1, 2, 1, 0)[0], 5);
  EXPECT_EQ(p.at(level1, 2, 0, 1)[0], 11);
  EXPECT_EQ(p.at(level1, 2, 1, 1)[0], 13);
  EXPECT_EQ(p.at(level1, 2, 0, 0)[1], 128) << "(0 + 255 + 255 + 0 + 2) >> 2";
  EXPECT_EQ(p.at(level1, 2, 1, 1)[3], 200);
  EXPECT_EQ(p.at(level2, 1, 0, 0)[0], 8) << "(3 + 5 + 11 + 13 + 2) >> 2";
  // Each generated level's frame repeats its edges.
  for (int32_t i = -1; i <= 2; ++i) {
    EXPECT_EQ(p.at(level1, 2, i, -1)[0], p.at(level1, 2, std::clamp(i, 0, 1), 0)[0]) << i;
    EXPECT_EQ(p.at(level1, 2, -1, i)[0], p.at(level1, 2, 0, std::clamp(i, 0, 1))[0]) << i;
    EXPECT_EQ(p.at(level1, 2, 2, i)[0], p.at(level1, 2, 1, std::clamp(i, 0, 1))[0]) << i;
  }
  for (int32_t y = -1; y <= 1; ++y)
    for (int32_t x = -1; x <= 1; ++x) EXPECT_EQ(p.at(level2, 1, x, y)[0], 8) << x << "," << y;
}

TEST(Mipmaps, ALevelOneTexelHighReusesItsRowInsteadOfTheFrame) {
  // 4 x 1: the texels below the row are the frame (sentinel 0xEE).
  Pyramid p(1, DSM_TEXEL_L8, 4, 1, 3, [](int32_t x, int32_t, int) -> uint32_t { return uint32_t(10 * x); });
  vtCorvanDSM_buildMipmaps(p.object.get());
  const int64_t level1 = 6 * 3, level2 = level1 + 4 * 3;
  EXPECT_EQ(p.at(level1, 2, 0, 0)[0], 5) << "(0 + 10 + 0 + 10 + 2) >> 2";
  EXPECT_EQ(p.at(level1, 2, 1, 0)[0], 25);
  EXPECT_EQ(p.at(level2, 1, 0, 0)[0], 15);
  for (int32_t x = -1; x <= 2; ++x) {
    EXPECT_NE(p.at(level1, 2, x, -1)[0], kSentinel);
    EXPECT_NE(p.at(level1, 2, x, 1)[0], kSentinel);
  }
}

TEST(Mipmaps, OneDimensionalLevelsAverageTexelPairs) {
  Pyramid p(0, DSM_TEXEL_LA16, 8, 1, 4, [](int32_t x, int32_t, int k) -> uint32_t {
    return k == 0 ? uint32_t(1000 * x + 1) : 65535u;
  });
  vtCorvanDSM_buildMipmaps(p.object.get());
  const int64_t level1 = 10 * 3;
  const uint8_t *t = p.at(level1, 4, 0, 0);
  EXPECT_EQ(t[0] | t[1] << 8, 501) << "(1 + 1001 + 1) >> 1";
  EXPECT_EQ(t[2] | t[3] << 8, 65535);
}

TEST(Mipmaps, DepthTexelsSumAsIntegersWithoutOverflow) {
  Pyramid p(1, DSM_TEXEL_DEPTH32, 2, 2, 2, [](int32_t x, int32_t y, int) -> uint32_t {
    return x + y == 0 ? 0xFFFFFFFDu : 0xFFFFFFFFu;
  });
  vtCorvanDSM_buildMipmaps(p.object.get());
  const uint8_t *t = p.at(4 * 4, 1, 0, 0);
  const uint32_t v = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
  EXPECT_EQ(v, 0xFFFFFFFFu) << "(3 x 0xFFFFFFFF + 0xFFFFFFFD + 2) >> 2";
}

// Three-dimensional levels filter 2 x 2 x 2 texels; a depth of 1 reuses its
// slice instead of reading the frame, and each level's frame slices repeat
// its edge slices.
TEST(Mipmaps, ThreeDimensionalLevelsBoxFilterOverDepth) {
  // 4 x 4 x 2 luminance, texel (x, y, z) = x + 4y + 16z; framed blocks of
  // 6 x 6 x 4, 4 x 4 x 3 and 3 x 3 x 3 texels one after the other.
  const int64_t level1 = 6 * 6 * 4, level2 = level1 + 4 * 4 * 3;
  std::vector<uint8_t> block(size_t(level2 + 3 * 3 * 3), kSentinel);
  const auto at = [&block](int64_t offset, int32_t w, int32_t h, int32_t x, int32_t y, int32_t z) -> uint8_t & {
    return block[size_t(offset + (int64_t(z + 1) * (h + 2) + y + 1) * (w + 2) + x + 1)];
  };
  for (int32_t z = 0; z < 2; ++z)
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) at(0, 4, 4, x, y, z) = uint8_t(x + 4 * y + 16 * z);
  auto object = std::make_unique<OglTextureObject>();
  object->target = OGL_TARGET_3D;
  object->levelCount = 3;
  OglTextureLevel &l = object->levels[0];
  l.data = block.data();
  l.texelFormat = DSM_TEXEL_L8;
  l.layout = 1;
  l.width = 4, l.height = 4, l.depth = 2;
  vtCorvanDSM_buildMipmaps(object.get());
  EXPECT_EQ(at(level1, 2, 2, 0, 0, 0), 11) << "(0 + 1 + 4 + 5 + 16 + 17 + 20 + 21 + 4) >> 3";
  EXPECT_EQ(at(level1, 2, 2, 1, 0, 0), 13);
  EXPECT_EQ(at(level1, 2, 2, 0, 1, 0), 19);
  EXPECT_EQ(at(level1, 2, 2, 1, 1, 0), 21);
  EXPECT_EQ(at(level2, 1, 1, 0, 0, 0), 16) << "(2 x (11 + 13 + 19 + 21) + 4) >> 3";
  for (int32_t z : {-1, 1})
    for (int32_t y = -1; y <= 2; ++y)
      for (int32_t x = -1; x <= 2; ++x)
        EXPECT_EQ(at(level1, 2, 2, x, y, z), at(level1, 2, 2, std::clamp(x, 0, 1), std::clamp(y, 0, 1), 0))
            << x << "," << y << "," << z;
  for (int32_t z = -1; z <= 1; ++z)
    for (int32_t y = -1; y <= 1; ++y)
      for (int32_t x = -1; x <= 1; ++x) EXPECT_EQ(at(level2, 1, 1, x, y, z), 16) << x << "," << y << "," << z;
}

TEST(Mipmaps, NothingToBuildLeavesTheBlockAlone) {
  Pyramid p(1, DSM_TEXEL_RGBA8, 2, 2, 1, [](int32_t, int32_t, int) -> uint32_t { return 9; });
  const std::vector<uint8_t> before = p.block;
  vtCorvanDSM_buildMipmaps(p.object.get());
  EXPECT_EQ(p.block, before);
}

} // namespace
