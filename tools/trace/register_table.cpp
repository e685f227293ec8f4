#include "register_table.h"

#include <cstring>

#include "board/board.h"

namespace {

struct Block {
  RegisterGroup group;
  uint32_t first, last;
  const char *title;
};
struct Run {
  uint32_t first, words;
  const char *name;
};

constexpr Block kBlocks[] = {
#define BLOCK_ROW(group, first, last, title) {group, first, last, title},
    BOARD_REGISTER_BLOCKS(BLOCK_ROW)
#undef BLOCK_ROW
};
constexpr Run kRuns[] = {
#define RUN_ROW(address, words, name) {address, words, name},
    BOARD_REGISTER_NAMES(RUN_ROW)
#undef RUN_ROW
};

constexpr bool runsApart() {
  for (const Run &a : kRuns)
    for (const Run &b : kRuns)
      if (&a != &b && a.first < b.first + 4 * b.words && b.first < a.first + 4 * a.words) return false;
  return true;
}
static_assert(runsApart(), "two named register runs overlap");

constexpr bool blocksApart() {
  for (const Block &a : kBlocks)
    for (const Block &b : kBlocks)
      if (&a != &b && a.first <= b.last && b.first <= a.last) return false;
  return true;
}
static_assert(blocksApart(), "two register blocks overlap");

} // namespace

RegisterGroup trace_registerGroup(uint32_t address) {
  for (const Block &block : kBlocks)
    if (address >= block.first && address <= block.last) return block.group;
  return REG_GROUP_OTHER;
}

const char *trace_groupTitle(RegisterGroup group) {
  for (const Block &block : kBlocks)
    if (block.group == group) return block.title;
  return "other registers";
}

std::string trace_registerName(uint32_t address) {
  for (const Run &run : kRuns) {
    if (address < run.first || address >= run.first + 4 * run.words || (address - run.first) % 4) continue;
    const uint32_t index = (address - run.first) / 4;
    return index ? std::string(run.name) + "+" + std::to_string(index) : std::string(run.name);
  }
  return {};
}

uint32_t trace_registerAddress(const char *name) {
  for (const Run &run : kRuns)
    if (std::strcmp(run.name, name) == 0) return run.first;
  return 0;
}
