// The texture-memory manager's tables: the page estimate, sharing classes,
// eviction, the LRU clock, slot operations, replacement, process clean-up,
// refused requests, and random sequences that must keep every invariant.
#include <random>

#include "texture_pages.h"
#include "engine/boot.h"
#include "texmem_fixture.h"

namespace {

// Calls the estimate directly, with no board or tables. Rows differ in one input where possible:
// at 64 a side, 3D pages double with the texel size from 2 to 4 to 8, while going from 64 to 128 a
// side at 8 bits raises them from 2 to 8.
TEST(TexturePageEstimate, Table) {
  const struct {
    uint32_t dimension, width, height, depth, bits, mode, pages;
  } cases[] = {
      {2, 1024, 1024, 1, 8, DSM_PAGES_BORDER | DSM_PAGES_ALL_LEVELS, 8}, // 4 tiles + 2 border, then 512² small: 2
      {2, 1024, 1024, 1, 8, 0, 4},
      {2, 512, 512, 1, 16, DSM_PAGES_ALL_LEVELS, 4}, // small, in quarters
      {2, 512, 1024, 1, 16, 0, 4},                   // ceil(1024/256) x ceil(512/512)
      {2, 512, 1024, 1, 16, DSM_PAGES_ALL_LEVELS, 6}, // plus 256 x 512, small: 2
      {2, 256, 256, 1, 32, DSM_PAGES_ALL_LEVELS, 2},
      {2, 512, 512, 1, 32, 0, 4},
      {1, 4096, 1, 1, 8, DSM_PAGES_BORDER | DSM_PAGES_ALL_LEVELS, 2},
      {3, 64, 64, 64, 8, 0, 2},
      {3, 64, 64, 64, 16, 0, 4},
      {3, 64, 64, 64, 32, 0, 8},
      {3, 128, 128, 128, 8, 0, 8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dimension << "D " << c.width << "x" << c.height << "x" << c.depth << " "
                                      << c.bits << " bits mode " << c.mode);
    EXPECT_EQ(vtCorvanDSM_textureMemoryPages(c.dimension, c.width, c.height, c.depth, c.bits, c.mode), c.pages);
  }
}

// Adds helpers that define textures with texels, fill texture memory completely and list which
// textures lost their place. The tests compare slot numbers exactly, so they depend on groups
// being handed out from 0 upwards in tables that start empty.
class TexmemManager : public TexmemFixture {
protected:
  // A texture with its storage, defined for process A.
  TestTexture defined(uint32_t handle, uint16_t width, uint16_t height, uint16_t format, uint16_t levels = 1,
                      uint16_t priority = 0) {
    TestTexture t;
    t.handle = handle;
    t.width = width;
    t.height = height;
    t.format = format;
    t.levels = levels;
    t.priority = priority;
    // The handle is the seed, so textures differ from each other and a test can rebuild the
    // original bytes by calling fillStorage again with the same handle.
    fillStorage(t, handle);
    EXPECT_EQ(define(t), 0u);
    // Returning t keeps the buffer of its storage vector, so the address sent with the define
    // stays that of the caller's texture.
    return t;
  }
  // Exclusive 512 x 512 RGBA textures of level 0 only: four pages each, so
  // 32 fill texture memory.
  std::vector<TestTexture> fillMemory(uint16_t priority = 0) {
    // Expects empty tables: texture i must land in group i, at slots 0, 16, 32 and so on up to
    // 496. The 32 textures of four pages use all 128 pages, so any further placement has to evict.
    std::vector<TestTexture> all;
    for (uint32_t i = 0; i < 32; ++i) {
      TestTexture t;
      t.handle = 100 + i;
      t.width = t.height = 512;
      t.format = 1;
      // Bit 0x40 asks for a group of its own; without it a 512 x 512 texture may share one.
      t.flags = 1 | 0x40;
      t.priority = priority;
      EXPECT_EQ(define(t), 0u);
      EXPECT_EQ(getSlot(t), int32_t(i << 4));
      all.push_back(t);
    }
    EXPECT_EQ(tables().freePageCount, 0u);
    return all;
  }
  // An evicted texture keeps its object and only its slot becomes -1. The handles must all be
  // defined for process A, because the lookup result is used without a null check. Results keep
  // the order of the input, so they compare directly with an expected list.
  std::vector<uint32_t> unplacedHandles(const std::vector<TestTexture> &all) {
    std::vector<uint32_t> handles;
    for (const TestTexture &t : all)
      if (object(t.handle)->slot == -1)
        handles.push_back(t.handle);
    return handles;
  }
};

TEST_F(TexmemManager, StartUpFindsThreeChipsAndEveryPageGood) {
  EXPECT_EQ(tables().textureChipCount, 3u);
  EXPECT_EQ(tables().goodPageCount, 128u);
  EXPECT_EQ(tables().freePageCount, 128u);
  OglCmdHeader record{OGLCMD_GET_TEXTURE_MEMORY, 0, 0, 0, 0};
  OglResultWord banks{};
  EXPECT_EQ(escape(OPENGL_CMD, &record, sizeof record, &banks, sizeof banks), 1u);
  EXPECT_EQ(banks.value, 2u);
}

TEST_F(TexmemManager, BadPagesOfEveryChipAreLeftOut) {
  // Chip 1 marks pages 0, 1 and 127 (bit 31 of word 3), chip 2 marks pages 1 and 36 (bit 4 of word
  // 1). A page bad on either chip is lost on all of them, and page 1 counts once: 128 - 4 = 124.
  const uint32_t chip1[4] = {0x3, 0, 0, 0x80000000u}, chip2[4] = {0x2, 0x10, 0, 0};
  boardTextureSetBadPages(board_, 1, chip1);
  boardTextureSetBadPages(board_, 2, chip2);
  // The good-page mask is built at initialisation, so the tables are reset and initialised again
  // once the bad pages are set.
  vtKdsm_resetTextureTables();
  vtKdsm_initTextureMemory();
  EXPECT_EQ(tables().goodPageCount, 124u);
  EXPECT_EQ(tables().goodPageMask[0], ~0x3u);
  EXPECT_EQ(tables().goodPageMask[1], ~0x10u);
  EXPECT_EQ(tables().goodPageMask[3], ~0x80000000u);
}

TEST_F(TexmemManager, SixteenSmallTexturesShareAGroupAndTheSeventeenthOpensAnother) {
  for (uint32_t i = 0; i < 16; ++i) {
    const TestTexture t = defined(10 + i, 64, 64, 9);
    EXPECT_EQ(getSlot(t), int32_t(i)) << i;
  }
  EXPECT_EQ(tables().slotGroups[0].occupancy, 0xFFFFu);
  EXPECT_EQ(tables().slotGroups[0].pageCount, 2u);
  const TestTexture last = defined(99, 64, 64, 9);
  EXPECT_EQ(getSlot(last), 1 << 4);
  // Two groups of two pages each are in use. Pages belong to the group, so the sixteen textures of
  // group 0 cost no more than the single one in group 1.
  EXPECT_EQ(tables().freePageCount, 124u);
  // Another format has a key of its own.
  const TestTexture other = defined(98, 64, 64, 10);
  // Group 1 still has fifteen free positions, but its key belongs to the other format, so a third
  // group is opened.
  EXPECT_EQ(getSlot(other), 2 << 4);
  EXPECT_EQ(invariantFailure(), "");
}

TEST_F(TexmemManager, LargerSharingClassesTakeTheirPatterns) {
  // 2D 8-bit: 256² is class 1 at members 0, 2, 8, 10 (positions 0x23 << m).
  const int32_t members[4] = {0, 2, 8, 10};
  for (uint32_t i = 0; i < 4; ++i) {
    const TestTexture t = defined(20 + i, 256, 256, 9);
    EXPECT_EQ(getSlot(t), members[i]) << i;
  }
  // The four patterns are 0x0023, 0x008C, 0x2300 and 0x8C00; together they give 0xAFAF, and no two
  // share a bit.
  EXPECT_EQ(tables().slotGroups[0].occupancy, 0xAFAFu);
  // A 512² of the same class starts only at member 0: a new group.
  const TestTexture big = defined(30, 512, 512, 9);
  EXPECT_EQ(getSlot(big), 1 << 4);
  // A large texture is exclusive.
  const TestTexture exclusive = defined(31, 1024, 1024, 9);
  // The exclusive flag is not set here; the size alone gives the texture a group of its own.
  EXPECT_EQ(getSlot(exclusive), 2 << 4);
  EXPECT_EQ(tables().slotGroups[2].key, KDSM_EXCLUSIVE_CLASS);
  EXPECT_EQ(invariantFailure(), "");
}

TEST_F(TexmemManager, GetSlotWithoutObjectOrPagesAnswersMinusOne) {
  TestTexture missing;
  missing.handle = 77;
  EXPECT_EQ(getSlot(missing), -1);
  // With no page free, the later get-slot can succeed only by evicting, and the locks below rule
  // that out.
  fillMemory();
  // Every group is locked: nothing can be evicted.
  for (uint32_t i = 0; i < 32; ++i)
    EXPECT_EQ(slotOp(0, int32_t(i << 4), 100 + i), 1u);
  const TestTexture more = defined(200, 512, 512, 1);
  EXPECT_EQ(getSlot(more), -1);
  // Nothing stays assigned: no slot, and the group it took is free again.
  EXPECT_EQ(object(200)->slot, -1);
  EXPECT_EQ(tables().slotGroups[32].occupancy, 0u);
  EXPECT_EQ(tables().slotGroups[32].members[0], nullptr);
  EXPECT_EQ(tables().slotGroups[32].pageCount, 0u);
  EXPECT_EQ(invariantFailure(), "");
}

// Each case fills memory, changes one thing about the groups, then places one more four-page
// texture. Evicting a single group frees exactly the four pages needed, so each expected list has
// one handle. The prepare functions reach the test through a TexmemManager reference, which is why
// slotOp has to be public in the fixture.
TEST_F(TexmemManager, EvictionOrder) {
  const struct {
    const char *name;
    void (*prepare)(TexmemManager &);
    std::vector<uint32_t> evicted;
  } cases[] = {
      {"equal priority and age: the highest group", [](TexmemManager &) {}, {131}},
      {"the lowest priority first",
       [](TexmemManager &f) {
         // Group priorities are recomputed from the members' set priorities
         // when members are released; here the define's priority counts.
         f.tables().slotGroups[7].priority = 0;
       },
       {107}},
      {"the oldest stamp among equals",
       [](TexmemManager &f) {
         // Each lock stamps its group and advances the clock, so group 0 ends with the oldest
         // stamp. The unlock is needed as well, since a group still in use cannot be evicted.
         for (uint32_t i = 0; i < 32; ++i) {
           f.slotOp(0, int32_t(i << 4), 100 + i);
           f.slotOp(1, int32_t(i << 4), 100 + i);
         }
       },
       {100}},
      {"never a group in use",
       [](TexmemManager &f) {
         for (uint32_t i = 0; i < 32; ++i)
           f.slotOp(0, int32_t(i << 4), 100 + i);
         // Group 20 is neither the oldest nor the highest, so only its being unlocked can explain
         // the choice.
         f.slotOp(1, int32_t(20 << 4), 120);
       },
       {120}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // fillMemory expects its textures in groups 0 to 31, so every case has to start from empty
    // tables.
    restart();
    const std::vector<TestTexture> all = fillMemory(5);
    c.prepare(*this);
    TestTexture more;
    more.handle = 300;
    more.width = more.height = 512;
    more.format = 1;
    more.flags = 1 | 0x40;
    more.priority = 5;
    EXPECT_EQ(define(more), 0u);
    // The new texture took the first free group before pages were sought.
    EXPECT_EQ(getSlot(more), 32 << 4);
    EXPECT_EQ(unplacedHandles(all), c.evicted);
    EXPECT_EQ(invariantFailure(), "");
  }
}

TEST_F(TexmemManager, LockCountsOnceUnlockWithoutLockNothingAndPriorityEveryTime) {
  const TestTexture t = defined(5, 64, 64, 9);
  const int32_t slot = getSlot(t);
  const KdsmSlotStatus &status = tables().slotStatus[0];
  // An unlock of a member that is not locked still answers 1, but the count must stay at 0 and not
  // wrap below it.
  EXPECT_EQ(slotOp(1, slot, 5), 1u);
  EXPECT_EQ(status.inUseCount, 0u);
  EXPECT_EQ(slotOp(0, slot, 5), 1u);
  EXPECT_EQ(slotOp(0, slot, 5), 1u);
  EXPECT_EQ(status.inUseCount, 1u);
  // The second lock found the member already in use, so the clock moved only once.
  EXPECT_EQ(tables().lruCounter, 1u);
  EXPECT_EQ(slotOp(2, slot, 5), 1u);
  EXPECT_EQ(slotOp(2, slot, 5), 1u);
  EXPECT_EQ(status.modifiedCount, 1u);
  EXPECT_EQ(slotOp(3, slot, 5, 40), 1u);
  EXPECT_EQ(slotOp(3, slot, 5, 50), 1u);
  // Unlike the lock and modified counts, this one rises with each call, and the last priority
  // given is the one kept.
  EXPECT_EQ(status.prioritySetCount, 2u);
  EXPECT_EQ(status.members[0].priority, 50u);
  // Another handle, an empty member, a slot of -1: nothing, answer 0.
  EXPECT_EQ(slotOp(0, slot, 6), 0u);
  EXPECT_EQ(slotOp(0, slot + 1, 0), 0u);
  EXPECT_EQ(slotOp(0, -1, 5), 0u);
  EXPECT_EQ(slotOp(7, slot, 5), 0u);
  EXPECT_EQ(invariantFailure(), "");
}

TEST_F(TexmemManager, LruClockWrapsAndHalvesEveryStamp) {
  const TestTexture a = defined(1, 1024, 1024, 9), b = defined(2, 1024, 1024, 9);
  const int32_t slotA = getSlot(a), slotB = getSlot(b);
  // Groups 0 and 1 hold the two textures, while group 2 is empty and is stamped by hand to show
  // that halving reaches unoccupied groups too.
  tables().slotGroups[1].lruStamp = 100;
  tables().slotGroups[2].lruStamp = 101;
  // One step below the wrap, so the next lock triggers the halving. Stamps 100 and 101 both become
  // 50: order is kept, but neighbours may become equal.
  tables().lruCounter = 0x7FFFFFFE;
  EXPECT_EQ(slotOp(0, slotA, 1), 1u);
  EXPECT_EQ(tables().lruCounter, 0x3FFFFFFFu);
  EXPECT_EQ(tables().slotGroups[0].lruStamp, 0x7FFFFFFEu >> 1);
  EXPECT_EQ(tables().slotGroups[1].lruStamp, 50u);
  EXPECT_EQ(tables().slotGroups[2].lruStamp, 50u);
  EXPECT_EQ(slotOp(0, slotB, 2), 1u);
  // The new lock takes the halved clock value, so stamps given after the wrap are still not older
  // than those from before it.
  EXPECT_EQ(tables().slotGroups[1].lruStamp, 0x3FFFFFFFu);
}

TEST_F(TexmemManager, DefineReplacesTheObjectAndFreesItsGroup) {
  TestTexture t = defined(9, 1024, 1024, 9);
  ASSERT_EQ(getSlot(t), 0);
  const uint32_t pagesUsed = 128 - tables().freePageCount;
  EXPECT_GT(pagesUsed, 0u);
  t.width = t.height = 32;
  fillStorage(t);
  EXPECT_EQ(define(t), 0u);
  EXPECT_EQ(object(9)->width, 32u);
  // The slot is not carried over to the new object; the texture stays unplaced until the next
  // get-slot.
  EXPECT_EQ(object(9)->slot, -1);
  EXPECT_EQ(tables().freePageCount, 128u);
  EXPECT_EQ(tables().slotGroups[0].occupancy, 0u);
  // The board must agree with the tables: its own page count has to fall to zero along with the
  // freed group.
  EXPECT_EQ(boardTexturePageCount(board_, 0), 0u);
  EXPECT_EQ(invariantFailure(), "");
}

TEST_F(TexmemManager, ReplacingOneMemberKeepsTheGroupOfTheOthers) {
  const TestTexture a = defined(1, 64, 64, 9), b = defined(2, 64, 64, 9);
  getSlot(a);
  getSlot(b);
  EXPECT_EQ(define(a), 0u);
  // Occupancy was 0x3 with both textures; the new define takes out only bit 0. The pages stay
  // because texture b still needs them.
  EXPECT_EQ(tables().slotGroups[0].occupancy, 0x2u);
  EXPECT_EQ(tables().slotGroups[0].pageCount, 2u);
  EXPECT_EQ(object(2)->slot, 1);
  EXPECT_EQ(invariantFailure(), "");
}

TEST_F(TexmemManager, FreeProcessRemovesOnlyThatProcess) {
  const TestTexture a = defined(1, 64, 64, 9);
  getSlot(a);
  win32_setCurrentProcessId(kProcessB);
  TestTexture b = a;
  EXPECT_EQ(define(b, kProcessB), 0u);
  // Sharing does not stop at the process: B's texture takes member 1 of the group that holds A's,
  // so the clean-up has to release single members and not whole groups.
  EXPECT_EQ(getSlot(b, kProcessB), 1);
  win32_setCurrentProcessId(kProcessA);
  freeProcess(kProcessA);
  EXPECT_EQ(object(1), nullptr);
  ASSERT_NE(object(1, kProcessB), nullptr);
  EXPECT_EQ(object(1, kProcessB)->slot, 1);
  EXPECT_EQ(invariantFailure(), "");
}

TEST_F(TexmemManager, AProcessThatEndsLosesItsTexturesWithoutAsking) {
  win32_setCurrentProcessId(kProcessB);
  TestTexture b;
  b.handle = 4;
  ASSERT_EQ(define(b, kProcessB), 0u);
  getSlot(b, kProcessB);
  // Process A is current from here on, so B's textures go without any request from B. Both use
  // handle 4, which shows that the clean-up matches the process and not just the handle.
  win32_setCurrentProcessId(kProcessA);
  const TestTexture a = defined(4, 256, 256, 1);
  getSlot(a);
  eng_endProcess(kProcessB);
  EXPECT_EQ(object(4, kProcessB), nullptr);
  EXPECT_NE(object(4), nullptr);
  EXPECT_EQ(invariantFailure(), "");
}

TEST_F(TexmemManager, DefinesTheManagerCannotHoldAreRefused) {
  const struct {
    const char *name;
    uint16_t dimension, width, height, depth, levels, format;
  } cases[] = {
      {"side beyond the texture unit", 2, 65535, 2, 0, 1, 9},
      {"more levels than sizes", 2, 64, 64, 0, 8, 9},
      {"no level", 2, 64, 64, 0, 0, 9},
      {"no such dimension", 4, 64, 64, 64, 1, 9},
      {"storage beyond texture memory", 3, 4096, 4096, 4096, 1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Storage is left empty, since filling it for the largest case would need many gigabytes. The
    // refusal must come from the description alone.
    TestTexture t;
    t.handle = 50;
    t.dimension = c.dimension;
    t.width = c.width;
    t.height = c.height;
    t.depth = c.depth;
    t.levels = c.levels;
    t.format = c.format;
    EXPECT_EQ(define(t), 1u);
    EXPECT_EQ(object(50), nullptr);
  }
}

TEST_F(TexmemManager, WideTexturesLoseBitZeroOfTheMarkedTexels) {
  TestTexture wide = defined(60, 4096, 16, 9, 1);
  // defined() sent the define; the storage was changed in place.
  TestTexture pristine = wide;
  fillStorage(pristine, 60);
  // Texels are one byte here and each row has a frame texel at both ends, so a row is 4098 bytes.
  // The x and y below are storage positions that include the frame.
  const uint32_t row = 4096 + 2;
  size_t changedBytes = 0;
  for (size_t i = 0; i < wide.storage.size(); ++i) {
    // A marked texel whose bit 0 was already clear compares equal, so the count covers only bytes
    // that really changed.
    if (wide.storage[i] == pristine.storage[i])
      continue;
    ++changedBytes;
    const size_t y = i / row, x = i % row;
    EXPECT_EQ(y, 9u);
    EXPECT_TRUE(x >= 3840 && x <= 3955) << x;
    EXPECT_EQ(wide.storage[i], pristine.storage[i] & 0xFE);
  }
  // Without this the loop would also pass if the define had changed nothing.
  EXPECT_GT(changedBytes, 0u);
  TestTexture narrow = defined(61, 2048, 16, 9, 1);
  TestTexture narrowPristine = narrow;
  fillStorage(narrowPristine, 61);
  EXPECT_EQ(narrow.storage, narrowPristine.storage);
}

TEST_F(TexmemManager, RandomSequencesKeepTheInvariants) {
  // The fixed seed makes a build repeat the same sequence, so a failing step can be reached again.
  std::mt19937 random(2026);
  const uint16_t sizes[] = {16, 64, 128, 256, 512, 1024};
  const uint16_t formats[] = {1, 4, 9, 12};
  const uint32_t pids[] = {kProcessA, kProcessB};
  std::vector<TestTexture> textures(24);
  for (uint32_t step = 0; step < 600; ++step) {
    const uint32_t pid = pids[random() % 2];
    win32_setCurrentProcessId(pid);
    TestTexture &t = textures[random() % textures.size()];
    // Handles are 1 to 24, one per entry, and both processes use the same entries. The same handle
    // is therefore often live in both, which tests that the tables keep them apart.
    t.handle = uint32_t(&t - textures.data()) + 1;
    const uint32_t op = random() % 10;
    if (op < 3) {
      t.width = sizes[random() % 6];
      t.height = sizes[random() % 6];
      t.format = formats[random() % 4];
      t.flags = 1 | (random() % 2 ? 0x40 : 0) | (random() % 4 == 0 ? 2 : 0);
      t.priority = uint16_t(random() % 3);
      t.storage.clear(); // no texels: placement only
      define(t, pid);
    } else if (op < 6) {
      getSlot(t, pid);
    } else if (op < 9) {
      const KdsmTextureObject *o = object(t.handle, pid);
      // A placed object is addressed by its real slot and an unplaced one by -1. Without an object
      // the slot is any of the 4096 possible (256 groups of 16), so wrong slots are tried too.
      slotOp(random() % 4, o ? o->slot : int32_t(random() % 4096), t.handle, uint16_t(random()), pid);
    } else if (random() % 4) {
      remove(t, pid);
    } else {
      freeProcess(pid);
    }
    const std::string failure = invariantFailure();
    // Checking after every step and stopping at the first failure names the operation that broke
    // the tables.
    ASSERT_EQ(failure, "") << "after step " << step << " (operation " << op << ")";
  }
}

} // namespace
