// Copies and probes of client memory that refuse a bad address instead of
// faulting, while every other fault of the process still crashes as usual.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/boot.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr ULONG kCopyRead = ENG_SECURE_READ;
constexpr ULONG kCopyWrite = ENG_SECURE_WRITE;
constexpr unsigned char kUntouched = 0xAA;
// An address no process can map (not canonical on x86-64): the processor
// raises a general-protection fault, which carries no address.
const void *const kNonCanonical = reinterpret_cast<const void *>(uintptr_t(0x8000000000000000ull));

// The lowest address a process may map: the page below it is a hole that
// nothing (not the sanitizer's own mappings) can fill while a test runs.
uintptr_t lowestMappable(size_t page) {
  unsigned long value = 65536;
  if (FILE *f = std::fopen("/proc/sys/vm/mmap_min_addr", "r")) {
    if (std::fscanf(f, "%lu", &value) != 1)
      value = 65536;
    std::fclose(f);
  }
  return (std::max<uintptr_t>(value, page) + page - 1) & ~(uintptr_t(page) - 1);
}

// Four pages: read-write, inaccessible (a guard in the middle), read-write,
// read-only; and a read-only page at the lowest mappable address, with the
// hole below it.
class ClientCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    pages = static_cast<unsigned char *>(
        mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    for (size_t i = 0; i < 4 * page; ++i)
      if (i / page != 1)
        pages[i] = static_cast<unsigned char>(i * 13 + 5);
    ASSERT_EQ(mprotect(guard(), page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(readOnly(), page, PROT_READ), 0);
    void *want = reinterpret_cast<void *>(lowestMappable(page));
    low = static_cast<unsigned char *>(
        mmap(want, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0));
    ASSERT_EQ(low, want) << "the lowest page is taken";
  }
  void TearDown() override {
    munmap(pages, 4 * page);
    munmap(low, page);
  }
  unsigned char *guard() const { return pages + page; }
  unsigned char *readOnly() const { return pages + 3 * page; }
  unsigned char *hole() const { return low - page; }
  size_t page = 0;
  unsigned char *pages = nullptr;
  unsigned char *low = nullptr;
};

// The destination's bytes: outside [at, at + size) untouched, inside either
// untouched or the source's byte (a copy that faulted stops part way).
void expectOnlyCopiedBytes(const std::vector<unsigned char> &dst, size_t at, size_t size, const unsigned char *src,
                           bool whole) {
  for (size_t i = 0; i < dst.size(); ++i) {
    if (i < at || i >= at + size) {
      ASSERT_EQ(dst[i], kUntouched) << "byte " << i << " outside the copy";
    } else if (whole || dst[i] != kUntouched) {
      ASSERT_EQ(dst[i], src[i - at]) << "byte " << i;
    }
  }
}

TEST_F(ClientCopyTest, CopiesFromTheClientRefuseAnyRangeThatFaults) {
  struct Case {
    const char *what;
    const unsigned char *client;
    size_t size;
    bool copied;
  } cases[] = {
      {"a whole read-write page", pages, page, true},
      {"a read-only page", readOnly(), 300, true},
      {"ending just before the guard page", guard() - 16, 16, true},
      {"ending one byte into the guard page", guard() - 16, 17, false},
      {"across the guard page in the middle", pages + 100, 2 * page + 50, false},
      {"inside the guard page", guard() + 8, 8, false},
      {"from the hole into a read-only page", low - 40, 80, false},
      {"inside the hole", hole(), 64, false},
      {"null", nullptr, 16, false},
      {"an address no process can map", static_cast<const unsigned char *>(kNonCanonical), 16, false},
  };
  constexpr size_t kMargin = 64;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> dst(c.size + 2 * kMargin, kUntouched);
    EXPECT_EQ(eng_copyFromClient(dst.data() + kMargin, c.client, c.size) != FALSE, c.copied);
    // The part before the fault may have arrived; nothing else did.
    expectOnlyCopiedBytes(dst, kMargin, c.size, c.client, c.copied);
  }
  unsigned char none = kUntouched;
  EXPECT_TRUE(eng_copyFromClient(&none, hole(), 0)) << "an empty copy touches nothing";
}

