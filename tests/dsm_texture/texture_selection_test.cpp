// The texture group's deferred work: selection flags, the sampler's
// shadows and clamp limits, and the face words' choice of software
// texturing.
#include "dsm_deferred_validation.h"
#include "dsm_selection_flags.h"
#include "dsm_texture/texture_world.h"

namespace dsm_test {
namespace {

// Applies texture state by dirty bit and checks what it leaves in the private context: the remf
// and rmmf selection flags, the texture shadows and the two face words. A test shapes the texture
// and sets parameters first, then calls apply with the bits for the work it wants, such as 0x1 for
// texture parameters, 0x80 for the colour table, 0x200 to enable and 0x400 to disable. The context
// lives on between calls within a test, so later steps also prove that old flags are cleared.
// Given several bits, remf and rmmf are true if at least one is set, so a false result shows them
// all clear.
class TextureSelection : public TextureWorld {
protected:
  void apply(uint32_t bits) { vtCorvanDSM_applyTextureState(priv, gl.get(), bits); }
  bool remf(uint32_t bit) const { return (priv->remf & bit) != 0; }
  bool rmmf(uint32_t bit) const { return (priv->rmmf & bit) != 0; }
};

TEST_F(TextureSelection, SimpleTexturesAreNearestRepeatingRgb) {
  struct Case {
    GLenum min, mag, wrapS;
    uint32_t format, target;
    bool simple;
  };
  // Each row after the first changes one field of it, so a failing row names the condition that
  // broke. Format 2 is the one change that keeps the texture simple.
  const Case cases[] = {{GL_NEAREST, GL_NEAREST, GL_REPEAT, 1, OGL_TARGET_2D, true},
                        {GL_NEAREST, GL_NEAREST, GL_REPEAT, 2, OGL_TARGET_2D, true},
                        {GL_NEAREST, GL_LINEAR, GL_REPEAT, 1, OGL_TARGET_2D, false},
                        {GL_NEAREST, GL_NEAREST, GL_CLAMP, 1, OGL_TARGET_2D, false},
                        {GL_NEAREST, GL_NEAREST, GL_REPEAT, 6, OGL_TARGET_2D, false},
                        {GL_NEAREST, GL_NEAREST, GL_REPEAT, 1, OGL_TARGET_1D, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.min << " " << c.mag << " " << c.wrapS << std::dec << " format "
                                    << c.format << " target " << c.target);
    shape(8, 8, 1, c.format, c.target);
    params(c.min, c.mag, c.wrapS, GL_REPEAT);
    apply(0x1);
    EXPECT_EQ(remf(REMF_TEXTURE_SIMPLE), c.simple);
  }
}

TEST_F(TextureSelection, ClampLimitsPerLevelFollowTheWraps) {
  // The limits are indexed by axis, then level. Half a texel of level 0 is 1 / (2 * 8) = 0.0625 in
  // S and 1 / (2 * 4) = 0.125 in T.
  shape(8, 4, 2, 1);
  params(GL_NEAREST, GL_NEAREST, 0x812F, 0x812D, GL_CLAMP);
  apply(0x1);
  // A reference, so the checks after the second apply see the new values without fetching them
  // again.
  const DsmClampLimits &l = priv->textureShadows.clamp;
  EXPECT_FLOAT_EQ(l.minimum[0][0], 0.0625f);
  EXPECT_FLOAT_EQ(l.maximum[0][0], 0.9375f);
  EXPECT_FLOAT_EQ(l.minimum[0][1], 0.125f) << "level 1 is 4 wide";
  // 0x812D widens the range by half a texel on both sides, where 0x812F narrows it by the same
  // amount.
  EXPECT_FLOAT_EQ(l.minimum[1][0], -0.125f);
  EXPECT_FLOAT_EQ(l.maximum[1][0], 1.125f);
  EXPECT_FLOAT_EQ(l.minimum[2][0], 0.0f) << "GL_CLAMP";
  EXPECT_FLOAT_EQ(l.maximum[2][0], 1.0f);
  params(GL_NEAREST, GL_NEAREST, GL_REPEAT, 0x812D);
  shape(8, 8, 1, 1);
  // A marker in S, level 1. The texture now has one level, so the apply must stop before this
  // entry.
  priv->textureShadows.clamp.minimum[0][1] = 42.0f;
  apply(0x1);
  EXPECT_FLOAT_EQ(l.minimum[0][0], 0.0f);
  EXPECT_FLOAT_EQ(l.maximum[0][0], 1.0f);
  // The height is now 8, so the half texel in T has shrunk from 0.125 to 1 / 16 = 0.0625.
  EXPECT_FLOAT_EQ(l.minimum[1][0], -0.0625f);
  EXPECT_FLOAT_EQ(l.maximum[1][0], 1.0625f);
  EXPECT_FLOAT_EQ(l.minimum[0][1], 42.0f) << "entries past the level count keep their values";
}

TEST_F(TextureSelection, HighestLevelOnlyWithMipmapFilters) {
  // 256 halves to 1 in nine levels, so the highest level index is 8.
  shape(256, 256, 9, 1);
  params(GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
  apply(0x1);
  EXPECT_EQ(priv->textureShadows.highestLevel, 0u);
  params(GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
  apply(0x1);
  EXPECT_EQ(priv->textureShadows.highestLevel, 8u);
  // The shadow points at the live parameters of the bound target and is not a copy.
  EXPECT_EQ(priv->textureShadows.parameters, &gl->texture.textureParams[OGL_TARGET_2D]);
}

TEST_F(TextureSelection, ColourAndAlphaPresenceByFormat) {
  struct Case {
    uint32_t format;
    bool noAlpha, noColor;
  };
  const Case cases[] = {{1, false, false}, {2, true, false},  {3, false, false}, {5, true, false},  {6, true, false},
                        {7, false, true},  {8, false, true},  {10, false, false}, {11, false, true}, {12, false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    shape(8, 8, 1, c.format);
    // Nothing is reset between rows, so each apply must also clear what the last one set: format 3
    // has to drop the no-alpha flag that format 2 left.
    apply(0x1);
    EXPECT_EQ(rmmf(RMMF_TEXTURE_NO_ALPHA), c.noAlpha);
    EXPECT_EQ(rmmf(RMMF_TEXTURE_NO_COLOR), c.noColor);
  }
}

TEST_F(TextureSelection, DepthComparisonBits) {
  shape(8, 8, 1, 11);
  OglTextureParams &p = params(GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT);
  // The operator counts only while textureCompare is on and the format is 11, which is why this
  // shape comes first.
  p.textureCompare = 1;
  p.textureCompareOperator = 0x819C;
  apply(0x1);
  EXPECT_TRUE(rmmf(RMMF_TEXTURE_LEQUAL_R));
  EXPECT_FALSE(rmmf(RMMF_TEXTURE_GEQUAL_R));
  p.textureCompare = 0; // keeps them
  // With comparison off the operator is not looked at again, so the flag from the previous apply
  // stays.
  apply(0x1);
  EXPECT_TRUE(rmmf(RMMF_TEXTURE_LEQUAL_R));
  p.textureCompare = 1;
  p.textureCompareOperator = 0x819D;
  apply(0x1);
  EXPECT_TRUE(rmmf(RMMF_TEXTURE_GEQUAL_R));
  // The two flags exclude each other: setting one direction must take the other away.
  EXPECT_FALSE(rmmf(RMMF_TEXTURE_LEQUAL_R));
  shape(8, 8, 1, 1); // another format clears both
  apply(0x1);
  EXPECT_FALSE(rmmf(RMMF_TEXTURE_GEQUAL_R | RMMF_TEXTURE_LEQUAL_R));
}

TEST_F(TextureSelection, EnablingByDimensionAndTheFaceWords) {
  priv->deviceFlags |= DSM_DEVICE_TEXTURE_CHIP;
  // The texture chip is present, so the software path in the face words can only come from this
  // field.
  priv->softwareTexturing = 1;
  shape(8, 8, 1, 1, OGL_TARGET_1D);
  apply(0x200);
  // Compares the whole three-bit group, so a leftover bit of another dimension would fail too.
  EXPECT_EQ(priv->remf & (REMF_TEXTURE_1D | REMF_TEXTURE_2D | REMF_TEXTURE_3D), REMF_TEXTURE_1D);
  EXPECT_NE(priv->bfdFront & BFD_NO_HW_TEXTURE, 0u) << "in software";
  EXPECT_NE(priv->bfdBack & BFD_NO_HW_TEXTURE, 0u);

  // A 3D texture without VTOGLTEMP_TEXTURE3D enables nothing.
  shape(8, 8, 1, 1, OGL_TARGET_3D);
  // The 1D bit from before must go as well. With no dimension enabled the face words drop their
  // flag, although softwareTexturing is still 1.
  apply(0x200);
  EXPECT_EQ(priv->remf & (REMF_TEXTURE_1D | REMF_TEXTURE_2D | REMF_TEXTURE_3D), 0u);
  EXPECT_EQ(priv->bfdFront & BFD_NO_HW_TEXTURE, 0u);
  setEnv(OGL_ENV_VTOGLTEMP_TEXTURE3D, "1");
  apply(0x200);
  EXPECT_EQ(priv->remf & (REMF_TEXTURE_1D | REMF_TEXTURE_2D | REMF_TEXTURE_3D), REMF_TEXTURE_3D);

  apply(0x400);
  EXPECT_EQ(priv->remf & (REMF_TEXTURE_1D | REMF_TEXTURE_2D | REMF_TEXTURE_3D), 0u);
  EXPECT_EQ(priv->bfdFront & BFD_NO_HW_TEXTURE, 0u) << "cleared at the same call";
}

TEST_F(TextureSelection, WithoutATextureChipTheAcceleratorCannotTexture) {
  priv->deviceFlags &= ~DSM_DEVICE_TEXTURE_CHIP;
  // softwareTexturing is not set in this test: an accelerator without the texture chip is reason
  // enough for the face words to refuse hardware texturing.
  priv->deviceFlags |= DSM_DEVICE_GEOMETRY_ACCELERATOR;
  shape(8, 8, 1, 1);
  apply(0x200);
  EXPECT_NE(priv->bfdFront & BFD_NO_HW_TEXTURE, 0u);
  EXPECT_NE(priv->bfdBack & BFD_NO_HW_TEXTURE, 0u);
}

TEST_F(TextureSelection, ColourTableIndexFilteringAndScale) {
  OglColorTable table{};
  // gl keeps a pointer to this local table, so changes made to it below take effect at the next
  // apply.
  table.entryCount = 256;
  gl->currentColorTable = &table;
  shape(8, 8, 1, 6); // L8
  apply(0x80);
  EXPECT_TRUE(remf(REMF_POSTFILTER_INDEX_TEXTURE));
  EXPECT_FLOAT_EQ(priv->textureShadows.colorTableScale, 1.0f);
  // This byte alone moves the lookup from after filtering to before it.
  table.flagBytes[1] = 1;
  apply(0x80);
  EXPECT_TRUE(remf(REMF_PREFILTER_INDEX_TEXTURE));
  shape(8, 8, 1, 5); // L16
  apply(0x80);
  // Brings a 16-bit value into the table's range: 65535 * 255 / 65535 = 255, the last of the 256
  // entries.
  EXPECT_FLOAT_EQ(priv->textureShadows.colorTableScale, 255.0f / 65535.0f);
  shape(8, 8, 1, 1); // RGBA8 clears both
  apply(0x80);
  EXPECT_FALSE(remf(REMF_PREFILTER_INDEX_TEXTURE | REMF_POSTFILTER_INDEX_TEXTURE));
  gl->currentColorTable = nullptr;
  // L8 selected a lookup earlier; without a table it must select none.
  shape(8, 8, 1, 6);
  apply(0x80);
  EXPECT_FALSE(remf(REMF_PREFILTER_INDEX_TEXTURE | REMF_POSTFILTER_INDEX_TEXTURE));
}

TEST_F(TextureSelection, HintEnvironmentAndReset) {
  struct Case {
    GLenum hint;
    bool fast, nice;
  };
  // The order matters: GL_NICEST has to clear the fast flag, and GL_DONT_CARE the nice one.
  for (const Case &c : {Case{GL_FASTEST, true, false}, Case{GL_NICEST, false, true}, Case{GL_DONT_CARE, false, false}}) {
    gl->hint.perspectiveCorrectionHint = c.hint;
    apply(0x100);
    EXPECT_EQ(rmmf(RMMF_PERSPECTIVE_HINT_FAST), c.fast) << c.hint;
    EXPECT_EQ(rmmf(RMMF_PERSPECTIVE_HINT_NICE), c.nice) << c.hint;
  }
  gl->texture.textureLightingMode = 0x2103;
  gl->texture.textureEnvMode = GL_DECAL;
  gl->texture.textureEnvColor[2] = 0.5f;
  apply(0x40);
  EXPECT_TRUE(remf(REMF_PRELIGHT_TEXTURE));
  EXPECT_EQ(priv->textureShadows.envMode, GLenum(GL_DECAL));
  EXPECT_FLOAT_EQ(priv->textureShadows.envColor[2], 0.5f);

  // From here to the 0x201 apply the state is moved away from its defaults, so that the 0x1000
  // reset has something to undo: the hint, a 1D target, a format without alpha, and mipmap filters
  // over nine levels.
  gl->hint.perspectiveCorrectionHint = GL_FASTEST;
  apply(0x100);
  shape(8, 8, 9, 2, OGL_TARGET_1D);
  params(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
  apply(0x201);
  apply(0x1000);
  EXPECT_FALSE(rmmf(RMMF_PERSPECTIVE_HINT_FAST | RMMF_TEXTURE_NO_ALPHA));
  EXPECT_FALSE(remf(REMF_TEXTURE_1D));
  EXPECT_EQ(priv->textureShadows.highestLevel, 0u);
  // The 1D texture is still the one shaped above, yet the reset points the shadow back at the 2D
  // parameters.
  EXPECT_EQ(priv->textureShadows.parameters, &gl->texture.textureParams[OGL_TARGET_2D]);
  EXPECT_EQ(priv->textureShadows.parameterBase, &gl->texture);
}

} // namespace
} // namespace dsm_test
