// Client strides: row length, skips, alignment 1/2/4/8 and odd widths, on
// the way in (store into texels) and on the way out (pack), each against a
// canary-guarded client buffer.
#include "texel_formats.h"
#include "pixel_fixture.h"

namespace pixel_test {
namespace {

// A rowLength of 0 means that rows are as long as width, as in OpenGL itself.
struct Stride {
  int32_t alignment, rowLength, skipRows, skipPixels, width, height;
};

// The client layout the modes describe, 3-byte RGB pixels.
struct Layout {
  // first is the byte offset of the image's first pixel. size() counts whole rows from there, so
  // it reaches past the last pixel written, and the tests can check those bytes too.
  int64_t rowBytes, first;
  int64_t size(int32_t height) const { return first + rowBytes * height; }
};
// For {4, 9, 1, 2, 5, 3} a row is 9 * 3 = 27 bytes, rounded up to 28; first is 28 + 2 * 3 = 34 and
// size(3) is 34 + 84 = 118, while the last pixel ends at byte 105.
Layout layoutOf(const Stride &s) {
  const int64_t n = s.rowLength ? s.rowLength : s.width;
  const int64_t row = (n * 3 + s.alignment - 1) / s.alignment * s.alignment;
  return {row, row * s.skipRows + 3 * s.skipPixels};
}

// Where rowLength is set, skipPixels + width must stay within it (2 + 5 of 9, 1 + 3 of 6, 3 + 1 of
// 4), or the rows would overlap and the expected bytes would be ambiguous.
const Stride kStrides[] = {
    {1, 0, 0, 0, 3, 2}, {2, 0, 0, 0, 3, 3}, {4, 0, 0, 0, 5, 3}, {8, 0, 0, 0, 7, 2},
    {4, 9, 1, 2, 5, 3}, {8, 6, 2, 1, 3, 4}, {2, 0, 1, 0, 1, 5}, {1, 4, 0, 3, 1, 1},
};

// For these cases the sum stays below 256 and leaves 1 to 4 modulo 8, so no pixel byte can equal
// the 0xEE or 0x77 filler of the client buffers.
uint8_t valueAt(int32_t x, int32_t y, int c) { return uint8_t(40 * y + 8 * x + c + 1); }

TEST_F(PixelEngine, StoreReadsOnlyThePixelsTheUnpackModesName) {
  for (const Stride &s : kStrides) {
    unpack.alignment = s.alignment;
    unpack.rowLength = s.rowLength;
    unpack.skipRows = s.skipRows;
    unpack.skipPixels = s.skipPixels;
    const Layout l = layoutOf(s);
    std::vector<uint8_t> client(size_t(l.size(s.height) + 16), 0xEE); // everything else reads as 0xEE
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        for (int c = 0; c < 3; ++c) client[size_t(l.first + l.rowBytes * y + 3 * x + c)] = valueAt(x, y, c);
    // Texels in a framed row of width + 2, stored at (1, 1).
    const int32_t rowTexels = s.width + 2;
    // The frame of one texel on each side keeps its 0x11 unless the store misplaces a row or
    // column; the canaries catch writes that go further out.
    Guarded texels(size_t(rowTexels * (s.height + 2) * 4), 0x11);
    DsmPixelBuffer source{client.data(), s.width, s.height, GL_RGB, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
    // The start is one row and one texel into the buffer. The stride given is that of the framed
    // row, not of the image, so each row has to skip two frame texels.
    DsmPixelBuffer destination{texels.data() + (rowTexels + 1) * 4, s.width, s.height, DSM_TEXEL_RGBA8, 0, 4,
                               rowTexels * 4, 0, 0};
    for (uint32_t flags : {0u, uint32_t(DSM_STAGE_TRANSFER)}) { // the fast path and the per-pixel path
      // The transfer set up by the fixture is an identity, so the same expected values hold for
      // both paths.
      env().pathFlags = DSM_STAGE_UNPACK | flags;
      vtCorvanDSM_pixelTransferStore(&source, &destination);
      // Running from -1 to the height and width inclusive takes in the whole frame as well as the
      // image.
      for (int32_t y = -1; y <= s.height; ++y)
        for (int32_t x = -1; x <= s.width; ++x) {
          const uint8_t *t = texels.data() + ((y + 1) * rowTexels + x + 1) * 4;
          const bool inside = x >= 0 && y >= 0 && x < s.width && y < s.height;
          for (int c = 0; c < 4; ++c) {
            // The RGB source has no alpha, so the fourth byte must be stored as full, 0xFF.
            const uint8_t expected = !inside ? 0x11 : c < 3 ? valueAt(x, y, c) : 0xFF;
            ASSERT_EQ(t[c], expected) << "alignment " << s.alignment << " row length " << s.rowLength << " at " << x
                                      << "," << y << " component " << c << " flags " << flags;
          }
        }
      EXPECT_TRUE(texels.guardsIntact());
    }
  }
}

TEST_F(PixelEngine, PackWritesOnlyThePixelsThePackModesName) {
  for (const Stride &s : kStrides) {
    pack.alignment = s.alignment;
    pack.rowLength = s.rowLength;
    pack.skipRows = s.skipRows;
    pack.skipPixels = s.skipPixels;
    const Layout l = layoutOf(s);
    // The texel image: RGBA8 rows with a gap of one texel.
    const int32_t rowTexels = s.width + 1;
    std::vector<uint8_t> texelBytes(size_t(rowTexels * s.height * 4), 0);
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        for (int c = 0; c < 4; ++c) texelBytes[size_t((y * rowTexels + x) * 4 + c)] = valueAt(x, y, c);
    Guarded client(size_t(l.size(s.height)), 0x77);
    // The stride includes the gap texel, so a pack that took rows as tightly placed would read the
    // second row one texel early.
    DsmPixelBuffer texels{texelBytes.data(), s.width, s.height, DSM_TEXEL_RGBA8, 0, 4, rowTexels * 4, 0, 0};
    DsmPixelBuffer out{client.data(), s.width, s.height, GL_RGB, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
    vtCorvanDSM_packTexelsToClient(&texels, &out);
    // Comparing the whole buffer also checks skipped rows, skipped pixels and alignment padding:
    // they must keep their 0x77.
    std::vector<uint8_t> expected(client.size(), 0x77);
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        for (int c = 0; c < 3; ++c) expected[size_t(l.first + l.rowBytes * y + 3 * x + c)] = valueAt(x, y, c);
    EXPECT_EQ(std::vector<uint8_t>(client.data(), client.data() + client.size()), expected)
        << "alignment " << s.alignment << " row length " << s.rowLength << " skips " << s.skipRows << ","
        << s.skipPixels;
    EXPECT_TRUE(client.guardsIntact());
  }
}

TEST_F(PixelEngine, ABitmapRowStrideRoundsBitsToBytesThenToTheAlignment) {
  // No pixel data is needed, since only the shape of the image goes into the stride.
  DsmPixelBuffer bitmap{nullptr, 9, 1, GL_COLOR_INDEX, GL_BITMAP, 0, 0, 0, 0};
  unpack.alignment = 1;
  // 9 bits take 2 bytes; alignment 4 makes that 4. With a row length of 70 the width no longer
  // counts: 70 bits take 9 bytes, and alignment 8 makes them 16.
  EXPECT_EQ(vtCorvanDSM_unpackRowBytes(&bitmap, 1, 1), 2);
  unpack.alignment = 4;
  EXPECT_EQ(vtCorvanDSM_unpackRowBytes(&bitmap, 1, 1), 4);
  unpack.rowLength = 70;
  unpack.alignment = 8;
  EXPECT_EQ(vtCorvanDSM_unpackRowBytes(&bitmap, 1, 1), 16);
  // A copy in progress reads stage rows padded to whole words, whatever the
  // modes.
  env().pathFlags = DSM_PATH_COPY;
  // Row length 70 and alignment 8 are still set and would give 216 bytes here. The copy path
  // ignores them: 5 * 3 = 15 bytes round up to 16.
  DsmPixelBuffer rgb{nullptr, 5, 1, GL_RGB, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
  EXPECT_EQ(vtCorvanDSM_unpackRowBytes(&rgb, 3, 0), 16);
  DsmPixelBuffer stencil{nullptr, 21, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
  EXPECT_EQ(vtCorvanDSM_unpackRowBytes(&stencil, 1, 0), 24);
}

} // namespace
} // namespace pixel_test
