// The DMA engine and the access log: packet walking, owners, stalls, and a
// log that stays whole while accesses arrive from several threads.
#include <thread>

#include "board_fixture.h"

namespace {

// Streams are built here as packets: a header with the register count in bits 27 to 31 and the
// first register's address below, then one value for each register. header(1, 0xB00010), for
// example, gives 0x08B00010. The tests run such streams on the fixture's board and check the
// outcome through the registers, the record kept for each stream and the access log. The owner set
// before a run marks its log entries and decides which context's register values are in place, so
// the order of board_setOwner and board_runStream matters throughout.
uint32_t header(uint32_t count, uint32_t address) { return count << 27 | address; }

TEST_F(BoardTest, StreamWalksPacketsEmptyWordsAndMultiWordPackets) {
  const uint32_t stream[] = {
      header(1, 0xB00010), 7,                        // one-word packet
      0,                                             // empty packet
      header(5, 0xB00000), 10, 11, 12, 13, 14,       // five consecutive registers
      0, 0,
      header(1, 0x8B00020), 99,                      // bits 24-26 are not part of the address
  };
  // The result is the number of words consumed, empty packets included: 2 + 1 + 6 + 2 + 2 = 13.
  EXPECT_EQ(board_runStream(board, stream, std::size(stream)), std::size(stream));
  // The five-register packet ends at 0xB00010, which the first packet had set to 7. Reading 14
  // there shows that packets take effect in stream order.
  for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(board_peek(board, 0xB00000 + 4 * k), 10 + k);
  EXPECT_EQ(board_peek(board, 0xB00020), 99u);
  BoardStreamRecord record;
  ASSERT_TRUE(board_streamRecord(board, 0, &record));
  EXPECT_EQ(record.packets, 3u);
  // One zero word after the first packet and two after the second.
  EXPECT_EQ(record.emptyPackets, 3u);
  EXPECT_EQ(record.words, std::size(stream));
  EXPECT_EQ(record.truncated, 0u);
  // The peeks above have left nothing in the log, or an entry with another source would turn up
  // here.
  for (const BoardAccess &a : log()) EXPECT_EQ(a.source, BOARD_SOURCE_DMA);
}

// The second header asks for three values but only two words are left. The run stops after the
// first packet's 2 words, and the cut packet writes none of its registers, not even those whose
// values are present.
TEST_F(BoardTest, PacketRunningPastTheEndStopsTheStreamBeforeIt) {
  const uint32_t stream[] = {header(1, 0xB00000), 1, header(3, 0xB00010), 2, 3};
  EXPECT_EQ(board_runStream(board, stream, std::size(stream)), 2u);
  EXPECT_EQ(board_peek(board, 0xB00000), 1u);
  EXPECT_EQ(board_peek(board, 0xB00010), 0u);
  BoardStreamRecord record;
  ASSERT_TRUE(board_streamRecord(board, 0, &record));
  EXPECT_EQ(record.truncated, 1u);
}

TEST_F(BoardTest, StreamsCarryTheOwnerOfTheMomentTheyRun) {
  const uint32_t stream[] = {header(2, 0xB00000), 1, 2};
  board_setOwner(board, 3);
  board_runStream(board, stream, 3);
  board_setOwner(board, 15);
  board_runStream(board, stream, 3);
  ASSERT_EQ(board_streamCount(board), 2u);
  BoardStreamRecord first, second;
  board_streamRecord(board, 0, &first);
  board_streamRecord(board, 1, &second);
  EXPECT_EQ(first.owner, 3u);
  EXPECT_EQ(second.owner, 15u);
  // A change of owner is logged too, so the count takes only write entries. Two are expected for
  // the two values; the header word is not a register write.
  uint32_t writesBy15 = 0;
  for (const BoardAccess &a : log())
    if (a.kind == BOARD_ACCESS_WRITE) writesBy15 += a.owner == 15;
  EXPECT_EQ(writesBy15, 2u);
}

// A stalled board consumes 0 words and keeps no stream record, so a caller can tell a refused
// stream from one that ran.
TEST_F(BoardTest, StalledBoardRunsNoStream) {
  const uint32_t stream[] = {header(1, 0xB00000), 5};
  board_setStalled(board, true);
  EXPECT_EQ(board_runStream(board, stream, 2), 0u);
  EXPECT_EQ(board_peek(board, 0xB00000), 0u);
  EXPECT_EQ(board_streamCount(board), 0u);
}

TEST_F(BoardTest, ReadDmaRunsTheReadSetUpAndDeliversFrameBytes) {
  setDepth(32);
  for (uint32_t x = 0; x < 4; x++) board_setPixel(board, BOARD_PLANE_COLOR0, 8 + x, 9, 0xA0 + x);
  // The set-up asks for a rectangle 4 wide and 1 high starting at (8, 9), with the horizontal
  // value in the upper half of each word. It matches the four pixels placed above.
  const uint32_t commands[] = {header(1, 0xB3C000), 0, header(1, 0xB3C008), (4u << 16) | 1u,
                               header(1, 0xB3CC10), (8u << 16) | 9u};
  uint32_t out[4] = {};
  EXPECT_EQ(board_runReadDma(board, commands, std::size(commands), out, sizeof(out)), sizeof(out));
  for (uint32_t x = 0; x < 4; x++) EXPECT_EQ(out[x], 0xA0 + x);
}

TEST_F(BoardTest, ImageDmaWritesFrameRowsAndTexels) {
  setDepth(32);
  write(BOARD_REG_DRAW_MODE, 0x74000);
  const uint32_t pixels[2][3] = {{1, 2, 3}, {4, 5, 6}};
  // Each source row holds 12 bytes, of which 8 are sent: two pixels a row, 16 bytes in all.
  // Stepping by the full 12 bytes makes the second row start with 4 and not with 3.
  EXPECT_EQ(board_runImageDma(board, pixels, 40, 50, 8, 2, sizeof(pixels[0]), 0), 16u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 41, 50), 2u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 40, 51), 4u);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 42, 51), 0u); // only 8 bytes a row
  const uint8_t texels[4] = {1, 2, 3, 4};
  // The last argument picks the target: 0 above wrote to the frame, 1 here writes to texture
  // memory, and each chip must receive its own copy.
  EXPECT_EQ(board_runImageDma(board, texels, 16, 1, 4, 1, 4, 1), 4u);
  size_t size = 0;
  for (unsigned chip = 0; chip < board_textureChips(board); chip++)
    EXPECT_EQ(board_textureMemory(board, chip, &size)[4 + 16], 1) << chip;
}

