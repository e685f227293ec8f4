// The tracked allocator: lifetime classes, node blocks and their recycling,
// and the failure paths.
#include "alloc_tracker.h"
#include "doubles/icd/test_context.h"
#include "doubles/icd/test_heap.h"
#include "glob_entry_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Checks an allocator that files each heap block under a lifetime class, so that a whole class can
// be freed at once. The fixture installs the callbacks, makes a context current and creates its
// tracker, in that order. Tests then allocate, free and reallocate through the vtGlob functions
// and compare the tracker's linked lists with what the test heap recorded. Classes 0 to 2 belong
// to the current context, while the process class works without one. The helpers here walk the
// lists of nodes and node blocks.
size_t length(const AllocNode *node) {
  size_t n = 0;
  for (; node; node = node->next) ++n;
  return n;
}
size_t length(const AllocNodeBlock *block) {
  size_t n = 0;
  for (; block; block = block->next) ++n;
  return n;
}
// Compares addresses only and does not read the block.
bool listed(const AllocNode *node, const void *block) {
  for (; node; node = node->next)
    if (node->block == block) return true;
  return false;
}

class IcdAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DrvSetCallbackProcs(3, runtime_double::callbacks());
    // The context must be current before the allocator is initialised; without one,
    // vtGlob_initAllocator returns -1.
    ctx->makeCurrent();
    ASSERT_EQ(vtGlob_initAllocator(), 0);
    ASSERT_NE(tracker(), nullptr);
  }
  void TearDown() override {
    // A test may have left no context current, or another one. The fixture's must be current again
    // for its blocks to be found and freed.
    ctx->makeCurrent();
    vtGlob_freeClass(ALLOC_CLASS_ALL);
    // Freeing all classes leaves the process class out, so it needs a call of its own or its
    // blocks would carry over into the next test.
    vtGlob_freeClass(ALLOC_CLASS_PROCESS);
    runtime_double::setCurrentValue(nullptr);
  }
  AllocTracker *tracker() { return ctx->glob.allocTracker; }

  // Declared before the context, so it is built first and destroyed last.
  TestHeap heap;
  std::unique_ptr<TestContext> ctx = TestContext::make();
};

TEST_F(IcdAllocatorTest, FreeClassFreesExactlyTheBlocksOfThatClass) {
  std::vector<void *> blocks[4];
  for (int cls = 0; cls < 4; ++cls)
    for (int i = 0; i < 3; ++i) blocks[cls].push_back(vtGlob_alloc(24 + i, cls));

  bool freedClass[4] = {};
  // The classes go in mixed order, and after each one all twelve blocks are checked. A class that
  // took another's blocks along would show at once.
  for (int cls : {1, 0, 2, 3}) {
    SCOPED_TRACE(cls);
    vtGlob_freeClass(cls);
    freedClass[cls] = true;
    for (int other = 0; other < 4; ++other)
      for (void *block : blocks[other]) EXPECT_EQ(heap.wasFreed(block), freedClass[other]) << "class " << other;
  }
  for (AllocNode *list : tracker()->classLists) EXPECT_EQ(list, nullptr);
  // Three nodes from each of the three context classes. The process class's three nodes do not go
  // to this tracker's free list.
  EXPECT_EQ(length(tracker()->freeNodes), 9u);
}

TEST_F(IcdAllocatorTest, TransientFlagFollowsClassOneAllocationsAndFrees) {
  vtGlob_alloc(8, ALLOC_CLASS_CONTEXT);
  vtGlob_calloc(2, 8, ALLOC_CLASS_OBJECT);
  EXPECT_EQ(ctx->glob.transientAllocations, 0);
  void *transient = vtGlob_alloc(8, ALLOC_CLASS_TRANSIENT);
  EXPECT_EQ(ctx->glob.transientAllocations, 1);
  // Freeing the class clears the flag. Each way of allocating in it must set the flag again:
  // alloc, calloc, and realloc of a null pointer, which acts as an allocation.
  vtGlob_freeClass(ALLOC_CLASS_TRANSIENT);
  EXPECT_EQ(ctx->glob.transientAllocations, 0);
  EXPECT_TRUE(heap.wasFreed(transient));
  vtGlob_calloc(4, 4, ALLOC_CLASS_TRANSIENT);
  EXPECT_EQ(ctx->glob.transientAllocations, 1);
  vtGlob_freeClass(ALLOC_CLASS_TRANSIENT);
  vtGlob_realloc(nullptr, 16, ALLOC_CLASS_TRANSIENT);
  EXPECT_EQ(ctx->glob.transientAllocations, 1);
}

