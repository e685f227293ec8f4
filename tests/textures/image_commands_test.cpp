// The texture image, copy and sub-image commands: the order of their checks,
// the size rules, proxies and what reaches the device.
#include "textures/texture_fixture.h"

#include <string>

namespace textures_test {
namespace {

using texture_device::callsOf;

struct ImageCase {
  std::string what;
  GLint level, internalFormat;
  GLsizei width, height;
  GLint border;
  GLenum format, type;
  // The GL error the call must leave, or 0 when it must be accepted.
  uint32_t error;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ImageCase; a failing case is then printed by its description.
void PrintTo(const ImageCase &c, std::ostream *out) { *out << c.what; }

class ImageChecks : public TextureTest, public ::testing::WithParamInterface<ImageCase> {};

// Each case runs twice, on a real texture and on the proxy target, and must give the same error
// both times. A case with two faults pins the order of the checks, because its error tells which
// one was met first.
TEST_P(ImageChecks, RaiseTheFirstFaultInCheckOrder) {
  const ImageCase &c = GetParam();
  newTexture(GL_TEXTURE_2D);
  vtOcm_glTexImage2D(GL_TEXTURE_2D, c.level, c.internalFormat, c.width, c.height, c.border, c.format, c.type,
                     nullptr);
  EXPECT_EQ(takeError(), c.error);
  // The proxy target runs the same checks; a call that raises an error
  // clears its level (a failed probe) and no other.
  vtOcm_glTexImage2D(GL_PROXY_TEXTURE_2D, 3, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Level 3 was just filled with a valid 8 x 8 description, so a clearing by this call can be told
  // from a level that was empty all along.
  vtOcm_glTexImage2D(GL_PROXY_TEXTURE_2D, c.level, c.internalFormat, c.width, c.height, c.border, c.format, c.type,
                     nullptr);
  EXPECT_EQ(takeError(), c.error);
  // The proxies are indexed by dimension: 0 holds the one-dimensional one and 1 the
  // two-dimensional one.
  const OglTextureLevel &proxy = ogl->proxyTextures[1]->levels[3];
  if (c.error != 0) {
    // A fault at level 3 zeroes the description. A fault at level 16 or -1 has no such level to
    // clear, so level 3 must still show the 8 of the first call.
    EXPECT_EQ(proxy.width, c.level == 3 ? 0u : 8u);
    EXPECT_EQ(proxy.internalFormat, c.level == 3 ? 0u : uint32_t(GL_RGBA8));
  } else if (c.level == 3) {
    // Levels record the size without the border: the accepted width of 66 with border 1 is kept as
    // 64.
    EXPECT_EQ(proxy.width, uint32_t(c.width - 2 * c.border));
  }
  EXPECT_EQ(proxy.data, nullptr);
}

const GLenum kRGBA = GL_RGBA, kUB = GL_UNSIGNED_BYTE;
// The size rule applies after the border is taken off: 66 - 2 = 64 is a power of two, while 65 - 2
// = 63 and a plain 65 are not, and 0 is accepted as an empty image. Test names may hold just
// letters, digits and underscores, so they are built from the index and the description is left to
// PrintTo. A case inserted in the middle therefore renames the ones after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageChecks,
    ::testing::Values(
        ImageCase{"level 16", 16, GL_RGBA8, 8, 8, 0, kRGBA, kUB, GL_INVALID_VALUE},
        ImageCase{"level -1 before a bad type", -1, GL_RGBA8, 8, 8, 0, kRGBA, 0x1234, GL_INVALID_VALUE},
        ImageCase{"border 2", 3, GL_RGBA8, 8, 8, 2, kRGBA, kUB, GL_INVALID_VALUE},
        ImageCase{"bitmap type with RGB", 3, GL_RGBA8, 8, 8, 0, GL_RGB, GL_BITMAP, GL_INVALID_ENUM},
        ImageCase{"format 1", 3, GL_RGBA8, 8, 8, 0, 1, kUB, GL_INVALID_ENUM},
        ImageCase{"stencil format", 3, GL_RGBA8, 8, 8, 0, GL_STENCIL_INDEX, kUB, GL_INVALID_ENUM},
        ImageCase{"internal format RGB2", 3, 0x804E, 8, 8, 0, kRGBA, kUB, GL_INVALID_VALUE},
        ImageCase{"internal format 5", 3, 5, 8, 8, 0, kRGBA, kUB, GL_INVALID_VALUE},
        ImageCase{"bad format before internal format 5", 3, 5, 8, 8, 0, 0x1234, kUB, GL_INVALID_ENUM},
        ImageCase{"depth internal format with RGBA", 3, GL_DEPTH_COMPONENT, 8, 8, 0, kRGBA, kUB,
                  GL_INVALID_OPERATION},
        ImageCase{"depth format with a colour internal format", 3, GL_RGBA8, 8, 8, 0, GL_DEPTH_COMPONENT, kUB,
                  GL_INVALID_OPERATION},
        ImageCase{"width 66 with border 1", 3, GL_RGBA8, 66, 4, 1, kRGBA, kUB, 0},
        ImageCase{"width 65 with border 1", 3, GL_RGBA8, 65, 4, 1, kRGBA, kUB, GL_INVALID_VALUE},
        ImageCase{"width 65 with border 0", 3, GL_RGBA8, 65, 4, 0, kRGBA, kUB, GL_INVALID_VALUE},
        ImageCase{"height not a power of two", 3, GL_RGBA8, 8, 6, 0, kRGBA, kUB, GL_INVALID_VALUE},
        ImageCase{"width 0", 3, GL_RGBA8, 0, 0, 0, kRGBA, kUB, 0},
        ImageCase{"colour index bitmap", 3, 1, 8, 8, 0, GL_COLOR_INDEX, GL_BITMAP, 0}),
    [](const ::testing::TestParamInfo<ImageCase> &info) { return "Case" + std::to_string(info.index); });

using ImageCommands = TextureTest;

TEST_F(ImageCommands, ProxiesTakeTheDescriptionWithoutStorage) {
  vtOcm_glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 4096, 4096, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), 0u);
  // This is a reference to the level itself, so the checks below see what each later call leaves
  // there without fetching it again.
  const OglTextureLevel &proxy = ogl->proxyTextures[1]->levels[0];
  EXPECT_EQ(proxy.width, 4096u);
  EXPECT_EQ(proxy.height, 4096u);
  EXPECT_EQ(proxy.data, nullptr);
  EXPECT_EQ(proxy.internalFormat, uint32_t(GL_RGBA8));
  EXPECT_EQ(vtOgl_levelBytesPerTexel(proxy), 4u);
  EXPECT_EQ(callsOf(SLOT_FITS_PROXY).size(), 1u); // the device's memory decides too
  // Unlike an image given to a real target, a proxy request sends no notification.
  EXPECT_TRUE(taken().empty());
  // An image the device cannot hold: zeros, and no error.
  texture_device::answers().fitsProxy = 0;
  vtOcm_glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 4096, 4096, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(proxy.width, 0u);
  EXPECT_EQ(proxy.internalFormat, 0u);
  // The later probes need the device to accept again, or their zeros would say nothing about the
  // error checks.
  texture_device::answers().fitsProxy = 1;
  // The largest inner size, 32768, with its border.
  vtOcm_glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA8, 32770, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(ogl->proxyTextures[0]->levels[0].width, 32768u);
  EXPECT_EQ(ogl->proxyTextures[0]->levels[0].height, 1u); // one row, as a real 1-D level
  // A call that raises an error clears the proxy: the probe failed.
  vtOcm_glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA8, 65538, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // 65538 less its border is 65536, a power of two, so it is the upper limit that refuses it and
  // not the shape rule.
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  EXPECT_EQ(ogl->proxyTextures[0]->levels[0].width, 0u);
  // The refused size above cleared the one-dimensional proxy, and this one is still zero from the
  // device's refusal. It is filled again so that the bad format in the next call has something to
  // clear.
  vtOcm_glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 4096, 4096, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  vtOcm_glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 4096, 4096, 0, 0x1234, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  EXPECT_EQ(proxy.width, 0u);
  EXPECT_EQ(proxy.internalFormat, 0u);
  // Both proxies are filled once more; the copies below must raise their error and still leave
  // 4096 and 32768 in place, where a failing image command would have zeroed them.
  vtOcm_glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 4096, 4096, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  vtOcm_glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA8, 32770, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The copies take no proxy target, and leave the proxy as it was.
  vtOcm_glCopyTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGB8, 0, 0, 4, 4, 0);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  vtOcm_glCopyTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGB8, 0, 0, 4, 0);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  EXPECT_EQ(proxy.width, 4096u);
  EXPECT_EQ(ogl->proxyTextures[0]->levels[0].width, 32768u);
}

