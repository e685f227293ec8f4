// Pool memory, failure injection and secured client memory.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "board/board.h"
#include "engine/boot.h"

namespace {

// Exercises the engine's memory services, semaphores and image loading through their public calls,
// and checks both the answers and the engine's own counters. The counters are shared by the tests
// in a process, so a test either compares with values read at its start or resets them first.
// Secured memory is tried against real pages with different protections. Checks for zero live
// objects rely on each test releasing what it made, even where a call was expected to fail.
TEST(EnginePool, BlocksAreTaggedZeroedOnRequestAndCounted) {
  ULONG blocks = eng_liveObjects(ENG_OBJ_POOL);
  SIZE_T bytes = eng_poolBytesInUse();
  auto *zeroed = static_cast<unsigned char *>(EngAllocMem(FL_ZERO_MEMORY, 100, 0x2031514B));
  auto *fresh = static_cast<unsigned char *>(EngAllocMem(0, 50, 0x41424344));
  ASSERT_NE(zeroed, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(zeroed, zeroed + 100), std::vector<unsigned char>(100, 0));
  EXPECT_EQ(EngPoolTag(zeroed), 0x2031514Bu);
  EXPECT_EQ(EngPoolTag(fresh), 0x41424344u);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_POOL), blocks + 2);
  EXPECT_EQ(eng_poolBytesInUse(), bytes + 150);
  EXPECT_TRUE(EngIsKernelMemory(zeroed + 99, 1));
  EngFreeMem(zeroed);
  EngFreeMem(fresh);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_POOL), blocks);
  EXPECT_EQ(eng_poolBytesInUse(), bytes);
  EXPECT_EQ(EngPoolTag(zeroed), 0u);
}

// The simulated processes share the heap with pool memory: a block the
// kernel side frees must not hand what it held (another process's pixels,
// as a window move's saved pixels) to the next allocation of a process.
TEST(EnginePool, AFreedBlockKeepsNothingOfWhatItHeld) {
  constexpr size_t kBytes = 4096;
  auto *block = static_cast<unsigned char *>(EngAllocMem(0, kBytes, 0x4D4F5645));
  ASSERT_NE(block, nullptr);
  // A recognisable fill, so that whatever survives the free can be counted below.
  std::memset(block, 0xC3, kBytes);
  EngFreeMem(block);
  // The heap hands the same size back from the block it just took.
  auto *next = static_cast<unsigned char *>(std::malloc(kBytes));
  ASSERT_NE(next, nullptr);
  // The check means something just when the heap returns the very same block; with another address
  // the test is skipped, not failed.
  if (next != block) {
    std::free(next);
    GTEST_SKIP() << "the heap gave another block (a sanitizer's quarantine)";
  }
  // Nothing has written to this block since malloc, so volatile makes the compiler perform the
  // reads and not assume a value.
  const volatile unsigned char *held = next; // read as the heap left it
  size_t kept = 0;
  // Looks for the old pattern and does not ask for zeros, since the heap may keep its own data in
  // a freed block.
  for (size_t i = 0; i < kBytes; ++i)
    kept += held[i] == 0xC3;
  std::free(next);
  EXPECT_EQ(kept, 0u);
}

TEST(EnginePool, FreeingAnAddressThatIsNoBlockIsCountedAndIgnored) {
  eng_resetCounters();
  int local = 0;
  EngFreeMem(&local);
  EngFreeMem(nullptr);
  // Two calls give one bad free: the stack address counts, while null is accepted silently.
  EXPECT_EQ(eng_badFrees(), 1u);
}

TEST(EngineFailureInjection, FailsTheChosenCallOnce) {
  eng_resetCounters();
  // The number is how many calls still succeed: a and b pass, c fails, and d passes because the
  // failure is used up.
  eng_failAfter(ENG_FAIL_ALLOC_MEM, 2);
  void *a = EngAllocMem(0, 8, 1), *b = EngAllocMem(0, 8, 1), *c = EngAllocMem(0, 8, 1), *d = EngAllocMem(0, 8, 1);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  // The failed call is counted as well, hence four.
  EXPECT_EQ(eng_serviceCalls(ENG_FAIL_ALLOC_MEM), 4u);

  // Any service: the second call from now, here a semaphore.
  eng_failNthCall(1);
  // This allocation is call 0 after arming, so the first semaphore is call 1 and fails; the second
  // one succeeds.
  void *e = EngAllocMem(0, 8, 1);
  HSEMAPHORE s = EngCreateSemaphore();
  HSEMAPHORE t = EngCreateSemaphore();
  EXPECT_NE(e, nullptr);
  EXPECT_EQ(s, nullptr);
  EXPECT_NE(t, nullptr);
  // ENG_FAIL_POINT_COUNT asks for the total over the services: four allocations before, then one
  // allocation and two semaphores make seven.
  EXPECT_EQ(eng_serviceCalls(ENG_FAIL_POINT_COUNT), 7u);
  // c is left out because it is the null from the injected failure.
  for (void *p : {a, b, d, e})
    EngFreeMem(p);
  EngDeleteSemaphore(t);
  eng_disarmFailures();
}

