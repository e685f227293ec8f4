// Texel DMA rows and mipmap generation in the board's texture memory: DMA
// rows land as the port's words would, never outside what the chips hold,
// and the generator makes the level below, slice pair by slice pair in
// three dimensions, for the member the texture unit's base names.
#include <algorithm>
#include <vector>

#include "board/texture_memory.h"
#include "board_fixture.h"

namespace {

class BoardTexelDma : public BoardTest {
protected:
  // Maps page `page` to member `member` of group 3 under chip mode `mode`
  // (packing bits `packing`) with the descriptor word's dimension and sizes.
  void mapMember(uint32_t page, uint32_t member, uint32_t mode, uint32_t packing, uint32_t dimension, uint32_t log2,
                 uint32_t z = 0) {
    write(BOARD_REG_TEX_GROUP, 3 << 8);
    write(BOARD_REG_TEX_PAGE, page);
    write(BOARD_REG_TEX_DOWNLOAD_CONTROL, 0x20 << 16 | mode << 12 | 0x400 | packing);
    write(BOARD_REG_TEX_DOWNLOAD_ADDRESS, 0);
    write(BOARD_REG_TEX_DESCRIPTOR, z | log2 << 16 | log2 << 20 | member << 24 | (dimension - 1) << 28);
    write(BOARD_REG_TEX_ACCESS_MODE, 6);
  }
  uint32_t texel(uint32_t member, uint32_t dimension, uint32_t log2, uint32_t level, uint32_t bytes, uint32_t x,
                 uint32_t y, uint32_t z = 0, bool *found = nullptr) {
    const BoardTexelKey k{3, member, dimension, log2, log2 - level, bytes, 0, x, y, z};
    bool ignored;
    return boardTextureTexelRead(board, 0, &k, found ? found : &ignored);
  }
  void put(uint32_t member, uint32_t dimension, uint32_t log2, uint32_t bytes, uint32_t x, uint32_t y, uint32_t z,
           uint32_t value) {
    const BoardTexelKey k{3, member, dimension, log2, log2, bytes, 0, x, y, z};
    ASSERT_TRUE(boardTextureTexelWrite(board, &k, value));
  }
};

TEST_F(BoardTexelDma, RawSixteenBitRowsUnderTheirSwizzleLandAsPortWords) {
  // A 16 x 16 L16 texture (mode 2, two texels a word).
  mapMember(9, 0, 2, 0x1000000, 2, 4);
  const uint16_t row[12] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666,
                            0x7777, 0x8888, 0x9999, 0xAAAA, 0xBBBB, 0xCCCC};
  write(BOARD_REG_TEX_SWIZZLE, 0x4E4E4E4E);
  ASSERT_EQ(board_runImageDma(board, row, 2, 5, sizeof row, 1, sizeof row, 1), sizeof row);
  write(BOARD_REG_TEX_SWIZZLE, 0x1B1B1B1B);
  // The port under the normal swizzle: first texel in the high half.
  write(BOARD_REG_TEX_DOWNLOAD_ADDRESS, 2 | 6 << 16);
  for (int i = 0; i < 12; i += 2) write(BOARD_REG_TEX_DATA, uint32_t(row[i]) << 16 | row[i + 1]);
  for (uint32_t x = 0; x < 12; ++x) {
    EXPECT_EQ(texel(0, 2, 4, 0, 2, 2 + x, 5), row[x]) << x;
    EXPECT_EQ(texel(0, 2, 4, 0, 2, 2 + x, 6), row[x]) << x;
  }
}

TEST_F(BoardTexelDma, RowsNothingHoldsAreDropped) {
  // Member 0 holds a tiled 1024 x 1024 8-bit texture's tile (0, 0) only.
  mapMember(4, 0, 1, 0x2000000, 2, 10);
  std::vector<uint8_t> rows(64 * 2, 0x5A);
  ASSERT_EQ(board_runImageDma(board, rows.data(), 512, 0, 64, 2, 64, 1), rows.size());
  bool found = true;
  texel(0, 2, 10, 0, 1, 512, 0, 0, &found);
  EXPECT_FALSE(found) << "tile (512, 0) has no page";
  std::vector<uint8_t> page(BOARD_TEXTURE_PAGE_BYTES);
  for (unsigned p = 0; p < BOARD_TEXTURE_PAGES; ++p) {
    ASSERT_TRUE(boardTextureMemoryRead(board, 0, size_t(p) * page.size(), page.data(), page.size()));
    EXPECT_EQ(std::count(page.begin(), page.end(), 0x5A), 0) << "page " << p;
  }
  // Without a texel download set up, raw rows stop at the end of memory.
  write(BOARD_REG_TEX_DOWNLOAD_CONTROL, 0);
  const uint32_t lastRow = uint32_t(BOARD_TEXTURE_PAGES * size_t(BOARD_TEXTURE_PAGE_BYTES) / 64) - 1;
  EXPECT_EQ(board_runImageDma(board, rows.data(), 0, lastRow, 64, 2, 64, 1), 64u);
}

TEST_F(BoardTexelDma, ThreeDimensionalLevelsAreGeneratedSliceBySlice) {
  // Member 2: an 8 x 8 x 8 RGBA8 texture (mode 9); member 0 beside it.
  mapMember(10, 2, 9, 0, 3, 3);
  mapMember(11, 0, 9, 0, 3, 3);
  for (uint32_t z = 0; z < 8; ++z)
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        put(2, 3, 3, 4, x, y, z, (x * 16 + y * 2) << 24 | (z * 30) << 16 | (x + y + z) << 8 | 0x40);
        put(0, 3, 3, 4, x, y, z, 0x01010101);
      }
  write(BOARD_REG_TEX_UNIT_BASE, 3 << 8 | 2);
  write(BOARD_REG_TEX_UNIT_SIZES, 3 << 20 | 3 << 16 | 3 << 12 | 3 << 8 | 3 << 4 | 3);
  for (uint32_t j = 1; j <= 7; j += 2) {
    write(BOARD_REG_MIPMAP_GENERATOR + 0x10, j);
    write(BOARD_REG_MIPMAP_START, 7);
  }
  for (uint32_t z = 0; z < 4; ++z)
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) {
        uint32_t expected = 0;
        for (uint32_t shift = 0; shift < 32; shift += 8) {
          uint32_t sum = 0;
          for (uint32_t i = 0; i < 8; ++i)
            sum += (texel(2, 3, 3, 0, 4, 2 * x + (i & 1), 2 * y + (i >> 1 & 1), 2 * z + (i >> 2)) >> shift) & 0xFF;
          expected |= ((sum + 4) / 8) << shift;
        }
        bool found = false;
        EXPECT_EQ(texel(2, 3, 3, 1, 4, x, y, z, &found), expected) << x << "," << y << "," << z;
        EXPECT_TRUE(found);
      }
  bool found = true;
  texel(0, 3, 3, 1, 4, 0, 0, 0, &found);
  EXPECT_FALSE(found) << "the other member keeps its levels";
  // A pair beyond the source slices generates nothing.
  write(BOARD_REG_MIPMAP_GENERATOR + 0x10, 9);
  write(BOARD_REG_MIPMAP_START, 7);
  texel(2, 3, 3, 1, 4, 0, 0, 4, &found);
  EXPECT_FALSE(found);
}

} // namespace
