// Kernel rendering contexts (KdsmContext), window records (KdsmWindow), the
// DMA streams the module builds in the board's shared DMA buffer, and the
// check of submitted command streams. Everything here runs inside the
// engine's serialised driver calls.
#pragma once

#include <cstdint>

#include "dsm_private_context.h"
#include "kdsm.h"

// ---------------------------------------------------------------------------
// Window records

// A chunk of the window's visible rectangles (screen pixels, right and
// bottom exclusive): one rectangle for a simple region, up to ten each for a
// complex one.
#define KDSM_CLIP_CHUNK_RECTS 10
struct KdsmClipChunk {
  uint32_t count;
  KdsmRect rects[KDSM_CLIP_CHUNK_RECTS];
  KdsmClipChunk *next;
};

struct KdsmWindow {
  uint8_t damageValid;
  uint32_t clipCount;
  KdsmClipChunk *clipList;
  int16_t *accumBuffer; // three channels a pixel, rows from the window's bottom
  int32_t accumX, accumY; // the window pixel the buffer starts at (x from the left, y up)
  int32_t accumWidth, accumHeight;
  int32_t pixelFormat;
  uint32_t windowId;
  uint32_t frontIndex;
  PIXELFORMATDESCRIPTOR descriptor;
  uint32_t overlayPalette[256]; // COLORREF 0x00BBGGRR
  uint32_t drawSelect;
  uint16_t copySwap;
  uint16_t noTearing;
  int32_t lastX, lastY;
  int32_t damageX, damageY, damageWidth, damageHeight;
  SURFOBJ *surface;
  // Kept besides: the board, the window object and its owner process, and
  // the ID allocated to the window alone (0 while it draws on ID 0 or a
  // shared ID). Only that ID is released and flipped in the ID table: a
  // shared ID or its partner can lie in the range of IDs handed out one
  // each (after a mode change), where it may be another window's own.
  DrvBoardRecord *board;
  WNDOBJ *windowObject;
  ULONG process;
  uint32_t ownWindowId;
  // 1 once the window's first region was told (and its pixels cleared).
  uint8_t regionTold;
  // The back-buffer pixels a move takes along, from the new region's notice
  // to the end of the desktop update (WOC_CHANGED).
  KdsmMovedPixels *movedPixels;
  // The rectangles the window gave up in the desktop update under way,
  // whose colour, depth and stencil pixels are cleared at its end (before
  // any move places pixels): those no other window gains would keep them
  // where the desktop or a frame now lies, which GDI's erase paints only in
  // the buffer it draws.
  KdsmClipChunk *givenUp;
  // The windows told a new region in the desktop update under way, whose
  // end (WOC_CHANGED, naming no window) is still to be done: linked here
  // while pending is 1.
  KdsmWindow *nextPending;
  uint8_t pending;
};

// The record behind a window object, null when the module has none.
KdsmWindow *vtKdsm_windowOf(WNDOBJ *window);
// True when the calling process owns the window object (and the record
// behind it): only then may an escape or a swap act on it.
bool vtKdsm_callerOwnsWindow(WNDOBJ *window);
// The window set-up behind WNDOBJ_SETUP and DrvSetPixelFormat: TRUE when
// the window has a record afterwards.
BOOL vtKdsm_setupWindow(SURFOBJ *surface, HWND hwnd, LONG index, const PIXELFORMATDESCRIPTOR &descriptor);
void vtKdsm_windowChanged(WNDOBJ *window, FLONG flags);
void vtKdsm_swapWindow(KdsmWindow *record, WNDOBJ *window);
void vtKdsm_copySwap(KdsmWindow *record, WNDOBJ *window);
// OGLCMD_ADD_DAMAGE_RECT: the box grows to hold the rectangle (OpenGL window
// coordinates); negative sizes are dropped.
void vtKdsm_addDamageRect(KdsmWindow *record, int32_t x, int32_t y, int32_t width, int32_t height);
// The table entry of a format of the current mode (1-based), null for an
// invalid index.
const PIXELFORMATDESCRIPTOR *vtKdsm_pixelFormatEntry(LONG index);
// The pixel-format table of the current mode: one per depth, and another at
// 1600 pixels wide above 8 bits.
const PIXELFORMATDESCRIPTOR *vtKdsm_formatTable();
uint32_t vtKdsm_pixelFormatCount();
// The descriptor with the registry patches applied.
PIXELFORMATDESCRIPTOR vtKdsm_patchPixelFormat(const PIXELFORMATDESCRIPTOR &entry);

