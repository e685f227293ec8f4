// Registers of the board model as the drivers use them: identification,
// FIFO, status, reset, PLL lock counter, colour maps, cursor memory, the
// read-back mirror, hooks and the stall mode.
#include "board_fixture.h"

namespace {

// Plays the driver's part: values go in through register writes, and the outcome is checked by
// reading registers back or by asking the model directly with board_ calls. Stalling the board,
// refusing PLL lock or setting hooks changes how the same accesses are answered, so several tests
// run one sequence under both conditions. Polling loops have a limit, which turns a board that
// does not answer into a false result instead of a hang.
TEST_F(BoardTest, IdentificationWordSitsAtBoardAddressZeroAndIsReadOnly) {
  // A driver holding the register window W reaches A at W + (A - 0x400000).
  volatile uint8_t *window = board_space(board) + BOARD_REGISTER_WINDOW;
  EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(window - 0x400000)), BOARD_ID_WORD_FOUR_CHIP);
  write(0, 0x12345678);
  EXPECT_EQ(read(0), BOARD_ID_WORD_FOUR_CHIP);
  // The rest of the lower aperture is memory.
  write(0x380000, 0xCAFEF00D);
  EXPECT_EQ(read(0x380000), 0xCAFEF00Du);
}

class SixChipBoardTest : public BoardTest {
  // Only the identification word is changed here, before the board is created; the test gives no
  // separate chip count.
  void tweak(BoardOptions *o) override { o->idWord = BOARD_ID_WORD_SIX_CHIP; }
};
TEST_F(SixChipBoardTest, OtherModelWordAndSixTextureChips) {
  EXPECT_EQ(read(0), BOARD_ID_WORD_SIX_CHIP);
  EXPECT_EQ(board_textureChips(board), 6u);
}

TEST_F(BoardTest, ReadBackMirrorOfTheDrawingRegisters) {
  // Written at 0xA00xxx, read back at 0x920xxx; other registers keep what was written.
  const uint32_t addresses[] = {0xA00404, 0xA00808, 0xA0080C, 0xA0081C, 0xA0083C, 0xA0084C, 0xA00858, 0xA0086C};
  // The exclusive or gives each register a different value, so a mirror that mixed up two of them
  // would fail. 0xA00404, for one, is read back at 0x920404.
  for (uint32_t a : addresses) {
    write(a, a ^ 0x5A5A5A5A);
    EXPECT_EQ(read(a - 0xA00000 + 0x920000), a ^ 0x5A5A5A5A) << std::hex << a;
  }
  write(0xB00000, 77);
  EXPECT_EQ(read(0xB00000), 77u);
}

TEST_F(BoardTest, FifoFreeCountFollowsTheDriversRuleAndStallsToNothing) {
  // The register holds twice the sum of the free count and ten: 3 free entries read as 26, and 26
  // / 2 - 10 = 3. The signed cast matters because a stalled board gives a result below zero, which
  // would wrap to a huge count if unsigned.
  auto freeEntries = [&] { return (int32_t(read(BOARD_REG_FIFO)) >> 1) - 10; };
  EXPECT_EQ(freeEntries(), int32_t(options.fifoEntries));
  board_setStalled(board, true);
  EXPECT_LT(freeEntries(), 0);
  board_setStalled(board, false);
  EXPECT_EQ(freeEntries(), int32_t(options.fifoEntries));
}

TEST_F(BoardTest, ResetBitClearsWhenAnsweredAndStaysWhileStalled) {
  auto pollClear = [&] {
    for (int i = 0; i < 1000; i++)
      if (!(read(BOARD_REG_RESET) & 0x100)) return true;
    return false;
  };
  struct Case {
    uint32_t start; // where bit 8 is written: the register or its lower-aperture alias
    bool stalled;
  } cases[] = {{BOARD_REG_RESET, false}, {0x249000, false}, {BOARD_REG_RESET, true}, {0x249000, true}};
  // The stall state is set before bit 8 is written. Polling goes through BOARD_REG_RESET in all
  // four cases, so the alias cases also show that a write to 0x249000 is answered there.
  for (const Case &c : cases) {
    board_setStalled(board, c.stalled);
    write(c.start, 0x100);
    EXPECT_EQ(pollClear(), !c.stalled) << std::hex << c.start;
  }
}

