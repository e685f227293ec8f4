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
#include "board_registers.h"
#include "ogl_escape.h"

enum KernelOwnedGroup : uint8_t {
  KOWN_WINDOW_CLIP,     // window origin, screen confinement, clip rectangles and enables
  KOWN_DISPLAY_TIMING,  // display control, timing, stereo sync, pixel-clock PLL and its lock counter
  KOWN_COLOUR_CURSOR,   // colour-map index and data, colour-map modes, cursor
  KOWN_WINDOW_ID_TABLE, // display mode and buffer select of the 16 window IDs
};

// X(group, first, words): `words` consecutive registers from the register
// BOARD_REG_<first> of the one register table (board_registers.def), gaps
// between the table's rows included.
#define KERNEL_OWNED_REGISTER_TABLE(X)                                                       \
  X(KOWN_WINDOW_CLIP, WINDOW_ORIGIN, 2)           /* window origin, draw-buffer select */     \
  X(KOWN_WINDOW_CLIP, CLIP_ENABLE, 1)             /* clip enable */                           \
  X(KOWN_WINDOW_CLIP, CLIP_RECT_ENABLES, 1)       /* clip rectangle enables */                \
  X(KOWN_WINDOW_CLIP, SCREEN_MIN, 2)              /* screen confinement min and max */        \
  X(KOWN_WINDOW_CLIP, STREAM_DRAW_BUFFER, 1)      /* the window's draw-buffer select */       \
  X(KOWN_WINDOW_CLIP, STREAM_CLIP_ENABLE, 1)      /* clip enable, stream bank */              \
  X(KOWN_WINDOW_CLIP, STREAM_CLIP_RECT_ENABLES, 1) /* clip rectangle enables, stream bank */  \
  X(KOWN_WINDOW_CLIP, STREAM_CLIP_RECTS, 16)      /* eight hardware clip rectangles */        \
  X(KOWN_COLOUR_CURSOR, CURSOR, 16)               /* cursor, colour-map index and data */     \
  X(KOWN_DISPLAY_TIMING, DISPLAY_CONTROL, 48)     /* display control, timing, PLL */          \
  X(KOWN_COLOUR_CURSOR, CMAP_MODE0, 64)           /* colour-map modes */                      \
  X(KOWN_WINDOW_ID_TABLE, WID_MODE, 16)           /* display mode of IDs 0 to 15 */           \
  X(KOWN_WINDOW_ID_TABLE, WID_BUFFER, 16)         /* buffer select of IDs 0 to 15 */

struct KernelOwnedRange {
  KernelOwnedGroup group;
  uint32_t first;
  uint32_t last;
};

inline constexpr KernelOwnedRange kKernelOwnedRegisters[] = {
#define KERNEL_OWNED_ROW(group, first, words) \
  KernelOwnedRange{group, BOARD_REG_##first, BOARD_REG_##first + 4u * ((words) - 1u)},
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
