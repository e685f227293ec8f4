// The DirectDraw image: the entry the display driver calls and the table it fills.
#include <gtest/gtest.h>

#include "ddraw/ddraw.h"
#include "drv_board.h"

namespace {

// Checks that the DirectDraw entry refuses a missing argument without touching the table, then
// fills it with callable functions. The counters are compared with earlier readings, so calls made
// elsewhere in the process do not matter.
TEST(DirectDrawImage, EntryFillsTheThreeSlotsAndTheyAnswer) {
  DrvBoardRecord record{};
  DrvDirectDrawInitArgs args{&record, sizeof(record)};
  DrvDirectDrawTable table{};
  EXPECT_NE(vtDDraw_init(nullptr, &table), 0);
  EXPECT_NE(vtDDraw_init(&args, nullptr), 0);
  EXPECT_EQ(table.getDirectDrawInfo, nullptr);
  ASSERT_EQ(vtDDraw_init(&args, &table), 0);
  ASSERT_NE(table.getDirectDrawInfo, nullptr);
  DWORD heaps = 7, fourCCs = 7;
  EXPECT_TRUE(table.getDirectDrawInfo(nullptr, nullptr, &heaps, nullptr, &fourCCs, nullptr));
  EXPECT_EQ(heaps, 1u);
  EXPECT_EQ(fourCCs, 0u);
  uint32_t enables = vtDDraw_enableCount(), disables = vtDDraw_disableCount();
  EXPECT_TRUE(table.enableDirectDraw(nullptr, nullptr, nullptr, nullptr));
  table.disableDirectDraw(nullptr);
  EXPECT_EQ(vtDDraw_enableCount(), enables + 1);
  EXPECT_EQ(vtDDraw_disableCount(), disables + 1);
}

TEST(DirectDrawImage, LoadsByItsRegistryNameAndEntry) {
  HMODULE image = LoadLibraryA(DDRAW_IMAGE_NAME);
  ASSERT_NE(image, nullptr);
  // Equal addresses show that loading by name finds the image this test already calls, not a
  // second copy with its own counters.
  EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(image, DDRAW_ENTRY_NAME)), reinterpret_cast<void *>(&vtDDraw_init));
  FreeLibrary(image);
}

} // namespace