TEST_F(BoardTest, BoardStatusReportsTextureBanksBesideWrittenBits) {
  write(BOARD_REG_BOARD_STATUS, 0x04C7A000);
  uint32_t v = read(BOARD_REG_BOARD_STATUS);
  // The written word has bits 19 and 20 clear, so finding both set shows that the board supplies
  // them.
  EXPECT_EQ(((v >> 19) & 1) + ((v >> 20) & 1), 2u);
  EXPECT_EQ(v & 0x700, 0u);
  write(BOARD_REG_BOARD_STATUS, 0x04C7A000 | 0x80000 | 0x100);
  EXPECT_EQ((read(BOARD_REG_BOARD_STATUS) >> 8) & 7, 1u);
}

// The display driver's lock check, on the counter the board fills.
bool lockCheck(BoardTest *t, volatile ULONG *pll, volatile ULONG *count, volatile ULONG *timer) {
  uint32_t word = READ_REGISTER_ULONG(pll);
  // Both fields are stored one below the value used: word 0x0411 gives n = 4 + 1 = 5 and m = 17 +
  // 1 = 18. Bits above 15 play no part.
  uint32_t n = ((word >> 8) & 0xFF) + 1, m = (word & 0xFF) + 1;
  WRITE_REGISTER_ULONG(count, 0);
  WRITE_REGISTER_ULONG(timer, 1000000);
  int polls = 0;
  // The count is read only after the timer has reached zero; after 1000 polls without that, the
  // check fails.
  while (READ_REGISTER_ULONG(timer) != 0)
    if (++polls > 1000) return false;
  uint32_t x = READ_REGISTER_ULONG(count);
  // The count is spread over four bytes, six bits in the upper part of each, and the shifts close
  // the gaps. 0x04080C10 holds 1, 2, 3 and 4, giving (1 << 18) + (2 << 12) + (3 << 6) + 4 =
  // 270532. The low two bits of a byte must be zero, or they land on the top bits of the byte
  // below; those of the lowest byte are dropped.
  uint32_t c = ((((((x & 0xFF0000FFu) >> 2 | (x & 0x00FF0000u)) >> 2 | (x & 0x0000FF00u)) >> 2) | (x & 0xFCu)) >> 2);
  // With word 0x0411 a count of 1000000 becomes 1000000 * 18 / 5 = 3600000, then * 25 / 90 =
  // 1000000, the middle of the accepted range. Half a percent either way passes.
  uint32_t f = ((c * m) / n) * 25 / 90;
  return f >= 995000 && f <= 1005000;
}

TEST_F(BoardTest, PllLocksOnEveryFinalWordOfTheTimingTable) {
  const uint32_t finals[] = {0x0411, 0x0309, 0x0408, 0x0308, 0x0407, 0x0708, 0x0C11,
                             0x1413, 0x0C08, 0x0504, 0x0503, 0x0603, 0x0804, 0x0803};
  for (uint32_t word : finals) {
    write(BOARD_REG_PLL, word | 0x430000);
    EXPECT_TRUE(lockCheck(this, reg(BOARD_REG_PLL), reg(BOARD_REG_PLL_COUNT), reg(BOARD_REG_PLL_TIMER)))
        << std::hex << word;
    EXPECT_TRUE(board_pllLocked(board));
  }
}

TEST_F(BoardTest, PllDoesNotLockOnRampWordsOrWhenToldNotTo) {
  write(BOARD_REG_PLL, 0x421550); // a ramp step
  EXPECT_FALSE(lockCheck(this, reg(BOARD_REG_PLL), reg(BOARD_REG_PLL_COUNT), reg(BOARD_REG_PLL_TIMER)));
  // The next word is one that locks in the test above, so the failure comes from this switch
  // alone. The board still reports the word as written.
  board_setPllLocks(board, false);
  write(BOARD_REG_PLL, 0x430411);
  EXPECT_FALSE(lockCheck(this, reg(BOARD_REG_PLL), reg(BOARD_REG_PLL_COUNT), reg(BOARD_REG_PLL_TIMER)));
  EXPECT_FALSE(board_pllLocked(board));
  EXPECT_EQ(board_pllWord(board), 0x430411u);
}

