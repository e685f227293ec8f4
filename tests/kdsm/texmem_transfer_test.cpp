// Loading textures into the board's texture memory and reading them back:
// every texel format both ways, borders of every dimension, tiled levels in
// the chips' pages, and texels that were newer in texture memory surviving
// an eviction.
#include "texmem_fixture.h"

namespace {

class TexmemTransfer : public TexmemFixture {
protected:
  // Defines and places a texture; its storage filled first.
  const KdsmTextureObject *place(TestTexture &t) {
    fillStorage(t, t.handle);
    EXPECT_EQ(define(t), 0u);
    EXPECT_NE(getSlot(t), -1);
    return object(t.handle);
  }
  // Marks the texture modified, clears the client's copy and asks for it
  // back: the storage must come back whole.
  // Every texel the chips hold (the texels of every level, and the frame
  // where it is a border) comes back; the rest of the storage stays as the
  // client left it.
  void expectRoundTrip(TestTexture &t) {
    const KdsmTextureObject *o = object(t.handle);
    ASSERT_NE(o, nullptr);
    const std::vector<uint8_t> original = t.storage;
    const std::vector<bool> held = heldTexels(*o, (t.flags & 2) != 0);
    EXPECT_EQ(slotOp(2, o->slot, t.handle), 1u);
    std::fill(t.storage.begin(), t.storage.end(), 0);
    changed(t);
    const uint32_t bytes = o->bytesPerTexel;
    size_t wrong = 0;
    for (size_t i = 0; i < t.storage.size(); ++i)
      wrong += t.storage[i] != (held[i / bytes] ? original[i] : 0);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(tables().slotStatus[uint32_t(o->slot) >> 4].modifiedCount, 0u);
  }
  static std::vector<bool> heldTexels(const KdsmTextureObject &o, bool border) {
    std::vector<bool> held(vtKdsm_texelCount(&o), false);
    for (uint32_t level = 0; level < o.levels; ++level) {
      uint32_t size[3];
      vtKdsm_levelSize(&o, level, size);
      const int64_t f = o.frame, w = size[0], h = size[1], d = size[2];
      const uint64_t start = vtKdsm_levelOffset(&o, level);
      const int64_t zs = o.dimension == 3 ? d + 2 * f : 1;
      for (int64_t z = 0; z < zs; ++z)
        for (int64_t y = 0; y < h + 2 * f; ++y)
          for (int64_t x = 0; x < w + 2 * f; ++x) {
            const bool inX = x >= f && x < w + f, inY = y >= f && y < h + f;
            const bool inZ = o.dimension < 3 || (z >= f && z < d + f);
            bool keep = inX && inY && inZ;
            if (border && o.dimension >= 2)
              keep = true;
            if (border && o.dimension == 1 && inY)
              keep = true;
            held[start + uint64_t((z * (h + 2 * f) + y) * (w + 2 * f) + x)] = keep;
          }
    }
    return held;
  }
  // Texel (x, y) of level 0 as the client stores it (framed storage).
  static uint32_t storedTexel(const TestTexture &t, uint32_t x, uint32_t y) {
    const uint32_t bytes = texelBytes(t.format), f = t.flags & 1;
    const size_t index = (size_t(y) + f) * (t.width + 2 * f) + x + f;
    uint32_t v = 0;
    std::memcpy(&v, t.storage.data() + index * bytes, bytes);
    return v;
  }
};

// What the chips hold for a texel the client stores as `v`: RGBA bytes as
// 0xAARRGGBB, luminance-alpha with luminance on top, others as they are.
uint32_t chipTexel(uint32_t format, uint32_t v) {
  switch (format) {
  case 1: return (v & 0xFF000000u) | (v & 0xFFu) << 16 | (v & 0xFF00u) | (v >> 16 & 0xFFu);
  case 3: return v << 16 | v >> 16;
  case 4: return (v & 0xFFu) << 8 | v >> 8;
  default: return v;
  }
}

TEST_F(TexmemTransfer, EveryFormatReachesTheChipsAndComesBack) {
  const uint16_t formats[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  uint32_t handle = 1;
  for (uint16_t format : formats) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    TestTexture t;
    t.handle = handle++;
    t.format = format;
    t.width = 16;
    t.height = 8;
    t.levels = 5;
    const KdsmTextureObject *o = place(t);
    ASSERT_NE(o, nullptr);
    for (const auto &[x, y] : {std::pair{0u, 0u}, std::pair{15u, 7u}, std::pair{6u, 3u}}) {
      bool found = false;
      EXPECT_EQ(boardTexel(o, 0, x, y, &found), chipTexel(format, storedTexel(t, x, y))) << x << "," << y;
      EXPECT_TRUE(found);
    }
    expectRoundTrip(t);
  }
  EXPECT_EQ(invariantFailure(), "");
}

TEST_F(TexmemTransfer, BordersOfEveryDimensionComeBack) {
  const struct {
    const char *name;
    uint16_t dimension, width, height, depth, levels;
  } cases[] = {
      {"one dimension", 1, 32, 0, 0, 6},
      {"two dimensions", 2, 8, 4, 0, 4},
      {"three dimensions", 3, 8, 4, 2, 4},
  };
  uint32_t handle = 40;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TestTexture t;
    t.handle = handle++;
    t.flags = 1 | 2;
    t.format = 4;
    t.dimension = c.dimension;
    t.width = c.width;
    t.height = c.height;
    t.depth = c.depth;
    t.levels = c.levels;
    place(t);
    expectRoundTrip(t);
  }
}