// Three pages: read-write, read-only, inaccessible.
class EngineSecureMemTest : public ::testing::Test {
protected:
  void SetUp() override {
    page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // One mapping keeps the three pages adjacent, so a range can start in one protection and end
    // in the next.
    pages = static_cast<unsigned char *>(
        mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, page, PROT_READ), 0);
    ASSERT_EQ(mprotect(pages + 2 * page, page, PROT_NONE), 0);
    eng_resetCounters();
  }
  // Every test on this fixture must unsecure its handles, because one left behind shows up in this
  // count.
  void TearDown() override {
    munmap(pages, 3 * page);
    EXPECT_EQ(eng_liveObjects(ENG_OBJ_SECURE), 0u);
  }
  size_t page = 0;
  unsigned char *pages = nullptr;
};

TEST_F(EngineSecureMemTest, OnlyClientMemoryWithTheAccessAskedForCanBeSecured) {
  std::vector<unsigned char> heap(64);
  void *pool = EngAllocMem(0, 64, 1);
  static unsigned char registered[64];
  // This is ordinary static memory until it is registered; from then on the engine must refuse it
  // like pool memory. It is unregistered at the end so later tests do not inherit it.
  EngRegisterKernelMemory(registered, sizeof registered);
  BoardOptions options;
  board_defaultOptions(&options);
  Board *board = board_create(&options);
  ASSERT_NE(board, nullptr);
  const ULONG rw = ENG_SECURE_READ | ENG_SECURE_WRITE, r = ENG_SECURE_READ;
  // The straddling ranges start 8 bytes before a page edge and run for 16, so half lies in each
  // page and the stricter page decides. The one-byte pool case takes the last byte of the 64-byte
  // block, so a check of block starts alone would not refuse it.
  struct Case {
    const char *what;
    void *address;
    ULONG length;
    ULONG access;
    bool securable;
  } cases[] = {
      {"heap, read-write", heap.data(), 64, rw, true},
      {"read-write page, whole", pages, static_cast<ULONG>(page), rw, true},
      {"read-only page, for read", pages + page, 16, r, true},
      {"read-only page, for write", pages + page, 16, rw, false},
      {"read-write into read-only, for write", pages + page - 8, 16, rw, false},
      {"read-write into read-only, for read", pages + page - 8, 16, r, true},
      {"inaccessible page", pages + 2 * page, 4, r, false},
      {"read-only into inaccessible", pages + 3 * page - 8, 16, r, false},
      {"pool memory", pool, 64, rw, false},
      {"one byte of pool memory", static_cast<unsigned char *>(pool) + 63, 1, r, false},
      {"registered kernel memory", registered + 8, 8, r, false},
      {"board space", board_space(board) + 0x400000, 4, r, false},
      {"frame aperture", board_frameAperture(board), 4, r, false},
      {"null", nullptr, 4, r, false},
      {"zero length", heap.data(), 0, r, false},
      {"no access", heap.data(), 4, 0, false},
      {"wrapping range", heap.data(), 0xFFFFFFFFu, r, false},
  };
  for (const Case &c : cases) {
    // Each granted handle is released before the next row, so rows do not influence one another.
    HANDLE h = EngSecureMemAccess(c.address, c.length, c.access);
    EXPECT_EQ(h != nullptr, c.securable) << c.what;
    if (h)
      EngUnsecureMem(h);
  }
  // The plain forms: read-write and read-only.
  EXPECT_EQ(EngSecureMem(pages + page, 16), nullptr);
  HANDLE h = EngSecureMemForRead(pages + page, 16);
  EXPECT_NE(h, nullptr);
  EngUnsecureMem(h);
  board_destroy(board);
  EngUnregisterKernelMemory(registered);
  EngFreeMem(pool);
}

