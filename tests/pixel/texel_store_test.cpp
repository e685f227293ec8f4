// Texel store: the fast path against the per-pixel path for every
// combination the fast path takes, rounding that survives a read back,
// clamping, colour indices in an RGBA context, and depth texels.
#include "texel_formats.h"
#include "pixel_fixture.h"

namespace pixel_test {
namespace {

// A texel format paired with a client format that the direct copy accepts. The pairs must stay in
// step with what that copy supports, since the test below expects it to report success for each of
// them.
struct FastCase {
  uint32_t texelFormat;
  uint32_t format;
};
const FastCase kFastCases[] = {
    {DSM_TEXEL_DEPTH16, GL_DEPTH_COMPONENT}, {DSM_TEXEL_DEPTH32, GL_DEPTH_COMPONENT}, {DSM_TEXEL_I16, GL_RED},
    {DSM_TEXEL_I8, GL_RED},                  {DSM_TEXEL_I16, GL_INTENSITY},           {DSM_TEXEL_I8, GL_INTENSITY},
    {DSM_TEXEL_A16, GL_ALPHA},               {DSM_TEXEL_A8, GL_ALPHA},                {DSM_TEXEL_RGBA8, GL_RGB},
    {DSM_TEXEL_RGBA8, GL_BGR_EXT},       {DSM_TEXEL_RGBA8, GL_RGBA},              {DSM_TEXEL_RGBA8, GL_BGRA_EXT},
    {DSM_TEXEL_RGB8, GL_RGB},                {DSM_TEXEL_RGB8, GL_BGR_EXT},        {DSM_TEXEL_RGB8, GL_RGBA},
    {DSM_TEXEL_RGB8, GL_BGRA_EXT},       {DSM_TEXEL_L16, GL_LUMINANCE},           {DSM_TEXEL_L8, GL_LUMINANCE},
    {DSM_TEXEL_LA16, GL_LUMINANCE_ALPHA},    {DSM_TEXEL_LA8, GL_LUMINANCE_ALPHA},
};

// Bytes that reach both ends and the rounding boundaries of every width.
std::vector<uint8_t> sourceBytes(size_t n) {
  // The sequence is the same on each run, so a failure can be repeated. The unsigned state wraps
  // on overflow by definition.
  std::vector<uint8_t> bytes(n);
  uint32_t state = 12345;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    // The first matching test wins: byte 35 is 0xFF although it also divides by 5. Otherwise bits
    // 16 to 23 of the state are used, as the low bits of such a generator repeat after a short
    // period.
    bytes[i] = i % 7 == 0 ? 0xFF : i % 11 == 0 ? 0x00 : i % 5 == 0 ? 0x80 : uint8_t(state >> 16);
  }
  return bytes;
}

TEST_F(PixelEngine, FastPathAndPerPixelPathStoreTheSameTexels) {
  const int32_t width = 7, height = 3;
  for (const FastCase &c : kFastCases)
    for (uint32_t type : {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT})
      for (uint8_t swap : {0, 1}) {
        unpack.swapBytes = swap;
        // Rows without padding let both paths read the same bytes with no regard to the width of
        // the type.
        unpack.alignment = 1;
        const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(c.texelFormat);
        // 16 bytes per pixel cover the largest case, four channels of GL_UNSIGNED_INT.
        const std::vector<uint8_t> client = sourceBytes(size_t(width * height * 16));
        DsmPixelBuffer source{const_cast<uint8_t *>(client.data()), width, height, c.format, type, 0, 0, 0, 0};
        // Two spare texels at the end of each row keep the 0x5A filler. They are part of the
        // comparison, so a path that alone writes into them is caught.
        const int32_t rowBytes = int32_t((width + 2) * info->bytes);
        // Stores the same client image under the given flags into a fresh buffer. The expected
        // result tells which path ran, 1 for the direct copy and 0 for the per-pixel one; without
        // that check both calls could take the same path and agree trivially.
        auto stored = [&](uint32_t flags, int expectedResult) {
          std::vector<uint8_t> texels(size_t(rowBytes * height), 0x5A);
          DsmPixelBuffer destination{texels.data(), width, height, c.texelFormat, 0, int32_t(info->bytes), rowBytes,
                                     0, 0};
          env().pathFlags = DSM_STAGE_UNPACK | flags;
          EXPECT_EQ(vtCorvanDSM_pixelTransferStore(&source, &destination), expectedResult);
          return texels;
        };
        const std::vector<uint8_t> fast = stored(0, 1);
        // An identity transfer forces the per-pixel path.
        const std::vector<uint8_t> slow = stored(DSM_STAGE_TRANSFER, 0);
        // Whole buffers are compared, so the paths must also agree on the fourth byte of RGB8
        // texels, which carries no channel.
        EXPECT_EQ(fast, slow) << "texel format " << c.texelFormat << " format " << std::hex << c.format << " type "
                              << type << " swap " << int(swap);
      }
}

TEST_F(PixelEngine, TheFastPathRefusesWhatItCannotTake) {
  uint8_t bytes[16] = {};
  // The direct copy returns 0 for types other than the three unsigned ones, here float and signed
  // short, for pairs of formats that do not match, and for 13, one more than the highest texel
  // code, so that the caller can take the per-pixel path.
  EXPECT_EQ(vtCorvanDSM_copyTexelsDirect(bytes, bytes, 1, 1, 0, 0, DSM_TEXEL_RGBA8, GL_RGBA, GL_FLOAT, 0), 0);
  EXPECT_EQ(vtCorvanDSM_copyTexelsDirect(bytes, bytes, 1, 1, 0, 0, DSM_TEXEL_RGBA8, GL_RGBA, GL_SHORT, 0), 0);
  EXPECT_EQ(vtCorvanDSM_copyTexelsDirect(bytes, bytes, 1, 1, 0, 0, DSM_TEXEL_L8, GL_RGB, GL_UNSIGNED_BYTE, 0), 0);
  EXPECT_EQ(vtCorvanDSM_copyTexelsDirect(bytes, bytes, 1, 1, 0, 0, DSM_TEXEL_A8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0),
            0);
  EXPECT_EQ(vtCorvanDSM_copyTexelsDirect(bytes, bytes, 1, 1, 0, 0, 13, GL_RGBA, GL_UNSIGNED_BYTE, 0), 0);
  // A colour-index image in an RGBA context goes through the maps.
  DsmPixelBuffer source{bytes, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
  DsmPixelBuffer destination{bytes + 8, 1, 1, DSM_TEXEL_RGBA8, 0, 4, 4, 0, 0};
  // The result 0 shows that the per-pixel path ran. The one-entry maps of the fixture give index 0
  // an entry to find.
  EXPECT_EQ(vtCorvanDSM_pixelTransferStore(&source, &destination), 0);
}

TEST_F(PixelEngine, StoredTexelsReadBackAndStoreAgainUnchanged) {
  // RGBA8 is code 1, so the loop takes in every texel format, depth included.
  for (uint32_t code = DSM_TEXEL_RGBA8; code < DSM_TEXEL_FORMATS; ++code) {
    const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(code);
    const std::vector<uint8_t> original = sourceBytes(size_t(info->bytes) * 600);
    for (size_t at = 0; at < original.size(); at += info->bytes) {
      const uint8_t *texel = original.data() + at;
      // A new cursor for each texel keeps channels of the one before from hiding a component that
      // the read fails to set.
      DsmSpanContext cursor{};
      vtCorvanDSM_readTexel(&cursor, texel, code);
      // The filler differs from most source bytes, so a store that writes too little shows up.
      uint8_t again[4] = {0x5A, 0x5A, 0x5A, 0x5A};
      DsmPixelBuffer destination{again, 1, 1, code, 0, int32_t(info->bytes), int32_t(info->bytes), 0, 0};
      vtCorvanDSM_storeTexel(&cursor, &destination);
      const size_t compared = code == DSM_TEXEL_RGB8 ? 3 : info->bytes; // the fourth byte is not read
      ASSERT_EQ(std::vector<uint8_t>(again, again + compared), std::vector<uint8_t>(texel, texel + compared))
          << "texel format " << code << " at " << at;
    }
  }
}

TEST_F(PixelEngine, ChannelsAreClampedAndRoundedBeforeTheyAreStored) {
  uint8_t texel[4] = {};
  DsmPixelBuffer destination{texel, 1, 1, DSM_TEXEL_RGBA8, 0, 4, 4, 0, 0};
  DsmSpanContext cursor{};
  // 1.7 clamps to 255 and -0.2 to 0. 0.5 * 255 = 127.5 and the last value, 127.6, must both round
  // to 128, where cutting off the fraction would give 127.
  const float in[4] = {1.7f, -0.2f, 0.5f, 127.6f / 255.0f};
  std::copy(in, in + 4, cursor.color);
  vtCorvanDSM_storeTexel(&cursor, &destination);
  EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>{255, 0, 128, 128}));
  // Through the store loop: a scale of 1.7 saturates.
  transfer.redScale = 1.7f;
  env().pathFlags = DSM_STAGE_UNPACK | DSM_STAGE_TRANSFER;
  const uint8_t pixel[4] = {255, 200, 100, 50};
  DsmPixelBuffer source{const_cast<uint8_t *>(pixel), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
  vtCorvanDSM_pixelTransferStore(&source, &destination);
  // Red becomes 255 * 1.7 = 433.5 and has to stop at 255; cut down to a byte, 433 would turn into
  // 177. The other channels have scale 1 and pass through unchanged.
  EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>{255, 200, 100, 50}));
}

