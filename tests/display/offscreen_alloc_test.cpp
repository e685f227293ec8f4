// The off-screen allocator: best fit, guillotine splits, merges back to one
// root per area.
#include <algorithm>
#include <random>
#include <set>

#include "display_fixture.h"

namespace {

// A device with areas of its own, without a board.
class AllocatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    eng_lock();
    eng_resetCounters();
    // The number of live pool objects before the test; TearDown expects to find it again.
    pool_ = eng_liveObjects(ENG_OBJ_POOL);
  }
  void TearDown() override {
    // The roots have to go before the count is compared, since they are pool objects too. This
    // makes every test here a leak check as well.
    vtDrv_freeRootBlocks(&device_);
    EXPECT_EQ(eng_liveObjects(ENG_OBJ_POOL), pool_);
    // Clears a failure that a test armed, so that it cannot strike in a later test.
    eng_disarmFailures();
    eng_unlock();
  }
  // Call this before build(): the states keep pointers into descs_, and a later push_back could
  // move its elements.
  void addArea(uint8_t id, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint8_t xAlign) {
    descs_.push_back({id, 0x30, 0, xAlign, 1, 2048, 0, x, y, width, height});
  }
  void build() {
    // One byte per pixel and 2048 bytes per row, so pixel (x, y) lies at y * 2048 + x. Areas that
    // cover the same coordinates share these bytes.
    memory_.assign(size_t(2048) * 2048, 0);
    states_.assign(descs_.size(), DrvOffscreenAreaState{});
    for (size_t i = 0; i < descs_.size(); ++i) {
      states_[i].desc = &descs_[i];
      states_[i].areaPixels = memory_.data() + size_t(descs_[i].y) * 2048 + descs_[i].x;
      states_[i].bytesPerPixel = 1;
    }
    device_.areaStates = states_.data();
    device_.areaCount = uint32_t(states_.size());
    ASSERT_TRUE(vtDrv_createRootBlocks(&device_));
  }
  std::vector<DrvOffscreenBlock *> freeBlocks() const {
    std::vector<DrvOffscreenBlock *> out;
    for (DrvOffscreenBlock *b = device_.freeList; b; b = b->next)
      out.push_back(b);
    return out;
  }
  // The list must have as many blocks as there are areas and contain each area's root, which
  // together rule out a leftover piece. A root must also have clear flags and no first child, so
  // that a merge that left its split behind is noticed.
  bool onlyRootsFree() const {
    auto free = freeBlocks();
    if (free.size() != states_.size())
      return false;
    for (const DrvOffscreenAreaState &s : states_)
      if (std::find(free.begin(), free.end(), s.root) == free.end() || s.root->blockFlags != 0 || s.root->child0)
        return false;
    return true;
  }

  ULONG pool_ = 0;
  std::vector<DrvOffscreenAreaDesc> descs_;
  std::vector<DrvOffscreenAreaState> states_;
  std::vector<uint8_t> memory_;
  DrvPdev device_{};
};

TEST_F(AllocatorTest, SmallBitmapInATallStripSplitsInThree) {
  addArea(4, 1024, 0, 256, 1024, 4);
  build();
  DrvOffscreenBlock *root = states_[0].root;
  DrvOffscreenBlock *block = vtDrv_allocOffscreen(&device_, 64, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block, root->child0);
  EXPECT_EQ(block->blockFlags, 5);
  EXPECT_EQ(block->x, 1024u);
  EXPECT_EQ(block->width, 64u);
  EXPECT_EQ(block->pixels, root->pixels);
  // The lower strip is full width (192 x 64 <= 960 x 64).
  ASSERT_NE(root->child1, nullptr);
  ASSERT_NE(root->child2, nullptr);
  EXPECT_EQ(root->child1->width, 192u);
  EXPECT_EQ(root->child1->height, 64u);
  EXPECT_EQ(root->child1->x, 1088u);
  // Pixel addresses advance with the position: 64 bytes for 64 columns here, 64 rows of 2048 bytes
  // for the lower strip.
  EXPECT_EQ(root->child1->pixels, root->pixels + 64);
  EXPECT_EQ(root->child2->width, 256u);
  EXPECT_EQ(root->child2->height, 960u);
  EXPECT_EQ(root->child2->y, 64u);
  EXPECT_EQ(root->child2->pixels, root->pixels + 64 * 2048);
  EXPECT_EQ(root->blockFlags & 1, 1);
  auto free = freeBlocks();
  // The two strips take the root's place in the free list; the root is now split and cannot be
  // handed out.
  EXPECT_EQ(free.size(), 2u);
  vtDrv_freeOffscreen(&device_, block);
  EXPECT_TRUE(onlyRootsFree());
}

TEST_F(AllocatorTest, NearFitTakesTheWholeBlock) {
  addArea(4, 1024, 0, 256, 1024, 4);
  build();
  // What would be left, 256 - 252 = 4 columns and 1024 - 1020 = 4 rows, is not split off, so the
  // root itself is handed out and the free list is empty.
  DrvOffscreenBlock *block = vtDrv_allocOffscreen(&device_, 250, 1020); // width aligned to 252
  EXPECT_EQ(block, states_[0].root);
  EXPECT_EQ(block->blockFlags, 5);
  EXPECT_EQ(device_.freeList, nullptr);
  EXPECT_EQ(vtDrv_allocOffscreen(&device_, 16, 16), nullptr);
  vtDrv_freeOffscreen(&device_, block);
  EXPECT_TRUE(onlyRootsFree());
}