// The layer-plane sub-commands (window: the engine's window object).
ULONG vtKdsm_describeLayerPlane(const OglCmdDescribeLayerPlane &record);
ULONG vtKdsm_layerPalette(const OglCmdLayerPalette &record, WNDOBJ *window, bool set);
ULONG vtKdsm_realizeLayerPalette(const OglCmdRealizeLayerPalette &record, WNDOBJ *window);
ULONG vtKdsm_swapLayerBuffers(uint32_t planes, WNDOBJ *window);
void vtKdsm_flipSoftOverlay(WNDOBJ *window);
void vtKdsm_loadSoftOverlayMap();

// ---------------------------------------------------------------------------
// Kernel contexts

struct KdsmContext {
  WNDOBJ *window;
  uintptr_t dsmPrivate;
  uintptr_t diPublic;
  uintptr_t oglContext;
  uint32_t scissorEnable;
  int32_t scissorX, scissorY, scissorWidth, scissorHeight;
  uint32_t hwContextId;
  DrvDmaBuffer *commandBuffers[2];
  uint32_t copyToBoardBuffer;
  uint32_t drawingDisabled;
  uint32_t savedRasterEnable, savedPixelEnable;
  // Kept besides: the board it was created on, its handle, the live list.
  DrvBoardRecord *board;
  HDRVOBJ handle;
  DRIVEROBJ *object;
  KdsmContext *next;
  // The process that created it, and when it was last bound (created or
  // locked by a sub-command; larger is later): the register escape writes
  // into the caller's last bound context.
  ULONG process;
  uint64_t lastBound;
  // The pixel-format table of the mode the context was created in: the
  // client made its frame-buffer words from one of its formats, and they
  // describe the frame buffer only while a mode with that table is set.
  const PIXELFORMATDESCRIPTOR *formatTable;
};

// Locks the context of a handle (a live driver object of the calling
// process on the current board); null when it cannot be locked. Every lock
// is paired with vtKdsm_unlockContext.
KdsmContext *vtKdsm_lockContext(uint32_t handle);
void vtKdsm_unlockContext(KdsmContext *context);
// False for a handle of a context created in a mode of another pixel-format
// table than the current one (nothing of it may reach the board until such
// a mode is set again); true for every other handle, which the other checks
// judge.
bool vtKdsm_contextFitsMode(uint32_t handle);
// Every live context, for the window deletion.
KdsmContext *vtKdsm_contextList();
// True when the handle is a context of the calling process on the current
// board (one vtKdsm_lockContext would lock).
bool vtKdsm_callerOwnsContext(uint32_t handle);
// The handle of the calling process's context on the current board bound
// last, 0 when the caller has none.
uint32_t vtKdsm_callerLastBoundContext();
// Marks the context bound now.
void vtKdsm_noteBound(KdsmContext *context);
// The engine device of the escape being answered (driver objects are made
// on it).
void vtKdsm_setEscapeDevice(HDEV device);
uint32_t vtKdsm_createContext(const OglCmdCreateContext &record, uint32_t *handle);
void vtKdsm_deleteContext(uint32_t handle);
// The clip load of a locked context: 0 with something visible, else 1.
uint32_t vtKdsm_loadClipRects(KdsmContext *context);
// Clamps (x0, y0, x1, y1) to the bound; 0 (unchanged) when they do not
// overlap.
uint32_t vtKdsm_clipRect(int32_t &x0, int32_t &y0, int32_t &x1, int32_t &y1, int32_t bx0, int32_t by0, int32_t bx1,
                         int32_t by1);