TEST_F(EngineSecureMemTest, AccessorsRefuseAnythingOutsideTheSecuredRangeAndCountIt) {
  // Starting 100 bytes into the page leaves readable memory on both sides. The refusals just
  // outside the range must then come from the range itself and not from the page protection.
  unsigned char *base = pages + 100;
  HANDLE h = EngSecureMem(base, 200);
  HANDLE ro = EngSecureMemForRead(pages + page, 32);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(ro, nullptr);
  unsigned char buffer[256] = {};
  // The end of the range is exclusive: 199 plus 1 reaches 200 and is allowed, 199 plus 2 reaches
  // 201 and is not, while an empty access at 200 still fits. The largest allowed size is 200,
  // which the 256-byte buffer holds.
  struct Case {
    const char *what;
    HANDLE handle;
    unsigned char *address;
    ULONG size;
    bool write;
    bool allowed;
  } cases[] = {
      {"first byte", h, base, 1, false, true},
      {"whole range", h, base, 200, true, true},
      {"last byte", h, base + 199, 1, true, true},
      {"empty at the end", h, base + 200, 0, false, true},
      {"one byte past", h, base + 199, 2, false, false},
      {"one byte before", h, base - 1, 1, false, false},
      {"past the end", h, base + 200, 1, false, false},
      {"huge size", h, base, 0xFFFFFFFFu, false, false},
      {"read of a read-only range", ro, pages + page, 32, false, true},
      {"write to a read-only range", ro, pages + page, 4, true, false},
      {"no handle", nullptr, base, 1, false, false},
  };
  ULONG expectedViolations = 0;
  for (const Case &c : cases) {
    BOOL done = c.write ? EngSecureWrite(c.handle, c.address, buffer, c.size)
                        : EngSecureRead(c.handle, c.address, buffer, c.size);
    EXPECT_EQ(done != FALSE, c.allowed) << c.what;
    // Asks the same question through the direct pointer, which has to agree with the copying call.
    void *direct = EngSecurePointer(c.handle, c.address, c.size, c.write ? ENG_SECURE_WRITE : ENG_SECURE_READ);
    EXPECT_EQ(direct != nullptr, c.allowed) << c.what;
    // A refused row counts twice, once for the copy and once for the pointer. Six rows are
    // refused, so twelve violations are expected.
    expectedViolations += c.allowed ? 0 : 2;
  }
  EXPECT_EQ(eng_secureViolations(), expectedViolations);

  // The bytes really move, and only inside the range.
  unsigned char pattern[4] = {1, 2, 3, 4};
  EXPECT_TRUE(EngSecureWrite(h, base + 10, pattern, 4));
  EXPECT_EQ(std::memcmp(base + 10, pattern, 4), 0);
  unsigned char back[4] = {};
  EXPECT_TRUE(EngSecureRead(h, base + 10, back, 4));
  EXPECT_EQ(std::memcmp(back, pattern, 4), 0);

  // Once unsecured the handle is worthless.
  EngUnsecureMem(h);
  EngUnsecureMem(ro);
  EXPECT_FALSE(EngSecureRead(h, base, buffer, 1));
  PVOID b;
  EXPECT_FALSE(EngSecuredRange(h, &b, nullptr, nullptr));
}

TEST_F(EngineSecureMemTest, InjectedFailureRefusesAValidRange) {
  // With 0 the very next call fails. The same range is granted right after, so the refusal came
  // from the injection and not from the range.
  eng_failAfter(ENG_FAIL_SECURE_MEM, 0);
  EXPECT_EQ(EngSecureMem(pages, 16), nullptr);
  HANDLE h = EngSecureMem(pages, 16);
  EXPECT_NE(h, nullptr);
  EngUnsecureMem(h);
}

