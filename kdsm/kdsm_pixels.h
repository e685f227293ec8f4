// The kernel module's pixel commands: rectangle save and restore, reads
// through the read-back port, image writes, the span writers, read pixels
// with pack conversion and the software draw-pixels pass. Client memory is
// reached only through ranges secured for the command, each sized from the
// record's own geometry in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsm_pixel_buffer.h"
#include "pixel_engine.h" // the pixel maps' order
#include "kdsm_objects.h"

// ---------------------------------------------------------------------------
// Shared helpers (pixel_commands.cpp)

// The board service and its four DMA buffers; false when any is missing.
struct KdsmDmaSet {
  const DrvServiceObject *service;
  DrvDmaBuffer *image[2];
  DrvDmaBuffer *command[2];
};
bool vtKdsm_dmaSet(KdsmDmaSet &dma);
bool vtKdsm_waitIdle(const KdsmDmaSet &dma, DrvDmaBuffer *buffer);
bool vtKdsm_startReadDma(const KdsmDmaSet &dma, int image, int command, uint32_t byteCount, uint32_t commandBytes);
bool vtKdsm_startImageDma(const KdsmDmaSet &dma, DrvDmaBuffer *buffer, uint32_t x, uint32_t y, uint32_t rowBytes,
                          uint32_t rows, uint32_t pitch);

// Secures bytes of client memory at address for access (ENG_SECURE_READ,
// ENG_SECURE_WRITE or both); null for an empty range, a length beyond what
// the engine takes, an address range that wraps, or memory that cannot be
// secured.
HANDLE vtKdsm_secureRange(uintptr_t address, uint64_t bytes, ULONG access);
inline void vtKdsm_release(HANDLE &secured) {
  if (secured)
    EngUnsecureMem(secured);
  secured = nullptr;
}

// The screen rectangle of the window a locked context draws into, clamped
// to the screen bounds; false when nothing of it is on the screen.
bool vtKdsm_visibleWindow(const KdsmContext *context, KdsmRect &window);

// The visible region of a window (visible_region.cpp): the clip list of its
// record. Reads of the frame buffer give 0 for every pixel outside it.
// The record of the window a locked context draws into, null when none.
const KdsmWindow *vtKdsm_contextWindowRecord(const KdsmContext *context);
// From x on, the next run [x, end) of row y (screen pixels) before x1 that
// lies outside the record's visible region (all of it without a record);
// false when there is none.
bool vtKdsm_nextHiddenRun(const KdsmWindow *record, int32_t y, int32_t &x, int32_t x1, int32_t &end);
// From x on, the next run [x, end) of row y before x1 inside the visible
// region; false when there is none.
bool vtKdsm_nextVisibleRun(const KdsmWindow *record, int32_t y, int32_t &x, int32_t x1, int32_t &end);
// Zeroes the pixels of a row of count pixels read from screen (x, y)
// onwards that lie outside the record's visible region. The row is the
// board's words as a read hands them back: pixelsPerWord pixels a word (4
// bytes, 2 halves or 1), the first pixel of a word in its most significant
// part, whatever the order of the word's bytes in memory.
void vtKdsm_hideCoveredPixels(const KdsmWindow *record, int32_t x, int32_t y, uint32_t count, uint32_t *words,
                              uint32_t pixelsPerWord);
// Whether every pixel of the screen rectangle is visible.
bool vtKdsm_rectFullyVisible(const KdsmWindow *record, const KdsmRect &rect);

// The board spends at most this many polls of the status register on
// read-back data before the reader gives up.
constexpr uint32_t KDSM_READBACK_POLLS = 100000;
constexpr uint32_t KDSM_READBACK_READY = 0x10000000u; // status bit 28
bool vtKdsm_waitReadBack();

// One-word packets of the read set-up in the board service's command buffers.
constexpr uint32_t vtKdsm_packet1(uint32_t address) { return 1u << 27 | address; }

