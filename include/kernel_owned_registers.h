// Which registers a client may write, derived from the writer column of the
// one register table (board_registers.def): a client's command stream and
// ESC_WRITE_REGISTER reach only the rows BOARD_CLIENT_REGISTERS lists,
// under every address of them (bank twin, read-back copy:
// board/register_banks.h). Everything else is refused: the lower aperture
// below the register window (plain memory and the board-reset alias),
// every row the kernel side alone writes, and every address in no row.
//
// The kernel-owned registers are the display-wide ones among the kernel's:
// the rows the context column shares (window clip and confinement, display
// timing, colour maps and cursor, the window-ID table, texture memory, the
// screen copies), which the kernel side alone writes and reloads itself.
//
// Registers are named by board address (byte address, 4-byte aligned). A
// submitted stream names a register by the low 24 bits of its packet
// header; callers mask with 0xFFFFFF before asking.
#pragma once

#include <array>
#include <cstdint>

#include "board/register_banks.h"
#include "board_registers.h"
#include "ogl_escape.h"

// ---------------------------------------------------------------------------
// The kernel-owned registers: the rows no hardware context keeps, one range
// a row.

struct KernelOwnedRange {
  RegisterGroup group;
  uint32_t first;
  uint32_t last; // the row's last register
};

constexpr bool isKernelOwnedRow(const BoardRegisterRow &row) { return !row.keptByContexts; }

// No client writes a register every context shares, and all of them lie in
// the register window.
static_assert([] {
  for (const BoardRegisterRow &row : kBoardRegisters)
    if (isKernelOwnedRow(row) && (row.writer != WRITER_KERNEL || row.address < OGL_REGISTER_WINDOW_FIRST)) return false;
  return true;
}());

inline constexpr uint32_t kKernelOwnedRowCount = [] {
  uint32_t n = 0;
  for (const BoardRegisterRow &row : kBoardRegisters) n += isKernelOwnedRow(row);
  return n;
}();

inline constexpr std::array<KernelOwnedRange, kKernelOwnedRowCount> kKernelOwnedRegisters = [] {
  std::array<KernelOwnedRange, kKernelOwnedRowCount> ranges{};
  uint32_t n = 0;
  for (const BoardRegisterRow &row : kBoardRegisters)
    if (isKernelOwnedRow(row)) ranges[n++] = {row.group, row.address, uint32_t(boardRegisterEnd(row) - 4)};
  return ranges;
}();

// True when a kernel-owned row holds the aligned `address` itself.
constexpr bool isListedKernelOwned(uint32_t address) {
  const int row = boardRegisterRowIndex(address);
  return row >= 0 && isKernelOwnedRow(kBoardRegisters[row]);
}

// The aligned words a 32-bit access at `address` touches (an unaligned
// address reaches the words of both its ends), each with every address of
// its register, handed to `visit` until it answers true.
template <typename Visit> constexpr bool anyAliasOfTouchedWords(uint32_t address, Visit visit) {
  const uint64_t first = address & ~uint64_t(3), last = (uint64_t(address) + 3) & ~uint64_t(3);
  for (uint64_t word = first; word <= last && word <= 0xFFFFFFFCu; word += 4) {
    uint32_t aliases[BOARD_MAX_ALIASES] = {};
    const unsigned n = boardRegisterAliases(uint32_t(word), aliases);
    for (unsigned k = 0; k < n; ++k)
      if (visit(aliases[k])) return true;
  }
  return false;
}

// True when a 32-bit access at board address `address` touches a
// kernel-owned register under any of its addresses.
constexpr bool isKernelOwnedRegister(uint32_t address) {
  return anyAliasOfTouchedWords(address, [](uint32_t alias) { return isListedKernelOwned(alias); });
}

// ---------------------------------------------------------------------------
// The client-writable registers.

// True when a client row holds the aligned `address` itself.
constexpr bool isListedClientRegister(uint32_t address) {
  const int row = boardRegisterRowIndex(address);
  return row >= 0 && kBoardRegisters[row].writer == WRITER_CLIENT;
}

// True when the aligned `word` is a client register under one of its
// addresses. A register and its twins share their writer (the table's
// tests hold it), so no other address of such a word is the kernel's.
constexpr bool isClientWritableWord(uint32_t word) {
  uint32_t aliases[BOARD_MAX_ALIASES] = {};
  const unsigned n = boardRegisterAliases(word, aliases);
  for (unsigned k = 0; k < n; ++k)
    if (isListedClientRegister(aliases[k])) return true;
  return false;
}

