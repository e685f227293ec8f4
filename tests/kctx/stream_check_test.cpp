// The check of submitted command streams against the board's own DMA
// engine: the registers the device module's packets write pass; packets
// that reach a kernel-owned register with any data word are dropped; and a
// seeded fuzz of streams run through the board after the check writes no
// kernel-owned register.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "board/board.h"
#include "board/dma_packet.h"
#include "kdsm_objects.h"
#include "kernel_owned_registers.h"

namespace {

constexpr uint32_t packetHeaderFor(uint32_t count, uint32_t address) { return count << 27 | address; }

// The runs the check decides whole packets by hold exactly the words the
// per-register rule owns, over the whole register space.
TEST(KctxStreamCheck, OwnedRunsAreExactlyTheOwnedWords) {
  for (uint32_t word = 0; word <= BOARD_PACKET_ADDRESS_MASK; word += 4)
    ASSERT_EQ(kernelOwnedRunsMeet(word, word), isKernelOwnedRegister(word)) << std::hex << word;
}

// Deciding a packet once by its span drops exactly the packets the word by
// word rule drops, for packets around every owned range, strided light
// packets, unaligned fields and runs wrapping past the register space.
TEST(KctxStreamCheck, WholePacketDecisionEqualsTheWordByWordRule) {
  std::mt19937 random(77);
  std::vector<uint32_t> fields = {0xFFFFF0u, 0xFFFFFEu, 0x3FFFFCu, 0x400000u, 0xC98000u, 0xC95060u, 0xC90FE0u};
  for (const KernelOwnedRange &range : kKernelOwnedRegisters)
    for (uint32_t a : {range.first - 0x80, range.first - 6, range.first - 4, range.first + 1, range.last + 3, range.last + 4})
      fields.push_back(a & BOARD_PACKET_ADDRESS_MASK);
  for (int round = 0; round < 20000; ++round) {
    const uint32_t count = 1 + random() % 31;
    const uint32_t field = round % 3 ? fields[random() % fields.size()] + 4 * (random() % 4) : random() & 0xFFFFFFu;
    const uint32_t header = packetHeaderFor(count, field & BOARD_PACKET_ADDRESS_MASK);
    bool expected = false;
    for (uint32_t k = 0; k < count; ++k) expected = expected || isRefusedClientRegister(boardPacketRegister(header, k));
    std::vector<uint32_t> words(1 + count, 7);
    words[0] = header;
    ASSERT_EQ(vtKdsm_checkStream(words.data(), uint32_t(words.size()), nullptr).dropped, expected ? 1u : 0u)
        << std::hex << header;
  }
}

// The packet walk steps by the last packet length and keeps the headers it
// passed: over random streams of every packet length, empty packets,
// repeated and refused headers and packets cut off at the end, it answers
// exactly what a plain walk deciding each packet word by word answers.
TEST(KctxStreamCheck, WalkEqualsAPlainPacketByPacketWalk) {
  const auto plain = [](std::vector<uint32_t> &words) {
    KdsmStreamCheck result{0, 0};
    uint32_t i = 0;
    while (i < words.size()) {
      const uint32_t n = boardPacketCount(words[i]);
      if (words[i] != 0 && n > words.size() - i - 1) break;
      bool refused = false;
      for (uint32_t k = 0; k < n; ++k) refused = refused || isRefusedClientRegister(boardPacketRegister(words[i], k));
      if (refused) {
        std::fill_n(words.begin() + i, n + 1, 0u);
        ++result.dropped;
      }
      i += 1 + n;
    }
    result.words = i;
    return result;
  };
  std::mt19937 random(2026);
  const uint32_t registers[] = {0xCA2200u, 0xCA2080u, 0xA00404u, 0xA00818u, 0xE008F4u, 0x249000u, 0xC98000u, 0x9211C0u};
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint32_t> words;
    const uint32_t packets = random() % 40;
    const uint32_t favourite = random() % 32; // runs of one length, then others
    for (uint32_t p = 0; p < packets; ++p) {
      const uint32_t pick = random() % 8;
      if (pick == 0) {
        words.push_back(0);
        continue;
      }
      const uint32_t count = pick < 5 ? favourite : random() % 32;
      words.push_back(packetHeaderFor(count, registers[random() % 8] + 4 * (random() % 3)));
      for (uint32_t k = 0; k < count; ++k) words.push_back(uint32_t(random()));
    }
    words.resize(words.size() - (words.empty() ? 0 : random() % std::min<size_t>(words.size(), 4)));
    std::vector<uint32_t> expected = words;
    const KdsmStreamCheck want = plain(expected);
    const KdsmStreamCheck got = vtKdsm_checkStream(words.data(), uint32_t(words.size()), nullptr);
    ASSERT_EQ(got.words, want.words) << "round " << round;
    ASSERT_EQ(got.dropped, want.dropped) << "round " << round;
    ASSERT_EQ(words, expected) << "round " << round;
  }
}

