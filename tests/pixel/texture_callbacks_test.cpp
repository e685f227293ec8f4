// The texture-image slots as the client driver calls them, on a device
// context of their own: framed positions of sub-images, get image with and
// without a border, the device copy dropped before the client's changes,
// and the polygon stipple's round trip under pixel-store options.
#include "dsm/dsm_world.h"
#include "texel_formats.h"

#include <array>
#include <cstring>

namespace {

using dsm_test::DsmWorld;

constexpr uint8_t kFill = 0xF0; // no pixel of the test images has it

std::vector<OglTextureObject *> dropped;
void recordDrop(OglTextureObject *object) {
  dropped.push_back(object);
  object->deviceTexture = -1;
}

class TextureSlots : public DsmWorld {
protected:
  void SetUp() override {
    DsmWorld::SetUp();
    createAndInit(dsm_test::rgbaFormat(8, 8, 8, 8, 24));
    di.contextServices.dropDeviceTexture = recordDrop;
    dropped.clear();
    for (OglPixelStoreModes *m : {&gl->pixelStore.pack, &gl->pixelStore.unpack}) *m = {0, 0, 0, 0, 0, 4, 0, 0};
  }
  // A 2-D RGBA8 level of width x height (border 0 or 1 inside it), framed,
  // every byte kFill.
  OglTextureObject *level(int32_t width, int32_t height, int32_t border) {
    object_ = std::make_unique<OglTextureObject>();
    object_->target = 1;
    object_->deviceTexture = -1;
    object_->levelCount = 1;
    storage_.assign(size_t((width + 2) * (height + 2) * 4), kFill);
    OglTextureLevel &l = object_->levels[0];
    l.data = storage_.data();
    l.texelFormat = DSM_TEXEL_RGBA8;
    l.layout = 4 | (uint32_t(border) << OGL_LEVEL_BORDER_SHIFT);
    l.width = uint16_t(width);
    l.height = uint16_t(height);
    return object_.get();
  }
  uint8_t *texel(int32_t x, int32_t y) { return storage_.data() + (y * (object_->levels[0].width + 2) + x) * 4; }

  std::unique_ptr<OglTextureObject> object_;
  std::vector<uint8_t> storage_;
};

std::vector<uint8_t> image(int32_t width, int32_t height) {
  std::vector<uint8_t> pixels(size_t(width * height * 4));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i + 1);
  return pixels;
}

TEST_F(TextureSlots, AWholeImageLandsAtItsFramedPositionForBorderZeroAndOne) {
  for (int32_t border : {0, 1}) {
    // An 4 x 4 level; with a border the client image is 6 x 6 and starts on the frame.
    OglTextureObject *object = level(4, 4, border);
    const int32_t side = 4 + 2 * border;
    const std::vector<uint8_t> pixels = image(side, side);
    EXPECT_EQ(dsm.texSubImage2D(object, 0, 1 - border, 1 - border, side, side, GL_RGBA, GL_UNSIGNED_BYTE,
                                pixels.data()),
              0);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        const int32_t ix = x - (1 - border), iy = y - (1 - border);
        const bool inside = ix >= 0 && iy >= 0 && ix < side && iy < side;
        const uint8_t expected = inside ? pixels[size_t((iy * side + ix) * 4)] : kFill;
        ASSERT_EQ(texel(x, y)[0], expected) << "border " << border << " at " << x << "," << y;
      }
    // Read back: the border comes with it.
    std::vector<uint8_t> back(size_t(side * side * 4) + 8, 0xCD);
    dsm.getTexImage2D(object, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + long(pixels.size())), pixels) << "border " << border;
    EXPECT_EQ(back[pixels.size()], 0xCD) << "nothing past the image";
  }
}

