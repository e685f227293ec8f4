// The board model's private state, shared by its source files.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "board/board.h"
#include "board_gp.h"
#include "board/raster.h"
#include "board_texture.h"

// Frame-aperture accesses are logged at this base plus the aperture offset.
#define BOARD_LOG_FRAME_BASE BOARD_SPACE_SIZE

// A run of pixels in one row, x1 exclusive.
struct BoardRun {
  int32_t x0, x1;
};

// The rasterizer's and pixel engine's own state (board_raster_*.cpp,
// board_pixel_engine.cpp): the line-stipple counter, the fragments drawn,
// the primitives dropped for coordinates outside the hardware's range, what
// the texture unit did and the pixels that came as pixel runs (so a test
// can tell who textured a primitive), and scratch space for the clip runs
// of a row.
struct BoardRasterState {
  uint32_t stippleCounter = 0;
  int32_t runColumn = 0; // the next pixel of an open pixel run (board_span_pixels.cpp)
  double runDepth = 0.0;
  uint64_t fragments = 0;
  uint64_t dropped = 0;
  uint64_t texturedFragments = 0; // fragments the texture unit textured
  uint64_t texelReads = 0;        // texels it read from texture memory
  uint64_t runPixels = 0;         // pixel-run words received
  std::vector<BoardRun> runs;
};

// What a hardware context holds besides its registers (board_contexts.cpp):
// the vertex and primitive being assembled, the rasterizer's stipple counter
// and open pixel run, the positions of the OpenGL pixel packets and of the
// texel port. A context's work may be split over several submissions with
// other owners' streams between them, so each owner keeps its own.
struct BoardContextInputs {
  float position[4] = {};
  uint32_t primitiveMode = BOARD_NO_PRIMITIVE;
  BoardGp gp;
  uint32_t stippleCounter = 0;
  int32_t runColumn = 0;
  double runDepth = 0.0;
  int32_t glBitmapX = 0, glBitmapY = 0;
  int32_t depthPointRow = 0, depthPointColumn = 0;
  uint32_t depthPointValue = 0;
  uint32_t texelWriteX = 0, texelWriteY = 0, texelReadX = 0, texelReadY = 0;
};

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
  // Context registers (board_contexts.cpp): every register a DMA stream has
  // loaded and the geometry processor's current attributes, with the value
  // each held before any context loaded it, and each owner's own values of
  // them and of the rest of its state.
  std::unordered_map<uint32_t, uint32_t> contextBase;
  std::unordered_map<uint32_t, std::unordered_map<uint32_t, uint32_t>> contextRegisters;
  std::unordered_map<uint32_t, BoardContextInputs> contextInputs;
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
  // The plane pixel of the OpenGL bitmap row being drawn (board_gl_pixels.cpp).
  int32_t glBitmapX = 0, glBitmapY = 0;
  // The depth-image point being assembled (board_depth_points.cpp): plane
  // row and column, and its depth as a fraction of 2^30.
  int32_t depthPointRow = 0, depthPointColumn = 0;
  uint32_t depthPointValue = 0;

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
  uint64_t vertexTaken = 0; // vertices board_vertexTake moved out since the last clear
  size_t vertexLimit = size_t(1) << 18;

  // The geometry processor (board_gp.h) and the raster table it draws
  // through (nullptr: the board's own).
  BoardGp gp;
  const BoardRasterOps *rasterOps = nullptr;
  BoardRasterState rasterizer;

  // The texture chips (board_texture_memory.cpp).
  BoardTextureState texture;
};

// Registers: the stored value lives in the space itself.
inline uint32_t &boardRegister(Board *b, uint32_t address) {
  return *reinterpret_cast<uint32_t *>(b->space + (address & 0xFFFFFCu));
}

// Called with the board's lock held.
void boardLogAppend(Board *b, BoardAccessKind kind, uint32_t address, uint32_t value, uint8_t size,
                    BoardSource source);
