// The texture chips of the board model: what they report, page descriptors
// and their release, and texels through the download and read-back port.
#include "board/texture_memory.h"
#include "board_fixture.h"

namespace {

// Drives the board's texture registers and checks the results in raw chip memory and through texel
// lookups by key. The fixture's mapPage loads group, page, tile position and descriptor, and its
// closing access-mode write acts on whatever those registers then hold, so it has to come last.
// The registers keep their values between calls, which later steps rely on. Derived fixtures
// change the bank count to alter what the status registers report.
class BoardTextureMemory : public BoardTest {
protected:
  // Maps physical page `page` to a tile at (x, y) of member `member` of group
  // 3: a two-dimensional 8-bit texture of log2 size 10.
  void mapPage(uint32_t page, uint32_t member, uint32_t x, uint32_t y) {
    write(BOARD_REG_TEX_GROUP, 3 << 8);
    write(BOARD_REG_TEX_PAGE, page);
    write(BOARD_REG_TEX_DOWNLOAD_CONTROL, 0x20 << 16 | 1 << 12 | 0x400 | 0x2000000);
    write(BOARD_REG_TEX_DOWNLOAD_ADDRESS, x | y << 16);
    write(BOARD_REG_TEX_DESCRIPTOR, 10 << 16 | 10 << 20 | member << 24 | 1 << 28);
    write(BOARD_REG_TEX_ACCESS_MODE, 6);
  }
  BoardTexelKey key(uint32_t member, uint32_t x, uint32_t y) { return {3, member, 2, 10, 10, 1, 0, x, y, 0}; }
};

TEST_F(BoardTextureMemory, ThreeChipsAnswerAndEveryPageIsGood) {
  for (uint32_t chip = 0; chip < 3; ++chip) {
    write(BOARD_REG_TEX_CHIP_SELECT, chip);
    EXPECT_EQ(read(BOARD_REG_TEX_CHIP_STATUS), 0x100300u);
    for (uint32_t w = 0; w < 4; ++w)
      EXPECT_EQ(read(BOARD_REG_TEX_BAD_PAGES + 4 * w), 0u);
  }
}

class OneBankBoard : public BoardTextureMemory {
  void tweak(BoardOptions *o) override { o->textureBanks = 1; }
};
// Words 2 and 3 of the bad-page map read fully set while word 1 stays clear, so the missing bank
// accounts for the upper half of the four words.
TEST_F(OneBankBoard, ReportsTheMissingBankBad) {
  EXPECT_EQ(read(BOARD_REG_TEX_BAD_PAGES + 4), 0u);
  EXPECT_EQ(read(BOARD_REG_TEX_BAD_PAGES + 8), 0xFFFFFFFFu);
  EXPECT_EQ(read(BOARD_REG_TEX_BAD_PAGES + 12), 0xFFFFFFFFu);
}

class NoBankBoard : public BoardTextureMemory {
  void tweak(BoardOptions *o) override { o->textureBanks = 0; }
};
TEST_F(NoBankBoard, ReportsNoTextureMemory) { EXPECT_EQ(read(BOARD_REG_TEX_CHIP_STATUS), 0x8000u); }

TEST_F(BoardTextureMemory, PackedWordsLandInTheirTileAndReadBack) {
  mapPage(5, 0, 512, 0);
  write(BOARD_REG_TEX_DESCRIPTOR, 10 << 16 | 10 << 20 | 1 << 28);
  // Texel 514 is column 2 of the tile that starts at 512. The first data word fills 514 to 517,
  // highest byte first, and the address moves on by four, so the masked word puts its two enabled
  // bytes at 518 and 519.
  write(BOARD_REG_TEX_DOWNLOAD_ADDRESS, 514 | 7 << 16);
  write(BOARD_REG_TEX_DATA, 0x11223344);
  write(BOARD_REG_TEX_WRITE_MASK, 0xC0000000);
  write(BOARD_REG_TEX_DATA, 0x55667788); // only 0x55 and 0x66
  uint8_t raw[6] = {};
  ASSERT_TRUE(boardTextureMemoryRead(board, 1, 5 * BOARD_TEXTURE_PAGE_BYTES + 7 * 512 + 2, raw, 6));
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + 6), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
  const BoardTexelKey beyond = key(0, 520, 7);
  bool found = true;
  EXPECT_EQ(boardTextureTexelRead(board, 0, &beyond, &found), 0u);
  EXPECT_TRUE(found) << "in the tile, never written";
  const BoardTexelKey outside = key(0, 10, 7);
  boardTextureTexelRead(board, 0, &outside, &found);
  EXPECT_FALSE(found) << "no descriptor holds tile (0, 0)";
  // Read back as single texels.
  write(BOARD_REG_TEX_READBACK_CONTROL, 0x20 << 16 | 1 << 12);
  write(BOARD_REG_TEX_READBACK_ADDRESS, 519 | 7 << 16);
  EXPECT_EQ(read(BOARD_REG_TEX_DATA), 0x66u);
}

TEST_F(BoardTextureMemory, ReleasingAMemberOrTheGroupDropsItsDescriptors) {
  mapPage(5, 0, 0, 0);
  mapPage(6, 1, 0, 0);
  EXPECT_EQ(boardTexturePageCount(board, 3), 2u);
  // The group register still holds 3 and this descriptor names member 1, so mode 0x1A frees page 6
  // alone; mode 0x1E below empties the group.
  write(BOARD_REG_TEX_DESCRIPTOR, 1 << 24);
  write(BOARD_REG_TEX_ACCESS_MODE, 0x1A);
  EXPECT_EQ(boardTexturePageCount(board, 3), 1u);
  const BoardTexelKey k1 = key(1, 0, 0);
  EXPECT_FALSE(boardTextureTexelWrite(board, &k1, 9));
  write(BOARD_REG_TEX_ACCESS_MODE, 0x1E);
  EXPECT_EQ(boardTexturePageCount(board, 3), 0u);
  // A page mapped again in another group leaves the first.
  mapPage(7, 0, 0, 0);
  // The page, tile and descriptor registers still describe page 7, so a new group and another mode
  // 6 write are enough to move it.
  write(BOARD_REG_TEX_GROUP, 4 << 8);
  write(BOARD_REG_TEX_ACCESS_MODE, 6);
  EXPECT_EQ(boardTexturePageCount(board, 3), 0u);
  EXPECT_EQ(boardTexturePageCount(board, 4), 1u);
}

} // namespace
