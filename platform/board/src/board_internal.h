// The board model's private state, shared by its source files.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "board/board.h"

// Frame-aperture accesses are logged at this base plus the aperture offset.
#define BOARD_LOG_FRAME_BASE BOARD_SPACE_SIZE

// What a size register armed for the read-start register 0xB3CC10.
enum BoardArmed : uint8_t { BOARD_ARMED_NONE, BOARD_ARMED_MOVE, BOARD_ARMED_READ };

struct Board {
  BoardOptions options;
  std::recursive_mutex lock;

  uint8_t *space = nullptr;    // BAR0 block, BOARD_SPACE_SIZE bytes
  uint8_t *aperture = nullptr; // BAR2 block, BOARD_FRAME_APERTURE_SIZE bytes
  uint8_t *planes[7] = {};     // depth, stencil, overlay, window id, clip mask (colour: aperture)
  std::vector<uint8_t *> textureMemory;
  size_t textureBytes = 0;

  uint32_t owner = 0;
  bool stalled = false;
  bool pllLocks = true;

  BoardReadHook readHook = nullptr;
  BoardWriteHook writeHook = nullptr;
  void *hookContext = nullptr;

  // Log.
  std::vector<BoardAccess> log;
  uint64_t sequence = 0;
  size_t logLimit = size_t(1) << 22;
  bool logReads = true;

  // Colour maps and cursor memory.
  uint32_t colorMaps[4][256] = {};
  unsigned cmapMap = 0, cmapEntry = 0;
  uint32_t cursor[256] = {};
  unsigned cursorIndex = 0;

  // PLL lock counter.
  uint32_t pllTimer = 0;
  bool pllCounting = false;

  // Read-back data of the last rectangle read.
  std::vector<uint32_t> readBack;
  size_t readBackNext = 0;
  BoardArmed armed = BOARD_ARMED_NONE;

  // Kernel ranges lent by the board service: address and size.
  std::vector<std::pair<uintptr_t, size_t>> kernelRanges;

  // DMA streams run.
  std::vector<BoardStreamRecord> streams;
};

// Registers: the stored value lives in the space itself.
inline uint32_t &boardRegister(Board *b, uint32_t address) {
  return *reinterpret_cast<uint32_t *>(b->space + (address & 0xFFFFFCu));
}

// Called with the board's lock held.
void boardLogAppend(Board *b, BoardAccessKind kind, uint32_t address, uint32_t value, uint8_t size,
                    BoardSource source);
void boardResetRegisters(Board *b);
uint32_t boardReadLocked(Board *b, uint32_t address, BoardSource source);
void boardWriteLocked(Board *b, uint32_t address, uint32_t value, BoardSource source);
// One CPU access of size bytes at a space offset (or a frame-aperture offset),
// taking the lock: what io.h calls.
uint32_t boardAccessSized(Board *b, bool aperture, uint32_t offset, uint32_t value, uint8_t size, bool write);

// Two-dimensional engine (board_engine2d.cpp).
void boardStartFill(Board *b, uint32_t size);
void boardStartCopy(Board *b, uint32_t source, uint32_t destination, uint32_t size);
void boardStartRead(Board *b, uint32_t origin);
uint32_t boardPixelPortRead(Board *b, uint32_t offset, uint8_t size);
void boardPixelPortWrite(Board *b, uint32_t offset, uint32_t value, uint8_t size);
uint32_t boardPlaneGet(Board *b, BoardPlane plane, uint32_t x, uint32_t y);
void boardPlaneSet(Board *b, BoardPlane plane, uint32_t x, uint32_t y, uint32_t value);
uint32_t boardColorBytes(Board *b);

// The list of live boards (board_space.cpp).
Board *boardFind(uintptr_t address, size_t size, bool *inAperture, uint32_t *offset);
void boardForEach(void (*fn)(Board *, void *), void *context);
