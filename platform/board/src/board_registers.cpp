// Register reads and writes by board address: what each register with a
// meaning does, the read-back mirror, the lower aperture and the pixel port.
#include <sys/mman.h>

#include <cstring>

#include "board/register_banks.h"
#include "board_internal.h"

namespace {

// Routes an access by offset to plain memory, a register or the pixel port, and runs the side
// effects tied to registers. The locked entry points take the board's mutex and end in access,
// which logs, calls the hooks and picks the region; board_peek goes round it. In the register
// window a write passes through writeRegister, which stores the word first and then acts on it,
// while readRegister may compute its answer or change state. The read-back queue, the palette and
// cursor indices, the armed transfer and the PLL count carry state from one access to the next.
const uint32_t kMemoryConfigRegister = BOARD_REG_MEMORY_CONFIG;
const uint32_t kCopyStartRegister = BOARD_REG_COPY_START; // copy destination; starts a copy of the read size
// Lower-aperture word whose bit 8 starts a FIFO reset, seen at 0xA41000 bit 8.
const uint32_t kFifoResetAlias = BOARD_REG_LOWER_FIFO_RESET;

bool inRegisterWindow(uint32_t a) { return a >= BOARD_REGISTER_WINDOW && a < BOARD_PIXEL_PORT; }

// The lock counter's count: the reference cycles the timer saw in its period,
// matching the programmed PLL word when it locked, nothing otherwise.
uint32_t pllCount(Board *b) {
  uint32_t word = boardRegister(b, BOARD_REG_PLL);
  bool locked = b->pllLocks && (word & 0x10000u);
  if (!locked) return 0;
  // Both fields hold their value less one, so neither n nor m can be 0 and the division below is
  // always defined.
  uint64_t n = ((word >> 8) & 0xFFu) + 1, m = (word & 0xFFu) + 1;
  // This is timer * 3.6 * n / m in integers, with m * 5, half the divisor, added to round to
  // nearest. With a timer of 1000, n = 12 and m = 5: (432000 + 25) / 50 = 8640. The 64-bit product
  // can't overflow.
  uint64_t c = (uint64_t(b->pllTimer) * 36u * n + m * 5u) / (m * 10u);
  // Clamped to 24 bits, the most that the four 6-bit digits of encodePllCount can hold.
  return c > 0xFFFFFFu ? 0xFFFFFFu : uint32_t(c);
}

// Four 6-bit digits in bits 2-7 of each byte, the most significant on top.
uint32_t encodePllCount(uint32_t c) {
  uint32_t x = 0;
  // For c = 3600 the low digit is 16 and the next 56 (56 * 64 + 16), giving 0x40 in byte 0 and
  // 0xE0 in byte 1: 0xE040.
  for (int digit = 0; digit < 4; digit++) x |= ((c >> (6 * digit)) & 0x3Fu) << (8 * digit + 2);
  return x;
}

uint32_t readRegister(Board *b, uint32_t a) {
  // A reference into the board's registers, so the cases below that assign to it change what later
  // reads and peeks see.
  uint32_t &stored = boardRegister(b, a);
  uint32_t answered;
  if (boardTextureRead(b, a, &answered)) return answered;
  switch (a) {
  case BOARD_REG_FIFO:
    return b->stalled ? 0u : 2u * (10u + b->options.fifoEntries);
  case BOARD_REG_STATUS: {
    // Bit 28 is worked out from the queue on each read, so whatever was stored in that bit never
    // shows. It drops once the last word has been taken through BOARD_REG_READBACK.
    bool ready = !b->stalled && b->readBackNext < b->readBack.size();
    return (stored & ~(1u << 28)) | (ready ? 1u << 28 : 0u);
  }
  case BOARD_REG_READBACK:
    if (b->stalled || b->readBackNext >= b->readBack.size()) return 0;
    // Each read consumes one word; an empty queue or a stalled board answers 0 and leaves the
    // position alone.
    return b->readBack[b->readBackNext++];
  case BOARD_REG_RESET:
    // The reset bit clears on the first read that finds the board running, and that same read
    // already answers it as 0. On a stalled board it stays set, so a polling loop keeps waiting.
    if (!b->stalled) stored &= ~0x100u;
    return stored;
  case BOARD_REG_BOARD_STATUS: {
    uint32_t banks = (b->options.textureBanks >= 1 ? 0x80000u : 0u) | (b->options.textureBanks >= 2 ? 0x100000u : 0u);
    return (stored & ~0x180000u) | banks;
  }
  case kMemoryConfigRegister:
    return b->options.memoryConfig;
  case BOARD_REG_PLL_TIMER:
    // The first read after a nonzero timer write completes the count: it files the result in
    // BOARD_REG_PLL_COUNT and answers 0. The count uses b->pllTimer, the value as written, so
    // clearing stored doesn't disturb it. A stalled board keeps answering the stored timer.
    if (b->pllCounting && !b->stalled) {
      b->pllCounting = false;
      boardRegister(b, BOARD_REG_PLL_COUNT) = encodePllCount(pllCount(b));
      stored = 0;
    }
    return stored;
  default:
    return stored;
  }
}

void writeRegister(Board *b, uint32_t a, uint32_t v) {
  uint32_t targets[BOARD_MAX_ALIASES];
  // The value goes to all its alias targets before the switch, so the cases and the handlers at
  // the end find the new word in place. The side effects go by the address written, not by the
  // aliases.
  for (unsigned k = 0, n = boardWriteTargets(a, targets); k < n; k++) boardRegister(b, targets[k]) = v;
  switch (a) {
  case BOARD_REG_CMAP_INDEX:
    // Writing 0x20FF selects map 2, entry 255; the next data word fills that entry and the index
    // wraps to entry 0 of the same map.
    b->cmapMap = (v >> 12) & 3u;
    b->cmapEntry = v & 0xFFu;
    break;
  case BOARD_REG_CMAP_DATA:
    b->colorMaps[b->cmapMap][b->cmapEntry] = v & 0xFFFFFFu;
    b->cmapEntry = (b->cmapEntry + 1) & 0xFFu;
    break;
  case BOARD_REG_CURSOR_ADDR:
    b->cursorIndex = v & 0xFFu;
    break;
  case BOARD_REG_CURSOR_DATA:
    b->cursor[b->cursorIndex] = v;
    b->cursorIndex = (b->cursorIndex + 1) & 0xFFu;
    break;
  case BOARD_REG_PLL_TIMER:
    b->pllTimer = v;
    b->pllCounting = v != 0;
    break;
  case BOARD_REG_FILL_SIZE:
    boardStartFill(b, v);
    break;
  case BOARD_REG_COPY_SIZE:
    boardStartCopy(b, boardRegister(b, BOARD_REG_COPY_SOURCE), boardRegister(b, BOARD_REG_ORIGIN), v);
    break;
  case kCopyStartRegister:
    // A texture destination is tested first, so it wins when both modes name texture memory.
    if (boardTextureCopyTarget(boardRegister(b, BOARD_REG_DST_MODE)))
      boardTextureCopy(b, boardRegister(b, BOARD_REG_COPY_SOURCE), v, boardRegister(b, BOARD_REG_READ_SIZE));
    else if (boardTextureCopyTarget(boardRegister(b, BOARD_REG_SRC_MODE)))
      boardTextureCopyToFrame(b, boardRegister(b, BOARD_REG_COPY_SOURCE), v, boardRegister(b, BOARD_REG_READ_SIZE));
    else
      boardStartCopy(b, boardRegister(b, BOARD_REG_COPY_SOURCE), v, boardRegister(b, BOARD_REG_READ_SIZE));
    break;
  case BOARD_REG_OCCLUSION_START:
    boardRegister(b, BOARD_REG_OCCLUSION_COUNT) = 0; // a new count
    break;
  case BOARD_REG_MOVE_SIZE:
    // The size write only arms a transfer; BOARD_REG_READ_START performs it, and whichever size
    // was written last decides between a copy and a read-back. Starting doesn't disarm here.
    b->armed = BOARD_ARMED_MOVE;
    break;
  case BOARD_REG_READ_SIZE:
    b->armed = BOARD_ARMED_READ;
    break;
  case BOARD_REG_READ_START:
    if (b->armed == BOARD_ARMED_MOVE)
      boardStartCopy(b, v, boardRegister(b, BOARD_REG_ORIGIN), boardRegister(b, BOARD_REG_MOVE_SIZE));
    else if (b->armed == BOARD_ARMED_READ)
      boardStartRead(b, v);
    break;
  default:
    break;
  }
  // The host path gets the write only if the GL pixel path declines it; the three handlers after
  // it run either way.
  if (!boardGlPixelWrite(b, a, v)) boardHostWrite(b, a, v);
  boardGeometryWrite(b, a, v);
  boardSpanPixelWrite(b, a, v);
  boardTextureWrite(b, a, v);
}

// Plain memory of the lower aperture (word 0 read-only) and frame aperture.
uint32_t loadPlain(uint8_t *p, uint8_t size) {
  // Starts at zero because memcpy fills only size bytes, leaving the rest of a narrow read clear.
  uint32_t v = 0;
  std::memcpy(&v, p, size);
  return v;
}
void storePlain(uint8_t *p, uint32_t v, uint8_t size) { std::memcpy(p, &v, size); }

// Four bytes need their own case, since shifting a 32-bit value by 32 is undefined; sizes 1 and 2
// give 0xFF and 0xFFFF.
uint32_t sizeMask(uint8_t size) { return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1; }

} // namespace