TEST_F(IcdAllocatorTest, FreeClassAllReleasesTheContextButNotTheProcessClass) {
  void *blocks[3];
  for (int cls = 0; cls < 3; ++cls) blocks[cls] = vtGlob_alloc(40, cls);
  void *shared = vtGlob_alloc(40, ALLOC_CLASS_PROCESS);
  // Saved now because the call below also frees the tracker and its node blocks and sets the
  // context's pointer to null.
  AllocTracker *old = tracker();
  AllocNodeBlock *nodeBlock = old->nodeBlocks;

  vtGlob_freeClass(ALLOC_CLASS_ALL);

  for (void *block : blocks) EXPECT_TRUE(heap.wasFreed(block));
  EXPECT_TRUE(heap.wasFreed(nodeBlock));
  EXPECT_TRUE(heap.wasFreed(old));
  EXPECT_EQ(tracker(), nullptr);
  EXPECT_FALSE(heap.wasFreed(shared));
  vtGlob_free(shared, ALLOC_CLASS_PROCESS);
  EXPECT_TRUE(heap.wasFreed(shared));
  // Without a tracker the context classes refuse and nothing breaks.
  EXPECT_EQ(vtGlob_alloc(8, ALLOC_CLASS_CONTEXT), nullptr);
  // A second call finds no tracker and must do nothing. TearDown relies on this, as it makes the
  // same call.
  vtGlob_freeClass(ALLOC_CLASS_ALL);
}

TEST_F(IcdAllocatorTest, NodeBlocksHold127NodesAndFreedNodesAreReused) {
  std::vector<void *> blocks;
  // One more than the 127 nodes a block holds, so the last allocation needs a second node block.
  // New node blocks go to the head of the list: the head has 126 nodes left and the one behind it
  // none.
  for (int i = 0; i < 128; ++i) blocks.push_back(vtGlob_alloc(16, ALLOC_CLASS_OBJECT));
  EXPECT_EQ(length(tracker()->nodeBlocks), 2u);
  EXPECT_EQ(tracker()->nodeBlocks->nodesLeft, ALLOC_NODES_PER_BLOCK - 1);
  EXPECT_EQ(tracker()->nodeBlocks->next->nodesLeft, 0u);
  // Nodes are handed out from the last one downwards.
  AllocNodeBlock *first = tracker()->nodeBlocks->next;
  EXPECT_EQ(first->nodes[ALLOC_NODES_PER_BLOCK - 1].block, blocks[0]);
  // The 127th allocation takes node 0, which uses up the first block.
  EXPECT_EQ(first->nodes[0].block, blocks[126]);

  for (void *block : blocks) vtGlob_free(block, ALLOC_CLASS_OBJECT);
  EXPECT_EQ(length(tracker()->freeNodes), 128u);
  EXPECT_EQ(tracker()->classLists[ALLOC_CLASS_OBJECT], nullptr);

  // With 128 nodes waiting on the free list, 128 allocations cost exactly 128 heap calls. A new
  // node block would make it 129.
  const int callsBefore = heap.allocCalls;
  for (int i = 0; i < 128; ++i) vtGlob_alloc(16, ALLOC_CLASS_CONTEXT);
  EXPECT_EQ(heap.allocCalls - callsBefore, 128) << "a node block was allocated";
  EXPECT_EQ(length(tracker()->nodeBlocks), 2u);
  EXPECT_EQ(tracker()->freeNodes, nullptr);
}

TEST_F(IcdAllocatorTest, UntrackReturnsTheNodeAtTheHeadOfTheFreeList) {
  void *block = vtGlob_alloc(8, ALLOC_CLASS_CONTEXT);
  // Untracking does not free the block, and the node still holds its address. The node is already
  // on the free list, so the next tracking may reuse it.
  AllocNode *node = vtGlob_untrackBlock(block, ALLOC_CLASS_CONTEXT);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->block, block);
  EXPECT_EQ(tracker()->freeNodes, node);
  EXPECT_EQ(vtGlob_untrackBlock(block, ALLOC_CLASS_CONTEXT), nullptr);
  // An untracked block is the caller's again; tracking takes the same node.
  vtGlob_trackBlock(block, ALLOC_CLASS_OBJECT);
  EXPECT_EQ(tracker()->classLists[ALLOC_CLASS_OBJECT], node);
  // A null pointer is ignored and takes no node, so the list still has one entry.
  vtGlob_trackBlock(nullptr, ALLOC_CLASS_OBJECT);
  EXPECT_EQ(length(tracker()->classLists[ALLOC_CLASS_OBJECT]), 1u);
}

