// The table of kernel-owned registers: well formed, holding what only the
// kernel side writes, and none of the registers the device module's own
// packets write.
#include <gtest/gtest.h>

#include <vector>

#include "board/board.h"
#include "kernel_owned_registers.h"

namespace {

// Registers the device module writes in its command stream: its initial
// state, state notifications, vertex and rasterizer packets, pixel and
// texture paths.
const uint32_t kDeviceModuleRegisters[] = {
    0xCB0038, 0xA4303C, 0xAA0408, 0xB08000, 0xB08008, 0xAC1030, 0xA00858, 0xAC1024, 0xAC1028, 0xCC1000, 0xCC1004,
    0xE0040C, 0xD01208, 0xD0120C, 0xE00874, 0xD22000, 0xD2201C, 0xE00408, 0xC803C0, 0xC803C4, 0xC80E30, 0xC80E2C,
    0xC80E34, 0xC80F0C, 0xC80774, 0xC80778, 0xC80E7C, 0xCB0008, 0xCB0010, 0xEE23C0, 0xEE23C4, 0xEE23C8, 0xC901E0,
    0xC901E4, 0xC901E8, 0xC901EC, 0xC901F0, 0xC901F4, 0xC901F8, 0xC901FC, 0xCA3040, 0xDC21C8, 0xA00404, 0xE00404,
    0xA00808, 0xA0080C, 0xA0082C, 0xA0083C, 0xA0084C, 0xE0084C, 0xE00120, 0xD01200, 0xCB0020, 0xCA0800, 0xCA0400,
    0xCA2080, 0xCA2100, 0xCA2200, 0xCA3100, 0xCA3200, 0xC80420, 0xC8042C, 0xC8077C, 0xC80B90, 0xC80BA0, 0xC80C00,
    0xC80C30, 0xC80C38, 0xC80D00, 0xC80E18, 0xC80F4C, 0xC80F8C, 0xC90000, 0xC90060, 0xC90120, 0xC90180, 0xC90200,
    0xC90220, 0xC90280, 0xC90EA0, 0xCC0410, 0xCC0414, 0xCC0418, 0xD01100, 0xD01120, 0xD01140, 0xD01160, 0xD21110,
    0xD21120, 0xD21124, 0xD21128, 0xD21134, 0xD21144, 0xDC2000, 0xDC21C0, 0xDC3000, 0xDC31C0, 0xDC31C8, 0xDC4000,
    0xDC4034, 0xEE231C, 0xEE2338, 0xEE235C, 0xEE2360, 0xEE2380, 0xEE2384, 0xEE2388, 0xEE238C, 0x900140, 0x900144,
    0x900148, 0x90014C, 0x921154, 0x921160, 0x921164, 0xA0015C, 0xA00814, 0xAC1000, 0xB00000, 0xB00010, 0xB00C14,
    0xC80300, 0xC803A8, 0xC803BC, 0xC807C0, 0xCE1200, 0xCE1214};

TEST(KernelOwnedRegisters, NoRegisterOfTheDeviceModulesPackets) {
  for (uint32_t address : kDeviceModuleRegisters)
    EXPECT_FALSE(isKernelOwnedRegister(address)) << std::hex << address;
}

TEST(KernelOwnedRegisters, TheKernelSidesOwnRegisters) {
  const uint32_t owned[] = {
      0xA00818, 0xAC1050, 0xAC1054, 0xE0081C, 0xE00850, 0xE0086C, 0xE00900, 0xE0093C, // window and clip
      0x800040, 0x800050, 0x80005C, 0x800060, 0x800068, 0x800098, 0x80009C, 0x800048, // timing, PLL, stereo
      0x800000, 0x800004, 0x800008, 0x800020, 0x800024, 0x800104, 0x800108, 0x800140, // cursor, colour maps
      0x921200, 0x92123C, 0x921300, 0x92133C};                                      // window-ID table
  for (uint32_t address : owned)
    EXPECT_TRUE(isKernelOwnedRegister(address)) << std::hex << address;
  // Neighbours that are not.
  for (uint32_t address : {0x921240u, 0x9212FCu, 0x921340u, 0xE00940u, 0xE008FCu, 0x800200u, 0xAC104Cu, 0xAC1058u})
    EXPECT_FALSE(isKernelOwnedRegister(address)) << std::hex << address;
  // An unaligned word that reaches into an owned register counts.
  EXPECT_TRUE(isKernelOwnedRegister(0x921202));
  EXPECT_TRUE(isKernelOwnedRegister(0xAC104E));
}

TEST(KernelOwnedRegisters, RangesAreAlignedAndInTheRegisterWindow) {
  for (const KernelOwnedRange &range : kKernelOwnedRegisters) {
    EXPECT_LE(range.first, range.last);
    EXPECT_EQ(range.first % 4, 0u);
    EXPECT_EQ(range.last % 4, 0u);
    EXPECT_GE(range.first, 0x400000u);
    EXPECT_LE(range.last, 0xFFFFFCu);
  }
}

// The table and the board model agree: a write to any address of the
// banks the board mirrors that changes what an owned register holds, or
// what the kernel reads back for it, is itself owned; and every address of
// an owned register is.
TEST(KernelOwnedRegisters, EveryAddressTheBoardAnswersForAnOwnedRegisterIsOwned) {
  BoardOptions options;
  board_defaultOptions(&options);
  Board *board = board_create(&options);
  ASSERT_NE(board, nullptr);
  std::vector<uint32_t> owned;
  for (const KernelOwnedRange &range : kKernelOwnedRegisters)
    for (uint32_t a = range.first; a <= range.last; a += 4) {
      uint32_t aliases[BOARD_MAX_ALIASES];
      const unsigned n = boardRegisterAliases(a, aliases);
      owned.insert(owned.end(), aliases, aliases + n);
    }
  for (uint32_t a : owned)
    EXPECT_TRUE(isKernelOwnedRegister(a)) << std::hex << a;
  EXPECT_TRUE(isKernelOwnedRegister(0xA00900) && isKernelOwnedRegister(0x920900) && isKernelOwnedRegister(0xA0086C));

  uint32_t marker = 0x1000;
  for (uint32_t bank : {BOARD_BANK_A, BOARD_BANK_E, BOARD_READ_BACK_MIRROR})
    for (uint32_t address = bank; address < bank + BOARD_BANK_SPAN; address += 4) {
      std::vector<uint32_t> before;
      for (uint32_t a : owned)
        before.push_back(board_peek(board, a));
      board_write(board, address, ++marker, BOARD_SOURCE_CPU);
      bool reaches = false;
      for (size_t i = 0; i < owned.size(); ++i)
        reaches = reaches || board_peek(board, owned[i]) != before[i];
      EXPECT_EQ(isKernelOwnedRegister(address), reaches) << std::hex << address;
    }
  board_destroy(board);
}

} // namespace
