// The demo's PNG encoder: its checksums against published values and a
// plain re-computation, and its files read back by a reader of stored
// deflate blocks written here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "png_writer.h"

namespace {

uint32_t bigEndian(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Inflates a zlib stream made only of stored blocks; fails the test on any
// other shape.
std::vector<uint8_t> inflateStored(const std::vector<uint8_t> &z) {
  std::vector<uint8_t> out;
  EXPECT_GE(z.size(), 2u + 5u + 4u);
  EXPECT_EQ(z[0] & 0x0F, 8) << "not deflate";
  EXPECT_EQ((z[0] << 8 | z[1]) % 31, 0) << "header check bits";
  EXPECT_EQ(z[1] & 0x20, 0) << "preset dictionary";
  size_t at = 2;
  bool last = false;
  while (!last && at + 5 <= z.size()) {
    last = z[at] & 1;
    EXPECT_EQ(z[at] & 6, 0) << "not a stored block";
    const uint16_t len = uint16_t(z[at + 1] | z[at + 2] << 8), nlen = uint16_t(z[at + 3] | z[at + 4] << 8);
    EXPECT_EQ(uint16_t(~len), nlen);
    at += 5;
    if (at + len > z.size()) {
      ADD_FAILURE() << "block runs past the stream";
      return out;
    }
    out.insert(out.end(), z.begin() + at, z.begin() + at + len);
    at += len;
  }
  EXPECT_TRUE(last) << "no final block";
  EXPECT_EQ(at + 4, z.size());
  if (at + 4 <= z.size()) {
    EXPECT_EQ(bigEndian(&z[at]), png_adler32(out.data(), out.size()));
  }
  return out;
}

const uint8_t *bytes(const char *s) { return reinterpret_cast<const uint8_t *>(s); }

TEST(PngChecksums, MatchPublishedValuesAndContinue) {
  EXPECT_EQ(png_crc32(bytes("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(png_crc32(nullptr, 0), 0u);
  EXPECT_EQ(png_crc32(bytes("IEND"), 4), 0xAE426082u); // the CRC every PNG ends with
  EXPECT_EQ(png_crc32(bytes("6789"), 4, png_crc32(bytes("12345"), 5)), 0xCBF43926u);
  EXPECT_EQ(png_adler32(bytes("Wikipedia"), 9), 0x11E60398u);
  EXPECT_EQ(png_adler32(nullptr, 0), 1u);
  EXPECT_EQ(png_adler32(bytes("pedia"), 5, png_adler32(bytes("Wiki"), 4)), 0x11E60398u);
}

TEST(PngChecksums, AdlerOfLongRunsMatchesTheDefinition) {
  // Long runs of 0xFF are where deferring the modulus would overflow.
  for (size_t size : {5552u, 5553u, 100000u}) {
    std::vector<uint8_t> data(size, 0xFF);
    uint64_t a = 1, b = 0;
    for (uint8_t byte : data) {
      a = (a + byte) % 65521;
      b = (b + a) % 65521;
    }
    EXPECT_EQ(png_adler32(data.data(), data.size()), uint32_t(b << 16 | a)) << size;
  }
}

TEST(PngStoredZlib, SplitsIntoBlocksOfAtMost65535Bytes) {
  for (size_t size : {0u, 1u, 65535u, 65536u, 200000u}) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 7 + i / 251);
    const std::vector<uint8_t> z = png_storedZlib(data.data(), data.size());
    EXPECT_EQ(inflateStored(z), data) << size;
    const size_t blocks = size == 0 ? 1 : (size + 65534) / 65535;
    EXPECT_EQ(z.size(), 2 + 5 * blocks + size + 4) << size;
  }
}

TEST(PngEncode, WritesAFileThatReadsBackToThePixels) {
  const uint32_t width = 300, height = 250; // IDAT over 65535 bytes: several blocks
  std::vector<uint32_t> pixels(width * height);
  for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = (i * 2654435761u) & 0xFFFFFFu;
  const std::vector<uint8_t> png = png_encodeRgb(width, height, pixels.data());
  ASSERT_GT(png.size(), 8u);
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_EQ(std::memcmp(png.data(), signature, 8), 0);

  std::vector<std::string> types;
  std::vector<uint8_t> idat;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint32_t length = bigEndian(&png[at]);
    ASSERT_LE(at + 12 + length, png.size());
    const std::string type(reinterpret_cast<const char *>(&png[at + 4]), 4);
    types.push_back(type);
    EXPECT_EQ(bigEndian(&png[at + 8 + length]), png_crc32(&png[at + 4], 4 + length)) << type;
    if (type == "IHDR") {
      ASSERT_EQ(length, 13u);
      EXPECT_EQ(bigEndian(&png[at + 8]), width);
      EXPECT_EQ(bigEndian(&png[at + 12]), height);
      EXPECT_EQ(png[at + 16], 8);  // bit depth
      EXPECT_EQ(png[at + 17], 2);  // truecolour
      EXPECT_EQ(png[at + 20], 0);  // no interlace
    }
    if (type == "IDAT") idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  const std::vector<uint8_t> raw = inflateStored(idat);
  ASSERT_EQ(raw.size(), size_t(height) * (1 + 3 * width));
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t *row = &raw[size_t(y) * (1 + 3 * width)];
    ASSERT_EQ(row[0], 0) << "filter of row " << y;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = pixels[y * width + x];
      ASSERT_EQ(uint32_t(row[1 + 3 * x]) << 16 | uint32_t(row[2 + 3 * x]) << 8 | row[3 + 3 * x], p) << x << "," << y;
    }
  }
}

TEST(PngEncode, RefusesEmptyImages) {
  const uint32_t pixel = 0;
  EXPECT_TRUE(png_encodeRgb(0, 5, &pixel).empty());
  EXPECT_TRUE(png_encodeRgb(5, 0, &pixel).empty());
  EXPECT_TRUE(png_encodeRgb(1, 1, nullptr).empty());
  EXPECT_FALSE(png_writeRgbFile("/nonexistent-directory/x.png", 1, 1, &pixel));
}

} // namespace