// OGLCMD_SET_SCISSOR_ENABLE (which 1) and OGLCMD_SET_SCISSOR_BOX (0).
uint32_t vtKdsm_setScissor(const KdsmCommand &command, uint32_t which);
void vtKdsm_submitCommands(uint32_t handle, uintptr_t start, uint32_t byteCount, uint32_t nothingVisible);
// One register write submitted as the context's stream is: through the
// stream check, its drawing enables held off while nothing is visible.
void vtKdsm_submitRegisterWrite(uint32_t handle, uint32_t reg, uint32_t value, uint32_t nothingVisible);
void vtKdsm_clearBuffers(KdsmContext *context, const OglCmdClearBuffers &record);
void vtKdsm_accum(KdsmContext *context, const OglCmdAccum &record);

// ---------------------------------------------------------------------------
// Streams in the board's shared DMA buffer: pairs of a header
// (0x08000000 | register) and one data word.

struct KdsmStream {
  DrvDmaBuffer *buffer;
  uint32_t *words;
  uint32_t count;
  uint32_t capacity;
};
// Waits until the shared buffer is free; false when there is none or the
// board does not answer.
bool vtKdsm_beginStream(KdsmStream &stream);
// A header and its one data word.
inline constexpr uint32_t KDSM_STREAM_WRITE_WORDS = 2;
void vtKdsm_streamWrite(KdsmStream &stream, uint32_t reg, uint32_t value);
// Submits what was appended (nothing for an empty stream).
bool vtKdsm_submitStream(KdsmStream &stream, uint32_t words);
inline bool vtKdsm_submitStream(KdsmStream &stream) { return vtKdsm_submitStream(stream, stream.count); }

// ---------------------------------------------------------------------------
// The check of a submitted stream, on the kernel's own copy: packets that
// reach with any data word a register the register table does not give
// clients (under any of its addresses), an address in no row or the lower
// aperture are dropped (made empty packets); with `mask` set, every data
// word reaching PIXEL_ENABLE or STREAM_PIXEL_ENABLE loses
// KDSM_PIXEL_DRAW_ENABLE and every one reaching RASTER_CONTROL loses
// KDSM_RASTER_DRAW_ENABLE (fields of the register table), the values before
// being kept in `mask`. Answers the words to run: the stream up to a packet that does
// not fit (which the board would not run either).
inline constexpr uint32_t KDSM_PIXEL_DRAW_ENABLE = BOARD_STREAM_PIXEL_ENABLE_TEXTURE_MASK;
inline constexpr uint32_t KDSM_RASTER_DRAW_ENABLE = BOARD_RASTER_CONTROL_DRAW_MASK;
struct KdsmEnableMask {
  uint32_t savedRasterEnable, savedPixelEnable;
};
struct KdsmStreamCheck {
  uint32_t words;   // whole packets
  uint32_t dropped; // packets dropped for reaching a register a client may not write
};
// The board's OpenGL copy whose source the caller's window owns only in part:
// its packet (made empty) was at word `at` of the stream, and the kernel
// makes it run by run there (vtKdsm_copyOwnedRuns). setUp holds the five
// set-up words (destination x, y, width, height, source x), sourceRow the
// source y.
inline constexpr uint32_t KDSM_COPY_SET_UP_WORDS = 5;
inline constexpr uint32_t KDSM_MAX_OWNED_COPIES = 32;
inline constexpr uint32_t KDSM_OWNED_COPY_PACKET_WORDS = 2; // header and source row
struct KdsmOwnedCopy {
  uint32_t at;
  uint32_t setUp[KDSM_COPY_SET_UP_WORDS];
  uint32_t sourceRow;
};
struct KdsmOwnedCopies {
  uint32_t count;
  KdsmOwnedCopy copy[KDSM_MAX_OWNED_COPIES]; // in stream order
};
// The texture unit's base word (TEX_UNIT_BASE, group << 8 | member) may name
// only a slot that holds a texture of processId; any other slot is replaced
// by the empty group's, which samples nothing. The board's OpenGL copy
// (made by COPY_SOURCE_Y) passes as it is when its source lies wholly in the
// visible region of the context's window; otherwise a copy whose source
// word is a packet of its own is noted in `owned` (while there is room) and
// its packet made empty, and any other is dropped. Without a context every
// copy is dropped.
KdsmStreamCheck vtKdsm_checkStream(uint32_t *words, uint32_t count, KdsmEnableMask *mask, uint32_t processId,
                                   const KdsmContext *context = nullptr, KdsmOwnedCopies *owned = nullptr);
