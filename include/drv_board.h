// The display driver's board and device records, shared with the kernel
// OpenGL module (tolvakrn), the board-service image and the DirectDraw image.
// Field order is the drivers' own; fields that hold addresses are pointers.
// Records exchanged with the miniport as bytes (DrvBoardInfo, DrvModeEntry)
// keep exact sizes. Register numbers named in comments are board addresses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ddi.h"

#define DRV_POOL_TAG 0x2031514Bu // "KQ1 " as the pool allocator receives it
#define DRV_MAX_BOARDS 4
#define DRV_MODE_COUNT 10
#define DRV_TIMING_COUNT 14
#define DRV_AREA_SLOTS 4
#define DRV_RANGE_COUNT 4
#define DRV_BAR_COUNT 2

// Miniport control codes (EngDeviceIoControl on the miniport handle; 0 is
// success).
#define IOCTL_DRV_BOARD_INFO 0x232000u      // out: DrvBoardInfo
#define IOCTL_DRV_MODE_LIST 0x232004u       // out: count x DrvModeEntry
#define IOCTL_DRV_MAP_RANGES 0x232008u      // in/out: count x DrvApertureRange
#define IOCTL_DRV_UNMAP_RANGES 0x23200Cu    // in/out: count x DrvApertureRange
#define IOCTL_DRV_READ_REGISTRY 0x232010u   // in: DrvRegValueRequest; out: raw value bytes
#define IOCTL_DRV_WRITE_REGISTRY 0x232014u  // in: DrvRegValueRequest + data
#define IOCTL_DRV_READ_OPENGL_SETTING 0x234010u // in: DrvOglSettingRequest
#define IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES 0x230404u // out: 8 bytes, word 0 the count
#define IOCTL_VIDEO_RESET_DEVICE 0x230410u

// The one escape the display driver answers itself.
#define ESC_RELOAD_OPENGL 17010

struct DrvBoardRecord;
struct DrvBoardBlock;
struct DrvModulePrivate;
struct DrvPdev;
struct DrvPrimitiveTable;
struct DrvDeviceBitmap;
struct DrvOffscreenBlock;
struct DrvOffscreenAreaState;
struct KdsmWindow; // the kernel module's window record

// ---------------------------------------------------------------------------
// Miniport records

// Output of IOCTL_DRV_BOARD_INFO.
struct DrvBoardInfo {
  uint8_t boardNumber; // 0..3
  uint8_t pciBus;
  uint8_t pciDevice;
  uint8_t infoByte;
  uint32_t infoWord;
  uint8_t unused[132];
};
static_assert(sizeof(DrvBoardInfo) == 140);

// One row of the mode table; also the miniport's mode-list row.
struct DrvModeEntry {
  uint16_t screenWidth;
  uint16_t screenHeight;
  uint16_t lineBytes;
  uint16_t pitchBytes;
  uint8_t bitsPerPixel;
  uint8_t modeFlags;     // bit 0: the mode may be chosen
  uint16_t colorFormat;  // 0x1300 direct 8-8-8, 0x0080 5-6-5, 0x0440 5-5-5, none: indexed
  uint8_t refreshRates[6]; // Hz, ascending, 0 ends the list
  uint8_t timingIndex[6];  // timing row for each rate
};
static_assert(sizeof(DrvModeEntry) == 24);

// One mapped range (IOCTL_DRV_MAP_RANGES); the miniport fills mappedAddress.
struct DrvApertureRange {
  uint32_t physicalBase;
  uint32_t length;
  uint8_t *mappedAddress;
  uint16_t zero;
  uint8_t attribute; // 1, 4, 4, 0x41 for ranges 0..3; 0 for base-address records
  uint8_t unused15;
  uint32_t zero2;
  uint32_t unused20;
};

// Head of IOCTL_DRV_READ_REGISTRY / IOCTL_DRV_WRITE_REGISTRY input: the
// value name follows as nameLength 16-bit characters (NUL included), then,
// for a write, dataLength bytes of data.
struct DrvRegValueRequest {
  uint32_t nameLength;
  uint32_t dataLength;
  // char16_t name[nameLength]; uint8_t data[dataLength];
};
static_assert(sizeof(DrvRegValueRequest) == 8);

