// The check of submitted command streams against the board's own DMA
// engine: the registers the device module's packets write pass; packets
// that reach a kernel-owned register with any data word are dropped; and a
// seeded fuzz of streams run through the board after the check writes no
// kernel-owned register.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/board.h"
#include "board/dma_packet.h"
#include "kdsm_objects.h"
#include "kernel_owned_registers.h"
#include "stream_runs.h"
#include "texmem.h"

namespace {

constexpr uint32_t packetHeaderFor(uint32_t count, uint32_t address) { return count << 27 | address; }
// The submitting process: with no texture tables loaded it holds no slot.
constexpr uint32_t kNoTextures = 0;

// The page bitmaps the check decides whole packets by hold exactly the
// words of the table's client rows and their twins, over the whole
// register space.
TEST(KctxStreamCheck, ClientPagesHoldExactlyTheClientWords) {
  std::vector<bool> client(BOARD_PACKET_ADDRESS_MASK / 4 + 1);
  for (const BoardRegisterRow &row : kBoardRegisters)
    if (row.writer == WRITER_CLIENT)
      for (uint32_t word = row.address; word < boardRegisterEnd(row); word += 4) {
        uint32_t aliases[BOARD_MAX_ALIASES];
        for (unsigned k = 0, n = boardRegisterAliases(word, aliases); k < n; ++k) client[aliases[k] / 4] = true;
      }
  for (uint32_t word = 0; word <= BOARD_PACKET_ADDRESS_MASK; word += 4)
    ASSERT_EQ(clientRegistersCover(word, word), bool(client[word / 4])) << std::hex << word;
  // Spans across a page edge and along a long row.
  EXPECT_TRUE(clientRegistersCover(BOARD_REG_INPUT_PROGRAMS, BOARD_REG_INPUT_PROGRAMS + 4 * 1023));
  EXPECT_FALSE(clientRegistersCover(BOARD_REG_DEFAULT_INPUTS, BOARD_REG_DEFAULT_INPUTS + 4 * 14));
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
  // The edges of the client runs, away from the registers whose values
  // decide (the slot base, the copy's words), which the word rule does not
  // judge.
  for (uint32_t i = 0; i < kClientWritableRuns.count; ++i) {
    const uint32_t first = kClientWritableRuns.first[i], last = kClientWritableRuns.last[i];
    bool nearChecked = false;
    for (uint32_t a = first - 0x100; a <= last + 0x100; a += 4) nearChecked = nearChecked || isValueCheckedRegister(a);
    if (!nearChecked)
      for (uint32_t a : {first - 8, first, last - 2, last}) fields.push_back(a & BOARD_PACKET_ADDRESS_MASK);
  }
  for (int round = 0; round < 20000; ++round) {
    const uint32_t count = 1 + random() % 31;
    const uint32_t field = round % 3 ? fields[random() % fields.size()] + 4 * (random() % 4) : random() & 0xFFFFFFu;
    const uint32_t header = packetHeaderFor(count, field & BOARD_PACKET_ADDRESS_MASK);
    bool expected = false;
    for (uint32_t k = 0; k < count; ++k) expected = expected || isRefusedClientRegister(boardPacketRegister(header, k));
    std::vector<uint32_t> words(1 + count, 7);
    words[0] = header;
    ASSERT_EQ(vtKdsm_checkStream(words.data(), uint32_t(words.size()), nullptr, kNoTextures).dropped, expected ? 1u : 0u)
        << std::hex << header;
  }
}

// The plain rule the check must answer: packet by packet, each decided word
// by word; with `mask`, the enable registers' data words of every packet
// that passes lose their drawing bits, the last value each kept in mask.
bool refusedWordByWord(uint32_t header) {
  static std::unordered_map<uint32_t, bool> decided; // the rule is slow to ask word by word
  const auto known = decided.find(header);
  if (known != decided.end()) return known->second;
  bool refused = false;
  for (uint32_t k = 0; k < boardPacketCount(header); ++k)
    refused = refused || isRefusedClientRegister(boardPacketRegister(header, k));
  return decided[header] = refused;
}

KdsmStreamCheck plainCheck(std::vector<uint32_t> &words, KdsmEnableMask *mask) {
  KdsmStreamCheck result{0, 0};
  uint32_t i = 0;
  while (i < words.size()) {
    const uint32_t n = boardPacketCount(words[i]);
    if (n > words.size() - i - 1) break;
    if (refusedWordByWord(words[i])) {
      std::fill_n(words.begin() + i, n + 1, 0u);
      ++result.dropped;
    } else if (mask) {
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t reg = boardPacketRegister(words[i], k);
        uint32_t &data = words[i + 1 + k];
        if (reg == BOARD_REG_PIXEL_ENABLE || reg == BOARD_REG_STREAM_PIXEL_ENABLE) {
          mask->savedPixelEnable = data;
          data &= ~KDSM_PIXEL_DRAW_ENABLE;
        } else if (reg == BOARD_REG_RASTER_CONTROL) {
          mask->savedRasterEnable = data;
          data &= ~KDSM_RASTER_DRAW_ENABLE;
        }
      }
    }
    i += 1 + n;
  }
  result.words = i;
  return result;
}

