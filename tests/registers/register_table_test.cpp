// The one register table (board_registers.def): its rows, fields and
// columns, and the kernel-owned ranges derived from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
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

// Each field lies in bits 0 to 31 of a register of the table, low bit first,
// and no two fields of a register share a bit or a name.
TEST(BoardRegisterFields, LieInTheirRegisterAndApart) {
  std::map<uint32_t, uint32_t> taken;
  std::set<std::pair<uint32_t, std::string>> names;
  for (const BoardRegisterField &field : kBoardRegisterFields) {
    const std::string what = std::string(field.name) + " of 0x" + std::to_string(field.address);
    const BoardRegisterRow *row = boardRegisterRow(field.address);
    ASSERT_NE(row, nullptr) << what;
    EXPECT_EQ(row->address, field.address) << what;
    ASSERT_LE(field.low, field.high) << what;
    ASSERT_LE(field.high, 31u) << what;
    const uint32_t bits = uint32_t((uint64_t(1) << (field.high - field.low + 1)) - 1) << field.low;
    EXPECT_EQ(taken[field.address] & bits, 0u) << what << " shares a bit";
    taken[field.address] |= bits;
    EXPECT_TRUE(names.insert({field.address, field.name}).second) << what;
  }
  static_assert(BOARD_RASTER_CONTROL_FRONT_MODE_MASK == 0xC0000000u && BOARD_RASTER_CONTROL_FRONT_MODE_SHIFT == 30);
  static_assert(BOARD_TEX_UNIT_BASE_GROUP_MASK == 0xFF00u && BOARD_STREAM_PIXEL_ENABLE_FOG_MASK == 0x400000u);
}

// The writer and context columns: a client register lies in the register
// window, in a block the drivers draw through (never the display's,
// colour maps, timing, nor the texture chips outside every block), and is
// kept by each context; no register is shared that a client writes; every
// list names a row once.
TEST(BoardRegisterColumns, ClientRegistersAreDrawingStateEachContextKeeps) {
  size_t clients = 0;
  for (const BoardRegisterRow &row : kBoardRegisters) {
    if (row.writer != WRITER_CLIENT) {
      EXPECT_EQ(row.value, VALUE_FREE) << describe(row);
      continue;
    }
    ++clients;
    EXPECT_GE(row.address, BOARD_REGISTER_WINDOW) << describe(row);
    EXPECT_LE(boardRegisterEnd(row), uint64_t(BOARD_REGISTER_WINDOW) + BOARD_REGISTER_WINDOW_SIZE) << describe(row);
    EXPECT_NE(row.group, REG_GROUP_DISPLAY) << describe(row);
    EXPECT_NE(row.group, REG_GROUP_OTHER) << describe(row);
    EXPECT_TRUE(row.keptByContexts) << describe(row);
  }
  EXPECT_EQ(clients, std::size(kBoardClientRegisters)) << "a row listed twice";
  std::set<uint32_t> shared(std::begin(kBoardSharedRegisters), std::end(kBoardSharedRegisters));
  EXPECT_EQ(shared.size(), std::size(kBoardSharedRegisters)) << "a row listed twice";
  for (const BoardRegisterRow *row : {boardRegisterRow(BOARD_REG_WID_MODE), boardRegisterRow(BOARD_REG_CMAP_DATA),
                                      boardRegisterRow(BOARD_REG_TIMING), boardRegisterRow(BOARD_REG_TEX_DATA),
                                      boardRegisterRow(BOARD_REG_COPY_START), boardRegisterRow(BOARD_REG_RESET)})
    EXPECT_EQ(row->writer, WRITER_KERNEL) << describe(*row);
}

// A register answers under several addresses (board/register_banks.h):
// every row one of them lies in says the same about writer and context.
TEST(BoardRegisterColumns, ARegisterAndItsTwinsAgree) {
  for (const BoardRegisterRow &row : kBoardRegisters)
    for (uint32_t word = row.address; word < boardRegisterEnd(row); word += 4) {
      uint32_t aliases[BOARD_MAX_ALIASES];
      for (unsigned k = 1, n = boardRegisterAliases(word, aliases); k < n; ++k) {
        const BoardRegisterRow *twin = boardRegisterRow(aliases[k]);
        if (!twin) continue;
        EXPECT_EQ(twin->writer, row.writer) << describe(row) << " and " << describe(*twin);
        EXPECT_EQ(twin->keptByContexts, row.keptByContexts) << describe(row) << " and " << describe(*twin);
      }
    }
}

} // namespace
