// Display-list memory: chunk sizing, the free-block and full rules,
// trimming, merging and chunk release, checked through the pool's rings and
// a counting heap that can fail a chosen allocation.
#include "doubles/icd/test_heap.h"
#include "doubles/lists/lists_context.h"
#include "lists/pool_checker.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Exercises the block allocator behind display lists in two ways. The fixture tests drive a bare
// pool by hand, taking blocks, pushing them on a ring and moving writePtr to fake used space,
// while the ListsMemory tests reach the pool through a context that records commands, ends lists
// and deletes names. In both, unused space leaves a block by trimming, waits on freeRing, and goes
// back into later blocks or out with its chunk. Expected free sizes subtract kHeader because a
// split-off tail keeps its own header inside the chunk.
constexpr uint32_t kHeader = sizeof(ListBlock);

class ListsBlockPool : public ::testing::Test {
 protected:
  void SetUp() override { pool = BlockPool::create(); }
  void TearDown() override { pool->destroy(); }
  BlockPool *pool = nullptr;
};

TEST_F(ListsBlockPool, ChunksHold128KBUnlessTheRequestIsLarger) {
  struct Case {
    // A request of 0x20008 gets exactly 0x20008, so large chunks are not rounded up to a multiple
    // of 128 KB. No block is given back between cases, hence four chunks.
    uint32_t request, capacity;
  } cases[] = {{1, 0x20000}, {0x20000, 0x20000}, {0x20008, 0x20008}, {0x40000, 0x40000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    ListBlock *block = pool->getBlock(c.request);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->capacity, c.capacity);
    EXPECT_TRUE(block->isChunkHead());
    EXPECT_FALSE(block->isFree());
    EXPECT_EQ(block->used(), 0u);
  }
  EXPECT_EQ(chunkCount(pool), 4);
}

TEST_F(ListsBlockPool, AFreeBlockIsTakenOnlyWhenStrictlyLarger) {
  ListBlock *current = nullptr;
  pool->pushBlock(current, pool->getBlock(64));
  ListBlock *chunkHead = current;
  // Moving writePtr stands in for recording 0x1000 bytes; trimming then cuts the block there.
  current->writePtr += 0x1000;
  pool->trimBlock(current, current); // tail: 0x20000 - 0x1000 - header
  const uint32_t tail = 0x20000 - 0x1000 - kHeader;
  ASSERT_NE(pool->freeRing, nullptr);
  ASSERT_EQ(pool->freeRing->capacity, tail);

  ListBlock *same = pool->getBlock(tail);
  EXPECT_TRUE(same->isChunkHead()) << "a block exactly as large as the request is not taken";
  EXPECT_EQ(chunkCount(pool), 2);
  // Eight bytes less makes the free block strictly larger, so it is taken whole: freeRing empties
  // and no chunk is added.
  ListBlock *smaller = pool->getBlock(tail - 8);
  EXPECT_EQ(smaller, reinterpret_cast<ListBlock *>(chunkHead->data() + 0x1000));
  EXPECT_EQ(pool->freeRing, nullptr);
  EXPECT_EQ(chunkCount(pool), 2);
}

TEST_F(ListsBlockPool, AMissedBlockWithLittleRoomIsFlaggedFull) {
  struct Case {
    uint32_t room, request;
    // Full needs both a miss and at most 512 bytes of room: 512 against 600 is flagged, 520
    // against 600 is not. Room of 600 for a request of 600 is a hit, unlike the strict comparison
    // in getBlock.
    bool full;
  } cases[] = {{400, 500, true}, {512, 600, true}, {520, 600, false}, {600, 700, false}, {600, 600, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.room << " bytes of room, " << c.request << " asked");
    ListBlock *current = nullptr;
    pool->pushBlock(current, pool->getBlock(64));
    ListBlock *block = current;
    block->writePtr = block->data() + block->capacity - c.room;
    // findRoom returns true when no block of the ring has room, so true means the caller needs a
    // new block.
    const bool missed = BlockPool::findRoom(current, c.request);
    EXPECT_EQ(missed, c.request > c.room);
    EXPECT_EQ(block->isFull(), c.full);
    if (c.full) {
      // A full block is not tried again: a later small request misses too.
      EXPECT_TRUE(BlockPool::findRoom(current, 8));
    }
  }
}

TEST_F(ListsBlockPool, TheRoomCheckMovesToABlockOfTheRingThatHasRoom) {
  ListBlock *current = nullptr;
  pool->pushBlock(current, pool->getBlock(64));
  ListBlock *roomy = current;
  pool->pushBlock(current, pool->getBlock(64));
  ListBlock *tight = current;
  // 1000 bytes is too little for the request of 2000 but above the 512-byte limit, so the block is
  // passed over without being flagged.
  tight->writePtr = tight->data() + tight->capacity - 1000;
  EXPECT_FALSE(BlockPool::findRoom(current, 2000));
  EXPECT_EQ(current, roomy);
  EXPECT_FALSE(tight->isFull());
}

