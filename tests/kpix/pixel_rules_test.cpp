// The rules of the pixel commands that no single escape shows on its own:
// the pixel-centre rule under zoom, the block clip, the draw-image clip, the
// read conversions at their edges, and the span writers' register traffic
// on the module bound to a board.
#include <cmath>
#include <vector>

#include <GL/gl.h>

#include "board/board.h"
#include "kdsm/kdsm_fixture.h"
#include "kdsm_pixels.h"

namespace {

TEST(KpixZoom, DestinationPixelsAreThoseWhoseCentresLieInTheSourcePixelsInterval) {
  const struct {
    double raster, zoom;
    int column;
    bool any;
    int first, last; // in the zoom's direction
  } cases[] = {
      {10.0, 1.0, 0, true, 10, 10},  {10.0, 1.0, 3, true, 13, 13},  // unzoomed: raster + column
      {0.0, 1.5, 0, true, 0, 0},     {0.0, 1.5, 1, true, 1, 2},     {0.0, 1.5, 2, true, 3, 3},
      {10.0, -1.0, 0, true, 9, 9},   {10.0, -1.0, 1, true, 8, 8},   // mirrored
      {10.0, -2.0, 1, true, 7, 6},                                  // runs start at the high end going down
      {5.0, 0.0, 0, false, 0, 0},    {5.0, 0.25, 1, false, 0, 0},   // no centre inside
      {9.5, 1.0, 0, true, 9, 9},     {10.49, 1.0, 0, true, 10, 10},
      {-3.0, 1.0, 1, true, -2, -2},  {1e9, 1.0, 0, false, 0, 0},    // beyond the board's coordinates
  };
  for (const auto &c : cases) {
    KdsmPixelRun run{};
    const bool any = vtKdsm_pixelInterval(c.raster + c.column * c.zoom, c.raster + (c.column + 1) * c.zoom, run);
    EXPECT_EQ(any, c.any) << c.raster << " zoom " << c.zoom << " column " << c.column;
    if (any && c.any) {
      EXPECT_EQ(run.first, c.first) << c.raster << " zoom " << c.zoom << " column " << c.column;
      EXPECT_EQ(run.last, c.last) << c.raster << " zoom " << c.zoom << " column " << c.column;
    }
  }
  KdsmPixelRun run{};
  EXPECT_FALSE(vtKdsm_pixelInterval(std::nan(""), 1.0, run));
}

TEST(KpixZoom, ABlockIsCutToTheClipRectangleWithoutMovingTheOthers) {
  const KdsmRect rect{10, 5, 20, 15}; // rows 5-14 from the top of a 40-row window: 25-34 from the bottom
  const struct {
    int x0, y0, x1, y1;
    bool visible;
    KdsmBlock block;
  } cases[] = {
      {12, 26, 13, 27, true, {12, 26, 2, 2}},  // inside
      {8, 26, 11, 26, true, {10, 26, 2, 1}},   // cut on the left
      {18, 33, 22, 36, true, {18, 33, 2, 2}},  // cut on the right and at the top
      {5, 26, 9, 26, false, {}},               // left of it
      {20, 26, 21, 26, false, {}},             // right edge is exclusive
      {12, 20, 12, 24, false, {}},             // below
      {12, 35, 12, 36, false, {}},             // above
  };
  for (const auto &c : cases) {
    KdsmBlock b{};
    ASSERT_EQ(vtKdsm_clipPixelBlock(c.x0, c.y0, c.x1, c.y1, rect, 40, b), c.visible) << c.x0 << "," << c.y0;
    if (c.visible) {
      EXPECT_EQ(b.x, c.block.x);
      EXPECT_EQ(b.y, c.block.y);
      EXPECT_EQ(b.count, c.block.count);
      EXPECT_EQ(b.rows, c.block.rows);
    }
  }
}

TEST(KpixDrawClip, TheImageStartsAtTheRasterPixelAndSkipsWhatFallsOffTheWindow) {
  uint8_t image[64];
  KdsmDrawImageInput in{};
  in.source = DsmPixelBuffer{image, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, 0, 0};
  in.unpack.alignment = 8;
  in.windowWidth = 20;
  in.windowHeight = 10;
  const uintptr_t base = reinterpret_cast<uintptr_t>(image);
  const struct {
    float rx, ry;
    int32_t rowLength, skipRows, skipPixels;
    uint32_t answer;
    KdsmDrawClip clip;
  } cases[] = {
      {9.5f, 2.0f, 0, 0, 0, 0, {9, 2, 4, 3, 16, 0, base}},
      {10.0f, 2.0f, 0, 0, 0, 0, {10, 2, 4, 3, 16, 0, base}},
      {10.49f, 2.0f, 0, 0, 0, 0, {10, 2, 4, 3, 16, 0, base}},
      {-2.0f, -1.0f, 0, 0, 0, 0, {0, 0, 2, 2, 16, 0, base + 16 + 8}},      // whole pixels and pitches skipped
      {18.0f, 8.0f, 0, 0, 0, 0, {18, 8, 2, 2, 16, 0, base}},               // cut at the window's extent
      {0.0f, 0.0f, 5, 1, 2, 0, {0, 0, 4, 3, 24, 0, base + 24 + 8}},        // row length 5: pitch 20 aligned to 24
      {-4.0f, 0.0f, 0, 0, 0, 1, {}},                                        // nothing left
      {float(1e30), 0.0f, 0, 0, 0, 1, {}},                                  // no such raster position
  };
  for (const auto &c : cases) {
    in.rasterX = c.rx, in.rasterY = c.ry;
    in.unpack.rowLength = c.rowLength, in.unpack.skipRows = c.skipRows, in.unpack.skipPixels = c.skipPixels;
    KdsmDrawClip clip{};
    ASSERT_EQ(vtKdsm_clipDrawImage(in, 4, clip), c.answer) << c.rx << "," << c.ry;
    if (c.answer == 0) {
      EXPECT_EQ(clip.x, c.clip.x) << c.rx;
      EXPECT_EQ(clip.y, c.clip.y) << c.ry;
      EXPECT_EQ(clip.width, c.clip.width) << c.rx;
      EXPECT_EQ(clip.height, c.clip.height) << c.ry;
      EXPECT_EQ(clip.pitch, c.clip.pitch);
      EXPECT_EQ(clip.start, c.clip.start) << c.rx << "," << c.ry;
    }
  }
  in.unpack.alignment = 3; // no alignment a client driver keeps
  KdsmDrawClip clip{};
  EXPECT_EQ(vtKdsm_clipDrawImage(in, 4, clip), 1u);
}

TEST(KpixConvert, ReadConversionsAtTheirEdges) {
  // Red 5 of a 3-3-2 pixel widens to 0xB6, and to 0xB6DB6D as a fraction.
  const uint32_t pixel = 5u << 5;
  uint32_t narrow = 0, wide[4] = {};
  vtKdsm_convertRgb332(&narrow, 1, &pixel);
  vtKdsm_convertRgb332Wide(wide, 1, &pixel);
  EXPECT_EQ(narrow & 0xFF, 0xB6u);
  EXPECT_EQ(narrow >> 24, 0xFFu);
  EXPECT_EQ(wide[0], 0xB6DB6Du);
  EXPECT_EQ(wide[3], 0xFFFFFFu);
  // An identity transfer keeps a full component full in the wide form: it
  // must not round up to 2^24, which a byte read would wrap to 0.
  KdsmTransferState identity{};
  for (int k = 0; k < 4; ++k) identity.scale[k] = 1.0f;
  uint32_t full[4] = {0xFFFFFFu, 0, 0x808080u, 0xFFFFFFu};
  vtKdsm_transferColorWide(full, 1, identity);
  EXPECT_EQ(full[0], 0xFFFFFFu);
  EXPECT_EQ(full[1], 0u);
  EXPECT_EQ(full[2], 0x808080u);
  EXPECT_EQ(full[3], 0xFFFFFFu);
  // Luminance is the rounded-up average before the type conversion.
  const uint32_t grey = 10 | 20 << 8 | 31 << 16 | 0xFF000000u;
  uint8_t l = 0;
  vtKdsm_packer(5 * KDSM_PACK_TYPES + 1)(&grey, &l, 1, 0);
  EXPECT_EQ(l, 20);
  // Index shifts: left, and arithmetic right of a negative index.
  KdsmTransferState s{};
  uint32_t row[2] = {3, 0x80000000u};
  s.indexShift = 2;
  s.indexOffset = 1;
  vtKdsm_transferIndex(row, 1, s);
  EXPECT_EQ(row[0], 13u);
  s.indexShift = -4;
  s.indexOffset = 0;
  vtKdsm_transferIndex(row + 1, 1, s);
  EXPECT_EQ(row[1], 0xF8000000u); // every bit kept: the packer masks to the type
  // The depth transfer saturates at the top.
  s.depthScale = 1.0f;
  s.depthBias = 1.0f;
  uint32_t depth = 5;
  vtKdsm_transferDepth(&depth, 1, s);
  EXPECT_EQ(depth, 0xFFFFFFFFu);
  // The telling packer: blue, green, red, alpha.
  const uint32_t bgra = 0x44332211;
  uint8_t out[4];
  vtKdsm_packBgraUnsignedByte(&bgra, out, 1, 0);
  EXPECT_EQ((std::vector<uint8_t>(out, out + 4)), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44}));
  // The index and depth packers are one function in both halves; past the
  // table there is none.
  for (uint32_t f : {10u, 11u})
    for (uint32_t t = 0; t < KDSM_PACK_TYPES; ++t)
      EXPECT_EQ(vtKdsm_packer(f * KDSM_PACK_TYPES + t), vtKdsm_packer(KDSM_PACK_HALF + f * KDSM_PACK_TYPES + t));
  EXPECT_NE(vtKdsm_packer(0), vtKdsm_packer(KDSM_PACK_HALF));
  EXPECT_EQ(vtKdsm_packer(2 * KDSM_PACK_HALF), nullptr);
}