// Input of IOCTL_DRV_READ_OPENGL_SETTING: the kernel module's settings read
// under the subkey "OpenGL". Text values arrive as 16-bit characters.
struct DrvOglSettingRequest {
  const char *subkey; // "OpenGL"
  const char *valueName;
  void *buffer;
  uint32_t bufferSize;
};

// ---------------------------------------------------------------------------
// Registry callbacks (also handed to the kernel module)

// Reads a value through the miniport into buffer; answers the bytes
// delivered, 0 for a missing value or any failure.
typedef uint32_t (*DrvReadRegistryFn)(HANDLE miniport, const char *valueName, void *buffer, uint32_t size);
// Writes a value; answers length, 0 on failure.
typedef uint32_t (*DrvWriteRegistryFn)(HANDLE miniport, const char *valueName, const void *data, uint32_t length);

// ---------------------------------------------------------------------------
// Sub-driver configuration: five slots, Display, DirectDraw, Direct3D,
// OpenGL, VtUtils, read from "<Slot>.DriverName", "<Slot>.EntryPoint",
// "<Slot>.ConfigFlags.DI", "<Slot>.ConfigFlags.DS".
enum DrvSubDriverSlot { DRV_SUB_DISPLAY, DRV_SUB_DIRECTDRAW, DRV_SUB_DIRECT3D, DRV_SUB_OPENGL, DRV_SUB_VTUTILS, DRV_SUB_COUNT };

struct DrvSubDriverConfig {
  char DriverName[16];
  char EntryPoint[32];
  uint8_t ConfigFlagsDI[16];
  uint8_t ConfigFlagsDS[16];
};
static_assert(sizeof(DrvSubDriverConfig) * DRV_SUB_COUNT == 400);

// ---------------------------------------------------------------------------
// Off-screen memory

// One area of the frame buffer that is not the visible screen.
struct DrvOffscreenAreaDesc {
  uint8_t id;       // 4 right strip, 5 lower strip, 0x80 | n the whole of colour buffer 1
  uint8_t flags;    // 0x30 when device bitmaps may be placed there (bit 0x20 tested)
  uint16_t zero;
  uint8_t xAlign;   // pixels: 4 at 8 bpp, 1 at 32
  uint8_t yAlign;   // 1
  uint32_t pitch;   // bytes
  uint32_t offset;  // byte offset of the first pixel in the direct aperture
  uint32_t x, y, width, height;
};
static_assert(sizeof(DrvOffscreenAreaDesc) == 32);

#define DRV_BLOCK_USED 0x01      // split or allocated
#define DRV_BLOCK_ALLOCATED 0x04

// A rectangle of an area in the guillotine allocator.
struct DrvOffscreenBlock {
  uint8_t blockFlags; // 0 free; DRV_BLOCK_USED split; DRV_BLOCK_USED | DRV_BLOCK_ALLOCATED allocated
  uint8_t areaId;
  uint8_t *pixels;    // top-left pixel in the direct aperture
  uint32_t pitch;
  DrvOffscreenAreaState *areaState;
  DrvOffscreenBlock *next, *prev; // free list
  uint32_t x, y, width, height;   // frame-buffer coordinates
  DrvOffscreenBlock *parent;
  DrvOffscreenBlock *child0; // the allocated part of a split (first of the pieces' allocation)
  DrvOffscreenBlock *child1; // right remainder
  DrvOffscreenBlock *child2; // lower remainder
};

// Per usable area of a device.
struct DrvOffscreenAreaState {
  const DrvOffscreenAreaDesc *desc;
  DrvOffscreenBlock *root;
  uint8_t *areaPixels; // frameAperture + desc->offset
  uint32_t bytesPerPixel;
  HBITMAP dstBitmap;   // engine bitmaps over the whole area: destination of fall-backs
  SURFOBJ *dstSurface;
  HBITMAP srcBitmap;   // ...and source
  SURFOBJ *srcSurface;
};

#define DRV_LOC_SCREEN 1
#define DRV_LOC_SYSTEM 2
#define DRV_LOC_OFFSCREEN 3

