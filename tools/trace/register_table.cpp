/*
 * Answers the trace's register questions from the board's tables, by address for names and groups
 * and by name for addresses.
 */
#include "register_table.h"

#include <cstring>

RegisterGroup trace_registerGroup(uint32_t address) { return boardRegisterGroup(address); }

const char *trace_groupTitle(RegisterGroup group) {
  for (const BoardRegisterGroupRow &block : kBoardRegisterGroups)
    if (block.group == group) return block.title;
  return "other registers";
}

std::string trace_registerName(uint32_t address) {
  const BoardRegisterRow *row = boardRegisterRow(address);
  // An address that is not a whole number of 4-byte registers into its row gets no name.
  if (!row || row->trace != TRACE_NAME || (address - row->address) % 4) return {};
  const uint32_t index = (address - row->address) / 4;
  return index ? std::string(row->name) + "+" + std::to_string(index) : std::string(row->name);
}

uint32_t trace_registerAddress(const char *name) {
  // Rows the trace does not name are found here too.
  for (const BoardRegisterRow &row : kBoardRegisters)
    if (std::strcmp(row.name, name) == 0) return row.address;
  return 0;
}
