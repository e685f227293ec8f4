// The board's hardware contexts: each owner keeps its own values of the
// registers its streams load, and a change of owner puts them back, so two
// contexts drawing in turn never see each other's modes. A register becomes a
// context register the first time a DMA stream loads it (what a context's
// command buffers can reach); later writes to it by any source under an owner
// are that owner's. The display-wide registers (window clip and confinement,
// display timing, colour maps and cursor, the window-ID table: the ones only
// the kernel side may write, which it reloads itself) and registers no
// stream loads stay shared.
#include "board_internal.h"

#include "board/register_banks.h"
#include "kernel_owned_registers.h"

namespace {

// One key for a register and its bank twins: the highest address a write
// sets (a write to the read-back copy alone keeps its own).
uint32_t contextKey(uint32_t address) {
  uint32_t targets[BOARD_MAX_ALIASES], key = address;
  for (unsigned k = 0, n = boardWriteTargets(address, targets); k < n; k++) key = targets[k] > key ? targets[k] : key;
  return key;
}

} // namespace

void boardContextNote(Board *b, uint32_t written, uint32_t before, BoardSource source) {
  if (b->owner == 0) return;
  const uint32_t address = contextKey(written);
  if (!b->contextBase.contains(address)) {
    if (source != BOARD_SOURCE_DMA || isKernelOwnedRegister(written)) return;
    b->contextBase.emplace(address, before);
  }
  b->contextRegisters[b->owner][address] = boardRegister(b, address);
}

// Stores without effects: only the values are put back, nothing starts.
void boardContextSwitch(Board *b, uint32_t from, uint32_t to) {
  if (to == 0 || from == to) return;
  const auto own = b->contextRegisters.find(to);
  for (const auto &[address, baseValue] : b->contextBase) {
    uint32_t value = baseValue;
    if (own != b->contextRegisters.end()) {
      const auto kept = own->second.find(address);
      if (kept != own->second.end()) value = kept->second;
    }
    uint32_t targets[BOARD_MAX_ALIASES];
    for (unsigned k = 0, n = boardWriteTargets(address, targets); k < n; k++) boardRegister(b, targets[k]) = value;
  }
}

void board_forgetContext(Board *board, uint32_t owner) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  board->contextRegisters.erase(owner);
}