TEST_F(BoardTest, PllTimerNeverFinishesOnAStalledBoard) {
  write(BOARD_REG_PLL, 0x430411);
  board_setStalled(board, true);
  // The timer does not reach zero, so lockCheck gives up in its polling loop and never looks at
  // the count.
  EXPECT_FALSE(lockCheck(this, reg(BOARD_REG_PLL), reg(BOARD_REG_PLL_COUNT), reg(BOARD_REG_PLL_TIMER)));
}

TEST_F(BoardTest, ColourMapIndexSelectsMapAndEntryAndDataAutoIncrements) {
  struct Case {
    uint32_t index;
    unsigned map, entry;
  } cases[] = {
      {0x40001000, 1, 0}, // map 1 at entry 0, as the kernel module selects it
      {0x40003000, 3, 0},
      {0x40000000 | 250, 0, 250}, // the palette load's start | 0x40000000
      {0, 0, 0},                  // the mode set's gamma ramp
  };
  // Bits 12 and 13 of the index choose the map and the low byte the entry. Ten writes from entry
  // 250 fill 250 to 255 and then wrap to 0 to 3 of the same map. The top byte of the data, 0xFF
  // here, is not kept.
  for (const Case &c : cases) {
    write(BOARD_REG_CMAP_INDEX, c.index);
    for (uint32_t i = 0; i < 10; i++) write(BOARD_REG_CMAP_DATA, 0xFF000000 | (c.index + i));
    for (uint32_t i = 0; i < 10; i++)
      EXPECT_EQ(board_colorMap(board, c.map, (c.entry + i) & 0xFF), (c.index + i) & 0xFFFFFF)
          << std::hex << c.index << " +" << i;
  }
}

TEST_F(BoardTest, CursorMemoryTakesRowsAtTheirAddresses) {
  // Two planes: addresses from 0 and from 0x80808080, rising 0x02020202 a row.
  for (uint32_t row = 0; row < 3; row++) {
    write(BOARD_REG_CURSOR_ADDR, row * 0x02020202);
    write(BOARD_REG_CURSOR_DATA, 0x100 + row);
    write(BOARD_REG_CURSOR_ADDR, 0x80808080 + row * 0x02020202);
    write(BOARD_REG_CURSOR_DATA, 0x200 + row);
  }
  for (uint32_t row = 0; row < 3; row++) {
    // The low byte of the address is the word index: row 1 of the second plane is written at
    // 0x82828282 and found at word 0x82.
    EXPECT_EQ(board_cursorWord(board, 2 * row), 0x100 + row);
    EXPECT_EQ(board_cursorWord(board, 0x80 + 2 * row), 0x200 + row);
  }
  // A run of data words fills consecutive words.
  write(BOARD_REG_CURSOR_ADDR, 0);
  for (int i = 0; i < 128; i++) write(BOARD_REG_CURSOR_DATA, 0);
  // 128 words from address 0 end at word 0x7F, so the second plane keeps its first row, while word
  // 4, which held 0x102, is now zero.
  EXPECT_EQ(board_cursorWord(board, 0x80), 0x200u);
  EXPECT_EQ(board_cursorWord(board, 4), 0u);
}

// Entries lie four bytes apart in both tables. The sixteen modes all differ, so an entry stored in
// the wrong place would show.
TEST_F(BoardTest, WindowIdTableReadsBackWhatWasProgrammed) {
  for (uint32_t k = 0; k < 16; k++) {
    write(BOARD_REG_WID_MODE + 4 * k, 0x170 + k);
    write(BOARD_REG_WID_BUFFER + 4 * k, 2 + (k & 1));
  }
  for (uint32_t k = 0; k < 16; k++) {
    EXPECT_EQ(board_windowIdMode(board, k), 0x170 + k);
    EXPECT_EQ(board_windowIdBuffer(board, k), 2 + (k & 1));
  }
}