void boardResetRegisters(Board *b) {
  // Zero the register window without touching every page.
  madvise(b->space + BOARD_REGISTER_WINDOW, BOARD_REGISTER_WINDOW_SIZE, MADV_DONTNEED);
  // The nonzero defaults must follow the madvise, which would discard them with the rest of the
  // window.
  boardRegister(b, BOARD_REG_CLIP_MAX) = (BOARD_FRAME_WIDTH << 16) | BOARD_FRAME_HEIGHT;
  boardRegister(b, BOARD_REG_WRITE_MASK) = 0xFFFFFFFFu;
  boardRegister(b, BOARD_REG_MIRROR_WRITE_MASK) = 0xFFFFFFFFu;
  boardRegister(b, BOARD_REG_LOGIC_OP) = 3;
  // The texel byte-lane swizzles start as the identity.
  boardRegister(b, BOARD_REG_TEX_SWIZZLE) = 0x1B1B1B1Bu;
  boardRegister(b, BOARD_REG_TEX_READBACK_SWIZZLE) = 0x1B1B1B1Bu;
  boardRegister(b, BOARD_REG_TEX_WRITE_MASK) = 0xFFFFFFFFu;
  b->cmapMap = b->cmapEntry = 0;
  b->cursorIndex = 0;
  b->pllCounting = false;
  b->pllTimer = 0;
  b->readBack.clear();
  // Goes together with the clear: a position left at 5 would skip the first five words of the next
  // read-back.
  b->readBackNext = 0;
  b->armed = BOARD_ARMED_NONE;
  b->hostColumn = b->hostRow = b->glyphRow = 0;
  b->penX = b->penY = 0;
  // A reset clears every context's registers with the board's.
  b->contextBase.clear();
  b->contextRegisters.clear();
  b->contextInputs.clear();
  boardGeometryReset(b);
  boardRasterReset(b);
  boardContextAdoptGeometryState(b);
}