TEST(KctxStreamCheck, DeviceModuleRegistersPass) {
  // Registers the device module's packets write: vertex data, geometry
  // processor state and lights (strided), rasterizer, fragment, texture
  // unit, drawing modes, scissor-free access modes and the lane selects.
  const uint32_t headers[] = {
      packetHeaderFor(3, 0xCA2200), packetHeaderFor(3, 0xCA2080), packetHeaderFor(1, 0xCB0008),
      packetHeaderFor(1, 0xCB0010), packetHeaderFor(1, 0xCB0038), packetHeaderFor(1, 0xE0040C),
      packetHeaderFor(1, 0xE00404), packetHeaderFor(1, 0xE00408), packetHeaderFor(1, 0xEE231C),
      packetHeaderFor(1, 0xD21128), packetHeaderFor(1, 0xD21110), packetHeaderFor(1, 0xD21120),
      packetHeaderFor(1, 0xD21124), packetHeaderFor(1, 0xA00858), packetHeaderFor(1, 0xA4303C),
      packetHeaderFor(1, 0xAA0408), packetHeaderFor(1, 0xA00808), packetHeaderFor(1, 0xA0080C),
      packetHeaderFor(1, 0xA00404), packetHeaderFor(1, 0xA0084C), packetHeaderFor(1, 0xA0083C),
      packetHeaderFor(3, 0xEE23C0), packetHeaderFor(9, 0xC98000), packetHeaderFor(6, 0xC95060),
      packetHeaderFor(3, 0xC92120), packetHeaderFor(2, 0xC911E0), packetHeaderFor(3, 0xC92EA0),
      packetHeaderFor(1, 0xCC1000), packetHeaderFor(2, 0xE00400)};
  for (uint32_t header : headers) {
    std::vector<uint32_t> words(1 + boardPacketCount(header), 1);
    words[0] = header;
    const KdsmStreamCheck check = vtKdsm_checkStream(words.data(), uint32_t(words.size()), nullptr);
    EXPECT_EQ(check.dropped, 0u) << std::hex << header;
    EXPECT_EQ(words[0], header);
  }
}

