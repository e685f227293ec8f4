// The raster-operation tables the drawing front end and the primitives
// share: operands of a ROP3, its 4-bit logic op for the board, the ROP3 of a
// mix, and the left masks of 1-bit host data.
#pragma once

#include <array>
#include <cstdint>

#define DRV_OPERAND_SOURCE 0x10u
#define DRV_OPERAND_DEST 0x20u
#define DRV_OPERAND_PATTERN 0x40u

// By ROP3: DRV_OPERAND_* of the operands it depends on (0xAA has none).
extern const std::array<uint8_t, 256> kDrvOperandTable;
// By ROP3: for one that depends on at most one of source and pattern, the
// board's 4-bit logic op (bit 3 the result for operand 0 over destination 0,
// bit 2 for 0 over 1, bit 1 for 1 over 0, bit 0 for 1 over 1); else 0.
extern const std::array<uint8_t, 256> kDrvLogicOpTable;
// The ROP3 of a mix's ROP2 code, by mix & 15.
extern const uint8_t kDrvMixTable[16];
// Entry n: the top n bits set; entry 0 all 32.
extern const std::array<uint32_t, 32> kDrvLeftMask;