TEST_F(TexmemTransfer, TiledLevelsLieInTheirPages) {
  TestTexture t;
  t.handle = 7;
  t.format = 9;
  t.width = t.height = 1024;
  t.flags = 1 | 0x40;
  const KdsmTextureObject *o = place(t);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(tables().slotGroups[0].pageCount, 4u);
  EXPECT_EQ(boardTexturePageCount(board_, 0), 4u);
  for (const auto &[x, y] : {std::pair{0u, 0u}, std::pair{700u, 900u}, std::pair{1023u, 1023u}}) {
    BoardTexelKey key{0, 0, 2, 10, 10, 1, 0, x, y, 0};
    size_t offset = 0;
    ASSERT_TRUE(boardTextureTexelOffset(board_, &key, &offset));
    // Tile (x / 512, y / 512) of its page, row-major inside it.
    EXPECT_EQ(offset % BOARD_TEXTURE_PAGE_BYTES, size_t(y % 512) * 512 + x % 512);
    uint8_t raw = 0;
    ASSERT_TRUE(boardTextureMemoryRead(board_, 2, offset, &raw, 1));
    EXPECT_EQ(raw, storedTexel(t, x, y)) << x << "," << y << " offset " << offset;
  }
  // The four tiles sit in pages of alternating banks.
  uint32_t bankPages[2] = {};
  for (uint32_t page = 0; page < KDSM_TEXTURE_PAGES; ++page)
    if (tables().pageOwner[page] == 0)
      ++bankPages[page / KDSM_BANK_PAGES];
  EXPECT_EQ(bankPages[0], 2u);
  EXPECT_EQ(bankPages[1], 2u);
  expectRoundTrip(t);
}

TEST_F(TexmemTransfer, ModifiedTexelsSurviveEvictionAndAreLoadedAgain) {
  TestTexture a;
  a.handle = 1;
  a.format = 1;
  a.width = a.height = 512;
  a.flags = 1 | 0x40;
  const KdsmTextureObject *o = place(a);
  ASSERT_EQ(o->slot, 0);
  // A texel changed in texture memory only, as a direct download leaves it.
  BoardTexelKey key{0, 0, 2, 9, 9, 4, 0, 5, 6, 0};
  ASSERT_TRUE(boardTextureTexelWrite(board_, &key, 0xDEADBEEFu));
  EXPECT_EQ(slotOp(2, 0, 1), 1u);
  // Newer textures of a higher priority push it out.
  std::vector<TestTexture> others(32);
  for (uint32_t i = 0; i < 32; ++i) {
    others[i].handle = 10 + i;
    others[i].format = 1;
    others[i].width = others[i].height = 512;
    others[i].flags = 1 | 0x40;
    others[i].priority = 9;
    ASSERT_EQ(define(others[i]), 0u);
    getSlot(others[i]);
  }
  ASSERT_EQ(o->slot, -1);
  ASSERT_NE(o->kernelCopy, nullptr);
  const size_t at = (size_t(6 + 1) * 514 + 5 + 1) * 4;
  const uint8_t rgba[4] = {0xAD, 0xBE, 0xEF, 0xDE};
  EXPECT_EQ(std::memcmp(o->kernelCopy + at, rgba, 4), 0);
  // Room again; the next get-slot loads the kept texels.
  remove(others[3]);
  EXPECT_NE(getSlot(a), -1);
  EXPECT_EQ(boardTexel(o, 0, 5, 6), 0xDEADBEEFu);
  EXPECT_EQ(boardTexel(o, 0, 4, 6), chipTexel(1, storedTexel(a, 4, 6)));
  // And the client's copy gets them when it asks.
  changed(a);
  EXPECT_EQ(std::memcmp(a.storage.data() + at, rgba, 4), 0);
  EXPECT_EQ(invariantFailure(), "");
}

TEST_F(TexmemTransfer, ATextureWithoutStorageIsPlacedButLoadsNothing) {
  TestTexture t;
  t.handle = 3;
  ASSERT_EQ(define(t), 0u); // level-0 data 0
  const int32_t slot = getSlot(t);
  ASSERT_NE(slot, -1);
  bool found = true;
  boardTexel(object(3), 0, 0, 0, &found);
  EXPECT_FALSE(found);
}

} // namespace
