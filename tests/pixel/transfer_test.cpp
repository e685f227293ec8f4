// Pixel transfer and maps: index shift and offset, the index maps' wrap,
// the colour maps' clamp, colour indices to RGBA, and depth scale and bias.
#include "pixel_fixture.h"

#include <cmath>
#include <limits>

namespace pixel_test {
namespace {

// Runs single pixels through the transfer and map stages and checks the numbers that come out. A
// test first sets the fixture's shared state (transfer, the maps, env()), then builds a one-pixel
// cursor and buffer. The buffer's format selects the treatment, and the result is read back from
// cursor.color, which is changed in place. Depth values and single map lookups are checked by
// direct calls. Settings stay in force until they are overwritten, so the order of statements
// inside a test matters.
float shifted(float index) {
  DsmSpanContext cursor{};
  cursor.color[0] = index;
  DsmPixelBuffer buffer{nullptr, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
  vtCorvanDSM_applyPixelTransfer(&cursor, &buffer);
  return cursor.color[0];
}

TEST_F(PixelEngine, IndexShiftMovesFixedPointBitsAndAddsTheOffset) {
  // The shift comes before the offset: 5 with shift 2 and offset -1 gives 5 * 4 - 1 = 19, where
  // the other order would give 16. A negative shift keeps fraction bits, so 3 shifted by -1 is 1.5
  // and not 1.
  const struct {
    float index;
    int32_t shift, offset;
    float expected;
  } cases[] = {
      {3.0f, -1, 0, 1.5f},  {1.5f, 1, 0, 3.0f},   {3.0f, 0, 5, 8.0f},    {5.0f, 2, -1, 19.0f},
      {1.0f, -15, 0, 1.0f / 32768.0f},           {1.0f, -16, 0, 0.0f}, // below the fraction's last bit
      {-1.5f, 1, 0, -3.0f}, {0.75f, 3, 0, 6.0f},
  };
  for (const auto &c : cases) {
    transfer.indexShift = c.shift;
    transfer.indexOffset = c.offset;
    EXPECT_FLOAT_EQ(shifted(c.index), c.expected)
        << c.index << " shift " << c.shift << " offset " << c.offset;
  }
}

TEST_F(PixelEngine, ScaleAndBiasApplyPerChannelWithoutClamp) {
  transfer.redScale = 2.0f;
  transfer.greenBias = -0.5f;
  transfer.alphaScale = 0.5f;
  transfer.alphaBias = 0.25f;
  DsmSpanContext cursor{};
  const float in[4] = {0.75f, 0.25f, 0.5f, 1.0f};
  std::copy(in, in + 4, cursor.color);
  DsmPixelBuffer buffer{nullptr, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
  vtCorvanDSM_applyPixelTransfer(&cursor, &buffer);
  // Red is 0.75 * 2 = 1.5, green 0.25 - 0.5 = -0.25 and alpha 1 * 0.5 + 0.25 = 0.75. These are
  // exact in binary, so they can be compared for equality.
  EXPECT_EQ(std::vector<float>(cursor.color, cursor.color + 4), (std::vector<float>{1.5f, -0.25f, 0.5f, 0.75f}));
  // Depth: scaled, biased and clamped; NaN becomes 0.
  transfer.depthScale = 2.0f;
  transfer.depthBias = 0.1f;
  // 0.2 * 2 + 0.1 = 0.5, compared with a tolerance because the float bias 0.1f is not exactly 0.1.
  EXPECT_NEAR(vtCorvanDSM_transferDepth(0.2), 0.5, 1e-6);
  EXPECT_EQ(vtCorvanDSM_transferDepth(0.9), 1.0);
  transfer.depthBias = -1.0f;
  EXPECT_EQ(vtCorvanDSM_transferDepth(0.2), 0.0);
  // A NaN compares false with everything, so a clamp that only tested for below 0 and above 1
  // would let it through.
  EXPECT_EQ(vtCorvanDSM_transferDepth(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST_F(PixelEngine, IndexMapsWrapAndColourMapsClamp) {
  setIndexMap(DSM_MAP_I_TO_I, {10, 11, 12, 13, 14, 15, 16, 17});
  EXPECT_EQ(vtCorvanDSM_lookupIndexMap(DSM_MAP_I_TO_I, 9.0f), 11.0f) << "index 9 of a map of 8 is entry 1";
  EXPECT_EQ(vtCorvanDSM_lookupIndexMap(DSM_MAP_I_TO_I, 2.5f), 13.0f) << "half away from zero";
  EXPECT_EQ(vtCorvanDSM_lookupIndexMap(DSM_MAP_I_TO_I, -1.0f), 17.0f);
  EXPECT_EQ(vtCorvanDSM_lookupIndexMap(DSM_MAP_I_TO_I, std::numeric_limits<float>::infinity()), 10.0f);
  std::vector<float> ramp(256);
  // Each entry holds its own position, so the value looked up names the entry that was chosen.
  for (int i = 0; i < 256; ++i) ramp[i] = float(i);
  setFloatMap(DSM_MAP_R_TO_R, ramp);
  EXPECT_EQ(vtCorvanDSM_lookupColorMap(DSM_MAP_R_TO_R, 1.0f), 255.0f);
  EXPECT_EQ(vtCorvanDSM_lookupColorMap(DSM_MAP_R_TO_R, 1.5f), 255.0f);
  EXPECT_EQ(vtCorvanDSM_lookupColorMap(DSM_MAP_R_TO_R, -0.5f), 0.0f);
  // 0.5 * 255 = 127.5, which rounds up to entry 128.
  EXPECT_EQ(vtCorvanDSM_lookupColorMap(DSM_MAP_R_TO_R, 0.5f), 128.0f);
  EXPECT_EQ(vtCorvanDSM_lookupColorMap(DSM_MAP_R_TO_R, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST_F(PixelEngine, MapsFollowTheFormatAndTheColourMode) {
  setFloatMap(DSM_MAP_I_TO_R, {0.0f, 0.1f, 0.2f, 0.3f});
  setFloatMap(DSM_MAP_I_TO_G, {0.0f, 0.4f, 0.5f, 0.6f});
  setFloatMap(DSM_MAP_I_TO_B, {0.0f, 0.7f, 0.8f, 0.9f});
  setFloatMap(DSM_MAP_I_TO_A, {0.0f, 1.0f, 0.25f, 0.5f});
  setIndexMap(DSM_MAP_I_TO_I, {7, 6, 5, 4});
  setIndexMap(DSM_MAP_S_TO_S, {3, 2, 1, 0});
  // With two entries a green of 0.2 scales to 0.2 * 1 and rounds to entry 0, which holds 1.0.
  setFloatMap(DSM_MAP_G_TO_G, {1.0f, 0.0f});
  auto mapped = [&](uint32_t format, std::vector<float> in) {
    DsmSpanContext cursor{};
    std::copy(in.begin(), in.end(), cursor.color);
    DsmPixelBuffer buffer{nullptr, 1, 1, format, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
    vtCorvanDSM_applyPixelMaps(&cursor, &buffer);
    return std::vector<float>(cursor.color, cursor.color + 4);
  };
  // Each map flag alone: GL_MAP_STENCIL leaves colours and GL_MAP_COLOR
  // stencil indices as they are.
  env().pathFlags = DSM_PATH_MAP_STENCIL;
  EXPECT_EQ(mapped(GL_RGBA, {0.3f, 0.2f, 0.9f, 0.4f}), (std::vector<float>{0.3f, 0.2f, 0.9f, 0.4f}));
  EXPECT_EQ(mapped(GL_STENCIL_INDEX, {1, 0, 0, 0})[0], 2.0f);
  env().pathFlags = DSM_PATH_MAP_COLOR;
  EXPECT_EQ(mapped(GL_STENCIL_INDEX, {1, 0, 0, 0})[0], 1.0f);
  env().pathFlags = DSM_PATH_MAP_COLOR | DSM_PATH_MAP_STENCIL;
  // RGBA context: indices become colours; colours go through their own maps.
  EXPECT_EQ(mapped(GL_COLOR_INDEX, {2, 0, 0, 0}), (std::vector<float>{0.2f, 0.5f, 0.8f, 0.25f}));
  EXPECT_EQ(mapped(GL_STENCIL_INDEX, {1, 0, 0, 0})[0], 2.0f);
  EXPECT_EQ(mapped(GL_RGBA, {0.3f, 0.2f, 0.9f, 0.4f}), (std::vector<float>{0, 1.0f, 0, 0}));
  EXPECT_EQ(mapped(GL_DEPTH_COMPONENT, {0.3f, 0.2f, 0.9f, 0.4f}), (std::vector<float>{0.3f, 0.2f, 0.9f, 0.4f}));
  // Colour-index context: indices through I_TO_I; colours by their red.
  env().rgbaMode = 0;
  EXPECT_EQ(mapped(GL_COLOR_INDEX, {2, 0, 0, 0})[0], 5.0f);
  // Red 3 is taken as the index as it stands, and entry 3 of the four I_TO_x maps gives the
  // result; the other three inputs have no effect.
  EXPECT_EQ(mapped(GL_RGBA, {3, 0.2f, 0.9f, 0.4f}), (std::vector<float>{0.3f, 0.6f, 0.9f, 0.5f}));
}

} // namespace
} // namespace pixel_test