// One device bitmap, or the screen (DrvPdev::screenNode).
struct DrvDeviceBitmap {
  uint8_t format;   // engine bitmap format
  uint8_t location; // DRV_LOC_*
  uint8_t one;      // 1
  HSURF surface;    // the engine's handle of the device bitmap (the screen bitmap's for the screen)
  uint8_t *pixels;  // pixel (0, 0): in the direct aperture off-screen, in the copy in system memory
  uint32_t pitch, width, height;
  DrvDeviceBitmap *next, *prev; // device list: new at the head, next leads to older ones
  SURFOBJ *systemSurface;       // locked copy while location is DRV_LOC_SYSTEM (screen bitmap for the screen)
  DrvOffscreenBlock *block;     // while location is DRV_LOC_OFFSCREEN
  DrvOffscreenAreaState *areaState;
  DrvPdev *owner;
};

// ---------------------------------------------------------------------------
// Hardware primitives' parameter records

struct DrvBltParams {
  int32_t dstX, dstY, srcX, srcY, width, height;
  uintptr_t color;     // solid colour, bytes 0-3 of a mono pattern, or the address of a colour pattern
  uint32_t pattern1;   // bytes 4-7 of a mono pattern
  uint32_t background, foreground;
  uint8_t patternX, patternY; // 0..7
  uint8_t rop;         // ROP3
  uint8_t flags;       // 0x10 source, 0x20 destination, 0x40 pattern | 1 mono brush, 2 colour brush, 4 solid
  const uint32_t *xlate;
  uint8_t srcCode, dstCode; // 1 screen, 2 system memory, else an area id (bit 7: colour buffer 1)
  uint8_t *srcBits;
  int32_t srcStride;
  uint8_t *dstBits;
  int32_t dstStride;
};

struct DrvLinePoint {
  int32_t x, y;
};
struct DrvRect {
  int32_t left, top, right, bottom;
};

struct DrvLineParams {
  uint32_t count;
  const DrvLinePoint *points;
  uint32_t color;
  const DrvRect *clip; // or null
  uint8_t rop;
  uint8_t flags;   // 1 begins a subpath, 4 continues, 8 closes the figure
  uint8_t dstCode;
};

// The device's hardware cursor.
struct DrvCursorState {
  uint8_t width, height, stride;
  uint8_t cursorFlags; // bit 0 shown; 1 or 5 after an accepted shape, 2 after a declined one
  const uint8_t *bits; // height AND rows, then height XOR rows
  int16_t hotX, hotY, x, y;
};

// ---------------------------------------------------------------------------
// The device's primitive table (hardware module). Drawing primitives answer
// 0 done, -2 left to the graphics engine (-3 / -4 from begin access: move the
// destination / source bitmap to system memory first).

#define DRV_PRIMITIVE_TABLE_VERSION 162
#define DRV_PRIMITIVE_SLOTS 21

struct DrvPrimitiveTable {
  uint32_t version; // 162
  DrvBoardBlock *board;
  void *privateArea; // none for the built-in module
  uint32_t contextId; // hardware context id from the board service, 0 without one
  DrvCursorState cursor;
  // The 21 slots, in slot order.
  int32_t (*findMode)(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t refresh); // 0: mode word or -1
  uint32_t (*setMode)(uint32_t modeWord);                    // 1: the FIFO free count it leaves
  int32_t (*setCursorShape)(DrvCursorState *cursor);          // 2
  int32_t (*moveCursor)(DrvCursorState *cursor);              // 3
  int32_t (*loadPalette)(uint32_t start, uint32_t count, const uint32_t *colors); // 4
  int32_t (*beginAccess)(uint32_t dstCode, uint32_t srcCode); // 5
  int32_t (*endAccess)(void);                                 // 6
  int32_t (*solidFill)(DrvBltParams *params);                 // 7
  int32_t (*monoPatternFill)(DrvBltParams *params);           // 8
  int32_t (*colorPatternFill)(DrvBltParams *params);          // 9
  int32_t (*screenToScreen)(DrvBltParams *params);            // 10
  int32_t (*screenToHost)(DrvBltParams *params);              // 11
  int32_t (*hostToScreen)(DrvBltParams *params);              // 12
  int32_t (*indexed8ToScreen)(DrvBltParams *params);          // 13
  int32_t (*fourBppToScreen)(DrvBltParams *params);           // 14: always empty
  int32_t (*monoToScreen)(DrvBltParams *params);              // 15
  int32_t (*textOpaqueRect)(const DrvRect *rect, uint32_t color, uint32_t dstCode); // 16
  int32_t (*glyphExpand)(int32_t x, int32_t y, uint32_t width, uint32_t height, const uint8_t *bits); // 17
  int32_t (*glyphRun)(const DrvRect *bounds, uint32_t color, uint32_t dstCode); // 18
  int32_t (*endText)(void);                                   // 19
  int32_t (*polyline)(DrvLineParams *params);                 // 20
};

