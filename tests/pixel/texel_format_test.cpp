// The texel-format choice for every internal format, the table behind it,
// and the proxy fit by texture-memory pages.
#include "texel_formats.h"
#include "dsm_texture_images.h"
#include "texture_pages.h"

#include <gtest/gtest.h>

namespace {

// Expected codes for one internal format: withShort when the type is GL_UNSIGNED_SHORT, withByte
// for any other type the test passes, GL_FLOAT and -1 included.
struct Choice {
  GLenum internalFormat;
  uint32_t withShort, withByte;
};

TEST(TexelFormats, EveryInternalFormatChoosesItsCodeByType) {
  // The type matters only for the unsized one- and two-channel names and for GL_DEPTH_COMPONENT.
  // Sized names fix the code themselves: GL_LUMINANCE12 gives 5 even with bytes, GL_LUMINANCE8
  // gives 6 even with shorts.
  const Choice cases[] = {
      {1, 5, 6},          {GL_LUMINANCE, 5, 6},           {GL_LUMINANCE12, 5, 5},         {GL_LUMINANCE16, 5, 5},
      {GL_LUMINANCE4, 6, 6}, {GL_LUMINANCE8, 6, 6},       {2, 3, 4},                      {GL_LUMINANCE_ALPHA, 3, 4},
      {GL_LUMINANCE4_ALPHA4, 4, 4}, {GL_LUMINANCE6_ALPHA2, 4, 4}, {GL_LUMINANCE8_ALPHA8, 4, 4},
      {GL_LUMINANCE12_ALPHA4, 3, 3}, {GL_LUMINANCE12_ALPHA12, 3, 3}, {GL_LUMINANCE16_ALPHA16, 3, 3},
      {3, 2, 2},          {GL_RGB, 2, 2},                 {GL_R3_G3_B2, 2, 2},            {GL_RGB4, 2, 2},
      {GL_RGB5, 2, 2},    {GL_RGB8, 2, 2},                {GL_RGB10, 2, 2},               {GL_RGB12, 2, 2},
      {GL_RGB16, 2, 2},   {0x80E0, 2, 2},                 {4, 1, 1},                      {GL_RGBA, 1, 1},
      {GL_RGBA2, 1, 1},   {GL_RGBA4, 1, 1},               {GL_RGB5_A1, 1, 1},             {GL_RGBA8, 1, 1},
      {GL_RGB10_A2, 1, 1}, {GL_RGBA12, 1, 1},             {GL_RGBA16, 1, 1},              {0x80E1, 1, 1},
      {GL_ALPHA, 7, 8},   {GL_ALPHA12, 7, 7},             {GL_ALPHA16, 7, 7},             {GL_ALPHA4, 8, 8},
      {GL_ALPHA8, 8, 8},  {GL_INTENSITY, 9, 10},          {GL_INTENSITY12, 9, 9},         {GL_INTENSITY16, 9, 9},
      {GL_INTENSITY4, 10, 10}, {GL_INTENSITY8, 10, 10},   {GL_DEPTH_COMPONENT, 11, 12},   {0x81A5, 11, 11},
      {0x81A6, 12, 12},   {0x81A7, 12, 12},
  };
  // Indexed by texel code, with entry 0 unused. Code 2, the RGB format, takes four bytes although
  // it has three channels.
  const uint32_t bytes[13] = {0, 4, 4, 4, 2, 2, 1, 2, 1, 2, 1, 2, 4};
  for (const Choice &c : cases)
    for (GLint type : {GLint(GL_UNSIGNED_SHORT), GLint(GL_UNSIGNED_BYTE), GLint(GL_FLOAT), GLint(-1)}) {
      // The starting values match no valid answer, so an output that the call leaves unwritten
      // fails the checks below.
      uint32_t code = 99, bytesPerTexel = 99, sizes[4] = {9, 9, 9, 9};
      vtCorvanDSM_chooseTexelFormat(c.internalFormat, type, &code, &bytesPerTexel, sizes);
      const uint32_t expected = type == GL_UNSIGNED_SHORT ? c.withShort : c.withByte;
      EXPECT_EQ(code, expected) << std::hex << c.internalFormat << " type " << type;
      EXPECT_EQ(bytesPerTexel, bytes[expected]) << std::hex << c.internalFormat;
      // The component sizes have to add up to the whole texel, including the fourth byte of the
      // RGB format.
      EXPECT_EQ(sizes[0] + sizes[1] + sizes[2] + sizes[3], bytes[expected]);
    }
}

TEST(TexelFormats, ComponentSizesAndUnknownFormats) {
  uint32_t code = 0, bytesPerTexel = 0, sizes[4] = {};
  vtCorvanDSM_chooseTexelFormat(GL_LUMINANCE16_ALPHA16, GL_UNSIGNED_BYTE, &code, &bytesPerTexel, sizes);
  EXPECT_EQ(code, DSM_TEXEL_LA16);
  // Luminance takes the first slot and alpha the fourth; the two between stay zero. Intensity
  // fills just the first slot.
  EXPECT_EQ(std::vector<uint32_t>(sizes, sizes + 4), (std::vector<uint32_t>{2, 0, 0, 2}));
  vtCorvanDSM_chooseTexelFormat(GL_INTENSITY8, GL_UNSIGNED_BYTE, &code, &bytesPerTexel, sizes);
  EXPECT_EQ(std::vector<uint32_t>(sizes, sizes + 4), (std::vector<uint32_t>{1, 0, 0, 0}));
  // Unknown: the caller's code stays, no bytes, no sizes.
  code = 77;
  vtCorvanDSM_chooseTexelFormat(0x1234, GL_UNSIGNED_BYTE, &code, &bytesPerTexel, sizes);
  EXPECT_EQ(code, 77u);
  // The call before left 1 here, so zero shows that an unknown format clears the size rather than
  // leaving it alone as it does the code.
  EXPECT_EQ(bytesPerTexel, 0u);
  EXPECT_EQ(std::vector<uint32_t>(sizes, sizes + 4), (std::vector<uint32_t>{0, 0, 0, 0}));
  // The code and sizes outputs are optional: null is accepted for both, and the byte count is
  // still delivered.
  vtCorvanDSM_chooseTexelFormat(GL_RGBA, GL_UNSIGNED_BYTE, nullptr, &bytesPerTexel, nullptr);
  EXPECT_EQ(bytesPerTexel, 4u);
  // The kernel's codes.
  const uint32_t hw[13] = {0, 1, 1, 3, 4, 5, 9, 7, 11, 6, 10, 8, 12};
  for (uint32_t c = 1; c < DSM_TEXEL_FORMATS; ++c) EXPECT_EQ(vtCorvanDSM_texelFormats[c].hwFormat, hw[c]) << c;
  // Zero has no logarithm, but the function has to return 0 for it.
  EXPECT_EQ(vtCorvanDSM_floorLog2(0), 0u);
  EXPECT_EQ(vtCorvanDSM_floorLog2(1), 0u);
  // 1023 is one short of the next power of two, so the result must be 9; rounding to nearest would
  // give 10.
  EXPECT_EQ(vtCorvanDSM_floorLog2(1023), 9u);
  EXPECT_EQ(vtCorvanDSM_floorLog2(1024), 10u);
}

TEST(TexturePages, EstimatesByTilesLevelsAndBorders) {
  EXPECT_EQ(vtCorvanDSM_textureMemoryPages(2, 1024, 1024, 0, 32, DSM_PAGES_ALL_LEVELS), 22u);
  // 2048 * 2048 texels of 4 bytes are 16 MiB, so 64 pages come to 256 KiB each. One level alone is
  // counted here; the next line needs more for the full chain.
  EXPECT_EQ(vtCorvanDSM_textureMemoryPages(2, 2048, 2048, 0, 32, 0), 64u);
  EXPECT_GT(vtCorvanDSM_textureMemoryPages(2, 2048, 2048, 0, 32, DSM_PAGES_ALL_LEVELS), 64u);
  EXPECT_EQ(vtCorvanDSM_textureMemoryPages(2, 1024, 1024, 0, 32, DSM_PAGES_BORDER | DSM_PAGES_ALL_LEVELS), 24u);
  // Swapping width and height changes the estimate from 4 to 2 with the texel count unchanged, so
  // the two arguments are not interchangeable.
  EXPECT_EQ(vtCorvanDSM_textureMemoryPages(2, 512, 256, 0, 16, 0), 4u);
  EXPECT_EQ(vtCorvanDSM_textureMemoryPages(2, 256, 512, 0, 16, 0), 2u);
  EXPECT_EQ(vtCorvanDSM_textureMemoryPages(1, 4096, 1, 0, 8, DSM_PAGES_ALL_LEVELS), 2u);
  // 1 MiB of texels takes as many pages as the 2 MiB of the next line, so the estimate cannot be
  // reduced to bytes divided by page size.
  EXPECT_EQ(vtCorvanDSM_textureMemoryPages(3, 64, 64, 64, 32, 0), 8u);
  EXPECT_EQ(vtCorvanDSM_textureMemoryPages(3, 128, 128, 128, 8, 0), 8u);
}

TEST(TexturePages, ProxyFitsHalfOfTextureMemory) {
  // No context: every level counts.
  EXPECT_EQ(vtCorvanDSM_textureFitsProxy(1, 0, GL_RGBA8, 2048, 2048, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE), 0);
  EXPECT_EQ(vtCorvanDSM_textureFitsProxy(1, 0, GL_RGBA8, 1024, 1024, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE), 1);
  // The size passed in includes the border on both sides: 1026 is 1024 + 2 * 1.
  EXPECT_EQ(vtCorvanDSM_textureFitsProxy(1, 0, GL_RGBA8, 1026, 1026, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE), 1)
      << "a border adds two pages, not a row of tiles";
  // The size refused for RGBA8 fits here because a luminance texel takes one byte instead of four.
  EXPECT_EQ(vtCorvanDSM_textureFitsProxy(1, 0, GL_LUMINANCE8, 2048, 2048, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE), 1);
  EXPECT_EQ(vtCorvanDSM_textureFitsProxy(0, 0, GL_RGBA8, 2048, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE), 1);
  // A 4 x 4 image is small enough for any limit, so these refusals come from the first argument, 3
  // or -1.
  EXPECT_EQ(vtCorvanDSM_textureFitsProxy(3, 0, GL_RGBA8, 4, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE), 0);
  EXPECT_EQ(vtCorvanDSM_textureFitsProxy(-1, 0, GL_RGBA8, 4, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE), 0);
}

} // namespace
