// The unpack table: every type at its extremes, every format's component
// placement, byte swapping on unpack, and where a bitmap starts.
#include "pixel_fixture.h"

#include <cmath>
#include <cstdint>

namespace pixel_test {
namespace {

// Feeds hand-made bytes to the unpack functions and checks the components they produce. Single
// components go through vtCorvanDSM_fetchComponent, whole pixels through vtCorvanDSM_fetchPixel,
// which reads at cursor.source and leaves colours and indices in cursor.color and depth in
// cursor.attributes. The swap and bitmap tests first call vtCorvanDSM_setupImageSpan, which works
// out where in the buffer reading starts. The unpack settings and env() are shared state and have
// to be set before the calls they steer.
struct Extreme {
  const char *name;
  uint32_t type;
  std::vector<uint8_t> bytes; // little-endian component
  double expected;
};

TEST_F(PixelEngine, EveryTypeAtItsExtremesUnpacksToTheGlRange) {
  // Signed types map by (2c + 1) / (2^n - 1), so byte 127 gives 255/255 = 1 and byte -128 gives
  // -255/255 = -1. Both ends are reached exactly, but 0 does not map to 0.
  const Extreme cases[] = {
      {"ubyte 0", GL_UNSIGNED_BYTE, {0x00}, 0.0},
      {"ubyte 255", GL_UNSIGNED_BYTE, {0xFF}, 1.0},
      {"byte 127", GL_BYTE, {0x7F}, 1.0},
      {"byte -128", GL_BYTE, {0x80}, -1.0},
      {"ushort 65535", GL_UNSIGNED_SHORT, {0xFF, 0xFF}, 1.0},
      {"ushort 0", GL_UNSIGNED_SHORT, {0x00, 0x00}, 0.0},
      {"short 32767", GL_SHORT, {0xFF, 0x7F}, 1.0},
      {"short -32768", GL_SHORT, {0x00, 0x80}, -1.0},
      {"uint max", GL_UNSIGNED_INT, {0xFF, 0xFF, 0xFF, 0xFF}, 1.0},
      // 2c + 1 leaves the 32-bit range: computed wide, both ends exact.
      {"int max", GL_INT, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0},
      {"int min", GL_INT, {0x00, 0x00, 0x00, 0x80}, -1.0},
      {"float 0.25", GL_FLOAT, {0x00, 0x00, 0x80, 0x3E}, 0.25},
      {"332 red", DSM_TYPE_332, {0xE0}, 1.0},
      {"4444 first nibble", DSM_TYPE_4444, {0xF0, 0x00}, 1.0},
  };
  for (const Extreme &c : cases)
    EXPECT_EQ(vtCorvanDSM_fetchComponent(c.bytes.data(), c.type, 0), c.expected) << c.name;
  // The packed codes' other fields.
  const uint8_t b332 = 0b01010110; // red 2, green 5, blue 2
  EXPECT_DOUBLE_EQ(vtCorvanDSM_fetchComponent(&b332, DSM_TYPE_332, 0), 2 / 7.0);
  EXPECT_DOUBLE_EQ(vtCorvanDSM_fetchComponent(&b332, DSM_TYPE_332, 1), 5 / 7.0);
  EXPECT_DOUBLE_EQ(vtCorvanDSM_fetchComponent(&b332, DSM_TYPE_332, 2), 2 / 3.0);
  // Nibbles are taken byte by byte, high one first: 3, C, 9, A. Read as a little-endian 16-bit
  // word, the top nibble would be 9 instead.
  const uint8_t b4444[2] = {0x3C, 0x9A};
  const double nibbles[4] = {3 / 15.0, 12 / 15.0, 9 / 15.0, 10 / 15.0};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(vtCorvanDSM_fetchComponent(b4444, DSM_TYPE_4444, i), nibbles[i]);
}

struct Placement {
  uint32_t format;
  // Colour channels that a format lacks are 0 and a missing alpha is 1. Luminance fills red, green
  // and blue alike, and the BGR formats swap the first and third bytes.
  float expected[4];
};

TEST_F(PixelEngine, EachFormatPlacesItsComponents) {
  const uint8_t pixel[4] = {51, 102, 153, 204}; // 0.2, 0.4, 0.6, 0.8
  const Placement cases[] = {
      {GL_RED, {0.2f, 0, 0, 1}},
      {GL_GREEN, {0, 0.2f, 0, 1}},
      {GL_BLUE, {0, 0, 0.2f, 1}},
      {GL_ALPHA, {0, 0, 0, 0.2f}},
      {GL_RGB, {0.2f, 0.4f, 0.6f, 1}},
      {DSM_FORMAT_RGBX, {0.2f, 0.4f, 0.6f, 1}},
      {GL_RGBA, {0.2f, 0.4f, 0.6f, 0.8f}},
      {GL_LUMINANCE, {0.2f, 0.2f, 0.2f, 1}},
      {GL_LUMINANCE_ALPHA, {0.2f, 0.2f, 0.2f, 0.4f}},
      {GL_BGR_EXT, {0.6f, 0.4f, 0.2f, 1}},
      {DSM_FORMAT_BGR_PACKED, {0.6f, 0.4f, 0.2f, 1}},
      {GL_BGRA_EXT, {0.6f, 0.4f, 0.2f, 0.8f}},
  };
  for (const Placement &c : cases) {
    DsmSpanContext cursor{};
    // No case expects -7, so a component that the fetch leaves unwritten fails the comparison
    // instead of passing as a leftover 0.
    for (float &v : cursor.color) v = -7.0f;
    cursor.source = const_cast<uint8_t *>(pixel);
    DsmPixelBuffer buffer{cursor.source, 1, 1, c.format, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
    vtCorvanDSM_fetchPixel(&cursor, &buffer);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(cursor.color[i], c.expected[i]) << std::hex << c.format << " " << i;
  }
  // Index and depth formats land in their own places.
  DsmSpanContext cursor{};
  cursor.source = const_cast<uint8_t *>(pixel);
  DsmPixelBuffer index{cursor.source, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
  vtCorvanDSM_fetchPixel(&cursor, &index);
  // An index is not normalised: byte 51 stays 51, while the same byte as depth becomes 51/255 =
  // 0.2.
  EXPECT_EQ(cursor.color[0], 51.0f);
  DsmPixelBuffer depth{cursor.source, 1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
  vtCorvanDSM_fetchPixel(&cursor, &depth);
  EXPECT_DOUBLE_EQ(cursor.attributes[0], 0.2);
}

TEST_F(PixelEngine, FrameBufferLayoutsUnpackByTheirChannelMasks) {
  struct Fb {
    uint32_t layout;
    std::vector<uint8_t> bytes;
    float expected[4]; // in units of the channel (inverse 1/255 below)
  };
  // With every inverse at 1 the channels come out as raw integers, so the expected values can be
  // read straight off the bytes.
  for (float &v : env().channelInverse) v = 1.0f;
  // The bytes are little-endian words: 44 33 22 11 is 0x11223344, giving alpha 0x11, red 0x22,
  // green 0x33 and blue 0x44. Layouts without alpha give 1 whatever the top bits hold. In the 332
  // byte, 101 101 10 is red 5, green 5 and blue 2.
  const Fb cases[] = {
      {DSM_FB_ARGB8888, {0x44, 0x33, 0x22, 0x11}, {0x22, 0x33, 0x44, 0x11}},
      {DSM_FB_ARGB4444, {0x34, 0x12}, {2, 3, 4, 1}},
      {DSM_FB_RGB888, {0x44, 0x33, 0x22, 0x11}, {0x22, 0x33, 0x44, 1}},
      {DSM_FB_RGB444, {0x34, 0x12}, {2, 3, 4, 1}},
      {DSM_FB_RGB332, {0b10110110}, {5, 5, 2, 1}},
  };
  for (const Fb &c : cases) {
    DsmSpanContext cursor{};
    cursor.source = const_cast<uint8_t *>(c.bytes.data());
    DsmPixelBuffer buffer{cursor.source, 1, 1, c.layout, 0, 0, 0, 0, 0};
    EXPECT_LT(vtCorvanDSM_pixelElementLayout(&cursor, &buffer), 0) << "rows of a frame buffer run downwards";
    vtCorvanDSM_fetchPixel(&cursor, &buffer);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(cursor.color[i], c.expected[i]) << c.layout << " " << i;
  }
  // The bits above each index are set on purpose, so a mask that is too wide shows up: 0xFFFFF234
  // must give 0x234, and 0x7B must give 0xB.
  const struct {
    uint32_t layout;
    std::vector<uint8_t> bytes;
    float index;
  } indexes[] = {{DSM_FB_INDEX12, {0x34, 0xF2, 0xFF, 0xFF}, 0x234},
                 {DSM_FB_INDEX8, {0x9C}, 0x9C},
                 {DSM_FB_INDEX4, {0x7B, 0xFF, 0xFF, 0xFF}, 0xB}};
  for (const auto &c : indexes) {
    DsmSpanContext cursor{};
    cursor.source = const_cast<uint8_t *>(c.bytes.data());
    DsmPixelBuffer buffer{cursor.source, 1, 1, c.layout, 0, 0, 0, 0, 0};
    vtCorvanDSM_fetchPixel(&cursor, &buffer);
    EXPECT_EQ(cursor.color[0], c.index) << c.layout;
  }
}

TEST_F(PixelEngine, SwapBytesReversesEachComponentOnlyWhileUnpacking) {
  // As little-endian shorts these are 0xFF00, 0x00FF, 0 and 0xFFFF. Swapping exchanges the values
  // of the first two and leaves the last two as they are.
  const uint8_t pixel[8] = {0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF};
  DsmPixelBuffer buffer{const_cast<uint8_t *>(pixel), 1, 1, GL_RGBA, GL_UNSIGNED_SHORT, 0, 0, 0, 0};
  unpack.swapBytes = 1;
  auto fetched = [&](uint32_t pathFlags) {
    // Set before the span is set up and read, so that both calls run under the flags being tested.
    // swapBytes stays 1 throughout, which leaves the flags as the only difference between the
    // three results.
    env().pathFlags = pathFlags;
    DsmSpanContext cursor{};
    vtCorvanDSM_setupImageSpan(&cursor, &buffer, &buffer, 1);
    vtCorvanDSM_fetchPixel(&cursor, &buffer);
    return std::vector<float>(cursor.color, cursor.color + 4);
  };
  // Divided as doubles and then narrowed to float, because the results are compared for exact
  // equality.
  const float ff00 = float(0xFF00 / 65535.0), x00ff = float(0x00FF / 65535.0);
  EXPECT_EQ(fetched(DSM_STAGE_UNPACK), (std::vector<float>{x00ff, ff00, 0.0f, 1.0f}));
  // A copy does not unpack: no swap.
  EXPECT_EQ(fetched(DSM_STAGE_UNPACK | DSM_PATH_COPY), (std::vector<float>{ff00, x00ff, 0.0f, 1.0f}));
  EXPECT_EQ(fetched(DSM_STAGE_TRANSFER), (std::vector<float>{ff00, x00ff, 0.0f, 1.0f}));
}

TEST_F(PixelEngine, ABitmapStartsAtTheBitItsSkipPixelsName) {
  // skipPixels 3: the fourth bit of the first byte, bit 4 MSB-first, bit 3
  // LSB-first.
  unpack.skipPixels = 3;
  // Only bit 4 of the first byte is set, so reading any other bit gives 0.
  const uint8_t bits[4] = {0x10, 0, 0, 0};
  DsmPixelBuffer bitmap{const_cast<uint8_t *>(bits), 8, 1, GL_COLOR_INDEX, GL_BITMAP, 0, 0, 0, 0};
  DsmSpanContext cursor{};
  vtCorvanDSM_setupImageSpan(&cursor, &bitmap, &bitmap, 1);
  EXPECT_EQ(cursor.bitIndex, 4);
  EXPECT_EQ(cursor.source, bits);
  EXPECT_EQ(vtCorvanDSM_fetchIndex(cursor.source, GL_BITMAP, 0, cursor.bitIndex), 1.0f);
  // The same bitIndex of 4 is kept and the span is not set up again. With LSB-first order the
  // fetch tests bit 7 - 4 = 3, hence 0x08 reads as 1 and 0x10 as 0.
  unpack.lsbFirst = 1;
  const uint8_t lsb = 0x08;
  EXPECT_EQ(vtCorvanDSM_fetchIndex(&lsb, GL_BITMAP, 0, cursor.bitIndex), 1.0f);
  EXPECT_EQ(vtCorvanDSM_fetchIndex(bits, GL_BITMAP, 0, cursor.bitIndex), 0.0f);
  // Skips past a byte move the start address.
  unpack.skipPixels = 11;
  // 11 pixels are one whole byte and 3 bits, so the source moves on by one and bitIndex is 4
  // again. lsbFirst is still 1 here, which shows that the stored bitIndex does not depend on the
  // bit order.
  vtCorvanDSM_setupImageSpan(&cursor, &bitmap, &bitmap, 1);
  EXPECT_EQ(cursor.source, bits + 1);
  EXPECT_EQ(cursor.bitIndex, 4);
}

} // namespace
} // namespace pixel_test
