// Colour tables in the texture-memory manager: the define records a
// one-dimensional object of 256 or 65,536 entries (width 0) with no texels,
// which is never placed, and goes with a delete or its process.
#include "texmem_fixture.h"

namespace {

class TexmemColourTable : public TexmemFixture {
protected:
  static TestTexture table(uint32_t handle, uint16_t width) {
    TestTexture t;
    t.handle = handle;
    t.flags = 0x10;
    t.dimension = 1;
    t.width = width;
    t.height = 0;
    t.levels = 1;
    t.format = 9;
    t.priority = 0xFFFF;
    return t; // no storage: level-0 data 0
  }
  static uint32_t occupiedGroups() {
    uint32_t n = 0;
    for (const KdsmSlotGroup &g : tables().slotGroups) n += g.occupancy != 0;
    return n;
  }
};

TEST_F(TexmemColourTable, TablesAreRecordedNeverPlacedAndGoWithDeleteOrTheirProcess) {
  const TestTexture longTable = table(0x42, 0), shortTable = table(0x43, 256);
  ASSERT_EQ(define(longTable), 0u);
  ASSERT_EQ(define(shortTable), 0u);
  const KdsmTextureObject *o = object(0x42);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->flags, KDSM_TEX_COLOR_TABLE);
  EXPECT_EQ(o->width, 0u) << "65,536 entries";
  EXPECT_EQ(o->level0Data, 0u);
  ASSERT_NE(object(0x43), nullptr);

  clearLog();
  EXPECT_EQ(getSlot(longTable), -1);
  EXPECT_EQ(getSlot(shortTable), -1);
  TestTexture changedTable = longTable;
  changed(changedTable);
  EXPECT_EQ(occupiedGroups(), 0u);
  EXPECT_EQ(tables().freePageCount, tables().goodPageCount);
  EXPECT_TRUE(writesWhere([](uint32_t a) { return a == BOARD_REG_TEX_DATA || a == BOARD_REG_TEX_PAGE; }).empty());

  // Another process's delete leaves it; the owner's removes it.
  remove(longTable, kProcessB);
  win32_setCurrentProcessId(kProcessB);
  remove(longTable, kProcessB);
  win32_setCurrentProcessId(kProcessA);
  EXPECT_NE(object(0x42), nullptr);
  remove(longTable);
  EXPECT_EQ(object(0x42), nullptr);
  freeProcess(kProcessA);
  EXPECT_EQ(object(0x43), nullptr);
  EXPECT_EQ(invariantFailure(), "");
}

} // namespace