struct HookState {
  uint32_t swallowed = 0;
};
// Answers the FIFO register with 26, which the driver's rule turns into 3 free entries; for other
// addresses it returns false and leaves the value alone.
bool replaceFifo(void *, Board *, uint32_t address, uint32_t *value) {
  if (address != BOARD_REG_FIFO) return false;
  *value = 2 * (10 + 3);
  return true;
}
bool swallowCursor(void *context, Board *, uint32_t address, uint32_t) {
  if (address != BOARD_REG_CURSOR) return false;
  static_cast<HookState *>(context)->swallowed++;
  return true;
}

TEST_F(BoardTest, HooksReplaceReadsAndSwallowWrites) {
  HookState state;
  board_setHooks(board, replaceFifo, swallowCursor, &state);
  EXPECT_EQ((read(BOARD_REG_FIFO) >> 1) - 10, 3u);
  write(BOARD_REG_CURSOR, 0xC0000000);
  EXPECT_EQ(state.swallowed, 1u);
  EXPECT_EQ(board_peek(board, BOARD_REG_CURSOR), 0u);
  // The log still shows what the driver did.
  auto entries = log();
  // The two entries are the FIFO read and the cursor write; the board_peek between them and this
  // point adds none.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].kind, BOARD_ACCESS_WRITE);
  EXPECT_EQ(entries[1].value, 0xC0000000u);
  board_setHooks(board, nullptr, nullptr, nullptr);
  write(BOARD_REG_CURSOR, 0xC0000000);
  EXPECT_EQ(board_peek(board, BOARD_REG_CURSOR), 0xC0000000u);
}

TEST_F(BoardTest, ResetClearsRegistersButKeepsFrameMemoryAndMaps) {
  setDepth(32);
  fill(0x4000, 0x123456, 0, 0, 4, 4);
  write(BOARD_REG_CMAP_INDEX, 0x40001000);
  write(BOARD_REG_CMAP_DATA, 0xABCDEF);
  write(0x800104, 0x81);
  board_reset(board);
  EXPECT_EQ(board_peek(board, 0x800104), 0u);
  EXPECT_EQ(board_peek(board, BOARD_REG_WRITE_MASK), 0xFFFFFFFFu);
  EXPECT_EQ(board_colorMap(board, 1, 0), 0xABCDEFu);
  // (3, 3) is the far corner of the 4 by 4 fill made before the reset.
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 3, 3), 0x123456u);
  EXPECT_EQ(read(0), BOARD_ID_WORD_FOUR_CHIP);
}

// Bytes are numbered from the low end of the word. The byte at offset 5 replaces bits 8 to 15,
// turning 0x11223344 into 0x1122AA44, and the 16-bit write at offset 6 then replaces the upper
// half.
TEST_F(BoardTest, SizedAccessesMergeIntoTheRegister) {
  write(0xB00004, 0x11223344);
  WRITE_REGISTER_UCHAR(reinterpret_cast<volatile UCHAR *>(board_space(board) + 0xB00005), 0xAA);
  EXPECT_EQ(read(0xB00004), 0x1122AA44u);
  WRITE_REGISTER_USHORT(reinterpret_cast<volatile USHORT *>(board_space(board) + 0xB00006), 0xBEEF);
  EXPECT_EQ(read(0xB00004), 0xBEEFAA44u);
  EXPECT_EQ(READ_REGISTER_USHORT(reinterpret_cast<volatile USHORT *>(board_space(board) + 0xB00004)), 0xAA44u);
  EXPECT_EQ(READ_REGISTER_UCHAR(reinterpret_cast<volatile UCHAR *>(board_space(board) + 0xB00007)), 0xBEu);
}

// The variables here lie on the stack and this test creates no board, so the io.h calls must act
// as plain loads and stores.
TEST(BoardIo, AddressesOutsideEveryBoardAreAccessedAsMemory) {
  ULONG word = 5;
  WRITE_REGISTER_ULONG(&word, 9);
  EXPECT_EQ(READ_REGISTER_ULONG(&word), 9u);
  UCHAR bytes[4] = {1, 2, 3, 4}, copy[4] = {};
  READ_REGISTER_BUFFER_UCHAR(bytes, copy, 4);
  EXPECT_EQ(copy[3], 4);
}

} // namespace
