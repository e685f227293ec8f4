// The registers only the kernel module and the display driver may write:
// window confinement and clip, display timing and the pixel clock, colour
// maps and cursor, and the window-ID table. ESC_WRITE_REGISTER refuses them
// and the check of submitted command streams keeps them out of client
// packets. No register the device module's own packets write is here.
//
// Registers are named by board address (byte address, 4-byte aligned). A
// submitted stream names a register by the low 24 bits of its packet
// header; callers mask with 0xFFFFFF before asking. The table names each
// register once; every other address of it (its bank twin, its read-back
// copy: board/register_banks.h) is owned as well.
#pragma once

#include <cstdint>

#include "board/register_banks.h"
#include "ogl_escape.h"

enum KernelOwnedGroup : uint8_t {
  KOWN_WINDOW_CLIP,     // window origin, screen confinement, clip rectangles and enables
  KOWN_DISPLAY_TIMING,  // display control, timing, stereo sync, pixel-clock PLL and its lock counter
  KOWN_COLOUR_CURSOR,   // colour-map index and data, colour-map modes, cursor
  KOWN_WINDOW_ID_TABLE, // display mode and buffer select of the 16 window IDs
};

// X(group, first, last): an inclusive range of board addresses.
#define KERNEL_OWNED_REGISTER_TABLE(X)                                                  \
  X(KOWN_WINDOW_CLIP, 0xA00818u, 0xA0081Cu)     /* window origin */                      \
  X(KOWN_WINDOW_CLIP, 0xA00850u, 0xA00850u)     /* clip enable */                        \
  X(KOWN_WINDOW_CLIP, 0xA0086Cu, 0xA0086Cu)     /* clip rectangle enables */             \
  X(KOWN_WINDOW_CLIP, 0xAC1050u, 0xAC1054u)     /* screen confinement min and max */     \
  X(KOWN_WINDOW_CLIP, 0xE0081Cu, 0xE0081Cu)     /* the window's draw-buffer select */    \
  X(KOWN_WINDOW_CLIP, 0xE00850u, 0xE00850u)     /* clip enable, stream bank */           \
  X(KOWN_WINDOW_CLIP, 0xE0086Cu, 0xE0086Cu)     /* clip rectangle enables, stream bank */ \
  X(KOWN_WINDOW_CLIP, 0xE00900u, 0xE0093Cu)     /* eight hardware clip rectangles */     \
  X(KOWN_COLOUR_CURSOR, 0x800000u, 0x80003Cu)   /* cursor, colour-map index and data */  \
  X(KOWN_DISPLAY_TIMING, 0x800040u, 0x8000FCu)  /* display control, timing, PLL */       \
  X(KOWN_COLOUR_CURSOR, 0x800100u, 0x8001FCu)   /* colour-map modes */                   \
  X(KOWN_WINDOW_ID_TABLE, 0x921200u, 0x92123Cu) /* display mode of IDs 0 to 15 */        \
  X(KOWN_WINDOW_ID_TABLE, 0x921300u, 0x92133Cu) /* buffer select of IDs 0 to 15 */

struct KernelOwnedRange {
  KernelOwnedGroup group;
  uint32_t first;
  uint32_t last;
};

inline constexpr KernelOwnedRange kKernelOwnedRegisters[] = {
#define KERNEL_OWNED_ROW(group, first, last) KernelOwnedRange{group, first, last},
    KERNEL_OWNED_REGISTER_TABLE(KERNEL_OWNED_ROW)
#undef KERNEL_OWNED_ROW
};

// True when the table lists the register at the aligned `address` itself.
constexpr bool isListedKernelOwned(uint32_t address) {
  for (const KernelOwnedRange &range : kKernelOwnedRegisters)
    if (address >= range.first && address <= range.last)
      return true;
  return false;
}

// True when a 32-bit access at board address `address` touches a
// kernel-owned register under any of its addresses (an unaligned address
// counts for every register its four bytes reach).
constexpr bool isKernelOwnedRegister(uint32_t address) {
  const uint64_t first = address & ~uint64_t(3), last = (uint64_t(address) + 3) & ~uint64_t(3);
  for (uint64_t word = first; word <= last && word <= 0xFFFFFFFCu; word += 4) {
    uint32_t aliases[BOARD_MAX_ALIASES] = {};
    const unsigned n = boardRegisterAliases(uint32_t(word), aliases);
    for (unsigned k = 0; k < n; ++k)
      if (isListedKernelOwned(aliases[k]))
        return true;
  }
  return false;
}

// True when a client may not write the register at `address` (an escape's
// register write or a packet of a submitted stream): the lower aperture
// below the register window (plain memory and the board-reset alias), or
// a kernel-owned register.
constexpr bool isRefusedClientRegister(uint32_t address) {
  return address < OGL_REGISTER_WINDOW_FIRST || isKernelOwnedRegister(address);
}

static_assert(isKernelOwnedRegister(0xA00900u) && isKernelOwnedRegister(0x92093Cu) && isKernelOwnedRegister(0x920818u));
static_assert(!isKernelOwnedRegister(0xA00900u - 4) && !isKernelOwnedRegister(0x92084Cu));
static_assert(isRefusedClientRegister(0x249000u) && !isRefusedClientRegister(0xA00404u));
