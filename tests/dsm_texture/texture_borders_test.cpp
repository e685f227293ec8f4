// The border colour written into the one-texel frame of each level image,
// on tiny levels.
#include "dsm_deferred_validation.h"
#include "dsm_texture/texture_world.h"
#include "dsm_texture_shadows.h"

#include <cstring>

namespace dsm_test {
namespace {

// Applies texture state to tiny levels and reads the texel bytes back to see which ones took the
// border colour. twoByTwo fills the storage the fixture owns with 0x11 and points the texture
// object's levels at it; a test then sets filters, wraps and colour, applies bit 0x1, and inspects
// the result through texel and isBorder. The storage must be filled before each apply, because
// frames written earlier stay in it. The last two tests leave the texture object alone and call
// the fill and conversion functions directly.
class TextureBorders : public TextureWorld {
protected:
  // A 2 x 2 RGBA8 level (4 x 4 framed texels of 4 bytes), texels 0x11.
  void twoByTwo(uint32_t levels = 1) {
    // Must come before the loop, which takes its sizes from the levels set up here: level 0 needs
    // 4 * 4 * 4 = 64 bytes, and a 1 x 1 level 1 needs 3 * 3 * 4 = 36.
    shape(2, 2, uint16_t(levels), 1);
    for (uint32_t l = 0; l < levels; ++l) {
      storage[l].assign(size_t(object.levels[l].width + 2) * (object.levels[l].height + 2) * 4, 0x11);
      // assign may reallocate, so the level's pointer is renewed after it.
      object.levels[l].data = storage[l].data();
    }
  }
  const uint8_t *texel(uint32_t level, uint32_t x, uint32_t y) {
    // Coordinates count the frame: the interior starts at (1, 1), and a row is width + 2 texels
    // long.
    return storage[level].data() + (size_t(y) * (object.levels[level].width + 2) + x) * 4;
  }
  bool isBorder(uint32_t level, uint32_t x, uint32_t y) { return std::memcmp(texel(level, x, y), kBorder, 4) == 0; }
  void borderColour(OglTextureParams &p) {
    const float c[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    std::memcpy(p.textureBorderColor, c, sizeof c);
  }
  // Components are truncated, not rounded: 0.5 * 255 = 127.5 gives 127 and 0.25 * 255 = 63.75
  // gives 63.
  static constexpr uint8_t kBorder[4] = {255, 127, 0, 63};
  // Three entries, so twoByTwo must not be asked for more than three levels.
  std::vector<uint8_t> storage[3];
};

TEST_F(TextureBorders, TheFrameOfEveryLevelUsedTakesTheBorderColour) {
  twoByTwo(2);
  OglTextureParams &p = params(GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP, GL_CLAMP);
  borderColour(p);
  vtCorvanDSM_applyTextureState(priv, gl.get(), 0x1);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      const bool frame = x == 0 || y == 0 || x == 3 || y == 3;
      EXPECT_EQ(isBorder(0, x, y), frame) << x << ", " << y;
      // isBorder being false only says that the texel differs from the border; this also pins the
      // four interior texels to their old 0x11.
      EXPECT_EQ(texel(0, x, y)[0], frame ? 255 : 0x11);
    }
  EXPECT_TRUE(isBorder(1, 0, 0)) << "level 1 as well";
  // Level 1 is 1 x 1, so its framed image is 3 x 3: (2, 2) is the far corner and (1, 1) the only
  // interior texel.
  EXPECT_TRUE(isBorder(1, 2, 2));
  EXPECT_EQ(texel(1, 1, 1)[0], 0x11);
}

TEST_F(TextureBorders, NothingIsWrittenWhereTheBorderCannotBeSampled) {
  struct Case {
    GLenum min, mag, wrap;
    bool border; // level 0 carries its own border
  };
  const Case cases[] = {{GL_NEAREST, GL_NEAREST, GL_CLAMP, false},   // nearest never reaches the frame
                        {GL_LINEAR, GL_LINEAR, GL_REPEAT, false},     // no clamping wrap
                        {GL_LINEAR, GL_LINEAR, GL_CLAMP, true}};      // the frame is the texture's border
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.min << " " << c.wrap << " border " << c.border);
    // Resets the texels to 0x11, so a frame written in one case cannot show up in the next.
    twoByTwo();
    if (c.border) object.levels[0].layout |= 1u << OGL_LEVEL_BORDER_SHIFT;
    borderColour(params(c.min, c.mag, c.wrap, c.wrap));
    vtCorvanDSM_applyTextureState(priv, gl.get(), 0x1);
    EXPECT_EQ(texel(0, 0, 0)[0], 0x11);
  }
  // GL_CLAMP_TO_BORDER with nearest filters can sample it.
  twoByTwo();
  borderColour(params(GL_NEAREST, GL_NEAREST, 0x812D, GL_REPEAT));
  vtCorvanDSM_applyTextureState(priv, gl.get(), 0x1);
  // Only S clamps to the border here, yet the far corner is filled as well: one such wrap is
  // enough for the whole frame.
  EXPECT_TRUE(isBorder(0, 3, 3));
}