TEST_F(BoardTest, ImageDmaTakesColourImageWordsOnlyUnderTheOpenGLColourLanes) {
  const struct {
    const char *what;
    uint32_t drawDepth, lanes, stored;
  } cases[] = {
      {"OpenGL raster modes, colour-image lanes", 0xD0, 0xC6C6C6C6, 0x123456},
      {"OpenGL raster modes, plain lanes", 0xD0, 0xE4E4E4E4, 0x12345678},
      {"display modes, colour-image lanes", 0x50, 0xC6C6C6C6, 0x12345678},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    setDepth(32);
    write(BOARD_REG_DRAW_MODE, 0x74000);
    write(0xA00858, c.drawDepth);
    write(BOARD_REG_BYTE_ORDER, c.lanes);
    const uint32_t words[2] = {0x12345678, 0xABCDEF01};
    EXPECT_EQ(board_runImageDma(board, words, 60, 70, 8, 1, 8, 0), 8u);
    EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 60, 70), c.stored);
    // The colour-image case drops the low byte of each word: 0x12345678 is stored as 0x123456 and
    // 0xABCDEF01 as 0xABCDEF. In the other cases the words are stored as sent.
    EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 61, 70), c.stored == 0x123456 ? 0xABCDEFu : 0xABCDEF01u);
  }
}