void boardResetRegisters(Board *b);
// A register write of source that left word address holding a new value
// (before: its value until then): kept as the owner's when it is a context
// register. The switch puts back the incoming owner's values.
void boardContextNote(Board *b, uint32_t address, uint32_t before, BoardSource source);
void boardContextSwitch(Board *b, uint32_t from, uint32_t to);
// Makes the registers the geometry processor keeps its current attributes in
// context registers, with their present values as every context's start
// (after boardGeometryReset).
void boardContextAdoptGeometryState(Board *b);
uint32_t boardReadLocked(Board *b, uint32_t address, BoardSource source);
void boardWriteLocked(Board *b, uint32_t address, uint32_t value, BoardSource source);
// One CPU access of size bytes at a space offset (or a frame-aperture offset),
// taking the lock: what io.h calls.
uint32_t boardAccessSized(Board *b, bool aperture, uint32_t offset, uint32_t value, uint8_t size, bool write);

// Two-dimensional engine (board_engine2d.cpp).
void boardStartFill(Board *b, uint32_t size);
void boardStartCopy(Board *b, uint32_t source, uint32_t destination, uint32_t size);
void boardStartRead(Board *b, uint32_t origin);
// The read-back words of a rectangle read (board_pixel_transfers.cpp): the
// source plane, pixels a word and pixel form of the read mode 0xA0080C.
void boardQueueRead(Board *b, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h);
// The plane a read mode takes: with bit 20 the plane its code names (the
// overlay for codes 0, 2, 3 and 7), else its colour buffer.
BoardPlane boardModePlane(Board *b, uint32_t mode);
// An image transfer into a plane named by a plane code of the destination
// mode (0xA00808 bit 20), or of packed colour pixels (bits 24-26 of 1 or 2):
// false, having done nothing, for any other mode.
bool boardImageToPlane(Board *b, const uint8_t *source, uint32_t x, uint32_t y, uint32_t rowBytes, uint32_t rows,
                       uint32_t sourcePitch);
uint32_t boardPixelPortRead(Board *b, uint32_t offset, uint8_t size);
void boardPixelPortWrite(Board *b, uint32_t offset, uint32_t value, uint8_t size);
uint32_t boardPlaneGet(Board *b, BoardPlane plane, uint32_t x, uint32_t y);
void boardPlaneSet(Board *b, BoardPlane plane, uint32_t x, uint32_t y, uint32_t value);
uint32_t boardColorBytes(Board *b);
// A 3-3-2 pixel widened to 0x00RRGGBB by repeating each channel's bits.
uint32_t boardWiden332(uint32_t pixel);
// An 8-8-8 value (a colour or a write mask) as a 3-3-2 byte: the top three,
// three and two bits of red, green and blue.
uint32_t boardTo332(uint32_t value);
// An 8-8-8 colour as the 3-3-2 byte of each channel's nearest step, as the
// pixel engine stores a fragment's colour.
uint32_t boardRound332(uint32_t rgb);

// Every plane of the planes bit sets (1 << BoardPlane), and the colour
// buffers among them: the two left buffers and, at 32 bits per pixel, the
// right buffers of stereo formats, which live in the low nibble of each
// channel of the same pixels (README.md, "Stereo").
inline constexpr int BOARD_PLANE_COUNT = 9;
inline constexpr unsigned BOARD_RIGHT_PLANES = 1u << BOARD_PLANE_COLOR0_RIGHT | 1u << BOARD_PLANE_COLOR1_RIGHT;
inline constexpr unsigned BOARD_COLOUR_PLANES = 1u << BOARD_PLANE_COLOR0 | 1u << BOARD_PLANE_COLOR1 | BOARD_RIGHT_PLANES;
inline bool boardIsColourPlane(BoardPlane p) { return (BOARD_COLOUR_PLANES >> p) & 1u; }
inline bool boardIsRightPlane(BoardPlane p) { return (BOARD_RIGHT_PLANES >> p) & 1u; }
// The right eye of a 32-bit pixel as a right buffer reads: each channel's
// low nibble repeated in both nibbles.
inline uint32_t boardRightEye(uint32_t pixel) { return (pixel & 0x0F0F0Fu) << 4 | (pixel & 0x0F0F0Fu); }
// The pixel with its right eye replaced by each channel's top nibble of eye.
inline uint32_t boardWithRightEye(uint32_t pixel, uint32_t eye) {
  return (pixel & ~0x0F0F0Fu) | ((eye >> 4) & 0x0F0F0Fu);
}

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
// The same under writeMask instead of the write mask register (a mask the
// caller converted to the buffer's format).
void boardDrawPixelUnder(Board *b, unsigned planes, uint32_t x, uint32_t y, uint32_t value, uint32_t lanes,
                         uint32_t writeMask);