TEST_F(ImageCommands, AnImageReportsItsTargetAndADirectLoadMarksTheObject) {
  newTexture(GL_TEXTURE_2D);
  // With this answer the device reports that it put the image into texture memory itself, which
  // the driver has to record in the object's flags.
  texture_device::answers().directLoad = 1;
  const std::vector<unsigned char> pixels = rgbaImage(4, 4);
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(taken(), (std::vector<Notification>{pipeline(PCM_STATE_TEXTURE_IMAGE_2D)}));
  EXPECT_NE(bound(1)->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY, 0u);
  newTexture(GL_TEXTURE_1D);
  vtOcm_glCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 3, 4, 8, 0);
  // The notification of the two-dimensional image was taken above, so exactly one may be waiting
  // here, naming the one-dimensional state.
  EXPECT_EQ(taken(), (std::vector<Notification>{pipeline(PCM_STATE_TEXTURE_IMAGE_1D)}));
  ASSERT_EQ(callsOf(SLOT_COPY_TEX_SUB_IMAGE_1D).size(), 1u);
  // A whole-image copy goes through the device's sub-image copy. The arguments are the level, the
  // framed position, the source x and y and the width; the position is 1 because texel 0 lies
  // behind the one-texel frame.
  EXPECT_EQ(callsOf(SLOT_COPY_TEX_SUB_IMAGE_1D)[0].args, (std::vector<int64_t>{0, 1, 3, 4, 8}));
  EXPECT_EQ(callsOf(126).back().args[1], -1); // copies choose the texel format without a type
}