TEST_F(AllocatorTest, TwoWaySplitsAndBestScore) {
  addArea(4, 0, 0, 200, 100, 1);  // 100 x 100 leaves a right strip only
  addArea(5, 0, 200, 100, 300, 1); // 100 x 100 leaves a lower strip only
  build();
  // Equal score: the smaller block wins (the 200 x 100 area, 20000 pixels < 30000).
  DrvOffscreenBlock *first = vtDrv_allocOffscreen(&device_, 100, 100);
  ASSERT_NE(first, nullptr);
  DrvOffscreenBlock *root = states_[0].root;
  EXPECT_EQ(first->parent, root);
  EXPECT_NE(root->child1, nullptr);
  EXPECT_EQ(root->child2, nullptr);
  EXPECT_EQ(root->child1->height, 100u); // full height
  // The right strip, 100 x 100, is an exact fit (score 1600) for the next one.
  DrvOffscreenBlock *second = vtDrv_allocOffscreen(&device_, 100, 100);
  EXPECT_EQ(second, root->child1);
  // The first area is now used up, so this one comes from the 100 x 300 area and leaves a strip
  // 200 rows high.
  DrvOffscreenBlock *third = vtDrv_allocOffscreen(&device_, 100, 100);
  ASSERT_NE(third, nullptr);
  DrvOffscreenBlock *lowerRoot = states_[1].root;
  EXPECT_EQ(third->parent, lowerRoot);
  EXPECT_EQ(lowerRoot->child1, nullptr);
  ASSERT_NE(lowerRoot->child2, nullptr);
  EXPECT_EQ(lowerRoot->child2->width, 100u); // full width
  EXPECT_EQ(lowerRoot->child2->height, 200u);
  // Freeing second while first is still in use cannot merge their root yet; that has to happen
  // when first is returned.
  for (DrvOffscreenBlock *b : {second, third, first})
    vtDrv_freeOffscreen(&device_, b);
  EXPECT_TRUE(onlyRootsFree());
}

TEST_F(AllocatorTest, FreeingThePiecesInAnyOrderRestoresTheParent) {
  addArea(0x86, 0, 0, 1280, 1024, 4);
  build();
  const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {2, 0, 1}};
  // Each round starts from the single root that the round before restored, so all four orders meet
  // the same splits.
  for (const auto &order : orders) {
    DrvOffscreenBlock *blocks[3] = {vtDrv_allocOffscreen(&device_, 400, 300), vtDrv_allocOffscreen(&device_, 200, 100),
                                    vtDrv_allocOffscreen(&device_, 64, 700)};
    for (DrvOffscreenBlock *b : blocks)
      ASSERT_NE(b, nullptr);
    for (int i : order)
      vtDrv_freeOffscreen(&device_, blocks[i]);
    EXPECT_TRUE(onlyRootsFree());
  }
}

TEST_F(AllocatorTest, FailedSplitLeavesTheBlockFree) {
  addArea(4, 1024, 0, 256, 1024, 4);
  build();
  // Armed only after build(), so the roots exist and the first allocation made for the split
  // fails. The block has to stay in the free list with no half-made children.
  eng_failAfter(ENG_FAIL_ALLOC_MEM, 0);
  EXPECT_EQ(vtDrv_allocOffscreen(&device_, 64, 64), nullptr);
  EXPECT_TRUE(onlyRootsFree());
}

TEST_F(AllocatorTest, RandomRunKeepsBlocksDisjointAndInsideTheirArea) {
  addArea(4, 1024, 0, 256, 1024, 4);
  addArea(5, 0, 768, 1024, 256, 4);
  addArea(0x86, 0, 0, 1280, 1024, 4);
  build();
  // A fixed seed repeats the same sequence of sizes and choices, so the step number in a failure
  // message can be found again.
  std::mt19937 random(20240611);
  std::vector<DrvOffscreenBlock *> live;
  // Blocks that only touch do not overlap, since the far edges are exclusive. Different areas are
  // not compared: area 0x86 here covers the coordinates of the other two.
  auto overlap = [](const DrvOffscreenBlock *a, const DrvOffscreenBlock *b) {
    return a->areaId == b->areaId && a->x < b->x + b->width && b->x < a->x + a->width && a->y < b->y + b->height &&
           b->y < a->y + a->height;
  };
  for (int step = 0; step < 3000; ++step) {
    // About two steps in three allocate, so the areas fill up and requests that find no room are
    // part of the run.
    if (live.empty() || random() % 3 != 0) {
      uint32_t w = 16 + random() % 300, h = 16 + random() % 300;
      DrvOffscreenBlock *b = vtDrv_allocOffscreen(&device_, w, h);
      if (!b)
        continue;
      const DrvOffscreenAreaDesc &area = *b->areaState->desc;
      // A block may be larger than the request, because widths are aligned and a near fit takes
      // the whole block.
      ASSERT_GE(b->width, w);
      ASSERT_GE(b->height, h);
      ASSERT_GE(b->x, area.x);
      ASSERT_GE(b->y, area.y);
      ASSERT_LE(b->x + b->width, area.x + area.width);
      ASSERT_LE(b->y + b->height, area.y + area.height);
      ASSERT_EQ(b->pixels, b->areaState->areaPixels + size_t(b->y - area.y) * area.pitch + (b->x - area.x));
      // The new block joins live only after this loop, so it is not compared with itself.
      for (const DrvOffscreenBlock *other : live)
        ASSERT_FALSE(overlap(b, other)) << "step " << step;
      live.push_back(b);
    } else {
      size_t i = random() % live.size();
      vtDrv_freeOffscreen(&device_, live[i]);
      live.erase(live.begin() + long(i));
    }
  }
  // The remaining blocks go back in shuffled order, so the final merge does not rely on the order
  // of allocation.
  std::shuffle(live.begin(), live.end(), random);
  for (DrvOffscreenBlock *b : live)
    vtDrv_freeOffscreen(&device_, b);
  EXPECT_TRUE(onlyRootsFree());
}

} // namespace
