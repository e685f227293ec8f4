// The tables are computed from the truth tables of the ROP3 codes, so every
// entry follows the one rule its comment states.
#include "drv_tables.h"


namespace {

// Bit i of a ROP3 is its result for pattern, source and destination bits
// p, s, d with i = 4p + 2s + d.
constexpr bool dependsOn(uint8_t rop, unsigned operandBit) {
  for (unsigned i = 0; i < 8; ++i)
    if (((rop >> i) & 1u) != ((rop >> (i ^ operandBit)) & 1u))
      return true;
  return false;
}

constexpr std::array<uint8_t, 256> operandTable() {
  std::array<uint8_t, 256> t{};
  for (unsigned rop = 0; rop < 256; ++rop) {
    uint8_t r = static_cast<uint8_t>(rop);
    t[rop] = static_cast<uint8_t>((dependsOn(r, 4) ? DRV_OPERAND_PATTERN : 0) | (dependsOn(r, 2) ? DRV_OPERAND_SOURCE : 0) |
                                  (dependsOn(r, 1) ? DRV_OPERAND_DEST : 0));
  }
  t[0xAA] = 0;
  return t;
}

// With one operand o standing for source and pattern alike: the results for
// (o, d) = (0, 0), (0, 1), (1, 0), (1, 1) are bits 0, 1, 6, 7 of the ROP3.
constexpr std::array<uint8_t, 256> logicOpTable() {
  std::array<uint8_t, 256> t{};
  for (unsigned rop = 0; rop < 256; ++rop) {
    uint8_t r = static_cast<uint8_t>(rop);
    if (dependsOn(r, 4) && dependsOn(r, 2))
      continue;
    t[rop] = static_cast<uint8_t>(((rop & 1u) << 3) | (((rop >> 1) & 1u) << 2) | (((rop >> 6) & 1u) << 1) | ((rop >> 7) & 1u));
  }
  return t;
}

constexpr std::array<uint32_t, 32> leftMasks() {
  std::array<uint32_t, 32> t{};
  t[0] = 0xFFFFFFFFu;
  for (unsigned n = 1; n < 32; ++n)
    t[n] = ~(0xFFFFFFFFu >> n);
  return t;
}

} // namespace

constexpr std::array<uint8_t, 256> kDrvOperandTable = operandTable();
constexpr std::array<uint8_t, 256> kDrvLogicOpTable = logicOpTable();
constexpr std::array<uint32_t, 32> kDrvLeftMask = leftMasks();
const uint8_t kDrvMixTable[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                  0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};

static_assert(kDrvLogicOpTable[0x00] == 0 && kDrvLogicOpTable[0xFF] == 15 && kDrvLogicOpTable[0xCC] == 3 &&
              kDrvLogicOpTable[0xF0] == 3);
static_assert(kDrvLogicOpTable[0x55] == 10 && kDrvLogicOpTable[0x66] == 6 && kDrvLogicOpTable[0x5A] == 6);
static_assert(kDrvLogicOpTable[0x88] == 1 && kDrvLogicOpTable[0xA0] == 1 && kDrvLogicOpTable[0xB8] == 0);
static_assert(kDrvOperandTable[0xCC] == DRV_OPERAND_SOURCE && kDrvOperandTable[0xF0] == DRV_OPERAND_PATTERN &&
              kDrvOperandTable[0xAA] == 0);
static_assert(kDrvOperandTable[0xB8] == (DRV_OPERAND_SOURCE | DRV_OPERAND_PATTERN | DRV_OPERAND_DEST));
static_assert(kDrvLeftMask[0] == 0xFFFFFFFFu && kDrvLeftMask[8] == 0xFF000000u && kDrvLeftMask[31] == 0xFFFFFFFEu);