TEST(KctxStreamCheck, PacketsReachingKernelOwnedRegistersAreDroppedWhole) {
  struct Case {
    uint32_t header;
    bool dropped;
  } cases[] = {
      {packetHeaderFor(1, 0xA00818), true},
      {packetHeaderFor(2, 0xA00814), true},       // its second word reaches the window origin
      {packetHeaderFor(1, 0xA00814), false},
      {packetHeaderFor(4, 0xE008F4), true},       // into the clip rectangles
      {packetHeaderFor(2, 0x1A00818), true},      // bits above the 24 the board decodes
      {packetHeaderFor(2, 0xFFFFFC), true},       // wraps to the lower aperture, which no client writes
      {packetHeaderFor(1, 0x249000), true},       // the board-reset alias in the lower aperture
      {packetHeaderFor(2, 0x3FFFFC), true},       // from the lower aperture into the register window
      {packetHeaderFor(1, 0xA00900), true},       // the other bank's clip rectangle
      {packetHeaderFor(1, 0x92086C), true},       // the read-back copy of the clip enables
      {packetHeaderFor(1, 0x92084C), false},      // the read-back copy of the write mask
      {packetHeaderFor(1, 0xE00818), false},      // the stream bank has no window origin
      {packetHeaderFor(9, 0xC98000), false},      // strided light words stay in the light block
      {packetHeaderFor(31, 0x9211C0), true},      // runs into the window-ID table
  };
  for (const Case &c : cases) {
    std::vector<uint32_t> words(1 + boardPacketCount(c.header), 0x1234);
    words[0] = c.header;
    const KdsmStreamCheck check = vtKdsm_checkStream(words.data(), uint32_t(words.size()), nullptr);
    EXPECT_EQ(check.dropped, c.dropped ? 1u : 0u) << std::hex << c.header;
    EXPECT_EQ(check.words, words.size());
    EXPECT_EQ(words[0] == 0, c.dropped);
  }
  // A packet that does not fit ends the stream there.
  uint32_t truncated[] = {packetHeaderFor(1, 0xD21110), 1, packetHeaderFor(3, 0xD21110), 1};
  EXPECT_EQ(vtKdsm_checkStream(truncated, 4, nullptr).words, 2u);
}

TEST(KctxStreamCheck, MaskingClearsTheEnableBitsOfEveryWordThatReachesThem) {
  uint32_t words[] = {packetHeaderFor(2, 0xE00400), 0xFFFFFFFF, 0xFFFFFFFF, packetHeaderFor(1, 0xCB0008), 0xFFFFFFFF,
                      packetHeaderFor(1, 0xA00404), 0x10000005};
  KdsmEnableMask mask{0, 0};
  vtKdsm_checkStream(words, 7, &mask);
  EXPECT_EQ(words[1], 0xFFFFFFFFu);
  EXPECT_EQ(words[2], 0xEFFFFFFFu);
  EXPECT_EQ(words[4], 0xFFCFFFFFu);
  EXPECT_EQ(words[6], 0x5u);
  EXPECT_EQ(mask.savedRasterEnable, 0xFFFFFFFFu);
  EXPECT_EQ(mask.savedPixelEnable, 0x10000005u);
}

// Counts 0 to 31, registers on and beside kernel-owned ones, truncated
// streams: what the board runs after the check never writes one.
TEST(KctxStreamCheck, FuzzedStreamsWriteNoKernelOwnedRegister) {
  BoardOptions options;
  board_defaultOptions(&options);
  Board *board = board_create(&options);
  ASSERT_NE(board, nullptr);
  board_setLogReads(board, false);
  std::mt19937 random(1234);
  std::vector<uint32_t> near;
  for (const KernelOwnedRange &range : kKernelOwnedRegisters)
    for (uint32_t a : {range.first - 8, range.first - 4, range.first, range.last, range.last + 4, range.first + 2})
      near.push_back(a);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint32_t> words(1 + random() % 96);
    for (uint32_t &w : words) {
      const uint32_t pick = random() % 4;
      w = pick == 0 ? uint32_t(random()) : (uint32_t(random() % 32) << 27) | (near[random() % near.size()] | (random() % 8) << 24);
    }
    const KdsmStreamCheck check = vtKdsm_checkStream(words.data(), uint32_t(words.size()), nullptr);
    board_logClear(board);
    board_runStream(board, words.data(), check.words);
    std::vector<BoardAccess> log(board_logSize(board));
    log.resize(board_logCopy(board, 0, log.data(), log.size()));
    for (const BoardAccess &access : log)
      ASSERT_FALSE(access.kind == BOARD_ACCESS_WRITE && isKernelOwnedRegister(access.address))
          << std::hex << access.address << " round " << round;
  }
  board_destroy(board);
}

} // namespace
