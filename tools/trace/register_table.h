// Names and groups of board registers for the trace, from the one register
// table (board_registers.def).
#pragma once

#include <cstdint>
#include <string>

#include "board_registers.h"

// The group of a board address (REG_GROUP_OTHER outside every block).
RegisterGroup trace_registerGroup(uint32_t address);
// A short title of a group ("geometry: vertex data").
const char *trace_groupTitle(RegisterGroup group);
// The name the trace shows for the register at address: "VERTEX3" for the
// run's first register, "VERTEX3+2" for the third, empty when no row the
// trace names holds it.
std::string trace_registerName(uint32_t address);
// The address of a named row's first register, 0 when there is none.
uint32_t trace_registerAddress(const char *name);
