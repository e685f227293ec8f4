// Boards as the system finds them: creation limits, address lookup, the
// physical ranges the miniport maps, kernel memory, and the PCI ports.
#include "board_fixture.h"

namespace {

// Checks the ways system code reaches a board: by physical address, by pointer, by PCI location
// and through the configuration ports. Lookups that find nothing give a null pointer, and
// configuration reads of an absent device give all ones. Clashing boards are refused at creation,
// so that an address or location leads to a single board. The tests take the fixture's options as
// the known addresses and work outwards from them.
TEST_F(BoardTest, PhysicalRangesMapIntoTheBoardSpaceAndAperture) {
  struct Case {
    uint32_t physical, length;
    uint8_t *expect;
  } cases[] = {
      {options.bar0 + 0x1000000, 0x1000000, board_space(board) + BOARD_PIXEL_PORT},
      {options.bar0 + 0x400000, 0xC00000, board_space(board) + BOARD_REGISTER_WINDOW},
      {options.bar0, 0x400000, board_space(board)},
      {options.bar2, 0x2000000, board_frameAperture(board)},
      {options.bar0 + 0x1FFFFFC, 4, board_space(board) + 0x1FFFFFC},
      {options.bar0 + 0x1FFFFFC, 8, nullptr}, // runs past the space
      {options.bar0 - 4, 8, nullptr},
      {options.bar2, 0, nullptr},
      {0x10000000, 16, nullptr},
  };
  // A range must lie wholly inside one region. The word at bar0 + 0x1FFFFFC ends exactly at the
  // 0x2000000 limit and maps; eight bytes from there do not. A length of zero gives null too.
  for (const Case &c : cases)
    EXPECT_EQ(board_mapPhysical(board, c.physical, c.length), c.expect) << std::hex << c.physical << "+" << c.length;
}

TEST_F(BoardTest, BoardMemoryCoversSpaceApertureAndLentRangesOnly) {
  uint8_t *space = board_space(board), *aperture = board_frameAperture(board);
  EXPECT_TRUE(board_isBoardMemory(space, 1));
  EXPECT_TRUE(board_isBoardMemory(space + BOARD_SPACE_SIZE - 1, 1));
  EXPECT_TRUE(board_isBoardMemory(space - 8, 16)); // overlaps the start
  EXPECT_TRUE(board_isBoardMemory(aperture + 100, 4));
  EXPECT_TRUE(board_isBoardMemory(reinterpret_cast<void *>(UINTPTR_MAX - 4), 16)); // wraps
  static uint8_t lent[64];
  EXPECT_FALSE(board_isBoardMemory(lent, sizeof(lent)));
  // A lent range counts as board memory until it is removed by its start address.
  board_addKernelRange(board, lent, sizeof(lent));
  EXPECT_TRUE(board_isBoardMemory(lent + 63, 1));
  board_removeKernelRange(board, lent);
  EXPECT_FALSE(board_isBoardMemory(lent, sizeof(lent)));
  EXPECT_EQ(board_fromAddress(space + BOARD_REGISTER_WINDOW, 4), board);
  // Unlike board_isBoardMemory, which accepts a partial overlap, this lookup needs the whole range
  // inside: here four of the eight bytes lie past the aperture.
  EXPECT_EQ(board_fromAddress(aperture + BOARD_FRAME_APERTURE_SIZE - 4, 8), nullptr);
}

TEST_F(BoardTest, CreationRefusesClashesAndAFifthBoard) {
  // Each step below removes one clash and leaves the next: first the location, then the BARs
  // shared with the fixture's board, then a BAR2 that overlaps its own BAR0.
  BoardOptions o = options;
  EXPECT_EQ(board_create(&o), nullptr); // same location and BARs
  o.pciBus = 7;
  EXPECT_EQ(board_create(&o), nullptr); // same BARs
  o.bar0 = 0xA0000000;
  o.bar2 = 0xA0000000 + 0x1000000; // inside its own BAR0
  EXPECT_EQ(board_create(&o), nullptr);
  std::vector<Board *> more;
  // The fixture's board already takes one place, so the last creation of this loop is the one over
  // the limit. The bases are spaced so that no two ranges meet.
  for (uint32_t i = 0; i < BOARD_MAX_BOARDS; i++) {
    o.pciBus = 10 + i;
    o.bar0 = 0x40000000 + i * 0x8000000;
    o.bar2 = o.bar0 + 0x4000000;
    more.push_back(board_create(&o));
  }
  EXPECT_NE(more[BOARD_MAX_BOARDS - 2], nullptr);
  EXPECT_EQ(more[BOARD_MAX_BOARDS - 1], nullptr);
  EXPECT_EQ(board_byPciLocation(10, 0), more[0]);
  // The last element is null, from the refused creation, and is passed to board_destroy like the
  // others.
  for (Board *b : more) board_destroy(b);
  EXPECT_EQ(board_byPciLocation(10, 0), nullptr);
}

ULONG configRead(uint32_t bus, uint32_t device, uint32_t reg) {
  // The address must be written before the data port is read. Bit 31 enables the access, the bus
  // starts at bit 16 and the device at bit 11: bus 0, device 3, register 0x10 gives 0x80001810.
  WRITE_PORT_ULONG(0xCF8, 0x80000000u | bus << 16 | (device & 31) << 11 | reg);
  return READ_PORT_ULONG(0xCFC);
}

TEST_F(BoardTest, PciConfigurationPortsAnswerIdentifierAndBars) {
  EXPECT_EQ(configRead(options.pciBus, options.pciDevice, 0), BOARD_PCI_IDENTIFIER);
  // The mask keeps the 32 MB aligned base and drops the low bits, where a BAR carries its flags.
  EXPECT_EQ(configRead(options.pciBus, options.pciDevice, 0x10) & 0xFE000000u, options.bar0);
  EXPECT_EQ(configRead(options.pciBus, options.pciDevice, 0x18) & 0xFE000000u, options.bar2);
  EXPECT_EQ(configRead(options.pciBus, options.pciDevice + 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(configRead(options.pciBus + 1, options.pciDevice, 0), 0xFFFFFFFFu);
  // Function 1 of the device is not there.
  WRITE_PORT_ULONG(0xCF8, 0x80000000u | options.pciBus << 16 | options.pciDevice << 11 | 1u << 8);
  EXPECT_EQ(READ_PORT_ULONG(0xCFC), 0xFFFFFFFFu);
  // Upper half of the identifier through a 16-bit read.
  WRITE_PORT_ULONG(0xCF8, 0x80000000u | options.pciBus << 16 | options.pciDevice << 11);
  // Port 0xCFE is two bytes into the data port, which selects the upper half.
  EXPECT_EQ(READ_PORT_USHORT(0xCFE), BOARD_PCI_IDENTIFIER >> 16);
}

TEST_F(BoardTest, DelayPortIsCountedAndLogged) {
  // The count is not tied to a board and may hold earlier reads, so the test compares it with its
  // starting value.
  uint64_t before = board_delayCount();
  READ_PORT_UCHAR(0x80);
  EXPECT_EQ(board_delayCount(), before + 1);
  std::vector<BoardAccess> entries = log();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, BOARD_ACCESS_PORT_IN);
  EXPECT_EQ(entries[0].address, 0x80u);
}

class PlainBoardTest : public BoardTest {
  void tweak(BoardOptions *o) override {
    o->pciIdentifier = 0x12345678;
    o->textureBanks = 0;
  }
};
TEST_F(PlainBoardTest, OptionsShowInConfigurationAndStatus) {
  EXPECT_EQ(configRead(options.pciBus, options.pciDevice, 0), 0x12345678u);
  // Bits 19 and 20 report the texture banks, so both are clear when there are none.
  EXPECT_EQ(read(BOARD_REG_BOARD_STATUS) & 0x180000u, 0u);
  size_t size = 1;
  EXPECT_EQ(board_textureMemory(board, 0, &size), nullptr);
}

} // namespace