TEST_F(ImageCommands, SubImagesCheckTheLevelThenTheRange) {
  newTexture(GL_TEXTURE_2D);
  const std::vector<unsigned char> pixels = rgbaImage(8, 8);
  vtOcm_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION)); // never specified
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // 6 x 6 with border 1 leaves an inner 4 x 4, the proper second level of the 8 x 8 image.
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 6, 6, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Drops the notifications of the two image commands, so that the check for an empty list further
  // down speaks for the sub-images alone.
  taken();
  vtOcm_glTexSubImage2D(GL_TEXTURE_2D, 0, -1, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE)); // border 0
  // 7 + 2 = 9 passes the width of 8, although the offset itself lies inside the level.
  vtOcm_glTexSubImage2D(GL_TEXTURE_2D, 0, 7, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  // The rectangle is valid here, which leaves the format as the fault.
  vtOcm_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
  // Neither the refused calls nor the image commands with null pixels may have reached the
  // sub-image slot; the count of one below relies on it.
  EXPECT_TRUE(callsOf(SLOT_TEX_SUB_IMAGE_2D).empty());
  vtOcm_glTexSubImage2D(GL_TEXTURE_2D, 1, -1, -1, 6, 6, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data()); // border 1
  EXPECT_EQ(takeError(), 0u);
  ASSERT_EQ(callsOf(SLOT_TEX_SUB_IMAGE_2D).size(), 1u);
  // Offset -1 on a bordered level is its first border texel and becomes framed position 0. The
  // width of 6 then covers the inner 4 texels and both borders.
  EXPECT_EQ(callsOf(SLOT_TEX_SUB_IMAGE_2D)[0].args, (std::vector<int64_t>{1, 0, 0, 6, 6, GL_RGBA, GL_UNSIGNED_BYTE}));
  EXPECT_TRUE(taken().empty()); // sub-images report nothing
  // Level 16 has no image either, but the level number is checked first, so the error is an
  // invalid value and not an invalid operation.
  vtOcm_glCopyTexSubImage2D(GL_TEXTURE_2D, 16, 0, 0, 0, 0, 1, 1);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
}