// ---------------------------------------------------------------------------
// Read pixels with pack conversion (read_pixels*.cpp, pixel_packers*.cpp)

// The access modes of the record: OGL_READ_ACCESS_* (ogl_escape.h).
enum : uint32_t {
  KDSM_READ_INDEX = OGL_READ_ACCESS_INDEX,
  KDSM_READ_RGB332 = OGL_READ_ACCESS_RGB332,
  KDSM_READ_RGB444 = OGL_READ_ACCESS_RGB444,
  KDSM_READ_RGB888 = OGL_READ_ACCESS_RGB888,
  KDSM_READ_DEPTH = OGL_READ_ACCESS_DEPTH,
  KDSM_READ_STENCIL = OGL_READ_ACCESS_STENCIL,
};
constexpr uint32_t KDSM_READ_MAX_PIXELS = 1600;   // pixels of one converted row
constexpr uint32_t KDSM_READ_CHUNK_BYTES = 6144;  // bytes of one read transfer
constexpr uint32_t KDSM_PACK_FORMATS = 12, KDSM_PACK_TYPES = 7;
constexpr uint32_t KDSM_PACK_HALF = KDSM_PACK_FORMATS * KDSM_PACK_TYPES; // 84
constexpr uint32_t KDSM_READ_FORM_REGISTER_ON = 0x39393939u;  // read lane select: read-pixels form
constexpr uint32_t KDSM_READ_FORM_REGISTER_OFF = 0x1B1B1B1Bu; // and back

// Format and type codes of the packer table; -1 for a value not listed
// (GL_BITMAP has a type code of its own, KDSM_TYPE_BITMAP, and no table row).
constexpr int32_t KDSM_TYPE_BITMAP = 7;
int32_t vtKdsm_formatCode(uint32_t format);
int32_t vtKdsm_typeCode(uint32_t type);

// The pixel-transfer state and the maps the plan reads, copied once into
// kernel memory (each map table at most KDSM_MAP_LIMIT entries).
constexpr uint32_t KDSM_MAP_LIMIT = 65536;
struct KdsmTransferState {
  uint8_t mapColor, mapStencil;
  int32_t indexShift, indexOffset;
  float scale[4], bias[4]; // red, green, blue, alpha
  float depthScale, depthBias;
  uint32_t mapSize[10];
  const uint32_t *map[10]; // integer tables (I_TO_I, S_TO_S) or float bits
};

typedef void (*KdsmConvertRow)(uint32_t *out, uint32_t count, const uint32_t *boardRow);
typedef void (*KdsmTransferRow)(uint32_t *row, uint32_t count, const KdsmTransferState &state);
typedef void (*KdsmPackRow)(const uint32_t *row, uint8_t *out, uint32_t count, uint32_t firstBit);
typedef void (*KdsmSwapRow)(uint8_t *out, uint32_t elements);

void vtKdsm_convertRgb332(uint32_t *out, uint32_t count, const uint32_t *row);
void vtKdsm_convertRgb332Wide(uint32_t *out, uint32_t count, const uint32_t *row);
void vtKdsm_convertRgb444(uint32_t *out, uint32_t count, const uint32_t *row);
void vtKdsm_convertRgb444Wide(uint32_t *out, uint32_t count, const uint32_t *row);
void vtKdsm_convertRgb888(uint32_t *out, uint32_t count, const uint32_t *row);
void vtKdsm_convertRgb888Wide(uint32_t *out, uint32_t count, const uint32_t *row);
void vtKdsm_convertDepth(uint32_t *out, uint32_t count, const uint32_t *row);
void vtKdsm_convertIndexBytes(uint32_t *out, uint32_t count, const uint32_t *row);

