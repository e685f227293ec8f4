// Two processes share texture memory but never see or change each other's
// textures: the engine names the caller, and requests naming another
// process, or another process's handle, find nothing.
#include "texmem_fixture.h"

namespace {

class TexmemIsolation : public TexmemFixture {
protected:
  void SetUp() override {
    TexmemFixture::SetUp();
    mine_.handle = 5;
    mine_.format = 1;
    mine_.width = mine_.height = 32;
    fillStorage(mine_, 5);
    ASSERT_EQ(define(mine_), 0u);
    mySlot_ = getSlot(mine_);
    ASSERT_NE(mySlot_, -1);
    win32_setCurrentProcessId(kProcessB);
  }
  TestTexture mine_; // process A's
  int32_t mySlot_ = -1;
};

TEST_F(TexmemIsolation, RequestsNamingTheOtherProcessAreRefused) {
  const KdsmTextureObject before = *object(5);
  // Process B sends process A's id with A's handle.
  TestTexture copy = mine_;
  copy.width = copy.height = 8;
  EXPECT_EQ(define(copy, kProcessA), 1u);
  EXPECT_EQ(getSlot(mine_, kProcessA), -1);
  EXPECT_EQ(slotOp(2, mySlot_, 5, 0, kProcessA), 0u);
  EXPECT_EQ(slotOp(0, mySlot_, 5, 0, kProcessA), 0u);
  remove(mine_, kProcessA);
  freeProcess(kProcessA);
  ASSERT_NE(object(5), nullptr);
  EXPECT_EQ(object(5)->width, before.width);
  EXPECT_EQ(object(5)->slot, mySlot_);
  EXPECT_EQ(tables().slotStatus[0].members[0].flags, 0u);
}

TEST_F(TexmemIsolation, TheSameHandleInTheOtherProcessIsAnotherTexture) {
  EXPECT_EQ(getSlot(mine_, kProcessB), -1);
  remove(mine_, kProcessB);
  EXPECT_EQ(slotOp(2, mySlot_, 5, 0, kProcessB), 0u);
  TestTexture theirs = mine_;
  fillStorage(theirs, 77);
  ASSERT_EQ(define(theirs, kProcessB), 0u);
  const int32_t theirSlot = getSlot(theirs, kProcessB);
  EXPECT_NE(theirSlot, mySlot_);
  // B's changed request for handle 5 reads B's texture only.
  EXPECT_EQ(slotOp(2, theirSlot, 5, 0, kProcessB), 1u);
  changed(theirs, kProcessB);
  EXPECT_EQ(tables().slotStatus[0].members[0].flags, 0u);
  // A's texels in texture memory are A's.
  win32_setCurrentProcessId(kProcessA);
  const std::vector<uint8_t> original = mine_.storage;
  EXPECT_EQ(slotOp(2, mySlot_, 5), 1u);
  changed(mine_);
  EXPECT_EQ(mine_.storage, original);
  EXPECT_EQ(invariantFailure(), "");
}

TEST_F(TexmemIsolation, TheDumpShowsTheCallerOnlyItsOwnObjects) {
  TestTexture theirs;
  theirs.handle = 6;
  ASSERT_EQ(define(theirs, kProcessB), 0u);
  const int32_t theirSlot = getSlot(theirs, kProcessB);
  ASSERT_GE(theirSlot, 0);
  std::vector<uint8_t> groups(164 * 256, 0xAA), objects(48 * 4096, 0xAA), owners(4 * 128, 0xAA);
  OglCmdTextureDumpTables record{};
  record.header.subCommand = OGLCMD_TEXTURE_DUMP_TABLES;
  record.slotGroups = reinterpret_cast<uintptr_t>(groups.data());
  record.objects = reinterpret_cast<uintptr_t>(objects.data());
  record.pageOwner = reinterpret_cast<uintptr_t>(owners.data());
  EXPECT_EQ(escape(OPENGL_CMD, &record, sizeof record), 1u);
  // A's record stays untouched; B's is there with its key and no pointers.
  const auto recordAt = [&](int32_t slot) { return objects.data() + 48 * size_t(slot); };
  EXPECT_EQ(std::vector<uint8_t>(recordAt(mySlot_), recordAt(mySlot_) + 48), std::vector<uint8_t>(48, 0xAA));
  uint32_t words[8];
  std::memcpy(words, recordAt(theirSlot), sizeof words);
  EXPECT_EQ(words[0], kProcessB);
  EXPECT_EQ(words[1], 6u);
  EXPECT_EQ(int32_t(words[2]), theirSlot);
  EXPECT_EQ(words[5], 0u); // kernel copy
  EXPECT_EQ(words[6], 0u); // chain
  // The group table carries no kernel address.
  for (uint32_t g = 0; g < 256; ++g) {
    uint32_t members[16];
    std::memcpy(members, groups.data() + 164 * g + 96, sizeof members);
    for (uint32_t m : members)
      ASSERT_EQ(m, 0u) << g;
  }
  // A's group reads as free unless B's texture shares it.
  uint32_t aOccupancy;
  std::memcpy(&aOccupancy, groups.data() + 164 * (uint32_t(mySlot_) >> 4) + 4, 4);
  EXPECT_TRUE(mySlot_ >> 4 == theirSlot >> 4 || aOccupancy == 0) << std::hex << aOccupancy;
  // Pages show their owner only when they serve one of the caller's groups.
  for (uint32_t page = 0; page < 128; ++page) {
    int32_t shown;
    std::memcpy(&shown, owners.data() + 4 * page, 4);
    const int32_t owner = tables().pageOwner[page];
    const bool theirs = owner >= 0 && owner >> 4 == theirSlot >> 4;
    EXPECT_EQ(shown, theirs || owner < 0 ? owner : -1) << "page " << page;
  }
}

TEST_F(TexmemIsolation, ADumpToMemoryThatCannotBeSecuredWritesNothing) {
  std::vector<uint8_t> groups(164 * 256, 0xAA), owners(4 * 128, 0xAA);
  OglCmdTextureDumpTables record{};
  record.header.subCommand = OGLCMD_TEXTURE_DUMP_TABLES;
  record.slotGroups = reinterpret_cast<uintptr_t>(groups.data());
  record.objects = 0x10;
  record.pageOwner = reinterpret_cast<uintptr_t>(owners.data());
  EXPECT_EQ(escape(OPENGL_CMD, &record, sizeof record), 1u);
  EXPECT_EQ(groups, std::vector<uint8_t>(164 * 256, 0xAA));
  EXPECT_EQ(owners, std::vector<uint8_t>(4 * 128, 0xAA));
}

} // namespace