// Checks a copy of the stream with and without a mask and compares each with
// the plain rule on another copy: the words run, the drop count, every word
// (zeroed packets, masked enables) and the kept enables.
void expectPlainAnswers(const std::vector<uint32_t> &stream, const std::string &what) {
  for (const bool masked : {false, true}) {
    std::vector<uint32_t> words = stream, expected = stream;
    KdsmEnableMask mask{1, 2}, expectedMask{1, 2};
    const KdsmStreamCheck want = plainCheck(expected, masked ? &expectedMask : nullptr);
    const KdsmStreamCheck got = vtKdsm_checkStream(words.data(), uint32_t(words.size()), masked ? &mask : nullptr, kNoTextures);
    ASSERT_EQ(got.words, want.words) << what << (masked ? " masked" : "");
    ASSERT_EQ(got.dropped, want.dropped) << what << (masked ? " masked" : "");
    ASSERT_EQ(words, expected) << what << (masked ? " masked" : "");
    ASSERT_EQ(mask.savedPixelEnable, expectedMask.savedPixelEnable) << what;
    ASSERT_EQ(mask.savedRasterEnable, expectedMask.savedRasterEnable) << what;
  }
}

// The packet walk steps by the last packet length and keeps the headers it
// passed: over random streams of every packet length, empty packets,
// repeated and refused headers and packets cut off at the end, it answers
// exactly what a plain walk deciding each packet word by word answers.
TEST(KctxStreamCheck, WalkEqualsAPlainPacketByPacketWalk) {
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
    const KdsmStreamCheck want = plainCheck(expected, nullptr);
    const KdsmStreamCheck got = vtKdsm_checkStream(words.data(), uint32_t(words.size()), nullptr, kNoTextures);
    ASSERT_EQ(got.words, want.words) << "round " << round;
    ASSERT_EQ(got.dropped, want.dropped) << "round " << round;
    ASSERT_EQ(words, expected) << "round " << round;
  }
}

// Streams that run a period of one to four packets (vertex-shaped ones, long
// list packets, strided light packets, empty packets, the enable registers;
// now and then a refused packet) for a while between other packets, each
// broken at every packet of the run in turn: another passing header, a
// refused header, another length, the stream cut off inside the period.
// Checked with and without a mask, each answers what the plain walk answers.
TEST(KctxStreamCheck, RunsBrokenAtEveryPacketAnswerThePlainWalk) {
  std::mt19937 random(28);
  const uint32_t passing[] = {0xCA2200u, 0xCA2080u, 0xCA3100u, 0xDC2000u, 0xC98000u,
                              0xA00404u, 0xE00404u, 0xCB0008u, 0u};
  const uint32_t refused[] = {0xA00818u, 0xE008F4u, 0x249000u, 0xA00900u, 0x92086Cu};
  const uint32_t counts[] = {0, 1, 2, 3, 3, 4, 4, 8, 30, 31};
  const auto packet = [&](std::vector<uint32_t> &words, uint32_t header) {
    words.push_back(header);
    for (uint32_t k = 0; k < boardPacketCount(header); ++k) words.push_back(uint32_t(random()));
  };
  const auto anyPassing = [&] {
    const uint32_t reg = passing[random() % std::size(passing)];
    return packetHeaderFor(reg ? counts[random() % std::size(counts)] : 0, reg);
  };
  for (int round = 0; round < 120; ++round) {
    std::vector<uint32_t> period(1 + random() % 4);
    for (uint32_t &header : period) header = anyPassing();
    if (round % 8 == 7) // a run of a refused packet
      period[random() % period.size()] = packetHeaderFor(1 + random() % 31, refused[random() % std::size(refused)]);
    std::vector<uint32_t> words, runHeaders;
    for (uint32_t p = random() % 4; p > 0; --p) packet(words, anyPassing());
    for (uint32_t r = 2 + random() % 30; r > 0; --r)
      for (uint32_t header : period) {
        runHeaders.push_back(uint32_t(words.size()));
        packet(words, header);
      }
    for (uint32_t p = random() % 3; p > 0; --p) packet(words, anyPassing());
    for (uint32_t r = random() % 12; r > 0; --r)
      for (uint32_t header : period) packet(words, header);
    expectPlainAnswers(words, "round " + std::to_string(round) + " unbroken");
    for (size_t p = 0; p < runHeaders.size(); ++p) {
      const uint32_t at = runHeaders[p], header = words[at], count = boardPacketCount(header);
      const std::string where = "round " + std::to_string(round) + " packet " + std::to_string(p);
      std::vector<uint32_t> broken = words;
      uint32_t other = anyPassing();
      broken[at] = other != header ? other : packetHeaderFor(count, 0xCA2100u);
      expectPlainAnswers(broken, where + " another header");
      broken[at] = packetHeaderFor(std::max(count, 1u), refused[random() % std::size(refused)]);
      expectPlainAnswers(broken, where + " refused");
      broken[at] = packetHeaderFor((count + 1 + random() % 31) % 32, header & BOARD_PACKET_ADDRESS_MASK);
      expectPlainAnswers(broken, where + " another length");
      broken = words;
      broken.resize(at + random() % (count + 1));
      expectPlainAnswers(broken, where + " cut off");
      if (HasFatalFailure()) return;
    }
  }
}