void vtKdsm_transferColor(uint32_t *row, uint32_t count, const KdsmTransferState &s);
void vtKdsm_transferColorWide(uint32_t *row, uint32_t count, const KdsmTransferState &s);
void vtKdsm_transferColorMapped(uint32_t *row, uint32_t count, const KdsmTransferState &s);
void vtKdsm_transferColorMappedWide(uint32_t *row, uint32_t count, const KdsmTransferState &s);
void vtKdsm_transferDepth(uint32_t *row, uint32_t count, const KdsmTransferState &s);
void vtKdsm_transferIndex(uint32_t *row, uint32_t count, const KdsmTransferState &s);
void vtKdsm_transferIndexMapped(uint32_t *row, uint32_t count, const KdsmTransferState &s);
void vtKdsm_transferStencilMapped(uint32_t *row, uint32_t count, const KdsmTransferState &s);
void vtKdsm_transferIndexToColor(uint32_t *row, uint32_t count, const KdsmTransferState &s);
// The same into the wide form: four words a pixel, widened in place from
// the last pixel back (the row buffer holds four words a pixel).
void vtKdsm_transferIndexToColorWide(uint32_t *row, uint32_t count, const KdsmTransferState &s);

// The 168 packers: entry format code x 7 + type code, the wide half from 84
// (null past the table).
KdsmPackRow vtKdsm_packer(uint32_t entry);
void vtKdsm_packBgraUnsignedByte(const uint32_t *row, uint8_t *out, uint32_t count, uint32_t firstBit);
void vtKdsm_packBitmapLsbFirst(const uint32_t *row, uint8_t *out, uint32_t count, uint32_t firstBit);
void vtKdsm_packBitmapMsbFirst(const uint32_t *row, uint8_t *out, uint32_t count, uint32_t firstBit);
void vtKdsm_swapRow16(uint8_t *out, uint32_t elements);
void vtKdsm_swapRow32(uint8_t *out, uint32_t elements);

// The conversion chosen at set-up; writeWhole set for the whole-image path.
enum KdsmWholeImage : uint8_t { KDSM_WHOLE_NONE, KDSM_WHOLE_RGBA, KDSM_WHOLE_RGB };
struct KdsmPackPlan {
  KdsmWholeImage writeWhole;
  KdsmConvertRow convertRow;
  KdsmTransferRow transferRow;
  KdsmPackRow packRow;
  KdsmSwapRow swapRow;
  bool wide;
  uint32_t boardRowBytes; // d
  uint32_t rowsPerChunk;  // n
  uint32_t rowsUsed, rowsFetched, rowsInChunk;
};
// Fills the plan; 0 on success, 1 for an access mode outside the table (or
// a format or type not listed).
uint32_t vtKdsm_setupPackPlan(KdsmPackPlan &plan, const OglCmdReadPixelsPacked &record);

// The client rows of a read: the destination geometry under the pack
// modes, in 64 bits; false for pack modes no image can have (negative
// lengths or skips, an alignment other than 0, 1, 2, 4 or 8).
struct KdsmPackGeometry {
  uint64_t rowBytes;  // e
  uint64_t skipBytes; // skip rows x e + the skip-pixel bytes
  uint32_t firstBit;  // GL_BITMAP: the bit of the first pixel in its byte
  uint64_t rowExtent; // bytes a row of width pixels touches from its start
  uint32_t components, elementBytes;
};
bool vtKdsm_packGeometry(const OglCmdReadPixelsPacked &record, KdsmPackGeometry &g);

void vtKdsm_readPixelsPacked(KdsmContext *context, const OglCmdReadPixelsPacked &record);

// ---------------------------------------------------------------------------
// Rectangles, port reads, image writes and spans (rect_*.cpp, draw_*.cpp,
// span_writers.cpp)

void vtKdsm_readRect(KdsmContext *context, const OglCmdRect &record);
void vtKdsm_writeRect(KdsmContext *context, const OglCmdRect &record);
void vtKdsm_readFramebuffer(KdsmContext *context, const OglCmdReadFramebuffer &record);

