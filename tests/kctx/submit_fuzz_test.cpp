// Seeded fuzz of OGLCMD_SUBMIT_COMMANDS through the escapes of the booted
// kernel side: packets of 0 to 31 words aimed on and beside kernel-owned
// registers, truncated streams, odd byte counts, starts off the buffer
// pair and counts past it, while another thread keeps rewriting the client
// buffers during the calls. No client stream that reaches the board writes
// a kernel-owned register.
#include <atomic>
#include <random>
#include <thread>

#include "boardsvc/boardsvc.h"
#include "kctx_fixture.h"
#include "kernel_owned_registers.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 150;
#else
constexpr int kRounds = 600;
#endif
constexpr uint32_t kMaxWords = 96;


class KctxSubmitFuzz : public KctxBoot {
protected:
  void SetUp() override { boot(); }
};

// Registers on and around the edges of every kernel-owned range, and a
// word that aims a packet at one of them (count 0 to 31, garbage above the
// 24 address bits the board decodes).
std::vector<uint32_t> addressesNearKernelOwned() {
  std::vector<uint32_t> near;
  for (const KernelOwnedRange &range : kKernelOwnedRegisters)
    for (uint32_t a : {range.first - 8, range.first - 4, range.first, range.first + 2, range.last, range.last + 4})
      near.push_back(a & 0xFFFFFF);
  for (uint32_t a : {0xD21110u, 0xCB0008u, 0xE00404u, 0xA00404u, 0xC98000u})
    near.push_back(a);
  return near;
}

uint32_t fuzzWord(std::mt19937 &random, const std::vector<uint32_t> &near) {
  switch (random() % 5) {
  case 0:
    return uint32_t(random());
  case 1:
    return 0;
  case 2: { // a packet that fits a run of client registers
    const uint32_t run = uint32_t(random() % kClientWritableRuns.count);
    const uint32_t words = (kClientWritableRuns.last[run] - kClientWritableRuns.first[run]) / 4 + 1;
    return uint32_t(1 + random() % std::min(31u, words)) << 27 | kClientWritableRuns.first[run];
  }
  default:
    return (uint32_t(random() % 32) << 27) | (uint32_t(random() % 8) << 24) | near[random() % near.size()];
  }
}

TEST_F(KctxSubmitFuzz, NoClientStreamWritesAKernelOwnedRegister) {
  openWindow(30, 30, 160, 120);
  auto copyClient = newPrivateContext(), pairClient = newPrivateContext();
  DrvServiceObject *service = module().service.serviceObject;
  auto allocate = service->allocateBuffer;
  service->allocateBuffer = noDmaBuffer;
  const uint32_t copying = createContext(copyClient.get(), dc_);
  service->allocateBuffer = allocate;
  const uint32_t direct = createContext(pairClient.get(), dc_);
  ASSERT_NE(copying, 0u);
  ASSERT_NE(direct, 0u);
  uint32_t *pair[2] = {pairBuffer(direct, 0), pairBuffer(direct, 1)};
  ASSERT_NE(pair[0], nullptr);
  ASSERT_NE(pair[1], nullptr);
  std::vector<uint32_t> own(kMaxWords + 16); // room for the counts past the words written
  const uint32_t violationsBefore = eng_secureViolations();

  // The rewriter scribbles over whatever the current round submits.
  std::atomic<uint32_t *> target{nullptr};
  std::atomic<bool> running{true};
  std::thread rewriter([&] {
    std::mt19937 random(99);
    const std::vector<uint32_t> near = addressesNearKernelOwned();
    while (running.load()) {
      if (uint32_t *words = target.load())
        __atomic_store_n(words + random() % kMaxWords, fuzzWord(random, near), __ATOMIC_RELAXED);
      else
        std::this_thread::yield();
    }
  });

  std::mt19937 random(20240611);
  const std::vector<uint32_t> near = addressesNearKernelOwned();
  uint64_t clientStreams = 0, clientWrites = 0;
  for (int round = 0; round < kRounds; ++round) {
    const bool usePair = random() % 2;
    uint32_t *const base = usePair ? pair[random() % 2] : own.data();
    const uint32_t words = random() % kMaxWords;
    for (uint32_t i = 0; i < words; ++i)
      __atomic_store_n(base + i, fuzzWord(random, near), __ATOMIC_RELAXED);
    // Odd byte counts and counts past the words written (a truncated
    // stream); on the pair, starts beside a buffer and counts past it.
    uint32_t bytes = words * 4 - std::min<uint32_t>(words * 4, random() % 4) + (random() % 5 == 0 ? 40 : 0);
    uint8_t *start = reinterpret_cast<uint8_t *>(base);
    if (usePair) {
      switch (random() % 6) {
      case 0:
        start += 4;
        break;
      case 1:
        start += 2;
        break;
      case 2:
        start -= 4;
        break;
      case 3:
        bytes = BOARDSVC_COMMAND_BUFFER_BYTES + 4 * (random() % 3);
        break;
      default:
        break;
      }
    }
    if (random() % 3 == 0)
      target = base;
    clearLog();
    const size_t streamsBefore = board_streamCount(board_);
    ASSERT_EQ(submit(usePair ? direct : copying, start, bytes), 1) << "round " << round;
    target = nullptr;

    // The streams of this escape: the lock's clip load (its first write is
    // the draw-buffer select 0xE0081C, which no client packet can reach)
    // and the client's.
    std::vector<BoardAccess> log(board_logSize(board_));
    log.resize(board_logCopy(board_, 0, log.data(), log.size()));
    const size_t streamsAfter = board_streamCount(board_);
    for (size_t s = streamsBefore; s < streamsAfter; ++s) {
      BoardStreamRecord record{}, next{};
      ASSERT_TRUE(board_streamRecord(board_, s, &record));
      const uint64_t end = s + 1 < streamsAfter && board_streamRecord(board_, s + 1, &next) ? next.sequence : UINT64_MAX;
      std::vector<const BoardAccess *> accesses;
      for (const BoardAccess &a : log)
        if (a.sequence >= record.sequence && a.sequence < end && a.kind == BOARD_ACCESS_WRITE &&
            a.source == BOARD_SOURCE_DMA)
          accesses.push_back(&a);
      if (!accesses.empty() && accesses.front()->address == 0xE0081C)
        continue;
      ++clientStreams;
      for (const BoardAccess *a : accesses) {
        ++clientWrites;
        ASSERT_FALSE(isRefusedClientRegister(a->address))
            << std::hex << a->address << " <- " << a->value << std::dec << " round " << round;
      }
    }
    // Nothing but the stream check's own writes of the enable bits comes
    // from the processor during a submission of a visible window.
    for (const BoardAccess &a : log) {
      if (a.kind == BOARD_ACCESS_WRITE && a.source == BOARD_SOURCE_CPU) {
        ASSERT_FALSE(isKernelOwnedRegister(a.address)) << std::hex << a.address << std::dec << " round " << round;
      }
    }
  }
  running = false;
  rewriter.join();
  // The fuzz reached the board: streams of the client ran and wrote.
  EXPECT_GT(clientStreams, uint64_t(kRounds) / 4);
  EXPECT_GT(clientWrites, clientStreams);
  EXPECT_EQ(eng_secureViolations(), violationsBefore);
  EXPECT_EQ(simple(OGLCMD_DELETE_CONTEXT, copying), 1);
  EXPECT_EQ(simple(OGLCMD_DELETE_CONTEXT, direct), 1);
}

} // namespace