TEST_F(ClientCopyTest, CopiesToTheClientRefuseAnyRangeThatFaults) {
  std::vector<unsigned char> answer(2 * page);
  for (size_t i = 0; i < answer.size(); ++i)
    answer[i] = static_cast<unsigned char>(i * 3 + 1);
  const std::vector<unsigned char> before(pages, pages + page);
  const std::vector<unsigned char> readOnlyBefore(readOnly(), readOnly() + page);
  struct Case {
    const char *what;
    unsigned char *client;
    size_t size;
  } cases[] = {
      {"into a read-only page", readOnly() + 8, 32},
      {"ending one byte into the guard page", guard() - 16, 17},
      {"into the hole", hole(), 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(eng_copyToClient(c.client, answer.data(), c.size));
  }
  // The bytes of the first page before the refused copy's range kept theirs;
  // those the copy reached before the guard are the answer's.
  EXPECT_TRUE(std::equal(pages, guard() - 16, before.begin()));
  for (size_t i = 0; i < 16; ++i)
    EXPECT_TRUE(guard()[-16 + static_cast<ptrdiff_t>(i)] == answer[i] ||
                guard()[-16 + static_cast<ptrdiff_t>(i)] == before[page - 16 + i])
        << i;
  EXPECT_TRUE(std::equal(readOnly(), readOnly() + page, readOnlyBefore.begin()));

  ASSERT_TRUE(eng_copyToClient(pages + 2 * page + 10, answer.data(), 100));
  EXPECT_EQ(std::memcmp(pages + 2 * page + 10, answer.data(), 100), 0);
  EXPECT_EQ(pages[2 * page + 9], static_cast<unsigned char>((2 * page + 9) * 13 + 5));
  EXPECT_EQ(pages[2 * page + 110], static_cast<unsigned char>((2 * page + 110) * 13 + 5));
}

TEST_F(ClientCopyTest, ProbesFindEveryPageWithoutTheAccessAndChangeNoByte) {
  struct Case {
    const char *what;
    const unsigned char *client;
    size_t size;
    ULONG access;
    bool accepted;
  } cases[] = {
      {"read-write page, for write", pages + 5, page - 10, kCopyWrite, true},
      {"read-write page, for read and write", pages, page, kCopyRead | kCopyWrite, true},
      {"read-only page, for read", readOnly(), page, kCopyRead, true},
      {"read-only page, for write", readOnly() + 100, 4, kCopyWrite, false},
      {"read-write into read-only, for write", readOnly() - 8, 16, kCopyWrite, false},
      {"read-write into read-only, for read", readOnly() - 8, 16, kCopyRead, true},
      {"ending one byte into the guard page, for read", guard() - 16, 17, kCopyRead, false},
      {"across the guard page, for read", pages, 3 * page, kCopyRead, false},
      {"the hole and the page after it, for read", low - 1, 2, kCopyRead, false},
      {"the page after the hole, for read", low, 2, kCopyRead, true},
      {"an address no process can map", static_cast<const unsigned char *>(kNonCanonical), 8, kCopyRead, false},
      {"empty", pages, 0, kCopyRead, false},
      {"no access asked", pages, 16, 0, false},
  };
  const std::vector<unsigned char> before(pages, pages + page);
  for (const Case &c : cases)
    EXPECT_EQ(eng_probeClient(c.client, c.size, c.access) != FALSE, c.accepted) << c.what;
  EXPECT_TRUE(std::equal(pages, pages + page, before.begin())) << "a write probe changed a byte";
}

TEST_F(ClientCopyTest, AWriteProbeLosesNoStoreOfAnotherThread) {
  // The probe's store is one atomic or of zero: a plain read-modify-write
  // racing with this thread's increments would put an old value back.
  auto *counter = reinterpret_cast<std::atomic<uint32_t> *>(pages + 2 * page);
  counter->store(0);
  constexpr uint32_t kIncrements = 2000000;
  std::atomic<bool> done{false};
  std::thread prober([&] {
    while (!done.load(std::memory_order_relaxed))
      ASSERT_TRUE(eng_probeClient(pages + 2 * page, 4, kCopyWrite));
  });
  for (uint32_t i = 0; i < kIncrements; ++i)
    counter->fetch_add(1, std::memory_order_relaxed);
  done = true;
  prober.join();
  EXPECT_EQ(counter->load(), kIncrements);
}

TEST_F(ClientCopyTest, ThreadsCopyingAndFaultingAtOnceEachGetTheirOwnAnswer) {
  constexpr int kThreads = 4, kRounds = 3000;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<unsigned char> dst(256);
      for (int round = 0; round < kRounds; ++round) {
        // Each thread faults on a different kind of range, in turn with
        // copies that succeed.
        const unsigned char *bad = (t & 1) ? guard() - 8 : hole() + 8;
        if (eng_copyFromClient(dst.data(), bad, 16))
          ++wrong;
        if (eng_probeClient(readOnly(), 8, t & 2 ? kCopyWrite : kCopyRead | kCopyWrite))
          ++wrong;
        const unsigned char *good = pages + (round % 2) * 2 * page + t * 256;
        if (!eng_copyFromClient(dst.data(), good, dst.size()) || std::memcmp(dst.data(), good, dst.size()) != 0)
          ++wrong;
      }
    });
  for (std::thread &t : threads)
    t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ClientCopy, APageBeyondTheEndOfAMappedFileIsRefused) {
  // The mapping is readable, but its second page has no file behind it and
  // any access to it raises SIGBUS.
  char path[] = "/tmp/lark_client_copyXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(page)), 0);
  auto *map = static_cast<unsigned char *>(mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, fd, 0));
  ASSERT_NE(map, MAP_FAILED);
  unsigned char dst[32];
  EXPECT_TRUE(eng_copyFromClient(dst, map + page - 32, 32));
  EXPECT_FALSE(eng_copyFromClient(dst, map + page - 16, 32));
  EXPECT_FALSE(eng_probeClient(map + page, 8, kCopyRead));
  // Nor can it be secured: the kernel side would fault reading it.
  EXPECT_EQ(EngSecureMemForRead(map + page, 8), nullptr);
  HANDLE h = EngSecureMemForRead(map, 32);
  EXPECT_NE(h, nullptr);
  EngUnsecureMem(h);
  munmap(map, 2 * page);
  close(fd);
}