// True when a client may not write the register at `address` (an escape's
// register write or a packet of a submitted stream): some word the access
// touches is not a client register, or lies below the register window.
constexpr bool isRefusedClientRegister(uint32_t address) {
  if (address < OGL_REGISTER_WINDOW_FIRST) return true;
  const uint64_t first = address & ~uint64_t(3), last = (uint64_t(address) + 3) & ~uint64_t(3);
  for (uint64_t word = first; word <= last; word += 4)
    if (word > 0xFFFFFFFCu || !isClientWritableWord(uint32_t(word))) return true;
  return false;
}

// True when a 32-bit access at `address` touches, under any of its
// addresses, a client register whose value the stream check confines
// (VALUE_CHECKED): a path that checks no value refuses it.
constexpr bool isValueCheckedRegister(uint32_t address) {
  return anyAliasOfTouchedWords(address, [](uint32_t alias) {
    const int row = boardRegisterRowIndex(alias);
    return row >= 0 && kBoardRegisters[row].value == VALUE_CHECKED;
  });
}

// Every client-writable word, as sorted, disjoint runs [first, last] (both
// 4-byte aligned), built at compile time from the client rows and the alias
// rule: a row outside the aliased banks is one run, a row inside them a run
// a word and its twins.
constexpr bool boardInAliasedBank(uint32_t address) {
  return (address >= BOARD_BANK_A && address < BOARD_BANK_A + BOARD_BANK_SPAN) ||
         (address >= BOARD_BANK_E && address < BOARD_BANK_E + BOARD_BANK_SPAN) ||
         (address >= BOARD_READ_BACK_MIRROR && address < BOARD_READ_BACK_MIRROR + BOARD_BANK_SPAN);
}

struct ClientWritableRuns {
  static constexpr uint32_t kCapacity = [] {
    uint32_t runs = 0;
    for (const BoardRegisterRow &row : kBoardRegisters)
      if (row.writer == WRITER_CLIENT) runs += boardInAliasedBank(row.address) ? row.words * BOARD_MAX_ALIASES : 1;
    return runs;
  }();
  uint32_t count = 0;
  uint32_t first[kCapacity] = {};
  uint32_t last[kCapacity] = {};
};

constexpr ClientWritableRuns buildClientWritableRuns() {
  uint32_t first[ClientWritableRuns::kCapacity] = {}, last[ClientWritableRuns::kCapacity] = {};
  uint32_t n = 0;
  for (const BoardRegisterRow &row : kBoardRegisters) {
    if (row.writer != WRITER_CLIENT) continue;
    if (!boardInAliasedBank(row.address)) {
      first[n] = row.address, last[n++] = uint32_t(boardRegisterEnd(row) - 4);
      continue;
    }
    for (uint32_t word = row.address; word < boardRegisterEnd(row); word += 4) {
      uint32_t aliases[BOARD_MAX_ALIASES] = {};
      const unsigned k = boardRegisterAliases(word, aliases);
      for (unsigned a = 0; a < k; ++a) first[n] = last[n] = aliases[a], ++n;
    }
  }
  for (uint32_t i = 1; i < n; ++i) // insertion sort: a few hundred runs, once, at compile time
    for (uint32_t j = i; j > 0 && first[j - 1] > first[j]; --j) {
      const uint32_t f = first[j], l = last[j];
      first[j] = first[j - 1], last[j] = last[j - 1];
      first[j - 1] = f, last[j - 1] = l;
    }
  ClientWritableRuns runs;
  for (uint32_t i = 0; i < n; ++i) {
    if (runs.count && first[i] <= runs.last[runs.count - 1] + 4u) {
      if (last[i] > runs.last[runs.count - 1]) runs.last[runs.count - 1] = last[i];
      continue;
    }
    runs.first[runs.count] = first[i];
    runs.last[runs.count] = last[i];
    ++runs.count;
  }
  return runs;
}

inline constexpr ClientWritableRuns kClientWritableRuns = buildClientWritableRuns();

// The client-writable words by page: for each 4 KB page of the register
// space the number of its bitmap (0: the page holds no such word), and one
// bit a register word in each page that holds any. A packet is passed when
// every word it reaches has its bit: a few mask tests for the whole packet.
inline constexpr uint32_t CLIENT_PAGE_SHIFT = 12;
inline constexpr uint32_t CLIENT_PAGES = ((1u << 24) >> CLIENT_PAGE_SHIFT) + 1; // and one past the top
inline constexpr uint32_t CLIENT_WORDS_PER_PAGE = (1u << CLIENT_PAGE_SHIFT) / 4;