// A run of one period compared directly in every kind of lanes the
// processor has: dense periods (one to 16 words) and long ones, runs that
// end inside and across the compared blocks, one header bit changed in each
// period in turn (the run ends just before that period), random data words
// (they decide nothing) and ends cut inside a period.
TEST(KctxStreamCheck, RepeatedPeriodStopsAtTheFirstPeriodThatDiffers) {
  std::mt19937 random(7);
  const std::vector<uint32_t> shapes[] = {{3}, {3, 3, 3}, {4, 3}, {1}, {0}, {0, 3}, {2, 2, 2, 2}, {6, 1},
                                          {15}, {30}, {31, 31, 31, 31}, {7, 0, 2}};
  for (const KdsmRunLanes lanes : {KDSM_RUN_LANES_NONE, KDSM_RUN_LANES_SSE2, KDSM_RUN_LANES_AVX2}) {
    if (!vtKdsm_runLanesSupported(lanes)) continue;
    for (const std::vector<uint32_t> &counts : shapes) {
      KdsmStreamPeriod period{uint32_t(counts.size()), 0, {}, {}};
      for (uint32_t k = 0; k < counts.size(); ++k) {
        period.offset[k] = period.words;
        period.header[k] = packetHeaderFor(counts[k], 0xCA2200u + 0x100u * k);
        period.words += counts[k] + 1;
      }
      std::vector<uint32_t> run;
      while (run.size() < 700)
        for (uint32_t k = 0; k < period.packets; ++k) {
          run.push_back(period.header[k]);
          for (uint32_t n = 0; n < counts[k]; ++n) run.push_back(uint32_t(random()));
        }
      const uint32_t total = uint32_t(run.size()), what = lanes * 100 + period.words;
      ASSERT_EQ(vtKdsm_repeatedPeriodWordsIn(lanes, run.data(), total, period), total) << what;
      for (uint32_t cut = 1; cut < period.words; ++cut)
        ASSERT_EQ(vtKdsm_repeatedPeriodWordsIn(lanes, run.data(), total - cut, period), total - period.words)
            << what << " cut " << cut;
      for (uint32_t start = 0; start < total; start += period.words) {
        const uint32_t at = start + period.offset[random() % period.packets];
        run[at] ^= 1u << random() % 32;
        ASSERT_EQ(vtKdsm_repeatedPeriodWordsIn(lanes, run.data(), total, period), start) << what << " at " << at;
        for (uint32_t k = 0; k < period.packets; ++k) run[start + period.offset[k]] = period.header[k];
      }
    }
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
      packetHeaderFor(1, 0xCC1000), packetHeaderFor(2, 0xE00404)};
  for (uint32_t header : headers) {
    std::vector<uint32_t> words(1 + boardPacketCount(header), 1);
    words[0] = header;
    const KdsmStreamCheck check = vtKdsm_checkStream(words.data(), uint32_t(words.size()), nullptr, kNoTextures);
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
      {packetHeaderFor(2, 0xA00814), true}, // its second word reaches the window origin
      {packetHeaderFor(1, 0xA00814), false},
      {packetHeaderFor(4, 0xE008F4), true},  // into the clip rectangles
      {packetHeaderFor(2, 0x1A00818), true}, // bits above the 24 the board decodes
      {packetHeaderFor(2, 0xFFFFFC), true},  // wraps to the lower aperture, which no client writes
      {packetHeaderFor(1, 0x249000), true},  // the board-reset alias in the lower aperture
      {packetHeaderFor(2, 0x3FFFFC), true},  // from the lower aperture into the register window
      {packetHeaderFor(1, 0xA00900), true},  // the other bank's clip rectangle
      {packetHeaderFor(1, 0x92086C), true},  // the read-back copy of the clip enables
      {packetHeaderFor(1, 0x92084C), false}, // the read-back copy of the write mask
      {packetHeaderFor(1, 0xE00818), true},  // the stream bank has no window origin: no row
      {packetHeaderFor(1, 0xA41000), true},  // the board reset, no client's to write
      {packetHeaderFor(1, 0x921148), true},  // the plane control, display-wide
      {packetHeaderFor(1, 0xA43E40), true},  // the colour buffers' display format
      {packetHeaderFor(1, 0xD21100), true},  // beside the blend control, in no row
      {packetHeaderFor(2, 0xCA2208), true},  // from the vertex's z past its last word
      {packetHeaderFor(3, 0xCA2200), false}, // the vertex, whole
      {packetHeaderFor(9, 0xC98000), false}, // strided light words stay in the light block
      {packetHeaderFor(31, 0x9211C0), true}, // runs into the window-ID table
  };
  for (const Case &c : cases) {
    std::vector<uint32_t> words(1 + boardPacketCount(c.header), 0x1234);
    words[0] = c.header;
    const KdsmStreamCheck check = vtKdsm_checkStream(words.data(), uint32_t(words.size()), nullptr, kNoTextures);
    EXPECT_EQ(check.dropped, c.dropped ? 1u : 0u) << std::hex << c.header;
    EXPECT_EQ(check.words, words.size());
    EXPECT_EQ(words[0] == 0, c.dropped);
  }
  // A packet that does not fit ends the stream there.
  uint32_t truncated[] = {packetHeaderFor(1, 0xD21110), 1, packetHeaderFor(3, 0xD21110), 1};
  EXPECT_EQ(vtKdsm_checkStream(truncated, 4, nullptr, kNoTextures).words, 2u);
}