TEST(ClientCopy, AWriteOnlyPageIsReadableToTheCopyButNotSecuredForRead) {
  // The processor reads a page mapped for writing only; the copies take it
  // as a kernel's copy from user space does, while secured memory keeps
  // asking the mapping for its read permission.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto *map = static_cast<unsigned char *>(mmap(nullptr, page, PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(map, MAP_FAILED);
  unsigned char dst[16];
  EXPECT_TRUE(eng_copyFromClient(dst, map, sizeof dst));
  EXPECT_TRUE(eng_probeClient(map, 16, kCopyRead | kCopyWrite));
  EXPECT_EQ(EngSecureMemForRead(map, 16), nullptr);
  EXPECT_EQ(EngSecureMem(map, 16), nullptr);
  HANDLE h = EngSecureMemAccess(map, 16, kCopyWrite);
  EXPECT_NE(h, nullptr);
  EngUnsecureMem(h);
  munmap(map, page);
}

// A fault the engine did not guard still ends the process the usual way:
// by its signal, or through the address or thread sanitizer's report when
// that handled the signal before the engine started.
#if defined(__SANITIZE_ADDRESS__)
#define LARK_CRASH_PREDICATE ::testing::ExitedWithCode(1)
#define LARK_CRASH_REPORT "AddressSanitizer: SEGV"
#elif defined(__SANITIZE_THREAD__)
#define LARK_CRASH_PREDICATE ::testing::ExitedWithCode(66)
#define LARK_CRASH_REPORT "ThreadSanitizer: SEGV"
#else
#define LARK_CRASH_PREDICATE ::testing::KilledBySignal(SIGSEGV)
#define LARK_CRASH_REPORT ""
#endif

using ClientCopyDeathTest = ClientCopyTest;

TEST_F(ClientCopyDeathTest, AFaultOutsideAGuardedCopyStillCrashes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  unsigned char dst[32];
  EXPECT_EXIT(
      {
        // The engine's handler is in place and has refused a copy already.
        if (eng_copyFromClient(dst, hole(), 16))
          std::exit(0);
        *reinterpret_cast<volatile unsigned char *>(guard()) = 1;
        std::exit(0);
      },
      LARK_CRASH_PREDICATE, LARK_CRASH_REPORT);
}

TEST_F(ClientCopyDeathTest, AFaultOnTheKernelSideOfACopyStillCrashes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Only the client's range is guarded: a kernel buffer that faults is the
  // engine's own error.
  EXPECT_EXIT(
      {
        eng_copyFromClient(guard(), pages, 16);
        std::exit(0);
      },
      LARK_CRASH_PREDICATE, LARK_CRASH_REPORT);
}

