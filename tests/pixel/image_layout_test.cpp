// The client image layout rules every reader and writer takes: components
// and element bytes per format and type, row bytes under row length and
// alignment (bitmap rows in whole bytes), and the first pixel under the
// skips; the engine's row bytes follow them whatever the byte order modes.
#include "image_layout.h"
#include "pixel_fixture.h"

namespace pixel_test {
namespace {

TEST(ImageLayout, ComponentsAndElementBytesPerFormatAndType) {
  const struct {
    uint32_t format;
    int32_t components;
  } formats[] = {
      {GL_COLOR_INDEX, 1}, {GL_STENCIL_INDEX, 1}, {GL_DEPTH_COMPONENT, 1}, {GL_RED, 1},  {GL_ALPHA, 1},
      {GL_LUMINANCE, 1},   {GL_LUMINANCE_ALPHA, 2}, {GL_RGB, 3},          {GL_BGR_EXT, 3}, {GL_RGBA, 4},
      {GL_BGRA_EXT, 4},    {GL_INTENSITY, 0},       {DSM_FORMAT_RGBX, 0}, {0, 0},
  };
  for (const auto &f : formats) EXPECT_EQ(vtPixels_formatComponents(f.format), f.components) << std::hex << f.format;
  const struct {
    uint32_t type;
    int32_t bytes;
  } types[] = {
      {GL_BYTE, 1},  {GL_UNSIGNED_BYTE, 1}, {GL_SHORT, 2},   {GL_UNSIGNED_SHORT, 2},
      {GL_INT, 4},   {GL_UNSIGNED_INT, 4},  {GL_FLOAT, 4},   {GL_BITMAP, 0},
      {DSM_TYPE_332, 0}, {DSM_TYPE_4444, 0}, {GL_DOUBLE, 0},
  };
  for (const auto &t : types) EXPECT_EQ(vtPixels_typeBytes(t.type), t.bytes) << std::hex << t.type;
}

struct RowCase {
  int32_t rowLength, width;
  uint32_t pixelSize; // bytes, or bits in a bitmap
  bool bitmap;
  int32_t alignment, skipRows, skipPixels;
  uint64_t rowBytes, skipBytes;
  uint32_t firstBit;
};

// Expected values worked by hand.
const RowCase kRows[] = {
    // 5 RGB bytes pixels: 15 bytes, then up to each alignment.
    {0, 5, 3, false, 1, 0, 0, 15, 0, 0},
    {0, 5, 3, false, 2, 0, 0, 16, 0, 0},
    {0, 5, 3, false, 4, 0, 0, 16, 0, 0},
    {0, 5, 3, false, 8, 0, 0, 16, 0, 0},
    {0, 5, 3, false, 0, 0, 0, 15, 0, 0}, // alignment 0 counts as 1
    // The row length, not the width, makes the row.
    {9, 5, 3, false, 4, 0, 0, 28, 0, 0},
    {9, 5, 3, false, 4, 2, 3, 28, 65, 0},
    {0, 3, 8, false, 8, 1, 1, 24, 32, 0}, // 4 x float components
    {0, 7, 2, false, 4, 3, 5, 16, 58, 0},
    // Bitmaps: one bit a pixel (of each component), rows of whole bytes.
    {0, 9, 1, true, 1, 0, 0, 2, 0, 0},
    {0, 9, 1, true, 4, 0, 0, 4, 0, 0},
    {0, 9, 1, true, 8, 0, 0, 8, 0, 0},
    {17, 9, 1, true, 1, 0, 0, 3, 0, 0},
    {0, 16, 1, true, 2, 0, 0, 2, 0, 0},
    {0, 9, 1, true, 4, 1, 11, 4, 5, 3},
    {0, 9, 1, true, 1, 2, 7, 2, 4, 7},
    {0, 3, 3, true, 1, 1, 3, 2, 3, 1}, // three bits a pixel: 9 bits a row
};

TEST(ImageLayout, RowBytesAndFirstPixelUnderThePixelStoreModes) {
  for (const RowCase &c : kRows) {
    const uint64_t row = vtPixels_rowBytes(uint64_t(vtPixels_rowPixels(c.rowLength, c.width)), c.pixelSize, c.bitmap,
                                           c.alignment);
    EXPECT_EQ(row, c.rowBytes) << "row length " << c.rowLength << " width " << c.width << " size " << c.pixelSize
                               << " bitmap " << c.bitmap << " alignment " << c.alignment;
    const PixelImageStart start = vtPixels_imageStart(row, c.skipRows, c.skipPixels, c.pixelSize, c.bitmap);
    EXPECT_EQ(start.skipBytes, c.skipBytes) << "skips " << c.skipRows << "," << c.skipPixels;
    EXPECT_EQ(start.firstBit, c.firstBit) << "skips " << c.skipRows << "," << c.skipPixels;
  }
}

// The engine's row bytes are the rule's, on the way in and out, and the byte
// and bit order modes change no row.
TEST_F(PixelEngine, RowBytesFollowTheRuleWhateverTheByteOrder) {
  for (const RowCase &c : kRows) {
    for (uint8_t order : {0, 1}) {
      unpack = pack = OglPixelStoreModes{order, order, c.rowLength, c.skipRows, c.skipPixels, c.alignment, 0, 0};
      const DsmPixelBuffer client{nullptr, c.width, 1, GL_RGB, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
      EXPECT_EQ(uint64_t(vtCorvanDSM_unpackRowBytes(&client, int32_t(c.pixelSize), c.bitmap)), c.rowBytes)
          << "width " << c.width << " alignment " << c.alignment << " order " << int(order);
      EXPECT_EQ(uint64_t(vtCorvanDSM_packRowBytes(&client, int32_t(c.pixelSize), c.bitmap)), c.rowBytes)
          << "width " << c.width << " alignment " << c.alignment << " order " << int(order);
    }
  }
}

} // namespace
} // namespace pixel_test