// ---------------------------------------------------------------------------
// Board service (the image named by "VtUtils.DriverName"/"VtUtils.EntryPoint")

// A DMA buffer record: word 0 the kernel address, word 1 the client address
// after mapBufferForClient, then its size in bytes.
struct DrvDmaBuffer {
  uint8_t *kernelAddress;
  uint8_t *clientAddress;
  uint32_t byteSize;
};

#define DRV_DMA_IMAGE0 0
#define DRV_DMA_IMAGE1 1
#define DRV_DMA_COMMAND0 2
#define DRV_DMA_COMMAND1 3
#define DRV_DMA_IMAGE_MIN_BYTES 16384u
#define DRV_DMA_COMMAND_MIN_BYTES 65536u

#define DRV_CONTEXT_TYPE_GDI 1
#define DRV_CONTEXT_TYPE_OPENGL 15

// submitDma's request: the board reads the buffer as a register stream.
struct DrvSubmitDmaRequest {
  DrvDmaBuffer *buffer;
  uint32_t byteCount;
  uint32_t zero;
  uint8_t one; // 1
};
// startReadDma: the board runs the commands, then writes byteCount bytes of
// frame buffer into the image buffer.
struct DrvReadDmaRequest {
  DrvDmaBuffer *image;
  uint32_t byteCount;
  uint32_t zero;
  DrvDmaBuffer *commands;
  uint32_t commandBytes;
  uint32_t zero2;
};
// startImageDma: a rectangle from the buffer into the frame buffer (kind 0)
// or into texture memory (kind 1).
struct DrvImageDmaRequest {
  DrvDmaBuffer *buffer;
  uint32_t x, y, rowBytes, rows, sourcePitch;
  uint32_t kind;
  uint32_t zero;
};

// The service object: word 0 is the handle passed first to every operation;
// the operations sit at fixed slots. Waits are bounded: operations that can
// wait answer nonzero when the board did not answer in time.
struct DrvServiceObject {
  void *handle;                                                                      // 0
  void *reserved1;                                                                   // 1
  void *reserved2;                                                                   // 2
  int32_t (*allocateBuffer)(void *handle, uint32_t kind, uint32_t zero, DrvDmaBuffer **record); // 3
  void (*freeBuffer)(void *handle, DrvDmaBuffer *record);                            // 4 (also ends a client mapping)
  int32_t (*mapBufferForClient)(void *handle, DrvDmaBuffer *record);                 // 5
  void (*unmapBuffer)(void *handle, DrvDmaBuffer *record);                           // 6
  int32_t (*startReadDma)(void *handle, const DrvReadDmaRequest *request);           // 7
  int32_t (*submitDma)(void *handle, const DrvSubmitDmaRequest *request);            // 8
  int32_t (*waitBufferIdle)(void *handle, DrvDmaBuffer *record);                     // 9
  int32_t (*startImageDma)(void *handle, const DrvImageDmaRequest *request);         // 10
  void *reserved11;                                                                  // 11
  void *reserved12;                                                                  // 12
  int32_t (*acquireHardware)(void *handle);                                          // 13: 0 with the board idle
};

// The slots the board service's entry fills in the board's DrvModulePrivate.
struct DrvBoardService {
  DrvServiceObject *serviceObject;
  uint32_t *ownerId; // the id of the context the board runs now
  void *idCookie;
  int32_t (*allocateContextId)(void *idCookie, uint32_t *type, uint32_t *id); // 0 on success; 0 is never an id
  void (*freeContextId)(void *idCookie, uint32_t id);
  int32_t (*switchContext)(void *idCookie, uint32_t id); // 0 when the board runs id with its state restored
  DrvDmaBuffer *dmaBuffers[4]; // two image buffers, then two command buffers
};

typedef void (*DrvUtilsShutdownFn)(DrvBoardBlock **block);
struct DrvUtilsInitArgs {
  DrvBoardBlock *block;
  uint32_t zero;
};
// The board service's entry: 0 on success, *shutdown then set.
typedef int32_t (*DrvUtilsEntryFn)(DrvUtilsInitArgs *args, DrvUtilsShutdownFn *shutdown);