TEST(ListsMemory, ABuiltListLeavesTheRestOfItsChunkFreeAndGivesItBackWhenDeleted) {
  auto ctx = std::make_unique<ListsContext>();
  ASSERT_EQ(ctx->initResult, 0);
  BlockPool *pool = ctx->dlm.commandPool;
  ASSERT_NE(ctx->add<TranslatefCommand>(), nullptr);
  // The record, this data and 8 more bytes add up to 1000, the capacity the trimmed ring must show
  // below.
  ASSERT_NE(ctx->addData(1000 - dlmRecordBytes<TranslatefCommand>() - 8), nullptr);
  ctx->endList(1);
  ASSERT_NE(pool->freeRing, nullptr);
  EXPECT_EQ(pool->freeRing->capacity, 0x20000 - 1000 - kHeader);
  EXPECT_EQ(chunkCount(pool), 2) << "records and list headers";
  ListBlock *ring = ctx->dlm.lists->find(1)->list->commandRing;
  EXPECT_EQ(ring->capacity, 1000u);
  EXPECT_EQ(checkPool(pool, {ring}, 0x20000), "");

  ctx->dlm.lists->deleteName(&ctx->record, 1);
  EXPECT_EQ(chunkCount(pool), 1) << "the records' chunk is wholly free again";
  EXPECT_EQ(checkPool(pool, {}, 0x20000), "");
}

TEST(ListsMemory, AListDefinedOverAndOverUsesNoMoreMemory) {
  auto ctx = std::make_unique<ListsContext>();
  TestHeap heap;
  size_t liveAfterFirst = 0;
  for (int frame = 0; frame < 200; ++frame) {
    for (int i = 0; i < 50; ++i) ctx->add<RotatefCommand>();
    ctx->endList(7);
    // The baseline is taken after the first definition, so first-use allocations are not counted
    // as growth; the 199 redefinitions must then free as much as they allocate.
    if (frame == 0) liveAfterFirst = heap.live.size();
  }
  EXPECT_EQ(chunkCount(ctx->dlm.commandPool), 2);
  EXPECT_EQ(heap.live.size(), liveAfterFirst);
  EXPECT_EQ(checkPool(ctx->dlm.commandPool, {ctx->dlm.lists->find(7)->list->commandRing}, 0x20000), "");
}

// Random compilation and deletion with the pool checked after every step;
// then everything is deleted and only the header chunk stays.
TEST(ListsMemory, RandomCompileAndDeleteChurnKeepsThePoolConsistent) {
  auto ctx = std::make_unique<ListsContext>();
  // A fixed seed repeats the same sequence, so a failing step number can be reproduced.
  std::mt19937 random(16);
  BlockPool *pool = ctx->dlm.commandPool;
  // Collects the rings in use: one for each named entry that has a list, plus the list being
  // compiled. Buckets are circular, so the walk stops on returning to its first entry.
  auto listRings = [&] {
    std::vector<ListBlock *> rings;
    for (ListEntry *bucket : ctx->dlm.lists->buckets) {
      if (!bucket) continue;
      ListEntry *entry = bucket;
      do {
        if (entry->list) rings.push_back(entry->list->commandRing);
        entry = entry->next;
      } while (entry != bucket);
    }
    if (ctx->dlm.commandCurrent) rings.push_back(ctx->dlm.commandCurrent);
    return rings;
  };
  TestHeap heap;
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    const GLuint name = 1 + random() % 40;
    if (random() % 3 == 0) {
      ctx->dlm.lists->deleteName(&ctx->record, name);
    } else {
      const int records = int(random() % 300);
      for (int i = 0; i < records; ++i) {
        if (random() % 8 == 0) ctx->addData(8 + random() % 6000);
        else ctx->add<ScalefCommand>();
      }
      // Now and then a heap allocation fails in the middle of a list.
      if (random() % 10 == 0) {
        // Arms the very next allocation. If the record fits without allocating, nothing fails, and
        // the reset below keeps the failure from reaching endList.
        heap.failAt = heap.allocCalls + 1;
        ctx->add<PushMatrixCommand>();
        heap.failAt = 0;
      }
      ctx->endList(name);
    }
    ASSERT_EQ(checkPool(pool, listRings(), 0), "");
  }
  // The range matches the names drawn above, 1 to 40, so no list survives to hold a chunk.
  for (GLuint name = 1; name <= 40; ++name) ctx->dlm.lists->deleteName(&ctx->record, name);
  EXPECT_EQ(checkPool(pool, listRings(), 0), "");
  EXPECT_LE(chunkCount(pool), 2) << "the header chunk and at most the first chunk of the walk";
  EXPECT_EQ(ctx->dlm.lists->nameCount.load(), 0u);
}

} // namespace
