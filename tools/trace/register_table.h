// Names and groups of board registers, from board_registers.def.
#pragma once

#include <cstdint>
#include <string>

#include "board_registers.def"

enum RegisterGroup : uint8_t {
#define REGISTER_GROUP_ENUM(group, first, last, title) group,
  BOARD_REGISTER_BLOCKS(REGISTER_GROUP_ENUM)
#undef REGISTER_GROUP_ENUM
  REG_GROUP_OTHER,
  REG_GROUP_COUNT
};

// The group of a board address (REG_GROUP_OTHER outside every block).
RegisterGroup trace_registerGroup(uint32_t address);
// A short title of a group ("geometry: vertex data").
const char *trace_groupTitle(RegisterGroup group);
// The name of the register at address: "VERTEX3" for the run's first
// register, "VERTEX3+2" for the third, empty when no run holds it.
std::string trace_registerName(uint32_t address);
// The address of a named run's first register, 0 when there is none.
uint32_t trace_registerAddress(const char *name);