struct ClientWritablePages {
  static constexpr uint32_t kCapacity = [] {
    uint32_t pages = 0, previous = ~0u;
    for (uint32_t i = 0; i < kClientWritableRuns.count; ++i)
      for (uint32_t page = kClientWritableRuns.first[i] >> CLIENT_PAGE_SHIFT;
           page <= kClientWritableRuns.last[i] >> CLIENT_PAGE_SHIFT; ++page)
        if (page != previous) ++pages, previous = page;
    return pages + 1;
  }();
  uint8_t bitmapOf[CLIENT_PAGES] = {};
  uint64_t words[kCapacity][CLIENT_WORDS_PER_PAGE / 64] = {};

  // Whether every word of indexes from..to (inclusive) of `page` is set.
  constexpr bool covers(uint32_t page, uint32_t from, uint32_t to) const {
    if (page >= CLIENT_PAGES || bitmapOf[page] == 0) return false;
    const uint64_t *bits = words[bitmapOf[page]];
    for (uint32_t index = from; index <= to;) {
      const uint32_t lane = index / 64, low = index % 64, high = to / 64 == lane ? to % 64 : 63;
      const uint64_t want = (high == 63 ? ~uint64_t(0) : (uint64_t(1) << (high + 1)) - 1) & ~((uint64_t(1) << low) - 1);
      if ((bits[lane] & want) != want) return false;
      index = (lane + 1) * 64;
    }
    return true;
  }
};
static_assert(ClientWritablePages::kCapacity < 256);

constexpr ClientWritablePages buildClientWritablePages() {
  ClientWritablePages pages;
  uint32_t used = 1;
  for (uint32_t i = 0; i < kClientWritableRuns.count; ++i)
    for (uint32_t word = kClientWritableRuns.first[i]; word <= kClientWritableRuns.last[i]; word += 4) {
      const uint32_t page = word >> CLIENT_PAGE_SHIFT;
      if (pages.bitmapOf[page] == 0) pages.bitmapOf[page] = uint8_t(used++);
      const uint32_t index = (word & ((1u << CLIENT_PAGE_SHIFT) - 1)) / 4;
      pages.words[pages.bitmapOf[page]][index / 64] |= uint64_t(1) << (index % 64);
    }
  return pages;
}

inline constexpr ClientWritablePages kClientWritablePages = buildClientWritablePages();

// True when a client may write every register word in [firstWord, lastWord]
// (aligned, firstWord <= lastWord, at most one page apart).
constexpr bool clientRegistersCover(uint32_t firstWord, uint32_t lastWord) {
  constexpr uint32_t kIndexMask = (1u << CLIENT_PAGE_SHIFT) - 1;
  const uint32_t firstPage = firstWord >> CLIENT_PAGE_SHIFT, lastPage = lastWord >> CLIENT_PAGE_SHIFT;
  const uint32_t from = (firstWord & kIndexMask) / 4, to = (lastWord & kIndexMask) / 4;
  if (firstPage == lastPage) return kClientWritablePages.covers(firstPage, from, to);
  return kClientWritablePages.covers(firstPage, from, CLIENT_WORDS_PER_PAGE - 1) &&
         kClientWritablePages.covers(lastPage, 0, to);
}

static_assert(clientRegistersCover(BOARD_REG_DST_MODE, BOARD_REG_SRC_MODE) &&
              clientRegistersCover(BOARD_REG_MIRROR_WRITE_MASK, BOARD_REG_MIRROR_WRITE_MASK));
static_assert(!clientRegistersCover(BOARD_REG_WINDOW_ORIGIN, BOARD_REG_WINDOW_ORIGIN) &&
              !clientRegistersCover(BOARD_REG_CLIP_RECTS, BOARD_REG_CLIP_RECTS) &&
              !clientRegistersCover(BOARD_REG_COPY_CONTROL, BOARD_REG_WINDOW_ORIGIN));
static_assert(isKernelOwnedRegister(0xA00900u) && isKernelOwnedRegister(0x92093Cu) && isKernelOwnedRegister(0x920818u));
static_assert(!isKernelOwnedRegister(0x92084Cu));
static_assert(isRefusedClientRegister(0x249000u) && !isRefusedClientRegister(0xA00404u));
// The texture unit the device module loads from its stream stays its own.
static_assert(!isKernelOwnedRegister(BOARD_REG_TEX_UNIT_BASE) && !isKernelOwnedRegister(BOARD_REG_TEX_UNIT_SIZES) &&
              isKernelOwnedRegister(BOARD_REG_MIPMAP_START));