// The noted copy made on the board one visible run of a source row at a
// time, in an order in which no run overwrites the source of a later one, so
// that every pixel the window owns is copied as the whole copy would copy
// it and destination pixels whose source it does not own stay as they are.
// The set-up words are left as the stream wrote them.
void vtKdsm_copyOwnedRuns(const KdsmContext *context, const KdsmOwnedCopy &copy);
// Packets dropped by every submission since the module was loaded.
uint64_t vtKdsm_droppedPackets();

// ---------------------------------------------------------------------------
// Client records: the private context of a locked context, secured for one
// command.

struct KdsmClientContext {
  HANDLE secured;
  uintptr_t address;
};
bool vtKdsm_secureContext(const KdsmContext *context, KdsmClientContext &client);
void vtKdsm_releaseContext(KdsmClientContext &client);
template <typename T> bool vtKdsm_readField(const KdsmClientContext &c, size_t offset, T *value) {
  return EngSecureRead(c.secured, reinterpret_cast<const void *>(c.address + offset), value, sizeof(T));
}
template <typename T> bool vtKdsm_writeField(const KdsmClientContext &c, size_t offset, const T &value) {
  return EngSecureWrite(c.secured, reinterpret_cast<void *>(c.address + offset), &value, sizeof(T));
}
#define KDSM_FIELD(name) offsetof(DsmPrivateContext, name)

// The client rectangle of the window a context draws into, from the
// engine's window object (never from client memory); false without one.
bool vtKdsm_windowRect(const KdsmContext *context, KdsmRect &rect);

// ---------------------------------------------------------------------------
// The handlers (context_commands.cpp), entered in the handler table.
#define KDSM_CONTEXT_HANDLERS(X)                   \
  X(CREATE_CONTEXT, vtKdsm_cmdCreateContext)       \
  X(DELETE_CONTEXT, vtKdsm_cmdDeleteContext)       \
  X(BIND_CONTEXT, vtKdsm_cmdBound)                 \
  X(ATTACH_WINDOW, vtKdsm_cmdBound)                \
  X(SET_SCISSOR_ENABLE, vtKdsm_cmdScissorEnable)   \
  X(SET_SCISSOR_BOX, vtKdsm_cmdScissorBox)         \
  X(SUBMIT_COMMANDS, vtKdsm_cmdSubmit)             \
  X(CLEAR_BUFFERS, vtKdsm_cmdClearBuffers)         \
  X(DESCRIBE_LAYER_PLANE, vtKdsm_cmdDescribeLayerPlane) \
  X(SET_LAYER_PALETTE, vtKdsm_cmdSetLayerPalette)  \
  X(GET_LAYER_PALETTE, vtKdsm_cmdGetLayerPalette)  \
  X(REALIZE_LAYER_PALETTE, vtKdsm_cmdRealizeLayerPalette) \
  X(SWAP_LAYER_BUFFERS, vtKdsm_cmdSwapLayerBuffers) \
  X(ACCUM, vtKdsm_cmdAccum)                        \
  X(ADD_DAMAGE_RECT, vtKdsm_cmdAddDamageRect)      \
  X(GET_COMMAND_BUFFERS, vtKdsm_cmdGetCommandBuffers)
#define KDSM_DECLARE_HANDLER(name, fn) ULONG fn(KdsmCommand &command);
KDSM_CONTEXT_HANDLERS(KDSM_DECLARE_HANDLER)
#undef KDSM_DECLARE_HANDLER