// ---------------------------------------------------------------------------
// The board's shared hardware-module state.

struct DrvModulePrivate {
  uint32_t gdiClipMax;       // (x << 16) | y of GDI's drawable limit
  uint32_t backBufferOffset; // 0x1000000: colour buffer 1 in the direct aperture
  DrvApertureRange ranges[DRV_RANGE_COUNT]; // pixel port, register window, lower aperture, direct aperture
  DrvApertureRange bars[DRV_BAR_COUNT];
  DrvOffscreenAreaDesc areas[DRV_AREA_SLOTS];
  // Drawing-mode words for register 0xA00804.
  uint32_t modeLine, modeImage, modeFrame, modeCopy, modeSolid, modeMono, modeGlyph, modePattern, modeColorPattern;
  uint32_t pixelDepthCode; // 0x30 at 8 bpp, 0x50 at 32
  HSEMAPHORE spareSemaphore;
  HSEMAPHORE hwSemaphore; // cursor position writes against the kernel's texture-memory work
  uint32_t unusedWord;
  uint32_t drawAllGdiBuffers;
  uint32_t fifoFreeCount; // writes that may go before the FIFO is read again
  char16_t deviceName[10]; // "tolvadrv"
  uint32_t deviceNameBytes; // 18
  void (*reapplyMode)(uint32_t modeWord);      // mode registers again, no PLL, no clear
  void (*setDrawAllGdiBuffers)(uint32_t flag);
  // Owned by the kernel module.
  DRIVEROBJ *currentContextObj;
  KdsmWindow *overlayPaletteOwner;
  uint8_t *registerBase;  // register window less 0x400000: board address A at registerBase + A
  uint8_t *auxWindowBase; // lower aperture + 0x380000
  uint32_t windowIdCount;
  DrvReadRegistryFn readRegistryValue;
  DrvWriteRegistryFn writeRegistryValue;
  uint32_t statCounters[4];
  uint32_t overlayDrawMask;
  uint32_t overlayFrontIndex;
  uint32_t softImageOverlay;
  uint32_t stereoEnabled; // also read by the mode set
  uint32_t doTimeout;
  uint32_t windowCount;
  // Display driver.
  uint32_t attachCount;
  DrvBoardService service; // filled by the board service's entry
  // Owned by the kernel module.
  uint8_t windowIdInUse[16];
  uint32_t softOverlayPalette[16];
  uint8_t *gammaTable; // 256 red, 256 green, 256 blue bytes, or null
  // Set when a bounded wait on the board ran out: both drivers then decline
  // before writing (drawing, mode set, palette load, cursor). A board open
  // that finds the board answering again clears it.
  uint32_t boardDead;
  // Live kernel contexts of the kernel module (kernel-owned); with
  // windowCount it keeps ESC_RELOAD_OPENGL from unloading a module in use.
  uint32_t kernelContextCount;
};

// A board's resource list: a count, a slot count and the array.
template <typename T> struct DrvResourceList {
  uint8_t count;
  uint8_t slots;
  T *items;
};

typedef void (*DrvHoldHeapFn)(DrvPdev *device, int32_t delta);

// The part of a board record handed to the hardware module and the board
// service.
struct DrvBoardBlock {
  uint8_t boardNumber, pciBus, pciDevice, infoByte;
  uint32_t infoWord;
  uint32_t deviceCount;
  uint8_t *registerWindow; // board address 0x400000
  uint8_t *frameAperture;  // 32 MB direct frame-buffer aperture
  HANDLE miniportHandle;
  uint16_t boardCode;      // 0x1200
  uint16_t currentMode;    // refresh index << 8 | mode index
  DrvModeEntry mode;       // copy of the current mode row
  uint8_t allBuffersFlag;  // bit 0 while GDI draws into both colour buffers
  DrvUtilsShutdownFn utilsShutdown;
  DrvHoldHeapFn holdOffscreenHeap; // the kernel module calls it with +1 / -1
  DrvModulePrivate *modulePrivate;
  uint32_t *loadedPalette; // the paletteColors whose entries the colour map holds
  DrvResourceList<DrvOffscreenAreaDesc> areaList;
  DrvResourceList<const DrvModeEntry> modeList;
  DrvResourceList<DrvApertureRange> rangeList;
  DrvResourceList<DrvApertureRange> barList;
};

