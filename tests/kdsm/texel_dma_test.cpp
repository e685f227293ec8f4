// The DMA variant of packed texel downloads: which texels of a row go by
// DMA and which through the port, and that texels sent either way arrive
// in texture memory alike (a sub-image sent with DMA off into one texture
// and with DMA on into its twin must leave the same texels on the board).
#include <algorithm>

#include "dsm_texture_handles.h"
#include "texmem_fixture.h"

namespace {

// The plan is computed from numbers alone, so no board is needed. Rows copied as they stand keep
// the source's pitch: 10 RGBA texels with a skip of 2 are 40 bytes in a pitch of (10 + 2) * 4 =
// 48. Converted rows are packed, so their pitch equals their row bytes. The two size limits are
// just exceeded: 16400 * 4 = 65600 and (16 + 16376) * 4 = 65568, both above 65536.
TEST(TexelDmaPlan, RowsSplitBetweenDmaAndThePort) {
  const struct {
    const char *name;
    int32_t code;
    uint32_t texels, step, rowSkip, chunk;
    // An empty plan has dmaTexels 0, which means the port takes the whole row. wholeRows marks
    // rows copied without conversion, not rows without a rest: eight RGB texels go entirely by DMA
    // and still have it false.
    KdsmTexelDmaPlan expected;
  } cases[] = {
      {"16-bit row of 12 (24 bytes) goes whole", 5, 12, 1, 0, 65536, {12, true, 24, 24}},
      {"16-bit row of 13 sends 12 by DMA", 5, 13, 1, 0, 65536, {12, false, 24, 24}},
      {"16-bit row of 11 (22 bytes) goes through the port", 5, 11, 1, 0, 65536, {}},
      {"RGBA rows copied with their skip", 1, 10, 1, 2, 65536, {10, true, 40, 48}},
      {"a skip of odd bytes converts the rows", 9, 40, 1, 1, 65536, {32, false, 32, 32}},
      {"8-bit rows copied with their skip", 9, 40, 1, 8, 65536, {40, true, 40, 48}},
      {"RGB bytes are always converted", -1, 8, 1, 0, 65536, {8, false, 32, 32}},
      {"depth16 is always converted", 8, 16, 1, 0, 65536, {16, false, 32, 32}},
      {"a column run is converted", 1, 8, 10, 0, 65536, {8, false, 32, 32}},
      {"rows above 64 KB go through the port", 1, 16400, 1, 0, 65536, {}},
      {"a pitch longer than a buffer goes through the port", 1, 16, 1, 16376, 65536, {}},
      {"no DMA buffers", 1, 64, 1, 0, 0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const KdsmTexelDmaPlan p = vtKdsm_planTexelDma(c.code, c.texels, c.step, c.rowSkip, c.chunk);
    EXPECT_EQ(p.dmaTexels, c.expected.dmaTexels);
    EXPECT_EQ(p.wholeRows, c.expected.wholeRows);
    EXPECT_EQ(p.rowBytes, c.expected.rowBytes);
    EXPECT_EQ(p.pitch, c.expected.pitch);
  }
}

class TexelDma : public TexmemFixture {
protected:
  void TearDown() override {
    // The switch is a global, so it is put back here for the tests that follow, even if the test
    // body returned early from a failed assertion.
    g_textureDmaOff = 0;
    TexmemFixture::TearDown();
  }
  void subImage(DsmTextureHandleNode &node, uint32_t width, uint32_t height, int32_t code, uint32_t rowSkip,
                const std::vector<uint8_t> &source) {
    // Level, x and y stay zero, so the rectangle starts at texel (0, 0) of level 0.
    OglCmdTextureSubImage record{};
    record.header.subCommand = OGLCMD_TEXTURE_SUBIMAGE;
    record.width = width;
    record.height = height;
    record.source = reinterpret_cast<uintptr_t>(source.data());
    record.handleNode = reinterpret_cast<uintptr_t>(&node);
    record.sourceCode = code;
    record.rowSkip = rowSkip;
    EXPECT_EQ(escape(OPENGL_CMD, &record, sizeof record), 1u);
  }
  // Counts data-register writes since the last clearLog, which makes it the measure of what did
  // not travel by DMA.
  size_t portWords() const {
    return writesWhere([](uint32_t a) { return a == BOARD_REG_TEX_DATA; }).size();
  }
};

TEST_F(TexelDma, TexelsSentByDmaMatchThoseSentThroughThePort) {
  const struct {
    const char *name;
    int32_t source;    // sub-image source code
    // The two codes can differ, as with RGB bytes (2 becomes -1) and depth16 (11 becomes 8). The
    // record carries the source code, while the plan and the packing below are worked out from
    // this one.
    int32_t converter; // the download code it becomes
    uint16_t format;   // the texture's hardware texel format
    uint16_t side;
    uint32_t width, height, rowSkip;
  } cases[] = {
      {"RGBA whole rows", 1, 1, 1, 32, 16, 5, 2},
      {"RGBA 7 wide: 6 by DMA, 1 through the port", 1, 1, 1, 32, 7, 3, 0},
      {"RGB bytes", 2, -1, 2, 32, 8, 4, 0},
      {"BGR bytes, 9 wide", -5, -5, 2, 32, 9, 2, 0},
      {"16-bit RGBA", -3, -3, 1, 32, 6, 3, 1},
      {"BGRA whole rows", -4, -4, 1, 32, 6, 3, 2},
      {"LA16 whole rows", 3, 3, 3, 32, 8, 3, 0},
      {"LA8 whole rows", 4, 4, 4, 32, 16, 4, 0},
      {"LA8 converted, 13 wide", 4, 4, 4, 32, 13, 4, 3},
      {"L16 whole rows", 5, 5, 5, 32, 12, 4, 4},
      {"L16 converted, 13 wide", 5, 5, 5, 32, 13, 2, 0},
      {"depth16", 11, 8, 8, 32, 16, 3, 0},
      {"8-bit whole rows", 6, 9, 9, 32, 24, 3, 8},
      {"8-bit 27 wide: three through the port", 6, 9, 9, 32, 27, 3, 0},
      {"depth32 whole rows", 12, 12, 12, 32, 8, 3, 0},
      {"three chunks through both buffers", 1, 1, 1, 512, 512, 80, 0},
  };
  // Handles run on across the cases because the textures of earlier cases are not deleted.
  uint32_t handle = 100;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TestTexture viaPort, viaDma;
    for (TestTexture *t : {&viaPort, &viaDma}) {
      t->handle = handle++;
      t->format = c.format;
      t->width = t->height = c.side;
      // Both twins start from the same storage, so a difference found later comes from the way the
      // sub-image was sent.
      fillStorage(*t, 5);
      ASSERT_EQ(define(*t), 0u);
    }
    DsmTextureHandleNode portNode{viaPort.handle, 0, getSlot(viaPort), nullptr};
    DsmTextureHandleNode dmaNode{viaDma.handle, 0, getSlot(viaDma), nullptr};
    ASSERT_NE(portNode.slot, -1);
    ASSERT_NE(dmaNode.slot, -1);
    const uint32_t pixel = vtKdsm_sourcePixelBytes(c.converter);
    // The skip is counted in pixels, so it widens each row before the multiplication by the pixel
    // size.
    std::vector<uint8_t> source(size_t(c.width + c.rowSkip) * c.height * pixel);
    // Without the i >> 7 term the bytes would repeat every 256, and the 2048-byte rows of the
    // 512-wide case would be identical, hiding a row written in its neighbour's place.
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 37 + (i >> 7) + 11);

    g_textureDmaOff = 1;
    clearLog();
    subImage(portNode, c.width, c.height, c.source, c.rowSkip, source);
    // Texels in one port word: two for codes 4 to 8, four for 9 to 11, otherwise one. A row starts
    // a new word, so the count is rounded up per row: LA8 13 wide takes 7 words a row, 28 for four
    // rows.
    const uint32_t packing = c.converter >= 4 && c.converter <= 8 ? 2 : c.converter >= 9 && c.converter <= 11 ? 4 : 1;
    EXPECT_EQ(portWords(), c.height * ((c.width + packing - 1) / packing)) << "all through the port";

    g_textureDmaOff = 0;
    clearLog();
    subImage(dmaNode, c.width, c.height, c.source, c.rowSkip, source);
    const KdsmTexelDmaPlan plan = vtKdsm_planTexelDma(c.converter, c.width, 1, c.rowSkip, 65536);
    // A case that planned no DMA would compare the port with itself and prove nothing.
    ASSERT_NE(plan.dmaTexels, 0u);
    // RGBA 7 wide leaves one texel after the 6 sent by DMA, so three rows need three port words.
    EXPECT_EQ(portWords(), c.height * ((c.width - plan.dmaTexels + packing - 1) / packing)) << "the rest";
    EXPECT_EQ(board_peek(board_, BOARD_REG_TEX_SWIZZLE), KDSM_SWIZZLE_NORMAL);

    const KdsmTextureObject *a = object(viaPort.handle), *b = object(viaDma.handle);
    uint32_t differing = 0, changed = 0;
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        bool found = false;
        const uint32_t want = boardTexel(a, 0, x, y), got = boardTexel(b, 0, x, y, &found);
        // A texel that the board does not hold for the DMA twin counts as a difference too.
        differing += want != got || !found;
        // Samples the diagonal for nonzero texels, so two textures left blank alike cannot pass as
        // equal.
        changed += x == y && got != 0;
      }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(changed, 0u);
  }
  EXPECT_EQ(invariantFailure(), "");
}

