// Texture-unit validation: the register words of a bound texture, the
// switch between texturing on the board and in software, the environment
// word, the texture matrix and generation, and make-current.
#include "dsm_texture/texture_world.h"

namespace dsm_test {
namespace {

// Validates the texture unit with chosen dirty bits and checks the register writes that come out;
// these constants are the addresses looked up most often. A test first sets the slot, shape and
// parameters, calls validate, and then uses lastTo to pick the final value written to an address,
// or addressesOf where order matters. The texture slot fixture decides whether a texture gets a
// place on the board, which steers the unit between hardware and software texturing. Private and
// fixture state carries over from one validate to the next, and several tests depend on that.
constexpr uint32_t kBase = 0xCE1200, kControl = 0xCE1204, kLevels = 0xCE1208, kBorder = 0xCE120C,
                   kSpare = 0xCE1210, kSizes = 0xCE1214, kEnv = 0xE00408, kFragment = 0xE00404,
                   kRaster = 0xCB0008, kTextureMatrix = 0xC80300, kPlanes = 0xC807C0, kVpc = 0xEE23C0;

class TextureUnit : public TextureWorld {};

TEST_F(TextureUnit, A256SquareTrilinearRepeatTexture) {
  textureSlots().slot = 0x123; // group 0x12, member 3
  const Writes writes = validate(0x201);
  // The slot's low four bits stay at the bottom and the group moves up to bit 8: 0x123 becomes
  // 0x12 << 8 | 3 = 0x1203.
  EXPECT_EQ(lastTo(writes, kBase), 0x1203u);
  const uint32_t control = lastTo(writes, kControl);
  EXPECT_EQ(control >> 12 & 7, 5u) << "RGBA layout";
  EXPECT_EQ(control >> 15 & 7, 1u) << "8-bit components";
  EXPECT_EQ(control >> 19 & 7, 5u) << "linear-mipmap-linear";
  EXPECT_NE(control & 0x40000, 0u) << "linear magnification";
  // The S wrap field is at bit 8, T at bit 5 and R at bit 2; GL_REPEAT is coded as 2.
  EXPECT_EQ(control >> 8 & 7, 2u);
  EXPECT_EQ(control >> 5 & 7, 2u);
  EXPECT_NE(control & 0x800, 0u) << "level 0 has no border";
  EXPECT_EQ(control >> 23 & 3, 1u) << "two dimensions";
  EXPECT_NE(control & 0x400000, 0u);
  // Each digit is the base-2 logarithm of a size: 256 = 2^8 in width and height and 2^0 in depth
  // give 880, and the group appears twice.
  EXPECT_EQ(lastTo(writes, kSizes), 0x880880u);
  // The top byte holds the level count: 256 down to 1 makes nine.
  EXPECT_EQ(lastTo(writes, kLevels), 9u << 24);
  EXPECT_EQ(lastTo(writes, kSpare), 0u);
  // The width, height and depth also go out as floats, in three consecutive registers.
  EXPECT_EQ(lastTo(writes, 0xC803B4), bitsOf(256.0f));
  EXPECT_EQ(lastTo(writes, 0xC803B8), bitsOf(256.0f));
  EXPECT_EQ(lastTo(writes, 0xC803BC), bitsOf(1.0f));
  const uint32_t raster = lastTo(writes, kRaster);
  EXPECT_EQ(raster >> 20 & 3, 2u) << "rasterizer dimension";
  EXPECT_EQ(raster & 0x402000, 0x402000u) << "mipmapping, filters differ";
  EXPECT_NE(lastTo(writes, kFragment) & 0x10000000, 0u) << "board texturing on";
  // Texturing on the board picks its word from textureVpcWords; with texturing off the same
  // register takes vpcWords, as the make-current test shows.
  EXPECT_EQ(lastTo(writes, kVpc), priv->textureVpcWords[0]);
  EXPECT_TRUE(pipelineRequests().empty());
  EXPECT_EQ(textureSlots().validated, (std::vector<uint32_t>{7}));

  // The closing group, in its order, with the texture-generation pair last.
  const std::vector<uint32_t> tail = {kBase, kControl, kEnv, kBorder, kFragment, kRaster, priv->formatSelectRegister,
                                      priv->formatSelectRegister + 4};
  const std::vector<uint32_t> addresses = addressesOf(writes);
  // Must stop the test on failure, since the subtraction below would otherwise reach before the
  // start of the list.
  ASSERT_GE(addresses.size(), tail.size());
  EXPECT_EQ(std::vector<uint32_t>(addresses.end() - long(tail.size()), addresses.end()), tail);
}

TEST_F(TextureUnit, NoSlotMeansSoftwareTexturingUntilOneIsFound) {
  textureSlots().slot = -1;
  Writes writes = validate(0x201);
  EXPECT_EQ(priv->softwareTexturing & 1, 1u);
  // With no slot the dimension field, the enable bit and the base are all zero, so the board does
  // not texture while the software path is asked for.
  EXPECT_EQ(lastTo(writes, kRaster) & 0x300000, 0u);
  EXPECT_EQ(lastTo(writes, kFragment) & 0x10000000, 0u);
  EXPECT_EQ(lastTo(writes, kBase), 0u);
  EXPECT_EQ(pipelineRequests(), (std::vector<uint32_t>{1}));

  textureSlots().slot = 0x10;
  // Only the parameter bit is passed, without 0x200: validating parameters alone must find the
  // slot and put the dimension back into the raster word.
  writes = validate(0x1);
  EXPECT_EQ(priv->softwareTexturing & 1, 0u);
  EXPECT_EQ(lastTo(writes, kBase), 0x100u);
  EXPECT_EQ(lastTo(writes, kRaster) >> 20 & 3, 2u);
  // The list is a running record, so it still starts with the 1 from the first validation.
  EXPECT_EQ(pipelineRequests(), (std::vector<uint32_t>{1, 0})) << "the request is given back";
}

TEST_F(TextureUnit, NoNodeEvenAfterADefineIsNoSlot) {
  textureSlots().node = false;
  validate(0x201);
  EXPECT_EQ(textureSlots().defines, 1);
  // The texture is tried once before the define and once after it; when both fail it is treated
  // like a missing slot.
  EXPECT_EQ(textureSlots().validated.size(), 2u);
  EXPECT_EQ(priv->softwareTexturing & 1, 1u);
}

TEST_F(TextureUnit, EnvironmentOperationsByModeAndFormat) {
  textureSlots().slot = 0;
  struct Case {
    GLenum mode;
    uint32_t format;
    uint32_t alpha, colour;
  };
  // Code 1 appears where the texture leaves a component alone: the alpha of format 2, the colour
  // of formats 7, 8 and 12, and alpha under GL_DECAL. GL_DECAL needs its own colour code 4 only
  // when the texture has alpha to blend by; with format 2 it is the same as GL_REPLACE, code 2.
  const Case cases[] = {{GL_MODULATE, 1, 0, 0}, {GL_MODULATE, 2, 1, 0}, {GL_MODULATE, 8, 0, 1},
                        {GL_REPLACE, 2, 1, 2},  {GL_REPLACE, 7, 2, 1},  {GL_BLEND, 10, 3, 3},
                        {GL_BLEND, 4, 0, 3},    {GL_DECAL, 1, 1, 4},    {GL_DECAL, 2, 1, 2},
                        {GL_MODULATE, 12, 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mode << " format " << std::dec << c.format);
    shape(8, 8, 1, c.format);
    gl->texture.textureEnvMode = c.mode;
    // The format changes with each row, so the parameter bit 0x1 goes along with the environment
    // bit 0x40 and the enable bit 0x200.
    const uint32_t env = lastTo(validate(0x241), kEnv);
    EXPECT_EQ(env >> 24 & 7, c.alpha);
    EXPECT_EQ(env >> 20 & 7, c.colour);
    EXPECT_EQ(env & 0x30000, 0x10000u);
  }
  // GL_DECAL with an alpha texture keeps what the previous mode left.
  shape(8, 8, 1, 8);
  gl->texture.textureEnvMode = GL_REPLACE;
  // The whole word is kept, so the check below covers the operation fields and everything else in
  // it.
  const uint32_t before = lastTo(validate(0x41), kEnv);
  gl->texture.textureEnvMode = GL_DECAL;
  EXPECT_EQ(lastTo(validate(0x41), kEnv), before);
}

TEST_F(TextureUnit, EnvironmentColourAndTextureLighting) {
  gl->texture.textureEnvColor[0] = 1.0f, gl->texture.textureEnvColor[1] = 0.5f;
  gl->texture.textureEnvColor[2] = 0.0f, gl->texture.textureEnvColor[3] = 0.25f;
  gl->texture.textureLightingMode = 0x8169;
  Writes writes = validate(0x40);
  // Alpha is in the top byte, followed by red, green and blue: 0.25 gives 0x3F, 1.0 gives 0xFF,
  // 0.5 gives 0x7F and 0.0 gives 0x00.
  EXPECT_EQ(lastTo(writes, 0xD21144), 0x3FFF7F00u);
  EXPECT_NE(lastTo(writes, kRaster) & 0x1000, 0u);
  EXPECT_NE(lastTo(writes, kFragment) & 0x2000000, 0u);
  // Texture lighting is held in both the raster and the fragment word, so switching it off has to
  // clear the two together.
  gl->texture.textureLightingMode = GL_MODULATE;
  writes = validate(0x40);
  EXPECT_EQ(lastTo(writes, kRaster) & 0x1000, 0u);
  EXPECT_EQ(lastTo(writes, kFragment) & 0x2000000, 0u);
}

TEST_F(TextureUnit, FiltersAndForcedBilinear) {
  textureSlots().slot = 0;
  struct Case {
    GLenum min, mag;
    bool force;
    uint32_t minField;
    bool magLinear;
    uint32_t rasterBits; // 0x2000 | 0x400000
  };
  // The two raster bits are set when minification and magnification differ, even without mipmaps,
  // as in the third row. Forcing bilinear makes both linear: the last row's minification field
  // falls from 2 to 1 and the raster bits go away.
  const Case cases[] = {
      {GL_NEAREST, GL_NEAREST, false, 0, false, 0},
      {GL_LINEAR, GL_LINEAR, false, 1, true, 0},
      {GL_LINEAR, GL_NEAREST, false, 1, false, 0x402000},
      {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, false, 2, false, 0x402000},
      {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, true, 1, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.min << " " << c.mag << " forced " << c.force);
    // The option word outlives a case, so the bit is cleared explicitly as well as set.
    priv->optionWord = c.force ? priv->optionWord | DSM_OPTION_FORCE_BILINEAR : priv->optionWord & ~DSM_OPTION_FORCE_BILINEAR;
    params(c.min, c.mag, GL_REPEAT, GL_REPEAT);
    const Writes writes = validate(0x201);
    EXPECT_EQ(lastTo(writes, kControl) >> 19 & 7, c.minField);
    EXPECT_EQ((lastTo(writes, kControl) & 0x40000) != 0, c.magLinear);
    EXPECT_EQ(lastTo(writes, kRaster) & 0x402000, c.rasterBits);
  }
}

TEST_F(TextureUnit, WrapsBorderAndDepthComparisonFields) {
  textureSlots().slot = 0;
  shape(16, 4, 1, 11); // depth16
  // Three different wraps, so that a mix-up of the S, T and R fields would show.
  OglTextureParams &p = params(GL_NEAREST, GL_NEAREST, 0x812D, GL_CLAMP, 0x812F);
  p.textureCompare = 1;
  p.textureCompareOperator = 0x819D;
  p.textureBorderColor[3] = 1.0f;
  object.levels[0].layout |= 1u << OGL_LEVEL_BORDER_SHIFT;
  Writes writes = validate(0x201);
  uint32_t control = lastTo(writes, kControl);
  EXPECT_EQ(control >> 8 & 7, 4u);
  EXPECT_EQ(control >> 5 & 7, 5u);
  EXPECT_EQ(control >> 2 & 7, 6u);
  EXPECT_EQ(control & 0x800, 0u) << "level 0 has a border";
  // 0x4000000 turns the comparison on and 0x2000000 selects greater or equal, so less or equal
  // below leaves just the first.
  EXPECT_EQ(control & 0x6000000, 0x6000000u) << "compare, greater or equal";
  EXPECT_EQ(control >> 12 & 7, 6u);
  EXPECT_EQ(control >> 15 & 7, 3u);
  // For this depth format the border word carries only alpha, in its top byte.
  EXPECT_EQ(lastTo(writes, kBorder), 0xFF000000u);
  // 16 = 2^4 and 4 = 2^2, with a depth of 2^0, give 420 twice.
  EXPECT_EQ(lastTo(writes, kSizes), 0x420420u);
  p.textureCompareOperator = 0x819C;
  control = lastTo(validate(0x1), kControl);
  EXPECT_EQ(control & 0x6000000, 0x4000000u) << "less or equal";
}

TEST_F(TextureUnit, BorderColourWords) {
  const float c[4] = {1.0f, 0.5f, 0.25f, 0.75f};
  struct Case {
    uint32_t format, word;
  };
  // The register order differs from the texel bytes in memory. Format 1 puts alpha on top: 0.75 *
  // 255 = 191.25 gives 0xBF, then 0xFF, 0x7F and 0x3F. Format 3 has red in the high half and
  // alpha, 0.75 * 65535 = 0xBFFF, in the low half. Formats 0 and 13 yield 0.
  const Case cases[] = {{1, 0xBFFF7F3F}, {2, 0xBFFF7F3F}, {3, 0xFFFFBFFF}, {4, 0xFFBF}, {5, 0xFFFF}, {9, 0xFFFF},
                        {6, 0xFF},       {10, 0xFF},      {7, 0xBFFF},     {8, 0xBF},   {11, 0xBF000000},
                        {12, 0xBF000000}, {0, 0},         {13, 0}};
  for (const Case &k : cases) EXPECT_EQ(vtCorvanDSM_borderColorWord(k.format, c), k.word) << k.format;
}

TEST_F(TextureUnit, MakeCurrentDisablesTexturingEvenWithATextureBound) {
  textureSlots().slot = 0x22;
  // Puts a texture on the board first, so that there is something for make-current to switch off.
  validate(0x201);
  priv->textureUnit.texUnitBase |= 0xAB000000; // a colour-table group never reaches the unit
  // The mask holds the disable bit 0x400 and the reset bit 0x1000 but not the enable bit 0x200.
  const Writes writes = validate(0x1DFF);
  EXPECT_EQ(lastTo(writes, kRaster) & 0x300000, 0u);
  EXPECT_EQ(lastTo(writes, kFragment) & 0x10000000, 0u);
  EXPECT_EQ(lastTo(writes, kVpc), priv->vpcWords[0]);
  EXPECT_EQ(lastTo(writes, kBase) >> 24, 0u);
  EXPECT_EQ(priv->textureUnit.texturingEnabled, 0u);
  // The single entry is from the first validate; the second must not add another.
  EXPECT_EQ(textureSlots().validated.size(), 1u) << "no texture is programmed";
}

TEST_F(TextureUnit, TextureMatrixIsSentOnlyWhenNotTheIdentity) {
  OglMatrix m{};
  // Elements 0, 5, 10 and 15 form the diagonal, and they are the multiples of 5.
  for (int i = 0; i < 16; ++i) m.m[i] = i % 5 == 0 ? 1.0f : 0.0f;
  gl->textureTop = &m;
  Writes writes = validate(0x2);
  EXPECT_FALSE(wrote(writes, kTextureMatrix));
  // 0x2 is set in both cases, while 0x8000 appears only once a matrix has been sent.
  EXPECT_EQ(lastTo(writes, kRaster) & 0x8002, 0x2u);
  m.m[12] = 0.5f;
  writes = validate(0x2);
  // Element i goes to offset 4 * i: 12 * 4 = 48 for the changed value and 15 * 4 = 60 for the last
  // diagonal one.
  EXPECT_EQ(lastTo(writes, kTextureMatrix + 48), bitsOf(0.5f));
  EXPECT_EQ(lastTo(writes, kTextureMatrix + 60), bitsOf(1.0f));
  EXPECT_EQ(lastTo(writes, kRaster) & 0x8002, 0x8002u);
}

TEST_F(TextureUnit, TextureGenerationPlanesAndSphereMaps) {
  gl->enableWords[OGL_ENABLE_WORD_TRANSFORM] |= OGL_ENABLE_TEXTURE_GEN_S | OGL_ENABLE_TEXTURE_GEN_T |
                                                 OGL_ENABLE_TEXTURE_GEN_R;
  OglTexGenCoord *g = gl->texture.texGen;
  g[0].textureGenMode = GL_EYE_LINEAR;
  // The board applies planes to object positions: an eye-linear plane goes
  // as the pipeline carried it into object space.
  for (int i = 0; i < 4; ++i) {
    // Deliberately wrong values: if the eye plane itself were sent, the checks on 1 to 4 below
    // would fail.
    g[0].eyePlane[i] = -1.0f;
    gl->geometryDerived.objectSpaceEyePlanes[0][i] = float(i + 1);
  }
  g[1].textureGenMode = GL_SPHERE_MAP;
  g[2].textureGenMode = GL_OBJECT_LINEAR;
  for (int i = 0; i < 4; ++i) g[2].objectPlane[i] = float(10 + i);
  const Writes writes = validate(0x3C);
  const uint32_t raster = lastTo(writes, kRaster);
  EXPECT_EQ(raster & 0xF0000, 0x80000u | 0x20000u) << "S and R generated by planes";
  for (int i = 0; i < 4; ++i) {
    // The registers are grouped by plane component, 0x10 apart, with the coordinates 4 bytes apart
    // inside a group: S at 0, T at 4 and R at 8.
    EXPECT_EQ(lastTo(writes, kPlanes + 0x10 * uint32_t(i)), bitsOf(float(i + 1)));
    EXPECT_EQ(lastTo(writes, kPlanes + 8 + 0x10 * uint32_t(i)), bitsOf(float(10 + i)));
  }
  EXPECT_FALSE(wrote(writes, kPlanes + 4)) << "a sphere map sends no plane";
  // T has no bit in the raster word's plane group; its sphere map is selected in this register
  // instead.
  EXPECT_EQ(lastTo(writes, priv->formatSelectRegister) & 0x18000000, 0x8000000u) << "T sphere-mapped";
}

TEST_F(TextureUnit, WithoutTextureHardwareOnlyThePendingWordChanges) {
  priv->deviceFlags &= ~DSM_DEVICE_TEXTURE_CHIP;
  // An older disable request is pending, to show what a new request does to it.
  priv->textureDirtyWord = 0x400;
  const Words words = streamOf([&] { dsm.validateTextureUnit(0x201); });
  EXPECT_TRUE(registerWrites(words).empty());
  // The new bits replace the pending ones: merging would leave 0x601, with enable and disable both
  // set.
  EXPECT_EQ(priv->textureDirtyWord, 0x201u);
  // Marks the group as dirty, so the pending word is noticed later.
  EXPECT_NE(priv->dirtyGroups & 0x40, 0u);
  dsm.validateTextureUnit(0x400);
  EXPECT_EQ(priv->textureDirtyWord, 0x400u);
}

} // namespace
} // namespace dsm_test
