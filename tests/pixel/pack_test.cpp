// The pack table as the unpack table's inverse, luminance sum and clamp,
// swap after pack, LSB-first bitmaps, and saturation of out-of-range
// values.
#include "pixel_fixture.h"

#include <climits>
#include <cstdint>

namespace pixel_test {
namespace {

// Packs one pixel of colour rgba (or index / depth) and returns its bytes.
std::vector<uint8_t> packOne(uint32_t format, uint32_t type, std::vector<float> rgba, double depth = 0.0) {
  // The 0xCC filler shows which bytes the pack left alone. Sixteen bytes hold the largest pixel
  // used here, four components of four bytes.
  std::vector<uint8_t> out(16, 0xCC);
  DsmPixelBuffer client{out.data(), 1, 1, format, type, 0, 0, 0, 0};
  DsmSpanContext cursor{};
  vtCorvanDSM_setupImageSpan(&cursor, &client, &client, 0);
  // Only as many components as the caller passes are set, so a depth pixel passes an empty list
  // and travels in attributes[0] alone.
  for (size_t i = 0; i < rgba.size(); ++i) cursor.color[i] = rgba[i];
  cursor.attributes[0] = depth;
  vtCorvanDSM_packPixel(&cursor, &client);
  return out;
}

// Assembles the bytes lowest first whatever the host's order; b must hold four bytes from at
// onwards.
uint32_t u32(const std::vector<uint8_t> &b, int at = 0) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(PixelEngine, PackIsTheInverseOfUnpackForEveryType) {
  // Entry t of this list goes with entry t of raws, so the two must keep the same order and
  // length.
  const uint32_t types[] = {GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_SHORT, GL_SHORT, GL_UNSIGNED_INT, GL_INT, GL_FLOAT};
  // Raw values at the ends and in between, per type, unpacked then packed.
  const std::vector<std::vector<uint8_t>> raws[] = {
      {{0}, {1}, {128}, {255}},
      {{0x80}, {0xFF}, {0}, {0x7F}},
      {{0, 0}, {1, 0}, {0, 0x80}, {0xFF, 0xFF}},
      {{0, 0x80}, {0xFF, 0xFF}, {0, 0}, {0xFF, 0x7F}},
      {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}},
      {{0, 0, 0, 0x80}, {0xFF, 0xFF, 0xFF, 0x7F}, {0, 0, 0, 0}},
      {{0, 0, 0x80, 0x3E}, {0, 0, 0x80, 0x3F}},
  };
  for (size_t t = 0; t < std::size(types); ++t)
    for (const std::vector<uint8_t> &raw : raws[t]) {
      const double v = vtCorvanDSM_fetchComponent(raw.data(), types[t], 0);
      std::vector<uint8_t> out(4, 0xCC);
      DsmPixelBuffer client{out.data(), 1, 1, GL_RED, types[t], 0, 0, 0, 0};
      vtCorvanDSM_storeComponent(v, out.data(), &client, 0);
      // Compares just the bytes the type occupies, since out is four bytes long even for a
      // one-byte type. For GL_FLOAT the raw bytes 00 00 80 3E are 0.25 and must come back
      // unchanged.
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + raw.size()), raw)
          << "type " << std::hex << types[t] << " first byte " << int(raw[0]);
    }
}

TEST_F(PixelEngine, OutOfRangeValuesSaturateInsteadOfWrapping) {
  // The expected values are 64 bits wide so that INT_MIN and UINT_MAX both fit in one column.
  const struct {
    uint32_t type;
    double value;
    int64_t expected;
  } cases[] = {
      {GL_INT, 1.0, INT_MAX},           {GL_INT, 2.5, INT_MAX},           {GL_INT, -3.0, INT_MIN},
      {GL_UNSIGNED_INT, 1.5, UINT_MAX}, {GL_UNSIGNED_INT, -0.5, 0},       {GL_UNSIGNED_BYTE, 1.7, 255},
      {GL_UNSIGNED_BYTE, -0.2, 0},      {GL_BYTE, 4.0, 127},              {GL_SHORT, -9.0, -32768},
      {GL_UNSIGNED_SHORT, 1e30, 65535},
  };
  for (const auto &c : cases) {
    std::vector<uint8_t> out(4, 0);
    DsmPixelBuffer client{out.data(), 1, 1, GL_RED, c.type, 0, 0, 0, 0};
    vtCorvanDSM_storeComponent(c.value, out.data(), &client, 0);
    // Reads the result back at the type's own width and sign: for GL_SHORT the bytes 00 80 make
    // 0x8000, which the int16_t cast turns into -32768.
    const int64_t got = c.type == GL_INT             ? int64_t(int32_t(u32(out)))
                        : c.type == GL_UNSIGNED_INT  ? int64_t(u32(out))
                        : c.type == GL_BYTE          ? int64_t(int8_t(out[0]))
                        : c.type == GL_SHORT         ? int64_t(int16_t(out[0] | out[1] << 8))
                        : c.type == GL_UNSIGNED_SHORT ? int64_t(out[0] | out[1] << 8)
                                                      : int64_t(out[0]);
    EXPECT_EQ(got, c.expected) << std::hex << c.type << " " << c.value;
  }
  // Indices are not scaled, but saturate the same way.
  std::vector<uint8_t> out(4, 0);
  DsmPixelBuffer index{out.data(), 1, 1, GL_COLOR_INDEX, GL_INT, 0, 0, 0, 0};
  vtCorvanDSM_storeComponent(1e12, out.data(), &index, 0);
  EXPECT_EQ(int32_t(u32(out)), INT_MAX);
  // Tells truncation toward zero from rounding or flooring, either of which would give -78.
  vtCorvanDSM_storeComponent(-77.9, out.data(), &index, 0);
  EXPECT_EQ(int32_t(u32(out)), -77);
}

