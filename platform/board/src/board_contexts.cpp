// The board's hardware contexts: each owner keeps its own values of the
// registers its streams load and of the geometry processor's current
// attributes, and its own primitive, pixel-run and texel-port positions
// (BoardContextInputs); a change of owner saves the outgoing owner's and puts
// back the incoming owner's, so two contexts drawing in turn never see each
// other's modes or attributes, even with a primitive split over submissions.
// A register becomes a context register the first time a DMA stream loads it
// (what a context's command buffers can reach); the current-attribute
// registers, which the processor writes itself, are context registers from
// reset on. The registers the register table's context column shares
// (window clip and confinement, display timing, colour maps and cursor, the
// window-ID table, texture memory and the screen copies: display-wide state
// the kernel side reloads itself) and registers no stream loads stay shared.
#include <algorithm>

#include "board_internal.h"

#include "board/register_banks.h"
#include "board_registers.h"

namespace {

// Whether a 32-bit write at `address` reaches, under any of its addresses, a
// register no context keeps (an unaligned address reaches the words of both
// its ends).
bool sharedByContexts(uint32_t address) {
  for (uint64_t word = address & ~uint64_t(3); word <= ((uint64_t(address) + 3) & ~uint64_t(3)) && word <= 0xFFFFFFFCu;
       word += 4) {
    uint32_t aliases[BOARD_MAX_ALIASES];
    for (unsigned k = 0, n = boardRegisterAliases(uint32_t(word), aliases); k < n; k++) {
      const BoardRegisterRow *row = boardRegisterRow(aliases[k]);
      if (row && !row->keptByContexts) return true;
    }
  }
  return false;
}

// One key for a register and its bank twins: the highest address a write
// sets (a write to the read-back copy alone keeps its own).
uint32_t contextKey(uint32_t address) {
  uint32_t targets[BOARD_MAX_ALIASES], key = address;
  for (unsigned k = 0, n = boardWriteTargets(address, targets); k < n; k++) key = targets[k] > key ? targets[k] : key;
  return key;
}

// The registers the geometry processor keeps its current attributes in
// (board_geometry.cpp): first address and words.
struct StateRun {
  uint32_t address, words;
};
constexpr StateRun kGeometryState[] = {
    {BOARD_REG_FRONT_MATERIAL_STATE, 14}, {BOARD_REG_BACK_MATERIAL_STATE, 14}, {BOARD_REG_NORMAL_STATE, 3},
    {BOARD_REG_COLOUR_STATE, 4},          {BOARD_REG_TEXTURE_STATE, 4},        {BOARD_REG_EDGE_FLAG_STATE, 1},
    {BOARD_REG_ALPHA_VALID, 1},           {BOARD_REG_FRONT_MATERIAL_FLAGS, 1}, {BOARD_REG_BACK_MATERIAL_FLAGS, 1},
};

void saveInputs(Board *b, BoardContextInputs &in) {
  std::copy_n(b->position, 4, in.position);
  in.primitiveMode = b->primitiveMode;
  const uint64_t dropped = b->gp.dropped; // a board-wide count, not a context's
  in.gp = b->gp;
  in.gp.dropped = dropped;
  in.stippleCounter = b->rasterizer.stippleCounter;
  in.runColumn = b->rasterizer.runColumn;
  in.runDepth = b->rasterizer.runDepth;
  in.glBitmapX = b->glBitmapX;
  in.glBitmapY = b->glBitmapY;
  in.depthPointRow = b->depthPointRow;
  in.depthPointColumn = b->depthPointColumn;
  in.depthPointValue = b->depthPointValue;
  in.texelWriteX = b->texture.writeX;
  in.texelWriteY = b->texture.writeY;
  in.texelReadX = b->texture.readX;
  in.texelReadY = b->texture.readY;
}

void loadInputs(Board *b, const BoardContextInputs &in) {
  std::copy_n(in.position, 4, b->position);
  b->primitiveMode = in.primitiveMode;
  const uint64_t dropped = b->gp.dropped;
  b->gp = in.gp;
  b->gp.dropped = dropped;
  b->rasterizer.stippleCounter = in.stippleCounter;
  b->rasterizer.runColumn = in.runColumn;
  b->rasterizer.runDepth = in.runDepth;
  b->glBitmapX = in.glBitmapX;
  b->glBitmapY = in.glBitmapY;
  b->depthPointRow = in.depthPointRow;
  b->depthPointColumn = in.depthPointColumn;
  b->depthPointValue = in.depthPointValue;
  b->texture.writeX = in.texelWriteX;
  b->texture.writeY = in.texelWriteY;
  b->texture.readX = in.texelReadX;
  b->texture.readY = in.texelReadY;
}

// Every context register and the inputs of owner to, or their start values
// for an owner that has none kept.
void loadContext(Board *b, uint32_t to) {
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
  const auto inputs = b->contextInputs.find(to);
  loadInputs(b, inputs != b->contextInputs.end() ? inputs->second : BoardContextInputs{});
}

} // namespace

void boardContextNote(Board *b, uint32_t written, uint32_t before, BoardSource source) {
  if (b->owner == 0) return;
  const uint32_t address = contextKey(written);
  if (!b->contextBase.contains(address)) {
    if (source != BOARD_SOURCE_DMA || sharedByContexts(written)) return;
    b->contextBase.emplace(address, before);
  }
  b->contextRegisters[b->owner][address] = boardRegister(b, address);
}

void boardContextAdoptGeometryState(Board *b) {
  for (const StateRun &run : kGeometryState)
    for (uint32_t i = 0; i < run.words; ++i) {
      const uint32_t address = contextKey(run.address + 4 * i);
      b->contextBase[address] = boardRegister(b, address);
    }
}

// Stores without effects: only the values are saved and put back, nothing
// starts. The outgoing owner's values are taken whole at the switch, since
// the processor changes some of them without a register write.
void boardContextSwitch(Board *b, uint32_t from, uint32_t to) {
  if (from == to) return;
  if (from != 0) {
    auto &own = b->contextRegisters[from];
    for (const auto &entry : b->contextBase) own[entry.first] = boardRegister(b, entry.first);
    saveInputs(b, b->contextInputs[from]);
  }
  if (to == 0) return;
  loadContext(b, to);
}

void board_forgetContext(Board *board, uint32_t owner) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  board->contextRegisters.erase(owner);
  board->contextInputs.erase(owner);
  // The board still holding the freed context: its values go, so the next
  // switch does not keep them for the id's next context.
  if (owner != 0 && board->owner == owner) loadContext(board, owner);
}
