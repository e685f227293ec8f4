// Pages lent to a client process: shared with the kernel's mapping while
// lent; once taken back, the range stays the owner's own zero pages (its
// late writes reach neither the shared pages nor anything mapped since),
// after the owner's end too (a thread of it may still run), until the
// engine shuts down, and only then is the address free again.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/boot.h"
#include "win32/win32.h"

namespace {

constexpr ULONG kOwner = 41, kOther = 42;

// True while no mapping covers any byte of [base, base + bytes): a mapping
// that may not replace one is made there (and removed again).
bool rangeFree(void *base, size_t bytes) {
  void *probe = mmap(base, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (probe == MAP_FAILED)
    return false;
  munmap(probe, bytes);
  return probe == base; // an older kernel takes the address as a hint only
}

class ClientPages : public ::testing::Test {
protected:
  void SetUp() override {
    bytes = 2 * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    fd = memfd_create("client-pages-test", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(bytes)), 0);
    kernel = static_cast<unsigned char *>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ASSERT_NE(kernel, MAP_FAILED);
    std::memset(kernel, 0x5A, bytes);
    win32_setCurrentProcessId(kOwner);
    client = static_cast<unsigned char *>(EngMapClientPages(fd, bytes));
    ASSERT_NE(client, nullptr);
  }
  void TearDown() override {
    eng_endProcess(kOwner);
    eng_shutdown();
    munmap(kernel, bytes);
    close(fd);
  }
  size_t bytes = 0;
  int fd = -1;
  unsigned char *kernel = nullptr;
  unsigned char *client = nullptr;
};

TEST_F(ClientPages, LentPagesAreTheKernelsPagesAtAnotherAddress) {
  EXPECT_NE(client, kernel);
  EXPECT_EQ(client[bytes - 1], 0x5A);
  client[0] = 0x11;
  EXPECT_EQ(kernel[0], 0x11);
  kernel[bytes - 1] = 0x22;
  EXPECT_EQ(client[bytes - 1], 0x22);
  EngUnmapClientPages(client);
}

// The owner's driver goes on writing after the kernel took the pages back
// (the context was deleted under it): the writes land in zero pages of the
// owner's own, the shared pages keep what they held, and no other mapping
// (another process's heap, the next buffer lent) can be placed there.
TEST_F(ClientPages, PagesTakenBackStayTheOwnersDeadMemoryUntilItEnds) {
  EngUnmapClientPages(client);
  EXPECT_EQ(client[0], 0) << "not the shared pages any more";
  std::memset(client, 0xEE, bytes);
  EXPECT_EQ(kernel[0], 0x5A);
  EXPECT_EQ(kernel[bytes - 1], 0x5A);
  EXPECT_FALSE(rangeFree(client, bytes));

  // A newly lent buffer of the same size lands elsewhere.
  auto *next = static_cast<unsigned char *>(EngMapClientPages(fd, bytes));
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next + bytes <= client || next >= client + bytes);
  EngUnmapClientPages(next);

  eng_endProcess(kOther);
  EXPECT_FALSE(rangeFree(client, bytes)) << "another process's end keeps it";
  EXPECT_EQ(client[bytes - 1], 0xEE);
  eng_shutdown();
  EXPECT_FALSE(rangeFree(client, bytes)) << "a shutdown keeps a live process's pages";
  eng_endProcess(kOwner);
  std::memset(client, 0x77, bytes);
  EXPECT_FALSE(rangeFree(client, bytes)) << "the owner's end keeps them for its threads still running";
  EXPECT_EQ(kernel[0], 0x5A);
  eng_shutdown();
  EXPECT_TRUE(rangeFree(client, bytes)) << "the shutdown after the owner's end gives it back";
  EXPECT_TRUE(rangeFree(next, bytes));
}

// Pages taken back from any thread stay with the process they were lent
// to; once it has ended, nothing can write them and they go at once.
TEST_F(ClientPages, TheOwnerIsTheProcessTheyWereLentTo) {
  win32_setCurrentProcessId(kOther);
  EngUnmapClientPages(client);
  eng_endProcess(kOther);
  eng_shutdown();
  EXPECT_FALSE(rangeFree(client, bytes));
  eng_endProcess(kOwner);
  eng_shutdown();
  EXPECT_TRUE(rangeFree(client, bytes));

  // Pages still lent when their owner ends stay the shared pages until the
  // kernel side takes them back; then they are dead pages until shutdown.
  win32_setCurrentProcessId(kOwner);
  auto *late = static_cast<unsigned char *>(EngMapClientPages(fd, bytes));
  ASSERT_NE(late, nullptr);
  eng_endProcess(kOwner);
  eng_shutdown();
  EXPECT_FALSE(rangeFree(late, bytes)) << "still lent";
  EXPECT_EQ(late[0], 0x5A);
  EngUnmapClientPages(late);
  late[0] = 0x33; // a thread of the ended owner writes on
  EXPECT_EQ(kernel[0], 0x5A);
  EXPECT_FALSE(rangeFree(late, bytes));
  eng_shutdown();
  EXPECT_TRUE(rangeFree(late, bytes));
}

TEST_F(ClientPages, WhatWasNeverLentOrIsBackAlreadyIsABadFree) {
  const ULONG before = eng_badFrees();
  EngUnmapClientPages(kernel);
  EngUnmapClientPages(nullptr);
  EngUnmapClientPages(client + 1);
  EXPECT_EQ(eng_badFrees(), before + 3);
  EngUnmapClientPages(client);
  EngUnmapClientPages(client);
  EXPECT_EQ(eng_badFrees(), before + 4);
  EXPECT_EQ(kernel[0], 0x5A) << "the kernel's own mapping untouched";
  EXPECT_EQ(EngMapClientPages(-1, bytes), nullptr);
  EXPECT_EQ(EngMapClientPages(fd, 0), nullptr);
}

} // namespace
