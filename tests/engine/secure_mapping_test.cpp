// Secured client memory follows the process's mappings as they change: an
// answer given once is never reused for a range whose pages were unmapped or
// re-protected since, and asking changes no byte of the range.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/boot.h"

namespace {

// These tests ask the engine to secure ranges of real mmap pages and compare its answer with the
// protection those pages have at that moment. The fixture gives each test four private anonymous
// pages, read-write at first. securable() secures a range and releases it at once, so only the yes
// or no remains, while the copy test keeps its handle across the mapping changes. TearDown expects
// no secure object to be alive, so a kept handle has to be released before the test body ends. The
// file-mapping case needs no such pages and runs outside the fixture.
constexpr ULONG kRead = ENG_SECURE_READ;
constexpr ULONG kReadWrite = ENG_SECURE_READ | ENG_SECURE_WRITE;

bool securable(void *address, size_t length, ULONG access) {
  HANDLE h = EngSecureMemAccess(address, static_cast<ULONG>(length), access);
  if (h)
    EngUnsecureMem(h);
  return h != nullptr;
}

class SecureMappingTest : public ::testing::Test {
protected:
  void SetUp() override {
    page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    pages = static_cast<unsigned char *>(
        mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    // mmap reports failure as MAP_FAILED, which is not null, so a null check would miss it.
    ASSERT_NE(pages, MAP_FAILED);
  }
  void TearDown() override {
    munmap(pages, 4 * page);
    EXPECT_EQ(eng_liveObjects(ENG_OBJ_SECURE), 0u);
  }
  size_t page = 0;
  unsigned char *pages = nullptr;
};

TEST_F(SecureMappingTest, ChangesAfterAnAcceptedRangeAreSeenAtOnce) {
  struct Change {
    const char *what;
    size_t pageIndex; // the page changed, inside the range of all four
    int protection;   // -1: unmapped
    ULONG access;
  } changes[] = {
      {"second page made inaccessible, for read", 1, PROT_NONE, kRead},
      {"last page made read-only, for write", 3, PROT_READ, kReadWrite},
      {"first page made write-only, for read", 0, PROT_WRITE, kRead},
      {"third page unmapped, for read", 2, -1, kRead},
      {"first page unmapped, for write", 0, -1, kReadWrite},
  };
  for (const Change &c : changes) {
    SCOPED_TRACE(c.what);
    unsigned char *changed = pages + c.pageIndex * page;
    // Undoes the previous row's protection change. mprotect fails on a range with a hole, so a row
    // that unmaps a page has to map it again before the next round.
    ASSERT_EQ(mprotect(pages, 4 * page, PROT_READ | PROT_WRITE), 0);
    EXPECT_TRUE(securable(pages, 4 * page, c.access));
    if (c.protection < 0)
      ASSERT_EQ(munmap(changed, page), 0);
    else
      ASSERT_EQ(mprotect(changed, page, c.protection), 0);
    // Same range and access as the question just accepted, so a remembered answer would show here.
    // The write-only row also rules out deciding by a trial read, since x86 lets such a page be
    // read.
    EXPECT_FALSE(securable(pages, 4 * page, c.access));
    EXPECT_FALSE(securable(changed + 8, 8, c.access));
    // The neighbouring pages keep their answer.
    size_t other = c.pageIndex == 0 ? 1 : 0;
    EXPECT_TRUE(securable(pages + other * page, page, c.access));
    if (c.protection < 0) {
      // MAP_FIXED puts the new page exactly into the hole; without it the kernel could choose
      // another address and the four pages would no longer be contiguous.
      ASSERT_EQ(mmap(changed, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0),
                changed);
      EXPECT_TRUE(securable(pages, 4 * page, c.access));
    }
  }
}

TEST_F(SecureMappingTest, ARangeUnmappedOrReprotectedAfterSecuringFailsItsCopiesNotTheProcess) {
  // Nothing stops the client changing its mappings after a range is
  // secured; the accessors then refuse instead of faulting.
  HANDLE h = EngSecureMem(pages, static_cast<ULONG>(4 * page));
  ASSERT_NE(h, nullptr);
  // Zeroes the violation count, so the check at the end covers just the copies below.
  eng_resetCounters();
  unsigned char buffer[32];
  std::memset(buffer, 0x11, sizeof buffer);
  ASSERT_EQ(mprotect(pages + page, page, PROT_READ), 0);
  EXPECT_TRUE(EngSecureRead(h, pages + page, buffer, sizeof buffer));
  EXPECT_FALSE(EngSecureWrite(h, pages + page, buffer, sizeof buffer));
  ASSERT_EQ(munmap(pages + 2 * page, page), 0);
  // Straddles a boundary: with 4096-byte pages the read starts at 8184, so 8 bytes lie in the
  // read-only page and 24 in the unmapped one. One missing page fails the whole copy.
  EXPECT_FALSE(EngSecureRead(h, pages + 2 * page - 8, buffer, sizeof buffer));
  EXPECT_FALSE(EngSecureWrite(h, pages + 2 * page + 8, buffer, 4));
  EXPECT_TRUE(EngSecureWrite(h, pages + 8, buffer, sizeof buffer));
  // Refused or not, each copy stayed within the four secured pages, so none counts as a violation.
  EXPECT_EQ(eng_secureViolations(), 0u) << "the kernel image asked for nothing outside its range";
  EngUnsecureMem(h);
}

TEST_F(SecureMappingTest, AskingForWriteAccessChangesNoByte) {
  for (size_t i = 0; i < 4 * page; ++i)
    pages[i] = static_cast<unsigned char>(i * 7 + 3);
  // Starts and ends 5 bytes inside the block, so the first and last pages are only partly covered;
  // the loop after it also checks the bytes outside the range.
  ASSERT_TRUE(securable(pages + 5, 4 * page - 10, kReadWrite));
  for (size_t i = 0; i < 4 * page; ++i)
    ASSERT_EQ(pages[i], static_cast<unsigned char>(i * 7 + 3)) << i;
  // Pages never touched are accepted and read as zero.
  unsigned char *fresh = static_cast<unsigned char *>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(fresh, MAP_FAILED);
  EXPECT_TRUE(securable(fresh, 2 * page, kReadWrite));
  for (size_t i = 0; i < 2 * page; ++i)
    ASSERT_EQ(fresh[i], 0) << i;
  munmap(fresh, 2 * page);
}

TEST(SecureMapping, AReadOnlyFileMappingIsSecuredForReadOnly) {
  char path[] = "/tmp/lark_secure_mapXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The open descriptor keeps the file usable after its name is gone, and no file is left in /tmp
  // if an assertion ends the test early.
  unlink(path);
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Grows the empty file to one page; touching a mapped page that lies wholly past the end of a
  // file raises SIGBUS.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(page)), 0);
  // Write access follows the protection, not the sharing: a read-only private mapping is refused
  // just like a shared one.
  struct Case {
    int flags;
    int protection;
    ULONG access;
    bool securable;
  } cases[] = {
      {MAP_SHARED, PROT_READ, kRead, true},
      {MAP_SHARED, PROT_READ, kReadWrite, false},
      {MAP_PRIVATE, PROT_READ, kReadWrite, false},
      {MAP_SHARED, PROT_READ | PROT_WRITE, kReadWrite, true},
      {MAP_PRIVATE, PROT_READ | PROT_WRITE, kReadWrite, true},
  };
  for (const Case &c : cases) {
    void *map = mmap(nullptr, page, c.protection, c.flags, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    EXPECT_EQ(securable(map, 64, c.access), c.securable) << c.flags << " " << c.protection << " " << c.access;
    munmap(map, page);
  }
  close(fd);
}

} // namespace