// One per board, allocated zeroed, the module's private storage behind it.
struct DrvBoardRecord {
  uint32_t directDrawActive; // bit 0 while DirectDraw is enabled
  DrvSubDriverConfig *subDriverConfig; // the five slots
  uint32_t heapHoldCount;
  HANDLE openGLImage;
  DrvBoardBlock block;
  DrvModulePrivate modulePrivateStorage; // reached through block.modulePrivate
};

// ---------------------------------------------------------------------------
// Hardware module descriptor

struct DrvHwIdentity {
  uint32_t kind; // 5
  uint32_t zero;
  char16_t deviceName[10]; // "tolvadrv"
  uint32_t deviceNameBytes; // 18
};
static_assert(sizeof(DrvHwIdentity) == 32);

struct DrvRangeMapper {
  int32_t (*map)(HANDLE miniport, uint32_t count, DrvApertureRange *ranges);
  int32_t (*unmap)(HANDLE miniport, uint32_t count, DrvApertureRange *ranges);
};

struct DrvHwModuleDesc {
  uint32_t version; // 1
  const char *name; // "tolvadrv"
  uint32_t boardPrivateSize;
  uint32_t devicePrivateSize;
  uint32_t one;
  const DrvHwIdentity *identity;
  // 0 success, -1 failure.
  int32_t (*probe)(DrvBoardBlock *block);
  int32_t (*map)(DrvBoardBlock *block);
  int32_t (*enable)(DrvBoardBlock *block, uint32_t reset);
  int32_t (*attach)(DrvPrimitiveTable *table);
  int32_t (*select)(DrvPrimitiveTable *table);
  int32_t (*detach)(DrvPrimitiveTable *table);
};

// ---------------------------------------------------------------------------
// The device record: the engine keeps its address as the device handle.

struct DrvPdev {
  DrvBoardRecord *boardRecord;
  HDEV engineDevice;
  HPALETTE defaultPalette;
  HSURF deviceSurface;
  HANDLE miniportHandle;
  uint32_t *paletteColors; // 256 entries, indexed modes only
  uint16_t modeWord;
  uint8_t refreshRate;     // Hz
  uint8_t bitsPerPixel;
  SURFOBJ *brushSurface;   // the 8 by 8 brush bitmap
  HBITMAP brushBitmap;
  SURFOBJ *screenSurface;  // engine bitmap over the frame buffer
  HBITMAP screenBitmap;
  uint32_t width, height;
  uint32_t bitmapFormat;   // BMF_*
  uint32_t hookFlags;
  DrvDeviceBitmap screenNode;
  DrvOffscreenAreaState *areaStates;
  uint32_t areaCount;
  DrvDeviceBitmap *bitmapList;
  DrvOffscreenBlock *freeList;
  DrvPrimitiveTable hwBlock;
};

// ---------------------------------------------------------------------------
// Sub-driver contracts

// The kernel OpenGL module's entry (EntryPoint of the OpenGL slot, normally
// "kq14_init"), called with these two records.
struct DrvOglInitArgs {
  DrvBoardRecord *board;
  DrvReadRegistryFn readRegistryValue;
  DrvWriteRegistryFn writeRegistryValue;
};

struct DrvOglTable {
  PFN_DrvDescribePixelFormat describePixelFormat; // 0
  PFN_DrvSetPixelFormat setPixelFormat;           // 1
  PFN_DrvSwapBuffers swapBuffers;                 // 2
  PFN_DrvEscape escape;                           // 3
  void *unused4;                                  // 4
  void (*modeChanged)(void);                      // 5: after every mode set
};
// Nonzero on success; a refusal leaves the table as it was.
typedef uint32_t (*DrvOglEntryFn)(const DrvOglInitArgs *args, DrvOglTable *table);

// The DirectDraw image's entry and table.
struct DrvDirectDrawInitArgs {
  DrvBoardRecord *board;
  uint32_t boardRecordSize;
};
struct DrvDirectDrawTable {
  PFN_DrvGetDirectDrawInfo getDirectDrawInfo;
  PFN_DrvEnableDirectDraw enableDirectDraw;
  PFN_DrvDisableDirectDraw disableDirectDraw;
};
// 0 on success.
typedef int32_t (*DrvDirectDrawEntryFn)(DrvDirectDrawInitArgs *args, DrvDirectDrawTable *table);