TEST_F(TextureBorders, AnUnchangedLevelIsNotWrittenAgainUnlessItHoldsTheMarker) {
  twoByTwo();
  OglTextureParams &p = params(GL_LINEAR, GL_LINEAR, GL_CLAMP, GL_CLAMP);
  borderColour(p);
  vtCorvanDSM_applyTextureState(priv, gl.get(), 0x1);
  // Byte 12 is the first byte of texel (3, 0), the top right corner. It stands in for a stale
  // frame that a check of texel (0, 0) alone cannot notice.
  storage[0][4 * 3] = 0x22; // a frame texel past the first
  vtCorvanDSM_applyTextureState(priv, gl.get(), 0x1);
  EXPECT_EQ(storage[0][4 * 3], 0x22) << "the first texel matched: nothing written";
  // A component of 0x81 always refills.
  p.textureBorderColor[1] = 0x81 / 255.0f + 0.001f;
  // The 0.001 added to the component keeps truncation from landing on 0x80: 129 / 255 may come out
  // just below 129 when scaled back, while the extra 0.255 gives about 129.25.
  DsmBorderTexel border;
  ASSERT_TRUE(vtCorvanDSM_borderTexel(1, p.textureBorderColor, &border));
  ASSERT_EQ(border.bytes[1], 0x81);
  // Makes the first texel match the new colour, so the refill that follows can only be due to the
  // 0x81 component.
  std::memcpy(storage[0].data(), border.bytes, 4);
  vtCorvanDSM_applyTextureState(priv, gl.get(), 0x1);
  EXPECT_EQ(storage[0][4 * 3], 255);
}

TEST_F(TextureBorders, OneAndThreeDimensionalFrames) {
  DsmBorderTexel t;
  const float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  ASSERT_TRUE(vtCorvanDSM_borderTexel(8, c, &t)); // A8: one byte
  // One dimension: three rows of width + 2, the middle row keeps its texels.
  std::vector<uint8_t> line(3 * 5, 7);
  EXPECT_TRUE(vtCorvanDSM_fillBorder1D(line.data(), 3, t));
  // Entries 5 and 9 are the two ends of the middle row; only 6 to 8, the three texels themselves,
  // keep 7.
  EXPECT_EQ(line, (std::vector<uint8_t>{255, 255, 255, 255, 255, 255, 7, 7, 7, 255, 255, 255, 255, 255, 255}));
  // Three dimensions, 1 x 1 x 1: every texel but the centre.
  std::vector<uint8_t> cube(27, 7);
  EXPECT_TRUE(vtCorvanDSM_fillBorder3D(cube.data(), 1, 1, 1, t));
  // The centre of the 3 x 3 x 3 image is 1 * 9 + 1 * 3 + 1 = 13.
  for (size_t i = 0; i < cube.size(); ++i) EXPECT_EQ(cube[i], i == 13 ? 7 : 255) << i;
  // The result tells whether anything was written: the first texel now holds the border, so a
  // second fill does nothing.
  EXPECT_FALSE(vtCorvanDSM_fillBorder3D(cube.data(), 1, 1, 1, t));
}

TEST_F(TextureBorders, BorderTexelsByFormat) {
  const float c[4] = {1.0f, 0.5f, 0.25f, 0.5f};
  struct Case {
    uint32_t format, bytes;
    std::vector<uint8_t> texel;
  };
  // Wider components are stored low byte first: 0.5 * 65535 truncates to 0x7FFF, which appears as
  // 0xFF, 0x7F. Format 2 stores 0 in its fourth byte although the alpha given is 0.5.
  const Case cases[] = {{1, 4, {255, 127, 63, 127}}, {2, 4, {255, 127, 63, 0}}, {3, 4, {0xFF, 0xFF, 0xFF, 0x7F}},
                        {4, 2, {255, 127}},          {5, 2, {0xFF, 0xFF}},        {7, 2, {0xFF, 0x7F}},
                        {10, 1, {255}},              {12, 4, {0xFF, 0xFF, 0xFF, 0x7F}}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.format);
    DsmBorderTexel t;
    ASSERT_TRUE(vtCorvanDSM_borderTexel(k.format, c, &t));
    EXPECT_EQ(t.texelBytes, k.bytes);
    EXPECT_EQ(std::vector<uint8_t>(t.bytes, t.bytes + k.bytes), k.texel);
  }
  DsmBorderTexel t;
  EXPECT_FALSE(vtCorvanDSM_borderTexel(0, c, &t));
}

} // namespace
} // namespace dsm_test
