// The demo's PNG images: files read back through libpng give the pixels
// written, in the right channel order, and plain areas compress.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "png_writer.h"
#include "support/temp_registry.h"

namespace {

// Stays at ok = false with no pixels when either libpng step fails, so callers check ok before
// trusting the size.
struct Decoded {
  bool ok = false;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels; // 0x00RRGGBB
};

// Reads the file with libpng's simplified API, independently of the writer under test, and repacks
// its bytes into the writer's pixel layout.
Decoded decode(const std::vector<uint8_t> &file) {
  Decoded out;
  png_image image{};
  // libpng rejects the image structure unless the version is set before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return out;
  // Has to come before PNG_IMAGE_SIZE, which works out the buffer size from the format: three
  // bytes per pixel here.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // Row stride 0 means tightly packed rows, matching the buffer size and the three-byte steps
  // below.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return out;
  out.ok = true;
  out.width = image.width;
  out.height = image.height;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) out.pixels.push_back(uint32_t(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  return out;
}

// Covers single pixels, rows and columns as well as 300x250, whose 225,000 pixel bytes exceed the
// 65,535 a stored deflate block can hold.
TEST(PngEncode, FilesReadBackToThePixelsWritten) {
  const struct {
    uint32_t width, height;
  } sizes[] = {{1, 1}, {3, 2}, {300, 250}, {1, 700}, {640, 1}};
  for (const auto &size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    std::vector<uint32_t> pixels(size_t(size.width) * size.height);
    // The multiplier is odd, so the low 24 bits differ for every index below 2^24. No two pixels
    // of an image match, and a shifted or swapped one shows up.
    for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = (i * 2654435761u) & 0xFFFFFFu;
    const Decoded decoded = decode(png_encodeRgb(size.width, size.height, pixels.data()));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, size.width);
    EXPECT_EQ(decoded.height, size.height);
    EXPECT_EQ(decoded.pixels, pixels);
  }
}

TEST(PngEncode, ChannelsKeepTheirPlaceAndTheTopByteIsIgnored) {
  const uint32_t pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xAB123456};
  const Decoded decoded = decode(png_encodeRgb(2, 2, pixels));
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.pixels, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x123456}));
}

TEST(PngEncode, APlainScreenCompresses) {
  // A 640 x 480 screen of bands: 900 KB of pixel bytes.
  std::vector<uint32_t> screen(640 * 480);
  // i / 640 is the row: rows 0 to 239 take the first colour, 240 to 479 the second.
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = (i / 640) < 240 ? 0x3060A0 : 0x808080;
  const std::vector<uint8_t> file = png_encodeRgb(640, 480, screen.data());
  // An empty result would pass the size limit below, so it is ruled out first.
  ASSERT_FALSE(file.empty());
  EXPECT_LT(file.size(), 20000u);
  EXPECT_EQ(decode(file).pixels, screen);
}

TEST(PngEncode, RefusesEmptyImagesAndUnwritablePaths) {
  const uint32_t pixel = 0;
  EXPECT_TRUE(png_encodeRgb(0, 5, &pixel).empty());
  EXPECT_TRUE(png_encodeRgb(5, 0, &pixel).empty());
  EXPECT_TRUE(png_encodeRgb(1, 1, nullptr).empty());
  // The image itself is valid here, so the false result comes from the path.
  EXPECT_FALSE(png_writeRgbFile("/nonexistent-directory/x.png", 1, 1, &pixel));

  lark_test::TempRegistry scratch; // only for its temporary directory
  const std::string path = scratch.directory() + "/one.png";
  const uint32_t pixels[2] = {0x102030, 0x405060};
  ASSERT_TRUE(png_writeRgbFile(path.c_str(), 2, 1, pixels));
  std::vector<uint8_t> bytes;
  if (FILE *file = std::fopen(path.c_str(), "rb")) {
    // c is an int so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(file);
  }
  // If the file could not be opened, bytes is still empty and differs from the encoding. The
  // comparison also relies on equal input encoding to equal bytes.
  EXPECT_EQ(bytes, png_encodeRgb(2, 1, pixels));
}

} // namespace
