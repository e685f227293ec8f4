// Framed levels in one pyramid block, re-layout, generated mipmaps and the
// device texture services.
#include "alloc_tracker.h"
#include "ogl/ogl_state.h"
#include "textures/texture_fixture.h"

#include <cstring>

namespace textures_test {
namespace {

using texture_device::callsOf;

unsigned char *bytes(const OglTextureLevel &level) { return static_cast<unsigned char *>(level.data); }

// Framed texel (i, j) of a level with 4 bytes per texel.
const unsigned char *texel(const OglTextureLevel &level, int i, int j) {
  // Each level has a frame one texel wide, so a row is width + 2 texels long and the image starts
  // one row down and one texel in. In a 4 x 4 level, texel (0, 0) lies at (1 * 6 + 1) * 4 = 28
  // bytes.
  return bytes(level) + (size_t(j + 1) * (level.width + 2) + size_t(i + 1)) * 4;
}

// Defines a square level without a border in the bound 2-D texture. Null pixels define the level
// without uploading anything, which is how the tests change a layout alone.
void image2D(GLint level, int size, const void *pixels) {
  vtOcm_glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

using TextureStorage = TextureTest;

TEST_F(TextureStorage, PyramidSizesAndOffsets) {
  uint16_t count = 0;
  uint64_t offset = 0;
  // Every level counts with its frame: 6 * 6 * 4 = 144, 4 * 4 * 4 = 64 and 3 * 3 * 4 = 36 bytes,
  // 244 in all. The offset asked for is that of level 2, 144 + 64 = 208.
  EXPECT_EQ(vtOgl_texturePyramidSize(OGL_TARGET_2D, 4, 4, 0, 1, 4, 2, &count, &offset), 244u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(offset, 208u);
  EXPECT_EQ(vtOgl_textureLevelOffset(OGL_TARGET_2D, 4, 4, 0, 4, 1, 1), 144u);
  // A 1-D level is framed in height as well and takes three rows. The nine widths from 256 down to
  // 1 add up to 511, so the size is (511 + 9 * 2) * 3 = 1587. The offset pointer may be null.
  EXPECT_EQ(vtOgl_texturePyramidSize(OGL_TARGET_1D, 256, 1, 0, 1, 1, 0, &count, nullptr), 1587u);
  EXPECT_EQ(count, 9u);
  // A level that does not exist leaves the offset as it was.
  offset = 7;
  vtOgl_texturePyramidSize(OGL_TARGET_2D, 4, 4, 0, 1, 4, 3, &count, &offset);
  EXPECT_EQ(offset, 7u);
  // Sizes beyond 32 bits are exact.
  EXPECT_EQ(vtOgl_textureLevelSize(OGL_TARGET_3D, 32768, 32768, 32768, 15, 1),
            uint64_t(32770) * 32770 * 32770 * 15);
  // An empty image has no levels at all, not a pyramid made of frames.
  EXPECT_EQ(vtOgl_texturePyramidSize(OGL_TARGET_2D, 0, 0, 0, 1, 4, 0, &count, nullptr), 0u);
  EXPECT_EQ(count, 0u);
}

TEST_F(TextureStorage, LevelsOfAFourByFourImageLieAtTheirOffsetsInOneBlock) {
  newTexture(GL_TEXTURE_2D);
  const std::vector<unsigned char> pixels = rgbaImage(4, 4);
  image2D(0, 4, pixels.data());
  image2D(1, 2, pixels.data());
  image2D(2, 1, pixels.data());
  const OglTextureObject *object = bound(1);
  EXPECT_EQ(object->levelCount, 3u);
  // Pointer differences show that the levels share one block: level 1 starts right behind the 144
  // bytes of level 0, and level 2 a further 64 bytes on.
  EXPECT_EQ(bytes(object->levels[1]) - bytes(object->levels[0]), 144);
  EXPECT_EQ(bytes(object->levels[2]) - bytes(object->levels[0]), 208);
  for (int n = 0; n < 3; ++n) EXPECT_FALSE(vtOgl_levelOwnsBuffer(object->levels[n])) << n;
  // The image sits inside the frame: texel (0, 0) at framed (1, 1).
  EXPECT_EQ(*texel(object->levels[0], 0, 0), 1);
  // Texel (3, 3) is number 3 * 4 + 3 = 15, so rgbaImage gave it the value 16.
  EXPECT_EQ(*texel(object->levels[0], 3, 3), 16);
  const auto subImages = callsOf(SLOT_TEX_SUB_IMAGE_2D);
  ASSERT_EQ(subImages.size(), 3u);
  // The upload reaches the device as a sub-image in framed coordinates, so the unframed origin (0,
  // 0) is passed as (1, 1) while the size stays 4 x 4.
  EXPECT_EQ(subImages[0].args, (std::vector<int64_t>{0, 1, 1, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE}));
}

TEST_F(TextureStorage, AOneDimensionalImageLiesInTheMiddleRowOfItsLevel) {
  newTexture(GL_TEXTURE_1D);
  std::vector<unsigned char> pixels(256);
  for (int i = 0; i < 256; ++i) pixels[size_t(i)] = static_cast<unsigned char>(i);
  vtOcm_glTexImage1D(GL_TEXTURE_1D, 0, GL_LUMINANCE8, 256, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels.data());
  const OglTextureObject *object = bound(0);
  EXPECT_EQ(object->levelCount, 9u);
  EXPECT_EQ(object->levels[0].height, 1u);
  // A framed row is 256 + 2 = 258 texels of one byte. Skipping the upper frame row and the left
  // frame texel leads to texel 0, and texel 200 holds its own index.
  EXPECT_EQ(bytes(object->levels[0])[258 + 1 + 200], 200);
  EXPECT_EQ(callsOf(SLOT_TEX_SUB_IMAGE_1D)[0].args, (std::vector<int64_t>{0, 1, 256, GL_LUMINANCE, GL_UNSIGNED_BYTE}));
}

TEST_F(TextureStorage, AFirstImageAtLevelTwoSizesLevelZero) {
  newTexture(GL_TEXTURE_2D);
  const std::vector<unsigned char> pixels = rgbaImage(16, 16);
  // Level 0 is worked out backwards from the first image: 16 shifted left by 2 gives 64, and a 64
  // x 64 pyramid has 7 levels. Space for all of them is laid out at once, so the image already
  // lies at its final offset.
  image2D(2, 16, pixels.data());
  const OglTextureObject *object = bound(1);
  const OglTextureLevel &level0 = object->levels[0];
  EXPECT_EQ(level0.width, 64u);
  EXPECT_EQ(level0.height, 64u);
  EXPECT_EQ(level0.internalFormat, uint32_t(GL_RGBA8));
  EXPECT_EQ(object->levelCount, 7u);
  EXPECT_EQ(uint64_t(bytes(object->levels[2]) - bytes(level0)), vtOgl_textureLevelOffset(OGL_TARGET_2D, 64, 64, 0, 4, 1, 2));
  EXPECT_EQ(*texel(object->levels[2], 15, 15), 0); // texel 255: its value 256 wrapped
  // A 64 x 64 level 0 fits the block already there.
  unsigned char *const block = bytes(level0);
  image2D(0, 64, nullptr);
  EXPECT_EQ(bytes(object->levels[0]), block);
  EXPECT_EQ(*texel(object->levels[2], 15, 15), 0);
  // The 0 above could also come from cleared memory; the value 2 shows that the texels really
  // survived.
  EXPECT_EQ(*texel(object->levels[2], 1, 0), 2);
}

// Follows two levels out of the pyramid block and back into it. Their texels must survive both
// moves, although only level 0 is specified again.
TEST_F(TextureStorage, LevelsThatNoLongerFitKeepTheirTexelsInOwnBuffersAndMoveBack) {
  newTexture(GL_TEXTURE_2D);
  const std::vector<unsigned char> pixels = rgbaImage(64, 64);
  image2D(0, 64, pixels.data());
  image2D(1, 32, pixels.data());
  image2D(2, 16, pixels.data());
  OglTextureObject *object = bound(1);

  // Levels 1 and 2 are still 32 and 16 wide, so they match no place in the new pyramid. They have
  // to be copied out before the block is laid out anew, or their texels would be lost.
  image2D(0, 32, nullptr); // expects 16 x 16 and 8 x 8 below it now
  for (int n : {1, 2}) {
    EXPECT_TRUE(vtOgl_levelOwnsBuffer(object->levels[n])) << n;
    EXPECT_EQ(*texel(object->levels[n], 5, 0), 6) << n;
  }
  // Own buffers are process-wide: the context's object class going does not
  // take them.
  vtGlob_freeClass(ALLOC_CLASS_OBJECT);
  EXPECT_EQ(*texel(object->levels[2], 5, 0), 6);

  // With level 0 at 64 again, sizes 32 and 16 are the expected ones, so both levels return to
  // their offsets and give up their own buffers.
  image2D(0, 64, nullptr);
  for (int n : {1, 2}) {
    EXPECT_FALSE(vtOgl_levelOwnsBuffer(object->levels[n])) << n;
    EXPECT_EQ(uint64_t(bytes(object->levels[n]) - bytes(object->levels[0])),
              vtOgl_textureLevelOffset(OGL_TARGET_2D, 64, 64, 0, 4, 1, uint32_t(n)))
        << n;
    EXPECT_EQ(*texel(object->levels[n], 5, 0), 6) << n;
  }
}

TEST_F(TextureStorage, ALevelOfAnotherFormatKeepsAnOwnBuffer) {
  newTexture(GL_TEXTURE_2D);
  image2D(0, 8, nullptr);
  // The size 4 x 4 is right for level 1, but the internal format differs from level 0's. Size
  // alone does not earn a level its place in the block.
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 1, GL_RGB8, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  const OglTextureLevel &level1 = bound(1)->levels[1];
  EXPECT_TRUE(vtOgl_levelOwnsBuffer(level1));
  EXPECT_EQ(vtOgl_levelBytesPerTexel(level1), 3u);
  EXPECT_EQ(*bytes(level1), 0x81); // the first texel is marked
}

TEST_F(TextureStorage, ALevelWithWiderTexelsThanLevelZeroKeepsAnOwnBuffer) {
  newTexture(GL_TEXTURE_2D);
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, 4, 4, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
  std::vector<unsigned short> wide(4, 0xABCD);
  // Unsized GL_LUMINANCE takes its texel size from the pixel type, here 2 bytes, while the block
  // was laid out for 1 byte per texel. Stored in its place, the level would run into the next one.
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 1, GL_LUMINANCE, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_SHORT, wide.data());
  const OglTextureLevel &level1 = bound(1)->levels[1];
  EXPECT_TRUE(vtOgl_levelOwnsBuffer(level1));
  EXPECT_EQ(vtOgl_levelBytesPerTexel(level1), 2u);
  // A framed row is 4 texels, so framed texel (1, 1) is number 5 and starts at byte 10. The low
  // byte of 0xABCD comes first in memory on a little-endian machine.
  EXPECT_EQ(bytes(level1)[(4 + 1) * 2], 0xCD); // framed texel (1, 1), in its own buffer
}

// The pixel type picks the texel size of an unsized format only for the
// first image: a level of level 0's internal format from another type takes
// level 0's texels and its place in the pyramid.
TEST_F(TextureStorage, ALevelOfLevelZerosFormatFromAnotherTypeTakesLevelZerosTexels) {
  newTexture(GL_TEXTURE_2D);
  // Unlike in the test before, level 0 is unsized as well, so both levels name the same internal
  // format.
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 4, 4, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
  std::vector<unsigned short> wide(4, 0xABCD);
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 1, GL_LUMINANCE, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_SHORT, wide.data());
  const OglTextureObject *object = bound(1);
  const OglTextureLevel &level1 = object->levels[1];
  EXPECT_FALSE(vtOgl_levelOwnsBuffer(level1));
  EXPECT_EQ(vtOgl_levelBytesPerTexel(level1), 1u);
  EXPECT_EQ(level1.texelFormat, object->levels[0].texelFormat);
  // Level 1 follows the 6 * 6 framed texels of level 0, 36 bytes at one byte each.
  EXPECT_EQ(bytes(level1) - bytes(object->levels[0]), ptrdiff_t(vtOgl_textureLevelOffset(OGL_TARGET_2D, 4, 4, 0, 1, 1, 1)));
}

// Storage and description are set up even without pixels, so a later sub-image has somewhere to
// go. The device is not asked to upload anything.
TEST_F(TextureStorage, AnImageWithoutPixelsDefinesTheLevelOnly) {
  newTexture(GL_TEXTURE_2D);
  image2D(0, 8, nullptr);
  const OglTextureLevel &level0 = bound(1)->levels[0];
  EXPECT_NE(level0.data, nullptr);
  EXPECT_EQ(level0.texelFormat, 1u);
  EXPECT_EQ(vtOgl_levelBytesPerTexel(level0), 4u);
  EXPECT_EQ(level0.widthLog2, 3u);
  EXPECT_TRUE(callsOf(SLOT_TEX_SUB_IMAGE_2D).empty());
}

TEST_F(TextureStorage, AnImageTooLargeForItsLevelZeroIsOutOfMemory) {
  newTexture(GL_TEXTURE_1D);
  // A width of 32768 at level 15 implies a level 0 of 32768 * 2^15 = 2^30 texels. That pyramid
  // cannot be had, and the failed call must leave no level with storage.
  vtOcm_glTexImage1D(GL_TEXTURE_1D, 15, GL_RGBA8, 32768, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), uint32_t(GL_OUT_OF_MEMORY));
  EXPECT_EQ(bound(0)->levels[0].data, nullptr);
  EXPECT_EQ(bound(0)->levels[15].data, nullptr);
}

TEST_F(TextureStorage, GeneratedMipmapsPointIntoTheBlockUpToTheLevelCount) {
  newTexture(GL_TEXTURE_2D);
  // The parameter has to be set before the image, since it is the definition of level 0 that makes
  // the device generate the rest.
  vtOcm_glTexParameteri(GL_TEXTURE_2D, OGL_GENERATE_MIPMAP, 1);
  EXPECT_TRUE(taken().empty());
  OglTextureObject *object = bound(1);
  const std::vector<unsigned char> pixels = rgbaImage(8, 8);
  image2D(0, 8, pixels.data());
  ASSERT_EQ(callsOf(SLOT_IMAGE_DEFINED).size(), 1u);
  EXPECT_EQ(object->levelCount, 4u);
  // With frames, the levels take 10 * 10 * 4 = 400, then 144 and 64 bytes, so levels 1 to 3 start
  // at 400, 544 and 608. Their description is derived from level 0, since no image was given for
  // them.
  for (uint32_t n = 1; n < 4; ++n) {
    EXPECT_EQ(uint64_t(bytes(object->levels[n]) - bytes(object->levels[0])),
              vtOgl_textureLevelOffset(OGL_TARGET_2D, 8, 8, 0, 4, 1, n))
        << n;
    EXPECT_EQ(object->levels[n].width, 8u >> n);
    EXPECT_EQ(object->levels[n].texelFormat, 1u);
  }
  // The level at the level count is beyond the pyramid and left alone.
  EXPECT_EQ(object->levels[4].data, nullptr);
  EXPECT_EQ(object->levels[4].width, 0u);
  EXPECT_EQ(object->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY, 0u);
  // The second argument decides the flag: with 1 the object is marked as having its image in
  // texture memory.
  vtOgl_layoutGeneratedMipmaps(object, 1);
  EXPECT_NE(object->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY, 0u);
}

// Three-dimensional pyramids halve their depth too: each generated level has
// its depth and sits behind the framed slices of the level above.
TEST_F(TextureStorage, GeneratedThreeDimensionalLevelsHalveTheirDepth) {
  newTexture(OGL_TEXTURE_3D);
  const std::vector<unsigned char> pixels(size_t(8 * 4 * 2) * 4, 7);
  vtOcm_glTexImage3DEXT(OGL_TEXTURE_3D, 0, GL_RGBA8, 8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  OglTextureObject *object = bound(2);
  ASSERT_NE(object->levels[0].data, nullptr);
  ASSERT_EQ(object->levelCount, 4u);
  vtOgl_layoutGeneratedMipmaps(object, 0);
  // Entry 0 describes level 0 and is not read by the loop. Each dimension halves on its own and
  // stops at 1, so the depth is already 1 at level 1 while the width goes on to 1 at level 3.
  const uint16_t depths[] = {2, 1, 1, 1}, heights[] = {4, 2, 1, 1};
  for (uint32_t n = 1; n < 4; ++n) {
    EXPECT_EQ(object->levels[n].width, 8u >> n) << n;
    EXPECT_EQ(object->levels[n].height, heights[n]) << n;
    EXPECT_EQ(object->levels[n].depth, depths[n]) << n;
    EXPECT_EQ(uint64_t(bytes(object->levels[n]) - bytes(object->levels[0])),
              vtOgl_textureLevelOffset(OGL_TARGET_3D, 8, 4, 2, 4, 1, n))
        << n;
  }
  // Level 1 starts behind level 0's (8 + 2) x (4 + 2) x (2 + 2) framed texels.
  EXPECT_EQ(bytes(object->levels[1]) - bytes(object->levels[0]), 10 * 6 * 4 * 4);
}

TEST_F(TextureStorage, DeviceTexturesAreIdsNotAddressesAndDroppingOneReportsTheBinding) {
  // The option has to be on before the image is defined, as that is when the device texture is
  // created.
  dsm.optionBits = DSM_OPTION_FAST_TEXTURE_DOWNLOAD;
  newTexture(GL_TEXTURE_2D);
  const std::vector<unsigned char> pixels = rgbaImage(4, 4);
  image2D(0, 4, pixels.data());
  OglTextureObject *object = bound(1);
  // The value -1 means that there is no device texture.
  ASSERT_NE(object->deviceTexture, -1);
  EXPECT_GT(object->deviceTexture, 0);
  // An address cut to 32 bits would not identify an object in a 64-bit process, so the id must not
  // be derived from one.
  EXPECT_NE(uint32_t(object->deviceTexture), uint32_t(reinterpret_cast<uintptr_t>(object)));
  ASSERT_EQ(callsOf(SLOT_DEFINE_HW).size(), 1u);
  EXPECT_EQ(callsOf(SLOT_DEFINE_HW)[0].args[0], object->deviceTexture);
  taken();
  // Dropping resets the id to -1, and this makes a second drop harmless: it neither deletes on the
  // device nor reports anything.
  vtOgl_dropDeviceTexture(object);
  EXPECT_EQ(object->deviceTexture, -1);
  EXPECT_EQ(callsOf(SLOT_DELETE_HW).size(), 1u);
  EXPECT_EQ(taken(), (std::vector<Notification>{pipeline(PCM_STATE_TEXTURE_BINDING)}));
  vtOgl_dropDeviceTexture(object); // nothing left to drop
  EXPECT_EQ(callsOf(SLOT_DELETE_HW).size(), 1u);
  EXPECT_TRUE(taken().empty());
}

} // namespace
} // namespace textures_test
