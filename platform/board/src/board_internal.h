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

  // Host data and glyphs (board_host.cpp): the column of the next 1-bit word
  // in the host row (0xA60000), the next glyph row (0xA68000), the next row of
  // a packed glyph, and the line pen.
  uint32_t hostColumn = 0;
  uint32_t hostRow = 0;
  uint32_t glyphRow = 0;
  int32_t penX = 0, penY = 0;

  // Kernel ranges lent by the board service: address and size.
  std::vector<std::pair<uintptr_t, size_t>> kernelRanges;

  // DMA streams run.
  std::vector<BoardStreamRecord> streams;

  // The geometry processor's input (board_geometry.cpp): the position being
  // assembled, the primitive mode, and the emitted-vertex trace.
  float position[4] = {};
  uint32_t primitiveMode = BOARD_NO_PRIMITIVE;
  std::vector<BoardVertex> vertices;
  uint64_t verticesEmitted = 0;
  size_t vertexLimit = size_t(1) << 18;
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

// Pixels through the raster engine (board_engine2d.cpp): the planes a
// drawing-mode word writes, the clip rectangle, and one pixel drawn into
// planes with the logic op and write mask, only the byte lanes in lanes.
struct BoardRect {
  int32_t x0, y0, x1, y1; // x1, y1 exclusive
};
// The colour buffers of a drawing-mode word go through the window's
// draw-buffer select (boardDrawSelectExchanges): a read or copy source names
// one buffer (boardSourceBuffer), a destination one or both.
unsigned boardTargetPlanes(Board *b, uint32_t mode);
BoardPlane boardSourceBuffer(Board *b, uint32_t mode);
BoardRect boardClipRect(Board *b);
void boardDrawPixel(Board *b, unsigned planes, uint32_t x, uint32_t y, uint32_t value, uint32_t lanes = 0xFFFFFFFFu);

// The geometry processor's input (board_geometry.cpp): acts on a register
// write (every write passes through), and puts the current attributes back
// to their start-up values.
void boardGeometryWrite(Board *b, uint32_t address, uint32_t value);
void boardGeometryReset(Board *b);

// Host data, glyphs and lines (board_host.cpp).
// Acts on a register write of theirs (every write passes through).
void boardHostWrite(Board *b, uint32_t address, uint32_t value);

// The list of live boards (board_space.cpp).
Board *boardFind(uintptr_t address, size_t size, bool *inAperture, uint32_t *offset);
void boardForEach(void (*fn)(Board *, void *), void *context);

// Window state of the raster engine (board_window.cpp). Which addresses a
// register write sets is the rule of board/register_banks.h.
// Whether clip rectangles or the clip-mask test are enabled, and whether
// they let pixel (x, y) be drawn.
bool boardClipActive(Board *b);
bool boardClipAllows(Board *b, int32_t x, int32_t y);
// The window origin 0xA00818 as fills apply it (x bits 0-15, y bits 16-31,
// signed).
void boardFillOrigin(Board *b, int32_t *x, int32_t *y);
// Bit 0 of the drawing depth 0xA00858: the pixel port addresses the window
// upward from the origin's row, reads through 0xA0080C and writes through
// 0xA00808 under the clip.
bool boardWindowAddressing(Board *b);
// Bit 0 of the draw-buffer select 0xA0081C: the drawing modes' colour-buffer
// bits reach the other buffer (0x4000 buffer 1, 0x8000 buffer 0).
bool boardDrawSelectExchanges(Board *b);
// Bit 7 of the drawing depth 0xA00858 (the OpenGL raster modes): fills take
// their drawing mode from the destination word 0xA00808.
inline bool boardOpenGLRaster(Board *b) { return (boardRegister(b, BOARD_REG_DRAW_DEPTH) & 0x80u) != 0; }
uint32_t boardWindowPortRead(Board *b, uint32_t offset, uint8_t size);
void boardWindowPortWrite(Board *b, uint32_t offset, uint32_t value, uint8_t size);
