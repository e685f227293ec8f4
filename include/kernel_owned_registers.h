// The registers only the kernel module and the display driver may write:
// window confinement and clip, display timing and the pixel clock, colour
// maps and cursor, the window-ID table, every register that writes
// texture memory (which holds every process's textures: only the kernel's
// texture-memory manager writes it, for the caller's own slots), and the
// two-dimensional engine's copies, moves and reads, which take pixels of
// any window on the screen.
// ESC_WRITE_REGISTER refuses them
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
  KOWN_TEXTURE_MEMORY,  // texture chips, texel download port, frame-buffer copy target, mipmap generation
  KOWN_SCREEN_COPY,     // the two-dimensional engine's screen copies, moves and reads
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
  X(KOWN_WINDOW_ID_TABLE, WID_BUFFER, 16)         /* buffer select of IDs 0 to 15 */          \
  X(KOWN_TEXTURE_MEMORY, TEX_PAGE, 8)             /* page, chip status, access mode */        \
  X(KOWN_TEXTURE_MEMORY, TEX_CLEARED, 20)         /* cleared and bad-page words */            \
  X(KOWN_TEXTURE_MEMORY, TEX_DESCRIPTOR, 2)       /* page descriptor word, slot group */      \
  X(KOWN_TEXTURE_MEMORY, TEX_CHIP_MASK, 2)        /* broadcast mask, chip select */           \
  X(KOWN_TEXTURE_MEMORY, TEX_DOWNLOAD_CONTROL, 22) /* download and read-back port */          \
  X(KOWN_TEXTURE_MEMORY, TEX_SWIZZLE, 1)          /* download swizzle */                      \
  X(KOWN_TEXTURE_MEMORY, TEX_DATA, 1)             /* texel data port */                       \
  X(KOWN_TEXTURE_MEMORY, TEX_READBACK_SWIZZLE, 1) /* read-back swizzle */                     \
  X(KOWN_TEXTURE_MEMORY, COPY_TEX_BASE, 6)        /* copy target: slot group, sizes */        \
  X(KOWN_TEXTURE_MEMORY, COPY_TEX_DESCRIPTOR, 1)  /* copy target: descriptor word */          \
  X(KOWN_TEXTURE_MEMORY, MIPMAP_START, 1)         /* starts a mipmap generation */               \
  X(KOWN_SCREEN_COPY, MOVE_SIZE, 1)               /* starts a move from READ_START */            \
  X(KOWN_SCREEN_COPY, COPY_SIZE, 1)               /* starts a copy from COPY_SOURCE */           \
  X(KOWN_SCREEN_COPY, COPY_START, 5)              /* starts a copy; READ_START starts a read */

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

// Every board address the table owns, directly or as an alias, as sorted,
// disjoint runs of registers [first, last] (both 4-byte aligned). Built at
// compile time from the table and the alias rule, which is symmetric (each
// address of a register lists the others), so the runs hold exactly the
// words isKernelOwnedRegister answers true for. The stream check decides a
// whole packet against these runs at once.
struct KernelOwnedRuns {
  static constexpr uint32_t kCapacity = [] {
    uint32_t words = 0;
    for (const KernelOwnedRange &range : kKernelOwnedRegisters) words += (range.last - range.first) / 4u + 1u;
    return words * BOARD_MAX_ALIASES;
  }();
  uint32_t count = 0;
  uint32_t first[kCapacity] = {};
  uint32_t last[kCapacity] = {};
};

constexpr KernelOwnedRuns buildKernelOwnedRuns() {
  uint32_t address[KernelOwnedRuns::kCapacity] = {};
  uint32_t n = 0;
  for (const KernelOwnedRange &range : kKernelOwnedRegisters)
    for (uint32_t word = range.first; word <= range.last; word += 4) {
      uint32_t aliases[BOARD_MAX_ALIASES] = {};
      const unsigned k = boardRegisterAliases(word, aliases);
      for (unsigned a = 0; a < k; ++a) address[n++] = aliases[a];
    }
  for (uint32_t i = 1; i < n; ++i) // insertion sort: a few hundred words, once, at compile time
    for (uint32_t j = i; j > 0 && address[j - 1] > address[j]; --j) {
      const uint32_t t = address[j];
      address[j] = address[j - 1];
      address[j - 1] = t;
    }
  KernelOwnedRuns runs;
  for (uint32_t i = 0; i < n; ++i) {
    if (runs.count && address[i] <= runs.last[runs.count - 1] + 4u) {
      if (address[i] > runs.last[runs.count - 1]) runs.last[runs.count - 1] = address[i];
      continue;
    }
    runs.first[runs.count] = runs.last[runs.count] = address[i];
    ++runs.count;
  }
  return runs;
}

inline constexpr KernelOwnedRuns kKernelOwnedRuns = buildKernelOwnedRuns();

// The owned words by page: for each 4 KB page of the register space the
// number of its bitmap (0: the page holds no owned word), and one bit a
// register word in each page that holds any. A packet far from every owned
// register is passed with two look-ups; one near them tests its own words.
inline constexpr uint32_t KERNEL_OWNED_PAGE_SHIFT = 12;
inline constexpr uint32_t KERNEL_OWNED_PAGES = ((1u << 24) >> KERNEL_OWNED_PAGE_SHIFT) + 1; // and one past the top
inline constexpr uint32_t KERNEL_OWNED_WORDS_PER_PAGE = (1u << KERNEL_OWNED_PAGE_SHIFT) / 4;