class KpixSpans : public KdsmFixture {
protected:
  void SetUp() override {
    KdsmFixture::SetUp();
    bindModule(1280, 1024, 32);
    kdsmModule()->ranges[0].mappedAddress = board_space(world_.board) + kPort;
    clearLog();
  }
  static constexpr uint32_t kPort = 0x1000000;
};

TEST_F(KpixSpans, AStencilSpanStoresWholeWordsThenThePartialOneUnderTheMask) {
  const uint32_t words[2] = {0x01020304, 0x05060000};
  vtKdsm_writeStencilSpan(words, 6, 2, 10.0f, 20.0f);
  const uint32_t a = kPort + 4 * 10 + 8192 * 20;
  const std::vector<RegWrite> expected = {
      {a, words[0]},          {0xA0082C, 0xC0000000}, {a + 16, words[1]},        {0xA0082C, 0xFFFFFFFF},
      {a + 8192, words[0]},   {0xA0082C, 0xC0000000}, {a + 8192 + 16, words[1]}, {0xA0082C, 0xFFFFFFFF}};
  EXPECT_EQ(writesWhere([](uint32_t address) { return address == 0xA0082C || address >= kPort; }), expected);
  clearLog();
  vtKdsm_writeStencilSpan(words, 0, 2, 10.0f, 20.0f);
  vtKdsm_writeStencilSpan(words, 4, 0, 10.0f, 20.0f);
  // Far off the aperture either way: nothing, and no offset overflows.
  for (const float far : {3e38f, -3e38f, 3e9f})
    vtKdsm_writeStencilSpan(words, 4, 1, far, far);
  EXPECT_TRUE(writes().empty());
}