TEST_F(TextureSlots, ASubImageChangesOnlyItsRectangleAndDropsTheDeviceCopy) {
  OglTextureObject *object = level(8, 8, 0);
  object->deviceTexture = 42;
  const std::vector<uint8_t> pixels = image(3, 2);
  gl->pixelStore.unpack.alignment = 1;
  dsm.texSubImage2D(object, 0, 1 + 4, 1 + 5, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(dropped, std::vector<OglTextureObject *>{object});
  int changed = 0;
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x)
      if (texel(x, y)[0] != kFill) ++changed;
  EXPECT_EQ(changed, 6);
  EXPECT_EQ(texel(5, 6)[0], pixels[0]);
  EXPECT_EQ(texel(7, 7)[3], pixels[23]);
  // A one-dimensional level takes row 1 of its frame.
  object->target = 0;
  object->levels[0].height = 1;
  dsm.texSubImage1D(object, 0, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(texel(1, 1)[0], pixels[0]);
  EXPECT_EQ(texel(2, 1)[3], pixels[7]);
}

// The stipple as the client writes it under the unpack modes, or expects
// it under the pack modes: bit (column, row) of a 32 x 32 pattern.
std::vector<uint8_t> clientStipple(const std::array<uint32_t, 32> &rows, const OglPixelStoreModes &m, size_t *size) {
  const int32_t n = m.rowLength ? m.rowLength : 32;
  const int32_t rowBytes = ((n + 7) / 8 + m.alignment - 1) / m.alignment * m.alignment;
  *size = size_t(rowBytes * (m.skipRows + 32) + 8);
  std::vector<uint8_t> bytes(*size, 0);
  for (int32_t r = 0; r < 32; ++r)
    for (int32_t c = 0; c < 32; ++c)
      if (rows[size_t(r)] >> (31 - c) & 1) {
        const int32_t bit = m.skipPixels + c;
        const int32_t shift = m.lsbFirst ? (bit & 7) : 7 - (bit & 7);
        bytes[size_t((m.skipRows + r) * rowBytes + bit / 8)] |= uint8_t(1u << shift);
      }
  return bytes;
}

TEST_F(TextureSlots, TheStippleRoundTripsUnderPackAndUnpackOptions) {
  std::array<uint32_t, 32> rows{};
  for (uint32_t r = 0; r < 32; ++r) rows[r] = 0x80000001u | (0x12345u << r % 13) | (r << 8);
  const OglPixelStoreModes cases[] = {
      {0, 0, 0, 0, 0, 4, 0, 0}, {0, 1, 0, 0, 0, 4, 0, 0}, {0, 0, 40, 2, 3, 1, 0, 0},
      {0, 0, 0, 0, 0, 8, 0, 0}, {1, 1, 33, 1, 5, 2, 0, 0},
  };
  for (const OglPixelStoreModes &unpack : cases)
    for (const OglPixelStoreModes &pack : cases) {
      gl->pixelStore.unpack = unpack;
      gl->pixelStore.pack = pack;
      size_t size = 0;
      const std::vector<uint8_t> client = clientStipple(rows, unpack, &size);
      // As the client driver calls it: the client's pattern into a scratch.
      uint32_t scratch[32];
      std::memcpy(scratch, client.data(), sizeof scratch);
      DsmPixelBuffer source{const_cast<uint8_t *>(client.data()), 32, 32, GL_COLOR_INDEX, GL_BITMAP, 0, 0, 0, 0};
      DsmPixelBuffer destination{scratch, 32, 32, GL_COLOR_INDEX, GL_BITMAP, 1, 4, 0, 0};
      dsm.storePolygonStipple(&source, &destination);
      // Stored in one order: first column in the most significant bit.
      for (int r = 0; r < 32; ++r) {
        const uint8_t *row = reinterpret_cast<const uint8_t *>(scratch) + 4 * r;
        const uint32_t stored = uint32_t(row[0]) << 24 | uint32_t(row[1]) << 16 | uint32_t(row[2]) << 8 | row[3];
        ASSERT_EQ(stored, rows[size_t(r)]) << "row " << r << " unpack lsb " << int(unpack.lsbFirst) << " skip "
                                           << unpack.skipPixels << " alignment " << unpack.alignment;
      }
      size_t packedSize = 0;
      const std::vector<uint8_t> expected = clientStipple(rows, pack, &packedSize);
      std::vector<uint8_t> out(packedSize, 0);
      dsm.getPolygonStipple(scratch, out.data());
      ASSERT_EQ(out, expected) << "pack lsb " << int(pack.lsbFirst) << " skip " << pack.skipPixels << " alignment "
                               << pack.alignment;
    }
}

} // namespace
