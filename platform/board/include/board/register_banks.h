// The board's register banks: which board addresses name the same
// register. Shared by the board model (what a write sets) and the kernel
// module's table of kernel-owned registers (every alias of an owned
// register is owned), so that the two can never drift apart.
//
// The raster engine's window group (the draw-buffer select, the clip-mask
// test, the clip rectangle enables and the eight clip rectangles, at 0x81C,
// 0x850, 0x86C and 0x900-0x93C of a bank) answers in two banks, 0xA00000
// and 0xE00000: a write through either sets both. Every register of the
// 0xA00000 bank (0x1000 bytes) is readable back at 0x920000 plus the same
// offset; a write there sets only the copy, but whoever reads the copy
// takes it for the register's value, so it is an alias too.
#pragma once

#include <cstdint>

#include "board_registers.h" // BOARD_BANK_A, BOARD_BANK_E, BOARD_READ_BACK_MIRROR, BOARD_BANK_SPAN

// Offsets within a bank of the window group both banks reach.
constexpr bool boardWindowGroupOffset(uint32_t offset) {
  return offset == 0x81Cu || offset == 0x850u || offset == 0x86Cu || (offset >= 0x900u && offset <= 0x93Cu);
}

// The most addresses one register has.
#define BOARD_MAX_ALIASES 3u

// Every board address of the register at the 4-byte aligned `address`, the
// address itself first; answers how many (1 to BOARD_MAX_ALIASES).
constexpr unsigned boardRegisterAliases(uint32_t address, uint32_t out[BOARD_MAX_ALIASES]) {
  out[0] = address;
  uint32_t offset = 0;
  if (address >= BOARD_BANK_A && address < BOARD_BANK_A + BOARD_BANK_SPAN)
    offset = address - BOARD_BANK_A;
  else if (address >= BOARD_READ_BACK_MIRROR && address < BOARD_READ_BACK_MIRROR + BOARD_BANK_SPAN)
    offset = address - BOARD_READ_BACK_MIRROR;
  else if (address >= BOARD_BANK_E && address < BOARD_BANK_E + BOARD_BANK_SPAN &&
           boardWindowGroupOffset(address - BOARD_BANK_E))
    offset = address - BOARD_BANK_E;
  else
    return 1;
  const uint32_t candidates[3] = {BOARD_BANK_A + offset, BOARD_READ_BACK_MIRROR + offset, BOARD_BANK_E + offset};
  const bool reached[3] = {true, true, boardWindowGroupOffset(offset)};
  unsigned n = 1;
  for (unsigned k = 0; k < 3; ++k)
    if (reached[k] && candidates[k] != address)
      out[n++] = candidates[k];
  return n;
}

// The addresses a write to the aligned `address` sets, itself first: every
// alias, except that a write to the read-back copy sets only the copy.
constexpr unsigned boardWriteTargets(uint32_t address, uint32_t out[BOARD_MAX_ALIASES]) {
  if (address >= BOARD_READ_BACK_MIRROR && address < BOARD_READ_BACK_MIRROR + BOARD_BANK_SPAN) {
    out[0] = address;
    return 1;
  }
  return boardRegisterAliases(address, out);
}

namespace board_register_banks_detail {
constexpr bool aliasesAre(uint32_t address, uint32_t a, uint32_t b, uint32_t c, unsigned count) {
  uint32_t out[BOARD_MAX_ALIASES] = {};
  const unsigned n = boardRegisterAliases(address, out);
  return n == count && out[0] == a && (count < 2 || out[1] == b) && (count < 3 || out[2] == c);
}
static_assert(aliasesAre(0xE00900u, 0xE00900u, 0xA00900u, 0x920900u, 3));
static_assert(aliasesAre(0x92086Cu, 0x92086Cu, 0xA0086Cu, 0xE0086Cu, 3));
static_assert(aliasesAre(0xA00818u, 0xA00818u, 0x920818u, 0, 2));
static_assert(aliasesAre(0xE00818u, 0xE00818u, 0, 0, 1));
static_assert(aliasesAre(0xAC1050u, 0xAC1050u, 0, 0, 1));
} // namespace board_register_banks_detail
