// The board's registers by name, from the one table board_registers.def:
// BOARD_REG_<name> is the board address of a register (the first of a run),
// kBoardRegisters the rows, kBoardRegisterGroups the blocks that give the
// groups. Board addresses are byte addresses, 4-byte aligned; a run of
// `words` registers covers address .. address + 4 * (words - 1).
#pragma once

#include <cstdint>
#include <iterator>

#include "board_registers.def"

// Layout of the board's 32 MB space (BAR0) by board address.
#define BOARD_SPACE_SIZE 0x2000000u
#define BOARD_LOWER_APERTURE 0x0000000u
#define BOARD_LOWER_APERTURE_SIZE 0x0400000u
#define BOARD_REGISTER_WINDOW 0x0400000u
#define BOARD_REGISTER_WINDOW_SIZE 0x0C00000u
#define BOARD_PIXEL_PORT 0x1000000u
#define BOARD_PIXEL_PORT_SIZE 0x1000000u
// The part of the lower aperture the kernel module lends its clients.
#define BOARD_AUX_WINDOW 0x0380000u
// The register banks that answer under more than one address (which
// registers each reaches: platform/board/include/board/register_banks.h):
// the pixel engine's bank, the command-stream bank and the read-back copy of
// the pixel engine's bank, each BOARD_BANK_SPAN bytes.
#define BOARD_BANK_A 0xA00000u
#define BOARD_BANK_E 0xE00000u
#define BOARD_READ_BACK_MIRROR 0x920000u
#define BOARD_BANK_SPAN 0x1000u

enum RegisterGroup : uint8_t {
#define BOARD_REGISTER_GROUP_ENUM(group, first, last, title) group,
  BOARD_REGISTER_GROUPS(BOARD_REGISTER_GROUP_ENUM)
#undef BOARD_REGISTER_GROUP_ENUM
  REG_GROUP_OTHER,
  REG_GROUP_COUNT
};

// How the packet trace shows a packet to the register.
enum RegisterTrace : uint8_t {
  TRACE_NAME, // by the register's name
  TRACE_DASH, // by "-" and the address
};

#define BOARD_REGISTER_CONSTANT(name, address, words, group, trace, title) \
  inline constexpr uint32_t BOARD_REG_##name = address;
BOARD_REGISTERS(BOARD_REGISTER_CONSTANT)
#undef BOARD_REGISTER_CONSTANT

// Who may write a register from a command stream or an escape.
enum RegisterWriter : uint8_t {
  WRITER_KERNEL, // the kernel side alone (the default of a row)
  WRITER_CLIENT, // any client, its packets checked by the kernel module
};

// Whether a client's value of the register is taken as it is.
enum RegisterValue : uint8_t {
  VALUE_FREE,    // names nothing outside the client's own drawing
  VALUE_CHECKED, // can name another process's resource: confined or refused
};

// The writer column, by the first address of a row.
struct BoardClientRegister {
  uint32_t address;
  RegisterValue value;
};
inline constexpr BoardClientRegister kBoardClientRegisters[] = {
#define BOARD_CLIENT_REGISTER_ROW(name, value) {BOARD_REG_##name, value},
    BOARD_CLIENT_REGISTERS(BOARD_CLIENT_REGISTER_ROW)
#undef BOARD_CLIENT_REGISTER_ROW
};

// The context column: the first addresses of the rows no context keeps.
inline constexpr uint32_t kBoardSharedRegisters[] = {
#define BOARD_SHARED_REGISTER_ROW(name) BOARD_REG_##name,
    BOARD_SHARED_REGISTERS(BOARD_SHARED_REGISTER_ROW)
#undef BOARD_SHARED_REGISTER_ROW
};

// Whether the row at `rowAddress` is a client's, and its value rule.
constexpr bool boardRowIsClient(uint32_t rowAddress) {
  for (const BoardClientRegister &client : kBoardClientRegisters)
    if (client.address == rowAddress) return true;
  return false;
}
constexpr RegisterValue boardRowValue(uint32_t rowAddress) {
  for (const BoardClientRegister &client : kBoardClientRegisters)
    if (client.address == rowAddress) return client.value;
  return VALUE_FREE;
}

constexpr bool boardRowShared(uint32_t rowAddress) {
  for (uint32_t shared : kBoardSharedRegisters)
    if (shared == rowAddress) return true;
  return false;
}

