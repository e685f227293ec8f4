// Board creation, the table of live boards and address lookup.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "board_internal.h"

namespace {

// Guards changes to the board table. board_create holds it from the conflict scan to the final
// store, so two creations cannot take the same slot or address range. Lookups do not take it: they
// load the atomic slots one at a time.
std::mutex tableLock;
std::atomic<Board *> boards[BOARD_MAX_BOARDS];

struct DestroyHook {
  BoardDestroyHook hook;
  void *context;
};
std::mutex hookLock;
DestroyHook destroyHooks[8];

// Large zero-filled blocks that cost nothing until touched.
uint8_t *reserve(size_t bytes) {
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // mmap reports failure as MAP_FAILED, which is not null, so it is turned into the null that
  // board_create and release test for.
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t *>(p);
}
void release(uint8_t *p, size_t bytes) {
  if (p) munmap(p, bytes);
}

// Bytes by plane index: four per pixel for plane 2, one per pixel for 3 to 6. Planes 0 and 1 have
// size zero because board_create reserves from index 2 on. The same table gives munmap its lengths
// in freeBoard.
const size_t kPlaneBytes[7] = {0, 0, BOARD_FRAME_WIDTH * BOARD_FRAME_HEIGHT * 4, BOARD_FRAME_WIDTH * BOARD_FRAME_HEIGHT,
                               BOARD_FRAME_WIDTH * BOARD_FRAME_HEIGHT, BOARD_FRAME_WIDTH * BOARD_FRAME_HEIGHT,
                               BOARD_FRAME_WIDTH * BOARD_FRAME_HEIGHT};
const size_t kTextureBytesPerChip = 128u * 256u * 1024u; // 128 pages of 256 KB

// Compares window numbers, not lengths: true when both addresses lie in the same
// BOARD_SPACE_SIZE-aligned window.
bool overlaps(uint32_t a, uint32_t b) { return a / BOARD_SPACE_SIZE == b / BOARD_SPACE_SIZE; }

// Also takes a half-built board from board_create: release skips null blocks, and the texture loop
// covers just the chips pushed so far.
void freeBoard(Board *b) {
  release(b->space, BOARD_SPACE_SIZE);
  release(b->aperture, BOARD_FRAME_APERTURE_SIZE);
  for (int i = 0; i < 7; i++) release(b->planes[i], kPlaneBytes[i]);
  for (uint8_t *t : b->textureMemory) release(t, b->textureBytes);
  delete b;
}

} // namespace

void board_defaultOptions(BoardOptions *o) {
  o->pciBus = 1;
  o->pciDevice = 0;
  o->pciIdentifier = BOARD_PCI_IDENTIFIER;
  o->bar0 = BOARD_DEFAULT_BAR0;
  o->bar2 = BOARD_DEFAULT_BAR2;
  o->idWord = BOARD_ID_WORD_FOUR_CHIP;
  o->textureBanks = 2;
  o->memoryConfig = 0;
  o->fifoEntries = 512;
  o->sinkStreams = 0;
}