// One access of size bytes at board-space offset a (or frame-aperture offset
// when aperture). Writes pass value; reads answer it.
static uint32_t access(Board *b, bool aperture, uint32_t a, uint32_t value, uint8_t size, bool write,
                       BoardSource source) {
  uint32_t logAddress = aperture ? BOARD_LOG_FRAME_BASE + a : a;
  if (write) {
    boardLogAppend(b, BOARD_ACCESS_WRITE, logAddress, value, size, source);
    // The write is already logged here, so one that the hook takes over by returning true still
    // appears in the log but has no further effect.
    if (b->writeHook && !aperture && b->writeHook(b->hookContext, b, a, value)) return 0;
    if (aperture) {
      storePlain(b->aperture + a, value, size);
    } else if (a < BOARD_REGISTER_WINDOW) {
      if (a >= 4) storePlain(b->space + a, value, size);
      if ((a & ~3u) == kFifoResetAlias) boardRegister(b, BOARD_REG_RESET) |= value & 0x100u;
    } else if (inRegisterWindow(a)) {
      // The byte lane within the word: a byte 0xAB at offset 2 shifts by 16 and goes in as
      // 0x00AB0000 under the mask 0x00FF0000. Side effects then run on the whole merged word.
      uint32_t shift = 8 * (a & 3u);
      uint32_t word = size == 4 ? value
                                : (boardRegister(b, a) & ~(sizeMask(size) << shift)) | ((value & sizeMask(size)) << shift);
      // Taken before writeRegister overwrites it, since boardContextNote is handed the old word.
      const uint32_t before = boardRegister(b, a);
      writeRegister(b, a & ~3u, word);
      boardContextNote(b, a & ~3u, before, source);
    } else {
      boardPixelPortWrite(b, a - BOARD_PIXEL_PORT, value, size);
    }
    return 0;
  }
  uint32_t v;
  if (aperture)
    v = loadPlain(b->aperture + a, size);
  else if (a < BOARD_REGISTER_WINDOW)
    v = loadPlain(b->space + a, size);
  else if (inRegisterWindow(a))
    v = (readRegister(b, a & ~3u) >> (8 * (a & 3u))) & sizeMask(size);
  else
    v = boardPixelPortRead(b, a - BOARD_PIXEL_PORT, size);
  // The hook runs after the real read, so effects such as taking a read-back word have happened
  // even if it replaces the answer.
  if (b->readHook && !aperture) {
    uint32_t replaced = v;
    if (b->readHook(b->hookContext, b, a, &replaced)) v = replaced & sizeMask(size);
  }
  if (b->logReads) boardLogAppend(b, BOARD_ACCESS_READ, logAddress, v, size, source);
  return v;
}