TEST_F(IcdAllocatorTest, FreeWithTheWrongClassFreesNothing) {
  void *block = vtGlob_alloc(32, ALLOC_CLASS_OBJECT);
  // The class is part of the lookup: a block is searched for only in the list of the class named.
  // A wrong class finds nothing, and the block stays tracked under its own.
  vtGlob_free(block, ALLOC_CLASS_CONTEXT);
  vtGlob_free(block, ALLOC_CLASS_PROCESS);
  vtGlob_freeClass(ALLOC_CLASS_CONTEXT);
  EXPECT_FALSE(heap.wasFreed(block));
  EXPECT_TRUE(listed(tracker()->classLists[ALLOC_CLASS_OBJECT], block));
  vtGlob_freeClass(ALLOC_CLASS_OBJECT);
  EXPECT_TRUE(heap.wasFreed(block));
}

TEST_F(IcdAllocatorTest, ReallocMovesTheTrackingOrKeepsTheOldBlockOnFailure) {
  auto *block = static_cast<unsigned char *>(vtGlob_alloc(16, ALLOC_CLASS_OBJECT));
  std::memset(block, 0x5A, 16);

  // As with the C library's realloc, a failure returns null and leaves the old block, its contents
  // and its tracking as they were.
  heap.failReallocs = true;
  EXPECT_EQ(vtGlob_realloc(block, 1 << 20, ALLOC_CLASS_OBJECT), nullptr);
  EXPECT_EQ(block[15], 0x5A);
  EXPECT_TRUE(listed(tracker()->classLists[ALLOC_CLASS_OBJECT], block));

  heap.failReallocs = false;
  // A block the class does not track is left alone.
  EXPECT_EQ(vtGlob_realloc(block, 64, ALLOC_CLASS_CONTEXT), nullptr);
  // Only the failed attempt above reached the heap. The call with the wrong class was refused
  // before it.
  EXPECT_EQ(heap.reallocCalls, 1);

  auto *moved = static_cast<unsigned char *>(vtGlob_realloc(block, 4096, ALLOC_CLASS_OBJECT));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved[15], 0x5A);
  // The entry now names the new address. A second entry would leave the old address listed, to be
  // freed again with the class.
  EXPECT_EQ(length(tracker()->classLists[ALLOC_CLASS_OBJECT]), 1u);
  EXPECT_TRUE(listed(tracker()->classLists[ALLOC_CLASS_OBJECT], moved));
  // A size of 0 keeps a valid tracked block rather than a freed one.
  void *tiny = vtGlob_realloc(moved, 0, ALLOC_CLASS_OBJECT);
  ASSERT_NE(tiny, nullptr);
  EXPECT_TRUE(listed(tracker()->classLists[ALLOC_CLASS_OBJECT], tiny));
  vtGlob_freeClass(ALLOC_CLASS_OBJECT);
  EXPECT_TRUE(heap.wasFreed(tiny));
}