// The geometry processor's input (board_geometry.cpp): acts on a register
// write (every write passes through), and puts the current attributes back
// to their start-up values.
void boardGeometryWrite(Board *b, uint32_t address, uint32_t value);
// The pixel-run registers of the software rasterizers' spans.
void boardSpanPixelWrite(Board *b, uint32_t address, uint32_t value);
void boardGeometryReset(Board *b);

// The window's clip as runs (board_clip_runs.cpp): the clip rectangle
// 0xAC1050/54, the clip rectangles of 0xA0086C and the clip-mask plane,
// loaded once per operation and then cut row by row.
struct BoardClipper {
  BoardRect bounds;        // the clip rectangle within the planes
  uint32_t includeCount;   // enabled inclusive rectangles
  uint32_t excludeCount;   // enabled excluding rectangles
  BoardRect include[8], exclude[8];
  bool rectangles;         // some clip rectangle is enabled
  const uint8_t *mask;     // the clip-mask plane while its test is on, else null
};
void boardClipperLoad(Board *b, BoardClipper *clip);
// Replaces runs with the pieces of row y within [x0, x1) the clip passes, in
// increasing x; returns their number.
size_t boardClipRow(const BoardClipper &clip, int32_t y, int32_t x0, int32_t x1, std::vector<BoardRun> &runs);

// The 4-bit logic op of the drawing engine and of the pixel engine: bit 3 is
// the result for (operand 0, destination 0), bit 2 for (0, 1), bit 1 for
// (1, 0), bit 0 for (1, 1) -- the low nibble of OpenGL's logic-op names.
inline uint32_t boardLogicOp(uint32_t code, uint32_t o, uint32_t d) {
  auto all = [](uint32_t bit) { return bit ? 0xFFFFFFFFu : 0u; };
  return (~o & ~d & all(code & 8)) | (~o & d & all(code & 4)) | (o & ~d & all(code & 2)) | (o & d & all(code & 1));
}

// The board's own rasterizer (board_raster_*.cpp): points, lines and convex
// polygons in device coordinates through the pixel engine.
BOARD_API const BoardRasterOps boardOwnRasterOps;
// Puts the rasterizer's register defaults back (creation and board_reset).
void boardRasterReset(Board *b);

// The device module's OpenGL pixel packets (board_gl_pixels.cpp): acts on
// a write of theirs while the OpenGL raster modes are on; true when it did.
bool boardGlPixelWrite(Board *b, uint32_t address, uint32_t value);
// A data word for one of the depth-image point inputs; false for any other
// input.
bool boardDepthPointInput(Board *b, uint32_t input, uint32_t value);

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
// The write lane select 0xA4303C the device module loads while it draws
// colour images (glDrawPixels, glCopyPixels), and puts back after: what
// tells an image's pixels from other pixels written in the raster modes.
inline constexpr uint32_t BOARD_COLOUR_IMAGE_LANES = 0xC6C6C6C6u;
inline bool boardColourImageLanes(Board *b) { return boardRegister(b, BOARD_REG_BYTE_ORDER) == BOARD_COLOUR_IMAGE_LANES; }
uint32_t boardWindowPortRead(Board *b, uint32_t offset, uint8_t size);
void boardWindowPortWrite(Board *b, uint32_t offset, uint32_t value, uint8_t size);
// A whole 4-byte colour pixel of an OpenGL image (R, G, B, A from the top)
// for the port element at offset, as a fragment through the pixel engine;
// false (nothing done) without window addressing of 4-byte elements.
bool boardWindowImageFragment(Board *b, uint32_t offset, uint32_t rgba);