TEST_F(TexelDma, TheLoaderSendsWholeTexturesByDmaAndTheyReadBack) {
  // 16 x 16 RGBA8 in framed storage: rows of 16 texels 18 apart go whole.
  TestTexture t;
  t.handle = 7;
  t.format = 1;
  t.width = t.height = 16;
  t.levels = 5;
  fillStorage(t, 9);
  // Kept because the storage is zeroed and then refilled from the board below.
  const std::vector<uint8_t> original = t.storage;
  ASSERT_EQ(define(t), 0u);
  clearLog();
  const int32_t slot = getSlot(t);
  ASSERT_NE(slot, -1);
  // Level 0 alone would take 256 port words at one texel a word. The four smaller levels have 64 +
  // 16 + 4 + 1 = 85 texels, so a limit of 128 leaves room for them but not for level 0.
  EXPECT_LT(portWords(), 16u * 16 / 2) << "level 0 went by DMA";
  // Marked modified, the texels come back from the board as they were sent.
  std::fill(t.storage.begin(), t.storage.end(), 0);
  EXPECT_EQ(slotOp(2, slot, 7), 1u);
  changed(t);
  const KdsmTextureObject *o = object(7);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      uint32_t sent;
      // The frame shifts texel (x, y) by one row and one column in rows of 18: texel (0, 0) is at
      // index 19, byte 76.
      std::memcpy(&sent, original.data() + 4 * ((y + 1) * 18 + x + 1), 4);
      uint32_t back;
      std::memcpy(&back, t.storage.data() + 4 * ((y + 1) * 18 + x + 1), 4);
      ASSERT_EQ(back, sent) << x << "," << y;
      // Red and blue change places between storage and board: 0x44332211 in storage is held as
      // 0x44112233.
      ASSERT_EQ(boardTexel(o, 0, x, y), (sent & 0xFF) << 16 | (sent & 0xFF00) | (sent >> 16 & 0xFF) | (sent & 0xFF000000))
          << "held as 0xAARRGGBB";
    }
}

} // namespace