// The clip of a draw image: {x, y, width, height, source pitch, 0, start},
// x and y the window pixel of the image's first pixel (y from the bottom).
struct KdsmDrawClip {
  int32_t x, y, width, height;
  uint32_t pitch;
  uint32_t zero;
  uintptr_t start;
};
// The unpack half of the pixel store and the raster position the image
// clip reads, copied from client records by the handler.
struct KdsmDrawImageInput {
  DsmPixelBuffer source;
  OglPixelStoreWire unpack;
  float rasterX, rasterY;
  int32_t windowWidth, windowHeight; // from the kernel's window geometry
};
// 0 when something is left to draw, 1 otherwise (also for unpack modes or
// raster positions no image can have).
uint32_t vtKdsm_clipDrawImage(const KdsmDrawImageInput &input, uint32_t bytesPerPixel, KdsmDrawClip &clip);
// The image word of a 4-byte (b0 b1 b2 b3) or 3-byte (b0 b1 b2) pixel.
constexpr uint32_t vtKdsm_imageWord4(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
constexpr uint32_t vtKdsm_imageWord3(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | 0x01u;
}
void vtKdsm_drawImage(KdsmContext *context, const OglCmdDrawPixels &record, uint32_t bytesPerPixel);

// The span writers of the software pass: count pixels (bits for a bitmap)
// repeated over rows rows from window pixel (x, y) of the pixel port.
void vtKdsm_writeStencilSpan(const uint32_t *words, int32_t count, int32_t rows, float x, float y);
void vtKdsm_writeBitmapSpan(uint32_t *words, int32_t count, int32_t rows, int32_t x, int32_t y);

// ---------------------------------------------------------------------------
// The software draw-pixels pass (draw_pixels*.cpp)

// The pixel-centre rule: the destination pixels whose centres lie in
// [lo, hi) (or (hi, lo] going down); false when the interval holds none or
// a bound is not a finite number within the board's coordinate range.
struct KdsmPixelRun {
  int32_t first, last; // in the direction of the zoom: first is where the run starts
};
bool vtKdsm_pixelInterval(double lo, double hi, KdsmPixelRun &run);
// The visible part of block (x0, y0)-(x1, y1) (inclusive, y up) inside a
// clip rectangle {left, top, right, bottom} (rows from the top of a window
// height H, right and bottom exclusive); false when nothing is visible.
struct KdsmBlock {
  int32_t x, y, count, rows;
};
bool vtKdsm_clipPixelBlock(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const KdsmRect &rect, int32_t H,
                           KdsmBlock &visible);
void vtKdsm_drawPixels(KdsmContext *context, const OglCmdDrawPixels &record);

// ---------------------------------------------------------------------------
// The handlers (pixel_commands.cpp), entered in the handler table.
#define KDSM_PIXEL_HANDLERS(X)                      \
  X(READ_RECT, vtKdsm_cmdReadRect)                  \
  X(WRITE_RECT, vtKdsm_cmdWriteRect)                \
  X(READ_FRAMEBUFFER, vtKdsm_cmdReadFramebuffer)    \
  X(DRAW_PIXELS, vtKdsm_cmdDrawPixels)              \
  X(NOP_BOUND_28, vtKdsm_cmdNopBound)               \
  X(NOP_BOUND_32, vtKdsm_cmdNopBound)               \
  X(DRAW_PIXELS_RGBA, vtKdsm_cmdDrawPixelsRGBA)     \
  X(DRAW_PIXELS_RGB, vtKdsm_cmdDrawPixelsRGB)       \
  X(READ_PIXELS_PACKED, vtKdsm_cmdReadPixelsPacked)
#define KDSM_DECLARE_PIXEL_HANDLER(name, fn) ULONG fn(KdsmCommand &command);
KDSM_PIXEL_HANDLERS(KDSM_DECLARE_PIXEL_HANDLER)
#undef KDSM_DECLARE_PIXEL_HANDLER
