// The command buffers: the page rule, the submissions and the buffer size.
#include "dsm/dsm_world.h"

#include "dsm_command_page.h"
#include "dsm_command_stream.h"

#include <string>

namespace dsm_test {
namespace {

class DsmCommandStream : public DsmWorld {
 protected:
  void SetUp() override {
    DsmWorld::SetUp();
    kernelSuppliesBuffers();
    ASSERT_EQ(create(), 0);
    // Drops what creation itself sent, so that each test counts only its own submissions.
    k().log.clear();
  }
  uint32_t *at(int buffer, uint32_t offset) { return priv->cmdBuffers[buffer] + offset / 4; }
  std::vector<LoggedEscape> submissions() { return k().of(OGLCMD_SUBMIT_COMMANDS); }
};

struct PageCase {
  const char *name;
  int startBuffer;      // the buffer being filled
  uint32_t offset;      // of the write pointer in it
  uint32_t force;
  int nextBuffer;       // where the returned pointer lies
  uint32_t nextOffset;
  uint32_t submittedBytes; // 0: nothing submitted
};

// A packet may start only below byte 3968 of a 4096-byte page, so the last 32 words of a page can
// finish a packet but not begin one. A 65536-byte buffer has 16 pages, the last starting at 61440;
// moving on from there submits the buffer and goes to the other one.
TEST_F(DsmCommandStream, PageRuleTable) {
  const PageCase cases[] = {
      {"page offset 3964 still takes a packet", 0, 3964, 0, 0, 3964, 0},
      {"page offset 3968 moves to the next page", 0, 3968, 0, 0, 4096, 0},
      {"the last word of a middle page", 0, 8192 + 4092, 0, 0, 12288, 0},
      {"the last page of buffer 0 submits it", 0, 61440 + 3968, 0, 1, 0, 61440 + 3968},
      {"the last page of buffer 1 submits it", 1, 61440 + 4000, 0, 0, 0, 61440 + 4000},
      {"a forced flush submits what was written", 0, 100, 1, 1, 0, 100},
      {"a forced flush with nothing written sends nothing", 1, 0, 1, 1, 0, 0},
  };
  for (const PageCase &c : cases) {
    SCOPED_TRACE(c.name);
    k().log.clear();
    priv->cmdStart = priv->cmdBuffers[c.startBuffer];
    // The filler makes a written zero differ from a word nobody touched.
    std::memset(priv->cmdStart, 0xCD, 65536);
    uint32_t *pointer = at(c.startBuffer, c.offset);
    uint32_t *next = c.force ? vtCorvanDSM_ensureCommandSpace(priv, pointer, 1) : vtCorvanDSM_packetSpace(priv, pointer);
    EXPECT_EQ(next, at(c.nextBuffer, c.nextOffset));
    // 1 - startBuffer is the other of the two. A forced flush of an empty buffer submits nothing
    // and so stays where it is.
    EXPECT_EQ(priv->cmdStart, priv->cmdBuffers[c.submittedBytes ? 1 - c.startBuffer : c.startBuffer]);
    const auto sent = submissions();
    if (c.submittedBytes == 0) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      const auto record = recordOf<OglCmdSubmitCommands>(sent[0]);
      EXPECT_EQ(record.start, reinterpret_cast<uintptr_t>(priv->cmdBuffers[c.startBuffer]));
      EXPECT_EQ(record.byteCount, c.submittedBytes);
    }
    // A page left early is zero to its end; the rest is untouched.
    if (!c.force && c.nextBuffer == c.startBuffer && next != pointer) {
      // Leaving at 3968 clears 32 words, leaving at 4092 just one.
      for (uint32_t *word = pointer; word < next; ++word) ASSERT_EQ(*word, 0u);
      EXPECT_EQ(*next, 0xCDCDCDCDu);
    }
  }
}

TEST_F(DsmCommandStream, PacketsNeverCrossAPageAndBuffersAlternate) {
  // 4000 packets of 9 data words: a buffer holds 1600 of them (100 a page).
  const uint32_t words[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const auto page = [](const uint32_t *word) { return reinterpret_cast<uintptr_t>(word) / 4096; };
  // A packet is 10 words, 40 bytes. The hundredth of a page starts at 99 * 40 = 3960, still below
  // 3968, and ends at 4000, where the next must move on. So 16 pages hold 1600, and 4000 packets
  // make submissions of 1600, 1600 and 800.
  for (int i = 0; i < 4000; ++i) {
    vtCorvanDSM_writePacket(priv, 0xA00800, words, 9);
    // The write pointer stands just past the packet, so its header is 1 + 9 words back.
    const uint32_t *header = priv->cmdWritePtr - 10;
    ASSERT_LT(vtCorvanDSM_pageOffset(header), 3968u) << "packet " << i;
    ASSERT_EQ(page(header), page(priv->cmdWritePtr - 1)) << "packet " << i << " crossed a page";
  }
  vtCorvanDSM_flushCommandPage();
  const auto sent = submissions();
  ASSERT_EQ(sent.size(), 3u);
  size_t packets = 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    const auto record = recordOf<OglCmdSubmitCommands>(sent[i]);
    EXPECT_EQ(record.start, reinterpret_cast<uintptr_t>(priv->cmdBuffers[i % 2])) << "submission " << i;
    // Every submission walks cleanly on the board: whole packets and padding.
    BoardStreamRecord stream{};
    ASSERT_TRUE(board_streamRecord(k().board, i, &stream));
    EXPECT_EQ(stream.truncated, 0u);
    EXPECT_EQ(stream.words, record.byteCount / 4);
    packets += stream.packets;
  }
  EXPECT_EQ(packets, 4000u);
}

TEST_F(DsmCommandStream, FlushPadsToEightBytesBelowThePageLimit) {
  vtCorvanDSM_writeRegister(priv, 0xA00800, 1); // two words: aligned
  const uint32_t pair[2] = {1, 2};
  vtCorvanDSM_writePacket(priv, 0xA00800, pair, 2);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(priv->cmdWritePtr) & 7, 4u);
  uint32_t *before = priv->cmdWritePtr;
  vtCorvanDSM_padCommandStream(priv);
  EXPECT_EQ(priv->cmdWritePtr, before + 1);
  EXPECT_EQ(*before, 0u);
  // Beyond the page limit no pad is written.
  uint32_t *late = priv->cmdStart + 3972 / 4;
  // 3972 is also 4 past a multiple of 8, so the page limit alone keeps the pointer where it is.
  EXPECT_EQ(vtCorvanDSM_padPointer(late), late);
  // The flush submits the five words and a pad, and starts the other buffer.
  vtCorvanDSM_flushCommandPage();
  const auto sent = submissions();
  ASSERT_EQ(sent.size(), 1u);
  // The pad is the one written above: six words are already aligned, so the flush adds no second.
  // In the headers the word count starts at bit 27: 0x08 for one word, 0x10 for two.
  EXPECT_EQ(sent[0].submitted, (std::vector<uint32_t>{0x08A00800, 1, 0x10A00800, 1, 2, 0}));
  EXPECT_EQ(priv->cmdWritePtr, priv->cmdBuffers[1]);
}