TEST_F(IcdAllocatorTest, FailedAndRefusedAllocationsTrackNothing) {
  // heapFails makes the heap refuse; heapCalled says whether the request should get that far. The
  // overflowing product and the unknown classes must be turned away before the heap is asked. The
  // lambdas capture nothing, so they convert to plain function pointers.
  struct Case {
    const char *what;
    void *(*allocate)();
    bool heapFails;
    bool heapCalled;
  } cases[] = {
      {"heap exhausted", [] { return vtGlob_alloc(64, ALLOC_CLASS_CONTEXT); }, true, true},
      {"heap exhausted, calloc", [] { return vtGlob_calloc(4, 16, ALLOC_CLASS_OBJECT); }, true, true},
      {"count x size overflows", [] { return vtGlob_calloc(SIZE_MAX / 2, 3, ALLOC_CLASS_CONTEXT); }, false, false},
      {"no such class", [] { return vtGlob_alloc(64, 4); }, false, false},
      {"negative class", [] { return vtGlob_calloc(1, 64, ALLOC_CLASS_ALL); }, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    heap.failAllocs = c.heapFails;
    const int before = heap.allocCalls;
    EXPECT_EQ(c.allocate(), nullptr);
    EXPECT_EQ(heap.allocCalls > before, c.heapCalled);
    for (AllocNode *list : tracker()->classLists) EXPECT_EQ(list, nullptr);
    // No node block exists either: nodes are fetched only once the heap has supplied the block
    // itself.
    EXPECT_EQ(tracker()->nodeBlocks, nullptr);
  }
}

TEST_F(IcdAllocatorTest, ContextClassesNeedACurrentContextButTheProcessClassDoesNot) {
  // The tracker is reached through the current context, so classes 0 to 2 have nowhere to file a
  // block and fail without touching the heap.
  runtime_double::setCurrentValue(nullptr);
  const int before = heap.allocCalls;
  for (int cls = 0; cls < 3; ++cls) EXPECT_EQ(vtGlob_alloc(8, cls), nullptr) << cls;
  EXPECT_EQ(heap.allocCalls, before);
  EXPECT_EQ(vtGlob_initAllocator(), -1);
  vtGlob_freeClass(ALLOC_CLASS_ALL);
  void *shared = vtGlob_alloc(8, ALLOC_CLASS_PROCESS);
  EXPECT_NE(shared, nullptr);
  vtGlob_freeClass(ALLOC_CLASS_PROCESS);
  EXPECT_TRUE(heap.wasFreed(shared));
}

TEST_F(IcdAllocatorTest, ABlockWithoutANodeStaysUntrackedAndUsable) {
  // The heap refuses requests of a node block's size but grants the 32 bytes. The caller still
  // gets a usable block, only with no node to record it.
  heap.failSize = sizeof(AllocNodeBlock);
  auto *block = static_cast<char *>(vtGlob_alloc(32, ALLOC_CLASS_CONTEXT));
  ASSERT_NE(block, nullptr);
  block[31] = 1;
  EXPECT_EQ(tracker()->classLists[ALLOC_CLASS_CONTEXT], nullptr);
  // Neither call finds the block in a list, so neither frees it. It has to be given back to the
  // heap directly.
  vtGlob_free(block, ALLOC_CLASS_CONTEXT);
  vtGlob_freeClass(ALLOC_CLASS_CONTEXT);
  EXPECT_FALSE(heap.wasFreed(block));
  vtGlob_heapFree(block);
  EXPECT_TRUE(heap.wasFreed(block));
}

TEST_F(IcdAllocatorTest, InitAllocatorFailsWithoutHeap) {
  auto other = TestContext::make();
  other->makeCurrent();
  // The fixture's tracker already exists, so the refusal hits only the second context's. TearDown
  // just frees and is not affected.
  heap.failAllocs = true;
  EXPECT_EQ(vtGlob_initAllocator(), -1);
  EXPECT_EQ(other->glob.allocTracker, nullptr);
}

TEST_F(IcdAllocatorTest, ProcessClassIsSafeFromTwoThreads) {
  constexpr int kRounds = 2000, kKept = 100;
  std::vector<void *> kept[2];
  auto work = [&kept](int t) {
    for (int i = 0; i < kRounds; ++i) {
      void *block = vtGlob_alloc(16, ALLOC_CLASS_PROCESS);
      // Every 20th block is kept, 2000 / 100 = 20, so each thread leaves 100 behind while it
      // allocates and frees the rest.
      if (i % (kRounds / kKept) == 0) kept[t].push_back(block);
      else vtGlob_free(block, ALLOC_CLASS_PROCESS);
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  // Read after both joins, because the threads' own 3800 frees are recorded as well. The class
  // must then free exactly the 200 kept blocks; a list damaged by the two threads would lose some
  // or free others twice.
  const size_t freedBefore = heap.freed.size();
  vtGlob_freeClass(ALLOC_CLASS_PROCESS);
  EXPECT_EQ(heap.freed.size() - freedBefore, size_t(2 * kKept));
  for (const auto &blocks : kept)
    for (void *block : blocks) EXPECT_TRUE(heap.wasFreed(block));
}

} // namespace