// The texture unit's base word names only slots of the submitting process:
// with no texture placed, every base word names the empty group (its other
// bits kept), whether the packet stands alone, repeats in a run that is
// passed by its headers, lies in a longer packet or comes while drawing is
// masked; a packet reaching the word unaligned is dropped.
TEST(KctxStreamCheck, TheTextureBaseNamesOnlyTheProcesssOwnSlots) {
  constexpr uint32_t kEmpty = KDSM_EMPTY_SLOT_GROUP << 8;
  std::vector<uint32_t> words;
  for (int period = 0; period < 8; ++period)
    words.insert(words.end(), {packetHeaderFor(1, BOARD_REG_TEX_UNIT_BASE), 0x01000305u,
                               packetHeaderFor(2, BOARD_REG_TEX_UNIT_BASE), 0x0000A102u, 7,
                               packetHeaderFor(1, 0xD21110), 1});
  words.insert(words.end(), {packetHeaderFor(1, BOARD_REG_TEX_UNIT_BASE + 2), 0x0305});
  for (bool masked : {false, true}) {
    std::vector<uint32_t> checked = words;
    KdsmEnableMask mask{0, 0};
    const KdsmStreamCheck check =
        vtKdsm_checkStream(checked.data(), uint32_t(checked.size()), masked ? &mask : nullptr, kNoTextures);
    EXPECT_EQ(check.dropped, 1u) << masked;
    for (size_t i = 0; i + 7 < checked.size(); i += 7) {
      EXPECT_EQ(checked[i + 1], 0x01000000u | kEmpty) << masked << " at " << i;
      EXPECT_EQ(checked[i + 3], 0x0000A000u | kEmpty) << masked << " at " << i;
      EXPECT_EQ(checked[i + 4], 7u);
    }
    EXPECT_EQ(checked[checked.size() - 2], 0u) << "the unaligned packet";
  }
}

TEST(KctxStreamCheck, MaskingClearsTheEnableBitsOfEveryWordThatReachesThem) {
  uint32_t words[] = {packetHeaderFor(2, 0xE00404), 0xFFFFFFFF, 0xFFFFFFFF, packetHeaderFor(1, 0xCB0008), 0xFFFFFFFF,
                      packetHeaderFor(1, 0xA00404), 0x10000005};
  KdsmEnableMask mask{0, 0};
  vtKdsm_checkStream(words, 7, &mask, kNoTextures);
  EXPECT_EQ(words[1], 0xEFFFFFFFu);
  EXPECT_EQ(words[2], 0xFFFFFFFFu);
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
    const KdsmStreamCheck check = vtKdsm_checkStream(words.data(), uint32_t(words.size()), nullptr, kNoTextures);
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