TEST_F(ImageCommands, AOneDimensionalSubImageOfWidthZeroStillReachesTheDevice) {
  newTexture(GL_TEXTURE_1D);
  vtOcm_glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  const unsigned char none[4] = {};
  // Offset 8 with width 0 ends at 8, exactly the level's width, so the range check accepts it; the
  // empty update is not dropped on the way to the device.
  vtOcm_glTexSubImage1D(GL_TEXTURE_1D, 0, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, none);
  EXPECT_EQ(takeError(), 0u);
  ASSERT_EQ(callsOf(SLOT_TEX_SUB_IMAGE_1D).size(), 1u);
  EXPECT_EQ(callsOf(SLOT_TEX_SUB_IMAGE_1D)[0].args[2], 0);
  vtOcm_glTexSubImage1D(GL_TEXTURE_2D, 0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, none);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
}

TEST_F(ImageCommands, BetweenBeginAndEndEveryImageCommandIsRefused) {
  // The two three-dimensional calls below also carry a bad target, level and sizes. They must
  // still report the invalid operation, which shows that the begin/end check comes before the
  // argument checks.
  setInsideBegin(true);
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  // The three-dimensional sub-image stores texels, so it is refused there
  // like the others.
  vtOcm_glTexSubImage3DEXT(0, -5, 0, 0, 0, -1, -1, -1, 0, 0, nullptr);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  // The three-dimensional copy is refused there like the other copies.
  vtOcm_glCopyTexSubImage3DEXT(0, -5, 0, 0, 0, 0, 0, -1, -1);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  // Outside again, the ordinary checks apply: a one-dimensional target is no target of the
  // two-dimensional command.
  setInsideBegin(false);
  vtOcm_glTexImage2D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
}

// glCopyTexSubImage3DEXT on a 4 x 4 x 4 level 0 (border 0) and a 2 x 2 x 2
// level 1 with border 1; level 2 is never specified.
struct Copy3DCase {
  std::string what;
  GLenum target;
  // Offsets count from the first inner texel, so -1 names the border and is valid just where the
  // level has one.
  GLint level, xoffset, yoffset, zoffset;
  GLsizei width, height;
  uint32_t error;
};
void PrintTo(const Copy3DCase &c, std::ostream *out) { *out << c.what; }

class Copy3DChecks : public TextureTest, public ::testing::WithParamInterface<Copy3DCase> {};