struct KernelOwnedPages {
  static constexpr uint32_t kCapacity = [] {
    uint32_t pages = 0, previous = ~0u;
    for (uint32_t i = 0; i < kKernelOwnedRuns.count; ++i)
      for (uint32_t page = kKernelOwnedRuns.first[i] >> KERNEL_OWNED_PAGE_SHIFT;
           page <= kKernelOwnedRuns.last[i] >> KERNEL_OWNED_PAGE_SHIFT; ++page)
        if (page != previous) ++pages, previous = page;
    return pages + 1;
  }();
  uint8_t bitmapOf[KERNEL_OWNED_PAGES] = {};
  uint64_t words[kCapacity][KERNEL_OWNED_WORDS_PER_PAGE / 64] = {};
  constexpr bool owns(uint32_t word) const {
    const uint32_t page = word >> KERNEL_OWNED_PAGE_SHIFT;
    if (page >= KERNEL_OWNED_PAGES || bitmapOf[page] == 0) return false;
    const uint32_t index = (word & ((1u << KERNEL_OWNED_PAGE_SHIFT) - 1)) / 4;
    return words[bitmapOf[page]][index / 64] >> (index % 64) & 1u;
  }
};
static_assert(KernelOwnedPages::kCapacity < 256);

constexpr KernelOwnedPages buildKernelOwnedPages() {
  KernelOwnedPages pages;
  uint32_t used = 1;
  for (uint32_t i = 0; i < kKernelOwnedRuns.count; ++i)
    for (uint32_t word = kKernelOwnedRuns.first[i]; word <= kKernelOwnedRuns.last[i]; word += 4) {
      const uint32_t page = word >> KERNEL_OWNED_PAGE_SHIFT;
      if (pages.bitmapOf[page] == 0) pages.bitmapOf[page] = uint8_t(used++);
      const uint32_t index = (word & ((1u << KERNEL_OWNED_PAGE_SHIFT) - 1)) / 4;
      pages.words[pages.bitmapOf[page]][index / 64] |= uint64_t(1) << (index % 64);
    }
  return pages;
}

inline constexpr KernelOwnedPages kKernelOwnedPages = buildKernelOwnedPages();

// True when a write to any register word in [firstWord, lastWord] (aligned,
// firstWord <= lastWord, at most one page apart) would reach a kernel-owned
// register.
constexpr bool kernelOwnedRunsMeet(uint32_t firstWord, uint32_t lastWord) {
  const uint32_t firstPage = firstWord >> KERNEL_OWNED_PAGE_SHIFT, lastPage = lastWord >> KERNEL_OWNED_PAGE_SHIFT;
  if ((firstPage >= KERNEL_OWNED_PAGES || kKernelOwnedPages.bitmapOf[firstPage] == 0) &&
      (lastPage >= KERNEL_OWNED_PAGES || kKernelOwnedPages.bitmapOf[lastPage] == 0))
    return false;
  for (uint32_t word = firstWord; word <= lastWord && word >= firstWord; word += 4)
    if (kKernelOwnedPages.owns(word)) return true;
  return false;
}

static_assert(kernelOwnedRunsMeet(0xA00900u, 0xA00900u) && kernelOwnedRunsMeet(0x920900u, 0x920A00u));
static_assert(!kernelOwnedRunsMeet(0xA00400u, 0xA0080Cu) && !kernelOwnedRunsMeet(0xA00820u, 0xA0084Cu));

static_assert(isKernelOwnedRegister(0xA00900u) && isKernelOwnedRegister(0x92093Cu) && isKernelOwnedRegister(0x920818u));
static_assert(!isKernelOwnedRegister(0xA00900u - 4) && !isKernelOwnedRegister(0x92084Cu));
static_assert(isRefusedClientRegister(0x249000u) && !isRefusedClientRegister(0xA00404u));
static_assert(BOARD_REG_TEX_PAGE + 4u * 7 == BOARD_REG_TEX_ACCESS_MODE &&
              BOARD_REG_TEX_CLEARED + 4u * 19 == BOARD_REG_TEX_BAD_PAGES + 12 &&
              BOARD_REG_TEX_DESCRIPTOR + 4 == BOARD_REG_TEX_GROUP && BOARD_REG_TEX_CHIP_MASK + 4 == BOARD_REG_TEX_CHIP_SELECT &&
              BOARD_REG_TEX_DOWNLOAD_CONTROL + 4u * 21 == BOARD_REG_TEX_READBACK_START &&
              BOARD_REG_COPY_TEX_BASE + 4u * 5 == BOARD_REG_COPY_TEX_SIZES,
              "each texture-memory range ends on its last register");
// The texture unit the device module loads from its stream stays its own.
static_assert(!isKernelOwnedRegister(BOARD_REG_TEX_UNIT_BASE) && !isKernelOwnedRegister(BOARD_REG_TEX_UNIT_SIZES) &&
              isKernelOwnedRegister(BOARD_REG_MIPMAP_START));