TEST_F(PixelEngine, ColourIndicesBecomeColoursInAnRgbaContext) {
  // Entry 0 and entry 1 differ in all four maps, so picking the wrong entry changes every channel
  // of the result.
  setFloatMap(DSM_MAP_I_TO_R, {0.0f, 1.0f});
  setFloatMap(DSM_MAP_I_TO_G, {0.0f, 0.5f});
  setFloatMap(DSM_MAP_I_TO_B, {1.0f, 0.0f});
  setFloatMap(DSM_MAP_I_TO_A, {0.0f, 1.0f});
  transfer.indexOffset = 1; // 2 -> 3 -> entry 1 of the two-entry maps
  const uint8_t indices[2] = {2, 4};
  DsmPixelBuffer source{const_cast<uint8_t *>(indices), 2, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
  uint8_t texels[8] = {};
  DsmPixelBuffer destination{texels, 2, 1, DSM_TEXEL_RGBA8, 0, 4, 8, 0, 0};
  // The transfer stage is not requested, yet the index offset and the maps still have to be
  // applied, because RGBA texels cannot hold an index.
  env().pathFlags = DSM_STAGE_UNPACK;
  EXPECT_EQ(vtCorvanDSM_pixelTransferStore(&source, &destination), 0);
  // Index 4 becomes 5, which is past the end of the maps just as 3 is, and must also give entry 1:
  // 1, 0.5, 0, 1 is stored as 255, 128, 0, 255.
  EXPECT_EQ(std::vector<uint8_t>(texels, texels + 8), (std::vector<uint8_t>{255, 128, 0, 255, 255, 128, 0, 255}));
}

TEST_F(PixelEngine, DepthTexelsKeepEveryBitOfTheirWidth) {
  // 0x80000001 needs 32 significant bits. A float holds 24, so a depth value passed through one
  // would lose the lowest bit.
  const uint32_t words[3] = {0xFFFFFFFFu, 0x80000001u, 0x00000001u};
  DsmPixelBuffer source{const_cast<uint32_t *>(words), 3, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0, 0, 0, 0};
  uint32_t texels[3] = {};
  DsmPixelBuffer destination{texels, 3, 1, DSM_TEXEL_DEPTH32, 0, 4, 12, 0, 0};
  // The transfer flag forces the per-pixel path; a direct copy would keep the bits without testing
  // the conversion.
  env().pathFlags = DSM_STAGE_UNPACK | DSM_STAGE_TRANSFER;
  vtCorvanDSM_pixelTransferStore(&source, &destination);
  EXPECT_EQ(std::vector<uint32_t>(texels, texels + 3), std::vector<uint32_t>(words, words + 3));
  // And back out through the component they were fetched into.
  uint32_t out[3] = {};
  DsmPixelBuffer client{out, 3, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0, 0, 0, 0};
  // The buffer just stored now serves as the source of the pack.
  env().pathFlags = DSM_STAGE_PACK;
  vtCorvanDSM_packTexelsToClient(&destination, &client);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 3), std::vector<uint32_t>(words, words + 3));
  // A 16-bit depth texel through the 3-D pack gives the 2-D value.
  const uint16_t depth16[2] = {0x1234, 0xFEDC};
  DsmPixelBuffer d16{const_cast<uint16_t *>(depth16), 2, 1, DSM_TEXEL_DEPTH16, 0, 2, 4, 0, 0};
  // Two 16-bit values fill exactly the 4 bytes that pack alignment 4 asks for, so the rows need no
  // padding in these arrays.
  uint16_t flat[2] = {}, deep[2] = {};
  DsmPixelBuffer flatClient{flat, 2, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0, 0, 0, 0};
  DsmPixelBuffer deepClient{deep, 2, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0, 0, 0, 0};
  vtCorvanDSM_packTexelsToClient(&d16, &flatClient);
  vtCorvanDSM_packTexelsToClient3D(&d16, &deepClient, 1, 1);
  // The fixed values are checked first, since two packs that were wrong in the same way would
  // still agree with each other.
  EXPECT_EQ(flat[0], 0x1234);
  EXPECT_EQ(flat[1], 0xFEDC);
  EXPECT_EQ(std::vector<uint16_t>(deep, deep + 2), std::vector<uint16_t>(flat, flat + 2));
}