// Sizes are rounded up to whole pages and kept from 4096 to 65536: 20000 needs five pages, 20480
// bytes. Text without a leading number counts as 0 and gets the minimum, while an absent setting
// or a negative number gets the maximum.
TEST(DsmCommandBufferSize, FromTheConfigurationText) {
  const struct {
    const char *text;
    uint32_t bytes;
  } cases[] = {
      {nullptr, 65536},   {"20000", 20480},     {"100000", 65536},     {"-1", 65536},    {"  +8192x", 8192},
      {"4096", 4096},     {"0", 4096},          {"junk", 4096},        {"65536", 65536}, {"\t65537", 65536},
      {"99999999999999", 65536}, {"-99999999999", 65536}, {"1", 4096},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(absent)");
    EXPECT_EQ(vtCorvanDSM_commandBufferSize(c.text), c.bytes);
  }
}

// Reading stops at the first character that is not a digit, so 0x10 is 0, and a space after the
// sign leaves no number. Values too large stop at the int32_t limit.
TEST(DsmDecimalValues, ParseLikeTheConfigurationReader) {
  const struct {
    const char *text;
    int32_t value;
  } cases[] = {{"12", 12}, {"  -7", -7}, {"+3z", 3}, {"", 0}, {"- 4", 0}, {"0x10", 0}, {"2147483648", 2147483647},
               {"-2147483648", -2147483647 - 1}};
  for (const auto &c : cases) EXPECT_EQ(vtCorvanDSM_parseDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(DsmCommandStream, ConfiguredSizeWithAllocatedBuffers) {
  // A kernel without buffers: both come from the allocator, page-aligned, of
  // the configured size, lifetime class 0.
  k().commandBuffers[0] = k().commandBuffers[1] = nullptr;
  k().settings["CdBufferSize"] = "20000";
  // Forgets the blocks of creation, so that the count of two below is for this set-up alone.
  resetAllocations();
  ASSERT_TRUE(vtCorvanDSM_setUpCommandBuffers(priv));
  EXPECT_EQ(priv->cmdBufferSize, 20480u);
  ASSERT_EQ(allocations().allocations.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(priv->cmdBuffers[i]);
    EXPECT_EQ(address % 4096, 0u);
    void *block = nullptr;
    const AllocDouble::Block *held = allocations().holding(priv->cmdBuffers[i], &block);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->cls, 0);
    // The extra page pays for the alignment: even a block that starts on a page is advanced by a
    // full 4096 and still has 20480 bytes after it.
    EXPECT_EQ(held->size, 20480u + 4096u);
    EXPECT_GT(address, reinterpret_cast<uintptr_t>(block)); // an aligned block is advanced too
    EXPECT_LE(address + 20480, reinterpret_cast<uintptr_t>(block) + held->size);
  }
  EXPECT_EQ(priv->cmdStart, priv->cmdBuffers[0]);
  EXPECT_EQ(priv->cmdWritePtr, priv->cmdBuffers[0]);
}

TEST_F(DsmCommandStream, AKernelBufferOffAPageIsNotUsed) {
  k().commandBuffers[1] += 1;
  ASSERT_TRUE(vtCorvanDSM_setUpCommandBuffers(priv));
  // Buffer 0 is still aligned, yet one bad buffer makes the set-up refuse both.
  EXPECT_NE(priv->cmdBuffers[0], k().commandBuffers[0]);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(priv->cmdBuffers[1]) % 4096, 0u);
}

} // namespace
} // namespace dsm_test