TEST_P(Copy3DChecks, RaiseTheFirstFaultInCheckOrder) {
  const Copy3DCase &c = GetParam();
  newTexture(OGL_TEXTURE_3D);
  vtOcm_glTexImage3DEXT(OGL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  vtOcm_glTexImage3DEXT(OGL_TEXTURE_3D, 1, GL_RGBA8, 4, 4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // An error left by the set-up would be mistaken for the copy's own, so the case stops here.
  ASSERT_EQ(takeError(), 0u);
  // The two images above sent notifications of their own; they are taken now so that the last
  // check sees those of the copy.
  taken();
  vtOcm_glCopyTexSubImage3DEXT(c.target, c.level, c.xoffset, c.yoffset, c.zoffset, 5, 6, c.width, c.height);
  EXPECT_EQ(takeError(), c.error);
  const auto copies = callsOf(SLOT_COPY_TEX_SUB_IMAGE_3D);
  if (c.error != 0) {
    EXPECT_TRUE(copies.empty());
  } else {
    // Offsets reach the device as framed positions.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].object, bound(OGL_TARGET_3D));
    // The frame shifts positions by 1 even at level 0, which has no border: offsets 1, 2, 3 arrive
    // as 2, 3, 4, and -1 on the bordered level arrives as 0. The 5 and 6 are the source position
    // and pass through unchanged.
    EXPECT_EQ(copies[0].args, (std::vector<int64_t>{c.level, c.xoffset + 1, c.yoffset + 1, c.zoffset + 1, 5, 6,
                                                    c.width, c.height}));
  }
  EXPECT_TRUE(taken().empty()); // copies into a sub-image report nothing
}

// The checks run in the order target, level number, missing image, then ranges, as the cases with
// two faults show. On each axis the offset may start at minus the border, and offset plus size may
// reach the inner size plus the border: 3 + 2 = 5 passes 4 and fails, while an empty rectangle at
// 4 is accepted. A copy fills one slice, so at level 1 z = 2 ends at 3 = 2 + 1 and is the last
// valid one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Copy3DChecks,
    ::testing::Values(
        Copy3DCase{"inside the level", OGL_TEXTURE_3D, 0, 1, 2, 3, 3, 2, 0},
        Copy3DCase{"the whole last slice", OGL_TEXTURE_3D, 0, 0, 0, 3, 4, 4, 0},
        Copy3DCase{"an empty rectangle", OGL_TEXTURE_3D, 0, 4, 4, 0, 0, 0, 0},
        Copy3DCase{"the frame of a bordered level", OGL_TEXTURE_3D, 1, -1, -1, -1, 4, 4, 0},
        Copy3DCase{"the far frame slice", OGL_TEXTURE_3D, 1, 0, 0, 2, 1, 1, 0},
        Copy3DCase{"a 2-D target", GL_TEXTURE_2D, 0, 0, 0, 0, 1, 1, GL_INVALID_ENUM},
        Copy3DCase{"a bad target before a bad level", GL_TEXTURE_1D, 16, 0, 0, 0, 1, 1, GL_INVALID_ENUM},
        Copy3DCase{"level -1", OGL_TEXTURE_3D, -1, 0, 0, 0, 1, 1, GL_INVALID_VALUE},
        Copy3DCase{"level 16 with bad offsets", OGL_TEXTURE_3D, 16, -9, 0, 0, 1, 1, GL_INVALID_VALUE},
        Copy3DCase{"a level never specified", OGL_TEXTURE_3D, 2, 0, 0, 0, 1, 1, GL_INVALID_OPERATION},
        Copy3DCase{"no image before bad offsets", OGL_TEXTURE_3D, 2, -9, 0, 0, 1, 1, GL_INVALID_OPERATION},
        Copy3DCase{"x offset -1 without a border", OGL_TEXTURE_3D, 0, -1, 0, 0, 1, 1, GL_INVALID_VALUE},
        Copy3DCase{"past the right edge", OGL_TEXTURE_3D, 0, 3, 0, 0, 2, 1, GL_INVALID_VALUE},
        Copy3DCase{"past the top edge", OGL_TEXTURE_3D, 0, 0, 1, 0, 1, 4, GL_INVALID_VALUE},
        Copy3DCase{"z offset -1 without a border", OGL_TEXTURE_3D, 0, 0, 0, -1, 1, 1, GL_INVALID_VALUE},
        Copy3DCase{"z offset at the depth", OGL_TEXTURE_3D, 0, 0, 0, 4, 1, 1, GL_INVALID_VALUE},
        Copy3DCase{"z offset past the frame", OGL_TEXTURE_3D, 1, 0, 0, 3, 1, 1, GL_INVALID_VALUE},
        Copy3DCase{"z offset before the frame", OGL_TEXTURE_3D, 1, 0, 0, -2, 1, 1, GL_INVALID_VALUE},
        Copy3DCase{"negative width", OGL_TEXTURE_3D, 0, 0, 0, 0, -1, 1, GL_INVALID_VALUE},
        Copy3DCase{"negative height", OGL_TEXTURE_3D, 0, 0, 0, 0, 1, -1, GL_INVALID_VALUE}));

TEST_F(ImageCommands, AThreeDimensionalCopyDoneInTextureMemoryMarksTheTexture) {
  newTexture(OGL_TEXTURE_3D);
  vtOcm_glTexImage3DEXT(OGL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  vtOcm_glCopyTexSubImage3DEXT(OGL_TEXTURE_3D, 0, 0, 0, 1, 0, 0, 2, 2);
  // With the device's usual answer the flag stays clear, so its appearance after the second copy
  // can be put down to the changed answer.
  EXPECT_EQ(bound(OGL_TARGET_3D)->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY, 0u);
  texture_device::answers().directLoad = 1;
  vtOcm_glCopyTexSubImage3DEXT(OGL_TEXTURE_3D, 0, 0, 0, 1, 0, 0, 2, 2);
  EXPECT_NE(bound(OGL_TARGET_3D)->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY, 0u);
  EXPECT_EQ(callsOf(SLOT_COPY_TEX_SUB_IMAGE_3D).size(), 2u);
  EXPECT_EQ(takeError(), 0u);
}

// glTexSubImage3DEXT takes the two-dimensional sub-image's checks with the
// depth as a third range, and its offsets reach the device framed.
TEST_F(ImageCommands, ThreeDimensionalSubImagesAreCheckedAndStored) {
  newTexture(OGL_TEXTURE_3D);
  vtOcm_glTexImage3DEXT(OGL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  ASSERT_EQ(takeError(), 0u);
  // Image commands can store through this same slot, so the calls are counted against a starting
  // number and not against zero.
  const size_t before = callsOf(121).size();
  const unsigned char texels[2 * 2 * 2 * 4] = {};
  struct Case {
    GLenum target;
    GLint level, zoffset;
    GLsizei depth;
    uint32_t error;
  };
  // The x and y ranges are valid throughout, which leaves the target, the level or the depth range
  // as the fault. Level 1 has no image, 3 + 2 = 5 passes the depth of 4, -1 needs a border that
  // level 0 lacks, and a negative depth is refused.
  for (const Case &c : {Case{GL_TEXTURE_2D, 0, 0, 1, GL_INVALID_ENUM}, Case{OGL_TEXTURE_3D, 1, 0, 1, GL_INVALID_OPERATION},
                        Case{OGL_TEXTURE_3D, 0, 3, 2, GL_INVALID_VALUE}, Case{OGL_TEXTURE_3D, 0, -1, 1, GL_INVALID_VALUE},
                        Case{OGL_TEXTURE_3D, 0, 0, -1, GL_INVALID_VALUE}}) {
    vtOcm_glTexSubImage3DEXT(c.target, c.level, 0, 0, c.zoffset, 2, 2, c.depth, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    EXPECT_EQ(takeError(), c.error) << "z " << c.zoffset << " depth " << c.depth;
  }
  EXPECT_EQ(callsOf(121).size(), before);
  // The block ends at 3, 4 and 4, so it touches the far edge in y and z without passing it.
  vtOcm_glTexSubImage3DEXT(OGL_TEXTURE_3D, 0, 1, 2, 2, 2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  EXPECT_EQ(takeError(), 0u);
  ASSERT_EQ(callsOf(121).size(), before + 1);
  EXPECT_EQ(callsOf(121).back().args, (std::vector<int64_t>{0, 2, 3, 3, 2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE}));
}

TEST_F(ImageCommands, ThreeDimensionalImagesFillTheirFramedBlock) {
  newTexture(OGL_TEXTURE_3D);
  std::vector<unsigned char> pixels(4 * 4 * 2 * 4, 9);
  vtOcm_glTexImage3DEXT(OGL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(takeError(), 0u);
  const OglTextureObject *object = bound(2);
  EXPECT_EQ(object->levels[0].depth, 2u);
  // Counts the levels down to a single texel, led by the largest side: 4 x 4 x 2, 2 x 2 x 1 and 1
  // x 1 x 1.
  EXPECT_EQ(object->levelCount, 3u);
  ASSERT_EQ(callsOf(121).size(), 1u);
  // The whole image is stored through the slot that also serves sub-images, starting at framed
  // position 1 on each axis and with the sizes free of the frame.
  EXPECT_EQ(callsOf(121)[0].args, (std::vector<int64_t>{0, 1, 1, 1, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE}));
  // Storing through the sub-image slot does not make the image silent: unlike a sub-image command,
  // it still reports its target once.
  EXPECT_EQ(taken(), (std::vector<Notification>{pipeline(PCM_STATE_TEXTURE_IMAGE_3D)}));
}

} // namespace
} // namespace textures_test