Board *board_create(const BoardOptions *options) {
  BoardOptions o;
  if (options)
    o = *options;
  else
    board_defaultOptions(&o);
  // Both bases are rounded down to their block size before the overlap tests, so the tests and the
  // stored options see the aligned values. The masks need sizes that are powers of two.
  o.bar0 &= ~(BOARD_SPACE_SIZE - 1);
  o.bar2 &= ~(BOARD_FRAME_APERTURE_SIZE - 1);
  if (o.pciDevice > 31 || o.pciBus > 255 || o.textureBanks > 2 || overlaps(o.bar0, o.bar2)) return nullptr;

  std::lock_guard<std::mutex> guard(tableLock);
  int slot = -1;
  for (int i = 0; i < BOARD_MAX_BOARDS; i++) {
    Board *other = boards[i].load();
    // The scan goes on after a free slot is found, because a later slot may hold a board that
    // conflicts in address or PCI location.
    if (!other) {
      if (slot < 0) slot = i;
      continue;
    }
    const BoardOptions &p = other->options;
    if (overlaps(p.bar0, o.bar0) || overlaps(p.bar0, o.bar2) || overlaps(p.bar2, o.bar0) ||
        overlaps(p.bar2, o.bar2) || (p.pciBus == o.pciBus && p.pciDevice == o.pciDevice))
      return nullptr;
  }
  if (slot < 0) return nullptr;

  Board *b = new Board;
  b->options = o;
  b->space = reserve(BOARD_SPACE_SIZE);
  b->aperture = reserve(BOARD_FRAME_APERTURE_SIZE);
  bool ok = b->space && b->aperture;
  for (int i = 2; i < 7 && ok; i++) ok = (b->planes[i] = reserve(kPlaneBytes[i])) != nullptr;
  unsigned chips = o.idWord == BOARD_ID_WORD_FOUR_CHIP ? 4 : 6;
  // Half of the full size per bank: one bank gives a chip 16,777,216 bytes, two give 33,554,432.
  b->textureBytes = o.textureBanks ? kTextureBytesPerChip / 2 * o.textureBanks : 0;
  for (unsigned c = 0; c < chips && ok && b->textureBytes; c++) {
    b->textureMemory.push_back(reserve(b->textureBytes));
    ok = b->textureMemory.back() != nullptr;
  }
  if (!ok) {
    freeBoard(b);
    return nullptr;
  }
  // Without texture banks the vector still gets one null entry per chip, so board_textureChips
  // reports 4 or 6 while board_textureMemory returns null.
  if (!b->textureBytes) b->textureMemory.assign(chips, nullptr);
  std::memcpy(b->space, &o.idWord, 4);
  boardResetRegisters(b);
  // Stored last: lookups can find the board as soon as the slot is set, so its blocks, identifier
  // and registers must be ready by then.
  boards[slot].store(b);
  return b;
}

bool board_addDestroyHook(BoardDestroyHook hook, void *context) {
  std::lock_guard<std::mutex> guard(hookLock);
  // Takes the first free slot and does not look for duplicates, so a pair added twice is called
  // twice. With the eight slots taken the result is false.
  for (DestroyHook &h : destroyHooks)
    if (!h.hook) {
      h = DestroyHook{hook, context};
      return true;
    }
  return false;
}

void board_removeDestroyHook(BoardDestroyHook hook, void *context) {
  std::lock_guard<std::mutex> guard(hookLock);
  // Hook and context must both match. The loop does not stop at the first match, so a pair added
  // twice goes in one call.
  for (DestroyHook &h : destroyHooks)
    if (h.hook == hook && h.context == context) h = DestroyHook{};
}

void board_destroy(Board *board) {
  if (!board) return;
  // The hooks are called from a copy, with hookLock released, so a hook can add or remove hooks
  // without deadlocking on the non-recursive mutex.
  DestroyHook hooks[8];
  {
    std::lock_guard<std::mutex> guard(hookLock);
    std::copy(std::begin(destroyHooks), std::end(destroyHooks), hooks);
  }
  // Hooks run while the board is still in the table and its memory is mapped. The slot is cleared
  // after them, and the memory goes last.
  for (DestroyHook &h : hooks)
    if (h.hook) h.hook(h.context, board);
  {
    std::lock_guard<std::mutex> guard(tableLock);
    for (auto &slot : boards)
      if (slot.load() == board) slot.store(nullptr);
  }
  freeBoard(board);
}

Board *board_byPciLocation(uint32_t bus, uint32_t device) {
  for (auto &slot : boards) {
    Board *b = slot.load();
    if (b && b->options.pciBus == bus && b->options.pciDevice == device) return b;
  }
  return nullptr;
}

Board *boardFind(uintptr_t address, size_t size, bool *inAperture, uint32_t *offset) {
  for (auto &slot : boards) {
    Board *b = slot.load();
    if (!b) continue;
    uintptr_t space = reinterpret_cast<uintptr_t>(b->space);
    uintptr_t aperture = reinterpret_cast<uintptr_t>(b->aperture);
    // The size is compared with what remains after the offset, so a huge size cannot wrap the sum.
    // Four bytes at BOARD_SPACE_SIZE - 4 match, five do not.
    if (address >= space && address - space < BOARD_SPACE_SIZE && size <= BOARD_SPACE_SIZE - (address - space)) {
      if (inAperture) *inAperture = false;
      if (offset) *offset = uint32_t(address - space);
      return b;
    }
    if (address >= aperture && address - aperture < BOARD_FRAME_APERTURE_SIZE &&
        size <= BOARD_FRAME_APERTURE_SIZE - (address - aperture)) {
      if (inAperture) *inAperture = true;
      if (offset) *offset = uint32_t(address - aperture);
      return b;
    }
  }
  return nullptr;
}