uint32_t boardReadLocked(Board *b, uint32_t address, BoardSource source) {
  // Written as a subtraction because address + 4 could wrap round for addresses near the top of 32
  // bits. Out-of-range reads answer 0 without reaching the log or the hooks. The caller must hold
  // the lock.
  if (address > BOARD_SPACE_SIZE - 4) return 0;
  return access(b, false, address, 0, 4, false, source);
}

void boardWriteLocked(Board *b, uint32_t address, uint32_t value, BoardSource source) {
  if (address > BOARD_SPACE_SIZE - 4) return;
  access(b, false, address, value, 4, true, source);
}

// Sized access for io.h.
uint32_t boardAccessSized(Board *b, bool aperture, uint32_t offset, uint32_t value, uint8_t size, bool write) {
  // The mutex is recursive, so a hook called from access may use board_read or board_write on the
  // same thread. The offset isn't checked on this path: the caller keeps it within the space or
  // the aperture.
  std::lock_guard<std::recursive_mutex> guard(b->lock);
  return access(b, aperture, offset, value, size, write, BOARD_SOURCE_CPU);
}

uint32_t board_read(Board *board, uint32_t address, BoardSource source) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return boardReadLocked(board, address, source);
}

void board_write(Board *board, uint32_t address, uint32_t value, BoardSource source) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  boardWriteLocked(board, address, value, source);
}

uint32_t board_peek(Board *board, uint32_t address) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  if (address > BOARD_SPACE_SIZE - 4) return 0;
  // Registers come straight from storage, so a peek takes no read-back word, clears no reset bit
  // and finishes no PLL count; computed bits, such as the ready bit of the status, show as stored.
  if (address < BOARD_REGISTER_WINDOW || inRegisterWindow(address)) return loadPlain(board->space + address, 4);
  return boardPixelPortRead(board, address - BOARD_PIXEL_PORT, 4);
}

void board_reset(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  boardLogAppend(board, BOARD_ACCESS_RESET, 0, 0, 0, BOARD_SOURCE_CPU);
  boardResetRegisters(board);
}

uint32_t board_colorMap(Board *board, unsigned map, unsigned entry) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return map < 4 && entry < 256 ? board->colorMaps[map][entry] : 0;
}
uint32_t board_cursorWord(Board *board, unsigned index) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  return index < 256 ? board->cursor[index] : 0;
}
uint32_t board_pllWord(Board *board) { return board_peek(board, BOARD_REG_PLL); }
bool board_pllLocked(Board *board) {
  std::lock_guard<std::recursive_mutex> guard(board->lock);
  // The same lock test as pllCount: bit 16 of the PLL word counts only on a board whose pllLocks
  // is set.
  return board->pllLocks && (boardRegister(board, BOARD_REG_PLL) & 0x10000u);
}
uint32_t board_windowIdMode(Board *board, unsigned id) {
  // One word per id, 4 bytes apart, so id 3 reads at offset 12; ids from 16 up answer 0.
  // board_peek takes the lock.
  return id < 16 ? board_peek(board, BOARD_REG_WID_MODE + 4 * id) : 0;
}
uint32_t board_windowIdBuffer(Board *board, unsigned id) {
  return id < 16 ? board_peek(board, BOARD_REG_WID_BUFFER + 4 * id) : 0;
}