TEST_F(KpixSpans, ABitmapSpanSendsWholeWordsWithTheBitsBeyondItCleared) {
  // 40 bits: the second word keeps its first 8 bits (its first byte).
  uint32_t words[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  vtKdsm_writeBitmapSpan(words, 40, 3, 7, 9);
  EXPECT_EQ(words[1], 0x000000FFu);
  std::vector<RegWrite> expected;
  for (uint32_t i = 0; i < 3; ++i) {
    expected.push_back({0xAC1000, (9 + i) << 16 | 7});
    expected.push_back({0xA60000, 0xFFFFFFFF});
    expected.push_back({0xA60000, 0xFF000000});
  }
  EXPECT_EQ(writesWhere([](uint32_t address) { return address == 0xAC1000 || address == 0xA60000; }), expected);
}

// A covering window's run of columns hidden from a row of board words at
// every pixel size (four bytes, two halves, one word a pixel) and every
// column of a word its edges fall on: exactly the covered pixels read 0,
// wherever a pixel sits in its word (the first in the most significant
// part).
TEST(KpixVisibleRegion, CoveredPixelsAreHiddenWhereverTheyLieInTheirWord) {
  constexpr int32_t kRowX = 100, kRowY = 7, kCount = 16;
  for (uint32_t perWord : {4u, 2u, 1u})
    for (int32_t first = 0; first < 4; ++first)
      for (int32_t length : {1, 2, 3, 5}) {
        // Visible: the row's columns left of the covered run and right of it.
        KdsmClipChunk chunk{};
        chunk.count = 2;
        chunk.rects[0] = KdsmRect{kRowX - 50, 0, kRowX + first, 50};
        chunk.rects[1] = KdsmRect{kRowX + first + length, 0, kRowX + 100, 50};
        KdsmWindow record{};
        record.clipList = &chunk;
        const uint32_t bits = 32 / perWord, pixelMask = perWord == 1 ? ~0u : (1u << bits) - 1;
        std::vector<uint32_t> words(kCount / perWord, 0xFFFFFFFFu);
        vtKdsm_hideCoveredPixels(&record, kRowX, kRowY, kCount, words.data(), perWord);
        for (int32_t i = 0; i < kCount; ++i) {
          const uint32_t pixel = words[size_t(i) / perWord] >> bits * (perWord - 1 - uint32_t(i) % perWord) & pixelMask;
          const bool hidden = i >= first && i < first + length;
          EXPECT_EQ(pixel, hidden ? 0 : pixelMask)
              << perWord << " a word, run " << first << "+" << length << ", pixel " << i;
        }
      }
}

} // namespace