TEST_F(ClientCopyDeathTest, AFaultOfAnotherThreadDuringAGuardedCopyStillCrashes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> copying{false};
        std::thread copier([&] {
          // Its copies run over the guard page, where this thread faults.
          std::vector<unsigned char> dst(2 * page);
          for (;;) {
            eng_copyFromClient(dst.data(), pages, 2 * page);
            copying = true;
          }
        });
        while (!copying)
          std::this_thread::yield();
        *reinterpret_cast<volatile unsigned char *>(guard() + 8) = 1;
        std::exit(0);
      },
      LARK_CRASH_PREDICATE, LARK_CRASH_REPORT);
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer every simulated process shares its shadow
// memory: a record naming an address there (mapped and writable) must not
// let the kernel side rewrite what the sanitizer knows of everyone's heap.
TEST(ClientCopySanitized, TheSanitizersShadowIsNoClientMemory) {
  size_t scale = 0, offset = 0;
  __asan_get_shadow_mapping(&scale, &offset);
  std::vector<unsigned char> heap(64, 7);
  // The shadow byte of a live heap block: mapped, writable, and zero.
  auto *shadow = reinterpret_cast<unsigned char *>((reinterpret_cast<uintptr_t>(heap.data()) >> scale) + offset);
  unsigned char bytes[8] = {0xF1, 0xF1, 0xF1, 0xF1, 0xF1, 0xF1, 0xF1, 0xF1};
  EXPECT_FALSE(eng_copyToClient(shadow, bytes, sizeof bytes));
  EXPECT_FALSE(eng_copyFromClient(bytes, shadow, sizeof bytes));
  EXPECT_FALSE(eng_probeClient(shadow, sizeof bytes, kCopyRead | kCopyWrite));
  EXPECT_EQ(EngSecureMem(shadow, sizeof bytes), nullptr);
  EXPECT_EQ(EngSecureMem(shadow, 1 << 20), nullptr); // judged by the mappings alone
  // Had the poison bytes been written, the block would read as a red zone.
  EXPECT_EQ(__asan_region_is_poisoned(heap.data(), heap.size()), nullptr);
}

// The guarded copies are assembly the sanitizer never sees; a copy into a
// freed block is reported as an instrumented store there would be.
TEST(ClientCopySanitizedDeathTest, ACopyIntoAFreedBlockIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto *block = new unsigned char[256];
        delete[] block;
        unsigned char zeros[16] = {};
        eng_copyToClient(block + 8, zeros, sizeof zeros);
      },
      "heap-use-after-free");
}

// Poisons the page after the guard while it lives, as the sanitizer holds
// heap memory it has not handed out: what a copy could reach were it not
// stopped at the guard.
class ClientCopySanitizedTest : public ClientCopyTest {
protected:
  void SetUp() override {
    ClientCopyTest::SetUp();
    ASAN_POISON_MEMORY_REGION(pastGuard(), page);
  }
  void TearDown() override {
    ASAN_UNPOISON_MEMORY_REGION(pastGuard(), page);
    ClientCopyTest::TearDown();
  }
  unsigned char *pastGuard() const { return guard() + page; }
};

// Reaching poisoned bytes behind a guard takes a copy that does not stop
// there; the copy stops, and so does what the sanitizer is asked about.
TEST_F(ClientCopySanitizedTest, ACopyRefusedAtAGuardPageReportsNothingBeyondIt) {
  ASSERT_NE(__asan_region_is_poisoned(pastGuard(), 1), nullptr);
  std::vector<unsigned char> dst(1 << 16, kUntouched);
  std::vector<unsigned char> answer(1 << 16, 0x5C);
  const struct {
    const char *what;
    unsigned char *client;
    size_t size;
  } cases[] = {
      {"16 bytes before the guard, 65,536 claimed", guard() - 16, 1 << 16},
      {"a whole page before the guard, into the poisoned page", pages, 2 * page + 32},
      {"from inside the guard", guard() + 100, 2 * page},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(eng_copyFromClient(dst.data(), c.client, c.size));
    EXPECT_FALSE(eng_copyToClient(c.client, answer.data(), c.size));
    EXPECT_FALSE(eng_probeClient(c.client, c.size, kCopyRead));
  }
}

// A copy refused at a guard page still made every access before it: a
// poisoned byte there is reported.
TEST_F(ClientCopyDeathTest, UnderTheSanitizerPoisonedBytesBeforeAGuardAreReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ASAN_POISON_MEMORY_REGION(guard() - 8, 8);
        unsigned char dst[64];
        eng_copyFromClient(dst, guard() - 32, sizeof dst);
      },
      "use-after-poison");
}
#endif

} // namespace