void boardForEach(void (*fn)(Board *, void *), void *context) {
  for (auto &slot : boards)
    if (Board *b = slot.load()) fn(b, context);
}

Board *board_fromAddress(const volatile void *address, size_t size) {
  return boardFind(reinterpret_cast<uintptr_t>(address), size, nullptr, nullptr);
}

bool board_isBoardMemory(const volatile void *address, size_t size) {
  uintptr_t lo = reinterpret_cast<uintptr_t>(address);
  // An empty range is tested as one byte. The ranges are half-open: a block covering 100 to 149
  // meets a query at 149 but not one at 150.
  uintptr_t hi = lo + (size ? size : 1);
  if (hi < lo) return true; // wraps: refuse
  for (auto &slot : boards) {
    Board *b = slot.load();
    if (!b) continue;
    const uintptr_t blocks[2][2] = {{reinterpret_cast<uintptr_t>(b->space), BOARD_SPACE_SIZE},
                                    {reinterpret_cast<uintptr_t>(b->aperture), BOARD_FRAME_APERTURE_SIZE}};
    for (auto &block : blocks)
      if (lo < block[0] + block[1] && block[0] < hi) return true;
    std::lock_guard<std::recursive_mutex> guard(b->lock);
    for (auto &range : b->kernelRanges)
      if (lo < range.first + range.second && range.first < hi) return true;
  }
  return false;
}

void board_addKernelRange(Board *board, const void *address, size_t size) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  board->kernelRanges.emplace_back(reinterpret_cast<uintptr_t>(address), size);
}

void board_removeKernelRange(Board *board, const void *address) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  auto &ranges = board->kernelRanges;
  // Removes one entry per call, so a range added twice at the same address needs two removals. An
  // unknown address changes nothing.
  for (auto it = ranges.begin(); it != ranges.end(); ++it)
    if (it->first == reinterpret_cast<uintptr_t>(address)) {
      ranges.erase(it);
      return;
    }
}

void board_options(const Board *board, BoardOptions *out) { *out = board->options; }
uint8_t *board_space(Board *board) { return board->space; }
uint8_t *board_frameAperture(Board *board) { return board->aperture; }

void *board_mapPhysical(Board *board, uint32_t physical, uint32_t length) {
  const uint32_t bases[2] = {board->options.bar0, board->options.bar2};
  uint8_t *blocks[2] = {board->space, board->aperture};
  for (int i = 0; i < 2; i++) {
    // The end is computed in 64 bits: 0xFFFFF000 plus 0x2000 gives 0x100001000 instead of wrapping
    // to 0x1000 and passing the upper bound. A zero length yields null.
    uint64_t start = physical, end = uint64_t(physical) + length;
    if (length && start >= bases[i] && end <= uint64_t(bases[i]) + BOARD_SPACE_SIZE)
      return blocks[i] + (physical - bases[i]);
  }
  return nullptr;
}

void board_setOwner(Board *board, uint32_t owner) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  // The switch runs before the owner field changes, and gets both the outgoing and the incoming
  // owner.
  boardContextSwitch(board, board->owner, owner);
  board->owner = owner;
  boardLogAppend(board, BOARD_ACCESS_OWNER, 0, owner, 4, BOARD_SOURCE_CPU);
}
uint32_t board_owner(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return board->owner;
}

void board_setStalled(Board *board, bool stalled) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  board->stalled = stalled;
}
bool board_stalled(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return board->stalled;
}
void board_setPllLocks(Board *board, bool locks) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  board->pllLocks = locks;
}

void board_setHooks(Board *board, BoardReadHook read, BoardWriteHook write, void *context) {
  // The three fields change under one lock, so code holding it cannot pair a new hook with the old
  // context.
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  board->readHook = read;
  board->writeHook = write;
  board->hookContext = context;
}

unsigned board_textureChips(Board *board) { return unsigned(board->textureMemory.size()); }
uint8_t *board_textureMemory(Board *board, unsigned chip, size_t *size) {
  // For a chip out of range, *size is left untouched.
  if (chip >= board->textureMemory.size()) return nullptr;
  if (size) *size = board->textureBytes;
  return board->textureMemory[chip];
}