TEST_F(PixelEngine, TextureReadBackReportsAlphaOneWithoutAlpha) {
  // Luminance and intensity come back in red with green and blue zero, and alpha is 1 where the
  // format stores none. The RGB8 texel has 0 in its fourth byte to show that this byte is not
  // taken for alpha. Bytes are multiples of 51, so 51 / 255 = 0.2 and 102 / 255 = 0.4.
  const struct {
    uint32_t code;
    std::vector<uint8_t> texel;
    float expected[4];
  } cases[] = {
      {DSM_TEXEL_RGB8, {51, 102, 153, 0}, {0.2f, 0.4f, 0.6f, 1.0f}},
      {DSM_TEXEL_L8, {51}, {0.2f, 0, 0, 1.0f}},
      {DSM_TEXEL_L16, {0xFF, 0xFF}, {1.0f, 0, 0, 1.0f}},
      {DSM_TEXEL_I8, {51}, {0.2f, 0, 0, 1.0f}},
      {DSM_TEXEL_LA8, {51, 102}, {0.2f, 0, 0, 0.4f}},
      {DSM_TEXEL_A8, {102}, {0, 0, 0, 0.4f}},
      {DSM_TEXEL_RGBA8, {51, 102, 153, 204}, {0.2f, 0.4f, 0.6f, 0.8f}},
  };
  for (const auto &c : cases) {
    DsmSpanContext cursor{};
    vtCorvanDSM_readTexel(&cursor, c.texel.data(), c.code);
    // EXPECT_FLOAT_EQ allows a few units in the last place, as scaling by 1 / 255 need not give
    // exactly the nearest float to 0.2.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(cursor.color[i], c.expected[i]) << c.code << " " << i;
  }
}

} // namespace
} // namespace pixel_test