TEST_F(PixelEngine, LuminanceSumsTheColoursAndClamps) {
  // Alpha stays out of the sum: 0.2 x 255 = 51, whereas adding the 0.5 would give about 178.
  EXPECT_EQ(packOne(GL_LUMINANCE, GL_UNSIGNED_BYTE, {0.2f, 0.0f, 0.0f, 0.5f})[0], 51);
  EXPECT_EQ(packOne(GL_LUMINANCE, GL_UNSIGNED_BYTE, {0.1f, 0.1f, 0.2f, 0.5f})[0], 102);
  // The sum 1.2 is past full scale and must clamp to 255.
  EXPECT_EQ(packOne(GL_LUMINANCE, GL_UNSIGNED_BYTE, {0.5f, 0.4f, 0.3f, 0.5f})[0], 255);
  const std::vector<uint8_t> la = packOne(GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, {0.6f, 0.6f, 0.0f, 0.2f});
  EXPECT_EQ(la[0], 255);
  EXPECT_EQ(la[1], 51);
  EXPECT_EQ(la[2], 0xCC) << "two components only";
}

TEST_F(PixelEngine, ComponentOrderAndSwapAfterPack) {
  const std::vector<float> colour{0.2f, 0.4f, 0.6f, 0.8f};
  EXPECT_EQ(packOne(GL_RGBA, GL_UNSIGNED_BYTE, colour), (std::vector<uint8_t>{51, 102, 153, 204, 0xCC, 0xCC, 0xCC,
                                                                               0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,
                                                                               0xCC, 0xCC, 0xCC}));
  // Only the three colours reverse; alpha keeps the last place.
  const std::vector<uint8_t> bgra = packOne(GL_BGRA_EXT, GL_UNSIGNED_BYTE, colour);
  EXPECT_EQ(std::vector<uint8_t>(bgra.begin(), bgra.begin() + 4), (std::vector<uint8_t>{153, 102, 51, 204}));
  const std::vector<uint8_t> bgr = packOne(GL_BGR_EXT, GL_UNSIGNED_BYTE, colour);
  EXPECT_EQ(std::vector<uint8_t>(bgr.begin(), bgr.begin() + 4), (std::vector<uint8_t>{153, 102, 51, 0xCC}));
  // 0.2 and 0.4 as shorts: 13107 (0x3333) and 26214 (0x6666).
  pack.swapBytes = 1;
  // 0x3333 and 0x6666 read the same in either byte order, so the third component carries the test:
  // it packs as 0x0001 and must be stored as 00 01. The seventh byte lies past the three shorts
  // and keeps its filler.
  const std::vector<uint8_t> swapped = packOne(GL_RGB, GL_UNSIGNED_SHORT, {0.2f, 0.4f, 1.0f / 65535.0f, 0});
  EXPECT_EQ(std::vector<uint8_t>(swapped.begin(), swapped.begin() + 7),
            (std::vector<uint8_t>{0x33, 0x33, 0x66, 0x66, 0x00, 0x01, 0xCC}));
  // The swap mode set above still holds. The depth scales to 1, whose bytes 01 00 00 00 become 00
  // 00 00 01, and u32 reads those as 0x01000000.
  const std::vector<uint8_t> depth = packOne(GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {}, 1.0 / 4294967295.0);
  EXPECT_EQ(u32(depth), 0x01000000u) << "swapped after pack";
  // Bytes have nothing to swap.
  EXPECT_EQ(packOne(GL_RED, GL_UNSIGNED_BYTE, {0.2f})[0], 51);
}

TEST_F(PixelEngine, BitmapsPackMostSignificantBitFirstUnlessLsbFirst) {
  std::vector<uint8_t> out(4, 0);
  DsmPixelBuffer client{out.data(), 8, 1, GL_COLOR_INDEX, GL_BITMAP, 0, 0, 0, 0};
  DsmSpanContext cursor{};
  vtCorvanDSM_setupImageSpan(&cursor, &client, &client, 0);
  cursor.color[0] = 1.0f;
  vtCorvanDSM_packPixel(&cursor, &client);
  // bitIndex counts from the low end of the byte, 7 being the leftmost pixel: the first pack set
  // 0x80 and this one adds 0x20, giving 0xA0.
  cursor.bitIndex = 5;
  vtCorvanDSM_packPixel(&cursor, &client);
  EXPECT_EQ(out[0], 0xA0);
  pack.lsbFirst = 1;
  // Packing a bit keeps the other bits of its byte, so the earlier 0xA0 has to be cleared first.
  out[0] = 0;
  // With lsbFirst the same index counts from the other end: 7 lands on 0x01 and 5 on 0x04,
  // together 0x05.
  cursor.bitIndex = 7;
  vtCorvanDSM_packPixel(&cursor, &client);
  cursor.bitIndex = 5;
  vtCorvanDSM_packPixel(&cursor, &client);
  EXPECT_EQ(out[0], 0x05);
  // A value that truncates to zero clears its bit.
  cursor.color[0] = 0.75f;
  // bitIndex is still 5, so 0x04 is the bit that goes and 0x01 stays.
  vtCorvanDSM_packPixel(&cursor, &client);
  EXPECT_EQ(out[0], 0x01);
}

} // namespace
} // namespace pixel_test