// Each hardware context keeps the registers its streams load: a change of
// owner brings back the incoming owner's values (by any source, once a stream
// made them context registers), or the value from before any context loaded
// them; the display-wide window registers stay shared; owner 0 changes
// nothing, and a forgotten owner starts afresh.
TEST_F(BoardTest, OwnerSwitchBringsBackEachContextsOwnRegisters) {
  // Streams load the first register, which makes it part of a context; the second is only written
  // directly and therefore stays common to all owners.
  constexpr uint32_t kDepthRange = 0xC803C0, kUntouched = 0xC803C4;
  write(kDepthRange, 0x5A5A);   // before any context: GDI's or the boot's value
  write(kUntouched, 0x77);
  const uint32_t first[] = {header(1, kDepthRange), 0x11, header(1, BOARD_REG_WINDOW_ORIGIN), 5};
  const uint32_t second[] = {header(1, kDepthRange), 0x22};
  board_setOwner(board, 1);
  board_runStream(board, first, std::size(first));
  board_setOwner(board, 2);
  EXPECT_EQ(board_peek(board, kDepthRange), 0x5A5Au) << "owner 2 loaded nothing yet";
  board_runStream(board, second, std::size(second));
  // Owner 1's stream had loaded 5 into this register, but it belongs to the display and is not
  // switched, so the 7 must survive the return to owner 1.
  write(BOARD_REG_WINDOW_ORIGIN, 7);
  write(kUntouched, 0x78);
  board_setOwner(board, 1);
  EXPECT_EQ(board_peek(board, kDepthRange), 0x11u);
  EXPECT_EQ(board_peek(board, BOARD_REG_WINDOW_ORIGIN), 7u) << "the kernel side reloads the window registers";
  EXPECT_EQ(board_peek(board, kUntouched), 0x78u) << "no stream loads it: shared";
  write(kDepthRange, 0x33); // the kernel side writing for owner 1
  board_setOwner(board, 2);
  EXPECT_EQ(board_peek(board, kDepthRange), 0x22u);
  board_setOwner(board, 0);
  EXPECT_EQ(board_peek(board, kDepthRange), 0x22u) << "owner 0 is nobody";
  board_setOwner(board, 1);
  EXPECT_EQ(board_peek(board, kDepthRange), 0x33u);
  // Owner 1 is switched out before it is forgotten, so the next switch to 1 is a real change that
  // has to find no saved values.
  board_setOwner(board, 2);
  board_forgetContext(board, 1);
  board_setOwner(board, 1);
  EXPECT_EQ(board_peek(board, kDepthRange), 0x5A5Au) << "a freed id's next context starts afresh";
}

TEST_F(BoardTest, LogStaysWholeWhileCursorMovesArriveBesideStreams) {
  // Pointer moves write the cursor register from their own thread while the
  // engine's thread runs streams under owner switches.
  const int kStreams = 200, kMoves = 2000;
  std::thread mover([&] {
    // The counter in the low bits makes each cursor write a different value.
    for (int i = 0; i < kMoves; i++) write(BOARD_REG_CURSOR, 0xC0000000u | uint32_t(i));
  });
  const uint32_t stream[] = {header(3, 0xB00000), 1, 2, 3};
  for (int i = 0; i < kStreams; i++) {
    // Owners alternate between 1 and 2, so a real change of owner precedes each stream after the
    // first.
    board_setOwner(board, 1 + i % 2);
    board_runStream(board, stream, std::size(stream));
  }
  // The log is read only after the second thread has ended, so its size is final.
  mover.join();
  std::vector<BoardAccess> entries = log();
  // Each stream adds four entries, one owner change and three writes: 200 * 4 + 2000 = 2800.
  // Register values swapped in by an owner change must therefore not be logged as writes.
  ASSERT_EQ(entries.size(), size_t(kStreams * 4 + kMoves)); // owner changes, stream writes, moves
  EXPECT_EQ(board_logCount(board), entries.size());
  // A sequence number equal to the index rules out lost, doubled and reordered entries in one
  // check.
  for (size_t i = 0; i < entries.size(); i++) ASSERT_EQ(entries[i].sequence, i);
  // Each stream's three writes are adjacent and under one owner.
  for (size_t i = 0; i < entries.size(); i++) {
    if (entries[i].source != BOARD_SOURCE_DMA || entries[i].address != 0xB00000) continue;
    ASSERT_LT(i + 2, entries.size());
    for (int k = 1; k <= 2; k++) {
      EXPECT_EQ(entries[i + k].source, BOARD_SOURCE_DMA);
      EXPECT_EQ(entries[i + k].owner, entries[i].owner);
    }
  }
}

// The limit bounds what is stored, not what is counted: of ten writes the first three are kept,
// with values 0 to 2, while the count reaches 10.
TEST_F(BoardTest, LogLimitKeepsTheFirstEntriesAndCountsTheRest) {
  board_setLogLimit(board, 3);
  for (uint32_t i = 0; i < 10; i++) write(0xB00000, i);
  EXPECT_EQ(board_logSize(board), 3u);
  EXPECT_EQ(board_logCount(board), 10u);
  EXPECT_EQ(log()[2].value, 2u);
  board_setLogReads(board, false);
  board_logClear(board);
  board_setLogLimit(board, 100);
  read(0xB00000);
  write(0xB00000, 1);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].kind, BOARD_ACCESS_WRITE);
}

} // namespace