// A range of many pages is judged by its mappings' protections, as a small
// one is: holes, guard pages and read-only pages in its middle refuse it. It
// is not touched: securing memory the client only reserved commits none of
// it.
TEST(EngineSecureLargeRange, IsJudgedByItsProtectionsAndCommitsNothing) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = 4096; // 16 MB with 4 KB pages, far past what is touched
  const size_t bytes = pages * page;
  auto *base = static_cast<unsigned char *>(
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  ASSERT_NE(base, MAP_FAILED);
  const ULONG rw = ENG_SECURE_READ | ENG_SECURE_WRITE, r = ENG_SECURE_READ;
  // Gives the handle back at once, so no range is still secured when the protections change below.
  const auto securable = [](void *address, size_t length, ULONG access) {
    HANDLE h = EngSecureMemAccess(address, static_cast<ULONG>(length), access);
    if (h)
      EngUnsecureMem(h);
    return h != nullptr;
  };
  EXPECT_TRUE(securable(base, bytes, rw));
  // mincore writes one byte per page, whose lowest bit tells whether the page is resident. This
  // has to come before anything touches the mapping.
  std::vector<unsigned char> resident(pages);
  ASSERT_EQ(mincore(base, bytes, resident.data()), 0);
  EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char v) { return v & 1; }), 0)
      << "pages committed by securing the range";

  // Page 2048 of 4096 lies far from both ends, so looking at the first and last page would not
  // notice it. The same page then becomes read-only, inaccessible and finally unmapped.
  unsigned char *middle = base + pages / 2 * page;
  ASSERT_EQ(mprotect(middle, page, PROT_READ), 0);
  EXPECT_FALSE(securable(base, bytes, rw)) << "a read-only page, for write";
  EXPECT_TRUE(securable(base, bytes, r)) << "a read-only page, for read";
  ASSERT_EQ(mprotect(middle, page, PROT_NONE), 0);
  EXPECT_FALSE(securable(base, bytes, r)) << "a guard page";
  ASSERT_EQ(munmap(middle, page), 0);
  EXPECT_FALSE(securable(base, bytes, r)) << "a hole";
  // The 2048 pages before the hole are still read-write, which shows that the hole alone caused
  // the refusal above.
  EXPECT_TRUE(securable(base, pages / 2 * page, rw)) << "the part before the hole";
  munmap(base, bytes);
}

TEST(EngineSemaphore, IsRecursiveAndExcludesOtherThreads) {
  HSEMAPHORE s = EngCreateSemaphore();
  ASSERT_NE(s, nullptr);
  EngAcquireSemaphore(s);
  EngAcquireSemaphore(s);
  std::atomic<bool> otherGotIt{false};
  std::thread other([&] {
    // The owner holds it twice: this thread waits until both releases.
    EngAcquireSemaphore(s);
    otherGotIt = true;
    EngReleaseSemaphore(s);
  });
  EngReleaseSemaphore(s);
  // Gives the other thread time to try. If it starts late, the check below still passes, so a slow
  // machine cannot cause a false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(otherGotIt);
  // This second release has to come before the join, or the other thread would wait for ever and
  // the join with it.
  EngReleaseSemaphore(s);
  other.join();
  EXPECT_TRUE(otherGotIt);
  EngDeleteSemaphore(s);
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_SEMAPHORE), 0u);
}

TEST(EngineImages, LoadByDriverNamesAndUndecoratedLookup) {
  // The board model is a library in the same directory; its entry points
  // stand in for an image's exports.
  struct Case {
    const char16_t *name;
    bool loads;
  } cases[] = {
      {u"pf_board.dll", true},
      {u"PF_BOARD.SYS", true},
      {u"\\SystemRoot\\System32\\pf_board.sys", true},
      {u"pf_board", true},
      {u"pf_board.exe", false},
      {u"no_such_image.dll", false},
      {u"", false},
  };
  // The loading names show that a directory prefix, letter case and a .dll, .sys or absent
  // extension do not matter, while .exe does.
  for (const Case &c : cases) {
    // EngLoadImage is given a writable copy of the literal.
    std::u16string name = c.name;
    HANDLE image = EngLoadImage(name.data());
    EXPECT_EQ(image != nullptr, c.loads) << std::string(name.begin(), name.end());
    if (!image)
      continue;
    // The decorated name finds board_create: the leading underscore and the @4 are dropped for the
    // lookup.
    EXPECT_NE(EngFindImageProcAddress(image, "_board_create@4"), nullptr);
    // The engine has this function but the image does not export it, so the lookup must stay
    // within the image.
    EXPECT_EQ(EngFindImageProcAddress(image, "EngAllocMem"), nullptr);
    EngUnloadImage(image);
  }
  EXPECT_EQ(eng_liveObjects(ENG_OBJ_IMAGE), 0u);
}

TEST(EngineImages, MultiByteWideningStopsAtTheOutputSize) {
  // The fill value shows which elements were left alone.
  WCHAR out[4] = {0x1111, 0x1111, 0x1111, 0x1111};
  ULONG bytes = 0;
  // Six output bytes hold three characters, so three of the six input characters are written and
  // out[3] keeps its fill. The literal is split because the letters b to f are hex digits and
  // would otherwise join the escape.
  EngMultiByteToUnicodeN(out, 6, &bytes, "\xE9" "bcdef", 6);
  EXPECT_EQ(bytes, 6u);
  EXPECT_EQ(out[0], 0xE9);
  EXPECT_EQ(out[2], u'c');
  EXPECT_EQ(out[3], 0x1111);
}

} // namespace