struct BoardRegisterRow {
  const char *name; // without the BOARD_REG_ prefix
  uint32_t address;
  uint32_t words;
  RegisterGroup group;
  RegisterTrace trace;
  const char *title;
  RegisterWriter writer;
  RegisterValue value; // VALUE_FREE for a kernel register
  bool keptByContexts;
};

inline constexpr BoardRegisterRow kBoardRegisters[] = {
#define BOARD_REGISTER_ROW(name, address, words, group, trace, title)                                               \
  {#name, address, words, group, trace, title, boardRowIsClient(address) ? WRITER_CLIENT : WRITER_KERNEL,           \
   boardRowValue(address), !boardRowShared(address)},
    BOARD_REGISTERS(BOARD_REGISTER_ROW)
#undef BOARD_REGISTER_ROW
};

struct BoardRegisterGroupRow {
  RegisterGroup group;
  uint32_t first, last; // inclusive
  const char *title;
};

inline constexpr BoardRegisterGroupRow kBoardRegisterGroups[] = {
#define BOARD_REGISTER_GROUP_ROW(group, first, last, title) {group, first, last, title},
    BOARD_REGISTER_GROUPS(BOARD_REGISTER_GROUP_ROW)
#undef BOARD_REGISTER_GROUP_ROW
};

// BOARD_<register>_<field>_SHIFT and _MASK of every field.
#define BOARD_REGISTER_FIELD_CONSTANTS(reg, field, low, high, title)       \
  inline constexpr uint32_t BOARD_##reg##_##field##_SHIFT = low;            \
  inline constexpr uint32_t BOARD_##reg##_##field##_MASK =                  \
      uint32_t((uint64_t(1) << ((high) - (low) + 1)) - 1) << (low);
BOARD_REGISTER_FIELDS(BOARD_REGISTER_FIELD_CONSTANTS)
#undef BOARD_REGISTER_FIELD_CONSTANTS

struct BoardRegisterField {
  uint32_t address; // of the register
  const char *name;
  uint32_t low, high; // bits, inclusive
  const char *title;
};

inline constexpr BoardRegisterField kBoardRegisterFields[] = {
#define BOARD_REGISTER_FIELD_ROW(reg, field, low, high, title) {BOARD_REG_##reg, #field, low, high, title},
    BOARD_REGISTER_FIELDS(BOARD_REGISTER_FIELD_ROW)
#undef BOARD_REGISTER_FIELD_ROW
};

// The byte just past a row's last register.
constexpr uint64_t boardRegisterEnd(const BoardRegisterRow &row) { return uint64_t(row.address) + 4u * row.words; }

// The group of a board address (REG_GROUP_OTHER outside every block).
constexpr RegisterGroup boardRegisterGroup(uint32_t address) {
  for (const BoardRegisterGroupRow &block : kBoardRegisterGroups)
    if (address >= block.first && address <= block.last) return block.group;
  return REG_GROUP_OTHER;
}

// The index in kBoardRegisters of the row whose registers include board
// address `address` (any byte of them), or -1: the form constant
// expressions use.
constexpr int boardRegisterRowIndex(uint32_t address) {
  for (int i = 0; i < int(std::size(kBoardRegisters)); ++i)
    if (address >= kBoardRegisters[i].address && address < boardRegisterEnd(kBoardRegisters[i])) return i;
  return -1;
}

// The row whose registers include board address `address` (any byte of
// them), or nullptr.
constexpr const BoardRegisterRow *boardRegisterRow(uint32_t address) {
  for (const BoardRegisterRow &row : kBoardRegisters)
    if (address >= row.address && address < boardRegisterEnd(row)) return &row;
  return nullptr;
}

// The banks agree with the table's rows of the same registers.
static_assert(BOARD_BANK_E + (BOARD_REG_CLIP_RECTS - BOARD_BANK_A) == BOARD_REG_STREAM_CLIP_RECTS);
static_assert(BOARD_BANK_E + (BOARD_REG_DRAW_BUFFER - BOARD_BANK_A) == BOARD_REG_STREAM_DRAW_BUFFER);
static_assert(BOARD_READ_BACK_MIRROR + (BOARD_REG_WRITE_MASK - BOARD_BANK_A) == BOARD_REG_MIRROR_WRITE_MASK);
static_assert(BOARD_READ_BACK_MIRROR + (BOARD_REG_CLIP_RECT_ENABLES - BOARD_BANK_A) == BOARD_REG_MIRROR_CLIP_RECT_ENABLES);
