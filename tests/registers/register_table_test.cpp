// The one register table (board_registers.def) and the kernel-owned ranges
// listed on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "board_registers.h"
#include "kernel_owned_registers.h"

namespace {

// Registers live below the pixel port: the lower aperture and the register
// window.
constexpr uint64_t kRegisterSpaceEnd = BOARD_REGISTER_WINDOW + BOARD_REGISTER_WINDOW_SIZE;

std::string describe(const BoardRegisterRow &row) {
  char text[96];
  std::snprintf(text, sizeof text, "%s (0x%06X, %u words)", row.name, row.address, row.words);
  return text;
}

TEST(BoardRegisterTable, RowsAreAlignedInsideTheSpaceAndApart) {
  std::vector<const BoardRegisterRow *> rows;
  for (const BoardRegisterRow &row : kBoardRegisters) {
    EXPECT_EQ(row.address % 4, 0u) << describe(row);
    EXPECT_GE(row.words, 1u) << describe(row);
    EXPECT_LE(boardRegisterEnd(row), kRegisterSpaceEnd) << describe(row);
    rows.push_back(&row);
  }
  std::sort(rows.begin(), rows.end(), [](auto *a, auto *b) { return a->address < b->address; });
  for (size_t k = 1; k < rows.size(); ++k)
    EXPECT_LE(boardRegisterEnd(*rows[k - 1]), rows[k]->address)
        << describe(*rows[k - 1]) << " overlaps " << describe(*rows[k]);
}

TEST(BoardRegisterTable, NamesAreUnique) {
  std::set<std::string> names;
  for (const BoardRegisterRow &row : kBoardRegisters)
    EXPECT_TRUE(names.insert(row.name).second) << describe(row);
}

// A row's group is the block that holds all of its registers, so that the
// trace and the summary count a run in one group.
TEST(BoardRegisterTable, EachRowLiesWhollyInItsGroup) {
  for (const BoardRegisterRow &row : kBoardRegisters) {
    EXPECT_EQ(boardRegisterGroup(row.address), row.group) << describe(row);
    EXPECT_EQ(boardRegisterGroup(uint32_t(boardRegisterEnd(row) - 4)), row.group) << describe(row);
  }
  for (const BoardRegisterGroupRow &a : kBoardRegisterGroups)
    for (const BoardRegisterGroupRow &b : kBoardRegisterGroups)
      if (&a != &b) {
        EXPECT_TRUE(a.last < b.first || b.last < a.first) << a.title << " overlaps " << b.title;
      }
}

// Every kernel-owned range starts at a register of the table, and no row of
// the table crosses its edges: a run is owned whole or not at all.
TEST(KernelOwnedRegisters, EveryRangeStartsAtATableRowAndCutsNone) {
  for (const KernelOwnedRange &range : kKernelOwnedRegisters) {
    const BoardRegisterRow *first = boardRegisterRow(range.first);
    ASSERT_NE(first, nullptr) << std::hex << range.first;
    EXPECT_EQ(first->address, range.first) << describe(*first);
    for (const BoardRegisterRow &row : kBoardRegisters) {
      const uint64_t last = boardRegisterEnd(row) - 4;
      const bool overlaps = row.address <= range.last && last >= range.first;
      const bool inside = row.address >= range.first && last <= range.last;
      EXPECT_TRUE(!overlaps || inside) << describe(row) << " crosses the owned range from 0x" << std::hex
                                       << range.first;
    }
  }
}

} // namespace
