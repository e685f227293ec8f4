// The escape protocol between the user-side modules and the kernel module:
// escape numbers, the OPENGL_CMD record frame (OglCmdHeader), the 63
// sub-command numbers with their binding classes and record sizes, and the
// records of every sub-command.
//
// Records keep their field order; fields that hold client or kernel
// addresses (the window object, the context handle, buffer and record
// addresses) are pointer-sized, so every size is taken from sizeof, never
// typed in. Offsets are those of the structures below; the kernel checks
// every size before it touches a record.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Escape numbers and answers -------------------------------------------

#ifndef QUERYESCSUPPORT
#define QUERYESCSUPPORT 8
#endif
#ifndef OPENGL_CMD
#define OPENGL_CMD 4352
#endif
#ifndef OPENGL_GETINFO
#define OPENGL_GETINFO 4353
#endif
#ifndef WNDOBJ_SETUP
#define WNDOBJ_SETUP 4354
#endif
#define ESC_READ_REGISTER 17001
#define ESC_WRITE_REGISTER 17002
#define ESC_LOAD_GAMMA_RAMP 17003
#define ESC_RESET_GAMMA_RAMP 17004
#ifndef ESC_RELOAD_OPENGL
#define ESC_RELOAD_OPENGL 17010
#endif

// Escapes answer 1 for success, 0 for failure; while a mode change has two
// devices attached, OPENGL_CMD, WNDOBJ_SETUP and ESC_READ_REGISTER answer
// this value and the sender repeats the call.
#define OGL_ESCAPE_BUSY 0x11223344

// ---- The OPENGL_CMD frame ---------------------------------------------------

// Header flags bit 0: the engine puts the window object of the device
// context's window into windowObject. The kernel uses windowObject only when
// the engine supplied it.
#define OGLCMD_FLAG_WINDOW_OBJECT 0x1u

struct OglCmdHeader {
  uint32_t subCommand;     // 1 to 63
  uint32_t flags;          // OGLCMD_FLAG_WINDOW_OBJECT
  uintptr_t windowObject;  // engine-supplied window object (flags bit 0), else ignored
  uint32_t reserved;       // 0
  uint32_t contextHandle;  // kernel context handle from OGLCMD_CREATE_CONTEXT (a driver-object
                           // handle, which fits in 32 bits), 0 where none
};

// A record whose only field is one 32-bit word after the header; also the
// output form of the sub-commands that return a word after the header
// (OGLCMD_QUERY_OCCLUSION, OGLCMD_READ_REGISTER).
struct OglCmdWord {
  OglCmdHeader header;
  uint32_t value;
};

// ---- Records of the sub-commands (after the header) ------------------------

// OGLCMD_GET_DSM_NAME output: "tolvadsm" and a terminating zero.
#define OGL_DSM_NAME "tolvadsm"
struct OglDsmName {
  char name[9];
};
static_assert(sizeof(OglDsmName) == 9);

struct OglCmdCreateContext {
  OglCmdHeader header;
  uintptr_t diPublicContext;
  uintptr_t dsmPrivateContext;
  uintptr_t dsmPublicContext;
  uintptr_t oglContext;
};
// OGLCMD_CREATE_CONTEXT output: the kernel context handle.
struct OglContextHandleOut {
  uint32_t handle;
};

struct OglCmdScissorEnable {
  OglCmdHeader header;
  uint32_t enable;
};

struct OglCmdScissorBox {
  OglCmdHeader header;
  int32_t x, y, width, height;
};

// OGLCMD_READ_RECT, OGLCMD_WRITE_RECT.
#define OGL_RECT_PLANE_FRONT 0x1u
#define OGL_RECT_PLANE_BACK 0x2u
#define OGL_RECT_PLANE_DEPTH 0x4u
#define OGL_RECT_PLANE_STENCIL 0x8u
struct OglCmdRect {
  OglCmdHeader header;
  int32_t x, y;
  uint32_t width, height;
  uint32_t planes;
  uint32_t surfaceBytes; // byte length of the DsmSurface: bounds every store into it
  uintptr_t surface;     // client address of the DsmSurface
};

struct OglCmdSubmitCommands {
  OglCmdHeader header;
  uintptr_t start;    // client address of the filled part of a command buffer
  uint32_t byteCount; // whole packets
};

// OGLCMD_READ_COUNTERS output.
struct OglCounters {
  uint32_t counters[4];
};
static_assert(sizeof(OglCounters) == 16);

struct OglCmdClearBuffers {
  OglCmdHeader header;
  uint32_t mask; // 0x100 depth, 0x400 stencil, 0x4000 colour
  int32_t x, y, width, height; // window coordinates, y from the bottom; 0 size = whole window
};

struct OglCmdDescribeLayerPlane {
  OglCmdHeader header;
  int32_t pixelFormat;
  int32_t layerPlane;
  uint32_t bytes;
  uintptr_t descriptor; // client LAYERPLANEDESCRIPTOR
};

// OGLCMD_SET_LAYER_PALETTE, OGLCMD_GET_LAYER_PALETTE.
struct OglCmdLayerPalette {
  OglCmdHeader header;
  int32_t layerPlane;
  int32_t first;
  int32_t count;
  uintptr_t entries; // client COLORREF array
};

struct OglCmdRealizeLayerPalette {
  OglCmdHeader header;
  int32_t layerPlane;
  uint32_t realize;    // 0 = release
  uint32_t foreground; // the window is in the foreground
};

struct OglCmdSwapLayerBuffers {
  OglCmdHeader header;
  uint32_t planes;
};

// Output of the sub-commands that return one word (layer planes, textures).
struct OglResultWord {
  uint32_t value;
};

struct OglCmdAccum {
  OglCmdHeader header;
  uint32_t operation; // 0 clear, 0x100 accumulate, 0x101 load, 0x102 return, 0x103 multiply, 0x104 add
  float value;
  int32_t x, y, width, height;
  float red, green, blue, alpha; // accumulation clear colour (operation 0)
};

struct OglCmdReadFramebuffer {
  OglCmdHeader header;
  int32_t x, y;
  uint32_t width, height;
  uint32_t wordCount;
  uintptr_t destination;
};

// OGLCMD_DRAW_PIXELS, OGLCMD_DRAW_PIXELS_RGBA, OGLCMD_DRAW_PIXELS_RGB.
struct OglCmdDrawPixels {
  OglCmdHeader header;
  uintptr_t source;      // client DsmPixelBuffer
  uintptr_t destination; // client DsmPixelBuffer
};

// The 43 geometry-processor state registers, in this order: 0xEE2318;
// 0xEE2354, 0xEE2358; 0xEE220C to 0xEE2218; 0xEE2200 to 0xEE2208;
// 0xEE221C to 0xEE222C; 0xEE2000 to 0xEE2034; 0xEE2040 to 0xEE2074.
struct KdsmStateSnapshot {
  uint32_t words[43];
};
static_assert(sizeof(KdsmStateSnapshot) == 172);

struct OglCmdGetStateRegisters {
  OglCmdHeader header;
  uintptr_t snapshot; // client KdsmStateSnapshot
};

struct OglCmdAddDamageRect {
  OglCmdHeader header;
  int32_t x, y, width, height; // OpenGL window coordinates
};

// OGLCMD_GET_COMMAND_BUFFERS output: client addresses, 0 where none.
struct OglCommandBuffers {
  uintptr_t buffers[2];
};

struct OglCmdReadSetting {
  OglCmdHeader header;
  uintptr_t name;      // client zero-terminated byte string
  uintptr_t buffer;    // client value buffer
  uint32_t bufferSize;
  uintptr_t found;     // client u32: 1 when found and copied, else 0
};

// Pixel-store half (pack or unpack) as the client driver keeps it.
struct OglPixelStoreWire {
  uint8_t swapBytes;
  uint8_t lsbFirst;
  uint8_t pad[2];
  int32_t rowLength, skipRows, skipPixels, alignment, skipImages, imageHeight;
};
static_assert(sizeof(OglPixelStoreWire) == 28);

// Pixel-transfer state as the client driver keeps it (19 words).
struct OglPixelTransferWire {
  uint32_t unused[2];
  uint8_t mapColor;
  uint8_t mapStencil;
  uint8_t pad[2];
  int32_t indexShift, indexOffset;
  float redScale, redBias, greenScale, greenBias, blueScale, blueBias, alphaScale, alphaBias;
  float depthScale, depthBias;
  float zoomX, zoomY;
  uint32_t transferTerms;
  uint32_t zoomFlags;
};
static_assert(sizeof(OglPixelTransferWire) == 76);

// One pixel map: I_TO_I, S_TO_S, I_TO_R, I_TO_G, I_TO_B, I_TO_A, R_TO_R,
// G_TO_G, B_TO_B, A_TO_A in that order.
struct OglPixelMapWire {
  uint32_t size;
  uintptr_t table; // client address
};

// The board's pixel form of the buffer a read-pixels record reads.
enum : uint32_t {
  OGL_READ_ACCESS_INDEX = 0,   // 8-bit colour index, four a word, the first in the top byte
  OGL_READ_ACCESS_RGB332 = 4,  // one word a pixel: red bits 5-7, green 13-15, blue 22-23
  OGL_READ_ACCESS_RGB444 = 5,  // red bits 4-7, green 12-15, blue 20-23
  OGL_READ_ACCESS_RGB888 = 7,  // red bits 0-7, green 8-15, blue 16-23
  OGL_READ_ACCESS_DEPTH = 20,  // one 32-bit depth word a pixel
  OGL_READ_ACCESS_STENCIL = 21 // 8-bit stencil, four a word
};
struct OglCmdReadPixelsPacked {
  OglCmdHeader header;
  OglPixelStoreWire pack;
  OglPixelTransferWire transfer;
  OglPixelMapWire maps[10];
  uint32_t accessMode;
  int32_t x, y;
  uint32_t width, height;
  uint32_t format, type;
  uintptr_t destination;
};

// The texture-definition request behind sub-commands 51 to 54.
#define TEXTURE_REQUEST_MAGIC 0x42420000u
struct TextureRequest {
  uint32_t magic;
  uint32_t command; // 3 define, 4 get slot, 5 changed, 6 delete
  uint32_t flags;
  uint32_t processId;
  uint32_t handle;
  int32_t slot;
  uintptr_t level0Data; // client address of the texel storage
  uint16_t priority;
  uint16_t levels;
  uint16_t dimension;
  uint16_t width;
  uint16_t height;
  uint16_t depth;
  uint16_t hwTexelFormat;
};

struct OglCmdTextureRequest {
  OglCmdHeader header;
  uintptr_t request; // client TextureRequest
};

struct OglCmdTextureSlotOp {
  OglCmdHeader header;
  uint32_t operation; // 0 lock, 1 unlock, 2 mark modified, 3 set priority
  int32_t slot;
  uint32_t processId;
  uint32_t handle;
  uint16_t priority;
};

struct OglCmdTextureSubImage {
  OglCmdHeader header;
  uintptr_t textureObject; // client OglTextureObject
  uint32_t level;
  int32_t x, y;
  uint32_t width, height;
  uintptr_t source;
  uintptr_t handleNode; // client DsmTextureHandleNode
  int32_t sourceCode;
  uint32_t rowSkip;
};

struct OglCmdTextureCopySubImage {
  OglCmdHeader header;
  uintptr_t textureObject;
  uint32_t level;
  int32_t x, y;
  int32_t fbX, fbY;
  uint32_t width, height;
  uintptr_t handleNode;
};

struct OglCmdTextureLoad {
  OglCmdHeader header;
  uintptr_t textureObject;
  uintptr_t handleNode;
};

struct OglCmdTextureFreeProcess {
  OglCmdHeader header;
  uint32_t processId;
};

struct OglCmdTextureDumpTables {
  OglCmdHeader header;
  uintptr_t slotGroups;
  uintptr_t objects;
  uintptr_t pageOwner;
};

// ---- The sub-command table --------------------------------------------------

// How the kernel context is bound before a handler runs.
enum OglBindClass : uint8_t {
  OGL_BIND_NONE,      // the handler runs at once
  OGL_BIND_LOCK,      // context lock (result ignored), handler
  OGL_BIND_LOCK_COPY, // context lock, window copy, handler
  OGL_BIND_GUARDED,   // lock and copy; the handler only when some of the window is visible
  OGL_BIND_SUBMIT,    // lock; the handler learns whether nothing is visible
  OGL_BIND_BIND,      // OGLCMD_BIND_CONTEXT: overlay draw mask taken back, then lock
  OGL_BIND_ATTACH,    // OGLCMD_ATTACH_WINDOW: attach, lock, window copy
  OGL_BIND_LOCK_OVERLAY_COPY, // lock; window copy only in soft-image-overlay mode
  OGL_BIND_GUARDED_READ, // lock and copy, the scissor left out (it limits fragments, not reads); the
                         // handler always, covered pixels reading 0
};

// X(number, NAME, bind class, input bytes, output bytes, needs the engine's
// window object). Input bytes count from the start of the record (header
// included); output bytes are the least the handler writes (0: none).
// Numbers not listed (4, 7, 15, 18, 30, 40 to 49, 55, 56) are reserved.
#define OGLCMD_TABLE(X)                                                                         \
  X(1, GET_DSM_NAME, OGL_BIND_NONE, sizeof(OglCmdHeader), sizeof(OglDsmName), 0)                \
  X(2, CREATE_CONTEXT, OGL_BIND_NONE, sizeof(OglCmdCreateContext), sizeof(OglContextHandleOut), 0) \
  X(3, DELETE_CONTEXT, OGL_BIND_NONE, sizeof(OglCmdHeader), 0, 0)                               \
  X(5, BIND_CONTEXT, OGL_BIND_BIND, sizeof(OglCmdHeader), 0, 0)                                 \
  X(6, ATTACH_WINDOW, OGL_BIND_ATTACH, sizeof(OglCmdHeader), 0, 1)                              \
  X(8, SET_SCISSOR_ENABLE, OGL_BIND_LOCK, sizeof(OglCmdScissorEnable), 0, 0)                    \
  X(9, SET_SCISSOR_BOX, OGL_BIND_LOCK, sizeof(OglCmdScissorBox), 0, 0)                          \
  X(10, QUERY_OCCLUSION, OGL_BIND_LOCK, sizeof(OglCmdWord), sizeof(OglCmdWord), 0)              \
  X(11, READ_RECT, OGL_BIND_LOCK_COPY, sizeof(OglCmdRect), 0, 1)                                \
  X(12, WRITE_RECT, OGL_BIND_LOCK_COPY, sizeof(OglCmdRect), 0, 1)                               \
  X(13, SUBMIT_COMMANDS, OGL_BIND_SUBMIT, sizeof(OglCmdSubmitCommands), 0, 0)                   \
  X(14, READ_COUNTERS, OGL_BIND_NONE, sizeof(OglCmdHeader), sizeof(OglCounters), 0)             \
  X(16, NOP, OGL_BIND_NONE, sizeof(OglCmdHeader), 0, 0)                                         \
  X(17, CLEAR_BUFFERS, OGL_BIND_GUARDED, sizeof(OglCmdClearBuffers), 0, 0)                      \
  X(19, DESCRIBE_LAYER_PLANE, OGL_BIND_NONE, sizeof(OglCmdDescribeLayerPlane), sizeof(OglResultWord), 0) \
  X(20, SET_LAYER_PALETTE, OGL_BIND_NONE, sizeof(OglCmdLayerPalette), sizeof(OglResultWord), 1) \
  X(21, GET_LAYER_PALETTE, OGL_BIND_NONE, sizeof(OglCmdLayerPalette), sizeof(OglResultWord), 1) \
  X(22, REALIZE_LAYER_PALETTE, OGL_BIND_NONE, sizeof(OglCmdRealizeLayerPalette), sizeof(OglResultWord), 1) \
  X(23, SWAP_LAYER_BUFFERS, OGL_BIND_NONE, sizeof(OglCmdSwapLayerBuffers), sizeof(OglResultWord), 1) \
  X(24, ACCUM, OGL_BIND_GUARDED, sizeof(OglCmdAccum), 0, 0)                                     \
  X(25, READ_REGISTER, OGL_BIND_LOCK_OVERLAY_COPY, sizeof(OglCmdWord), sizeof(OglCmdWord), 0)   \
  X(26, READ_FRAMEBUFFER, OGL_BIND_GUARDED_READ, sizeof(OglCmdReadFramebuffer), 0, 0)           \
  X(27, DRAW_PIXELS, OGL_BIND_GUARDED, sizeof(OglCmdDrawPixels), 0, 0)                          \
  X(28, NOP_BOUND_28, OGL_BIND_GUARDED, sizeof(OglCmdHeader), 0, 0)                             \
  X(29, GET_STATE_REGISTERS, OGL_BIND_LOCK, sizeof(OglCmdGetStateRegisters), 0, 0)              \
  X(31, APPLY_COLOR_SETTINGS, OGL_BIND_NONE, sizeof(OglCmdHeader), 0, 0)                        \
  X(32, NOP_BOUND_32, OGL_BIND_GUARDED, sizeof(OglCmdHeader), 0, 0)                             \
  X(33, DRAW_PIXELS_RGBA, OGL_BIND_GUARDED, sizeof(OglCmdDrawPixels), 0, 0)                     \
  X(34, DRAW_PIXELS_RGB, OGL_BIND_GUARDED, sizeof(OglCmdDrawPixels), 0, 0)                      \
  X(35, APPLY_STEREO_SETTINGS, OGL_BIND_NONE, sizeof(OglCmdHeader), 0, 0)                       \
  X(36, ADD_DAMAGE_RECT, OGL_BIND_LOCK, sizeof(OglCmdAddDamageRect), 0, 1)                      \
  X(37, GET_COMMAND_BUFFERS, OGL_BIND_NONE, sizeof(OglCmdHeader), sizeof(OglCommandBuffers), 0) \
  X(38, READ_SETTING, OGL_BIND_NONE, sizeof(OglCmdReadSetting), 0, 0)                           \
  X(39, READ_PIXELS_PACKED, OGL_BIND_GUARDED_READ, sizeof(OglCmdReadPixelsPacked), 0, 0)        \
  X(50, TEXTURE_INIT, OGL_BIND_LOCK, sizeof(OglCmdHeader), sizeof(OglResultWord), 0)            \
  X(51, TEXTURE_DEFINE, OGL_BIND_LOCK, sizeof(OglCmdTextureRequest), sizeof(OglResultWord), 0)  \
  X(52, TEXTURE_GET_SLOT, OGL_BIND_LOCK, sizeof(OglCmdTextureRequest), sizeof(OglResultWord), 0) \
  X(53, TEXTURE_CHANGED, OGL_BIND_LOCK, sizeof(OglCmdTextureRequest), sizeof(OglResultWord), 0) \
  X(54, TEXTURE_DELETE, OGL_BIND_LOCK, sizeof(OglCmdTextureRequest), sizeof(OglResultWord), 0)  \
  X(57, TEXTURE_SLOT_OP, OGL_BIND_NONE, sizeof(OglCmdTextureSlotOp), sizeof(OglResultWord), 0)  \
  X(58, TEXTURE_SUBIMAGE, OGL_BIND_LOCK, sizeof(OglCmdTextureSubImage), 0, 0)                   \
  X(59, TEXTURE_COPY_SUBIMAGE, OGL_BIND_LOCK_COPY, sizeof(OglCmdTextureCopySubImage), 0, 0)     \
  X(60, TEXTURE_LOAD, OGL_BIND_LOCK, sizeof(OglCmdTextureLoad), 0, 0)                           \
  X(61, TEXTURE_FREE_PROCESS, OGL_BIND_NONE, sizeof(OglCmdTextureFreeProcess), 0, 0)            \
  X(62, GET_TEXTURE_MEMORY, OGL_BIND_NONE, sizeof(OglCmdHeader), sizeof(OglResultWord), 0)      \
  X(63, TEXTURE_DUMP_TABLES, OGL_BIND_NONE, sizeof(OglCmdTextureDumpTables), 0, 0)

enum OglCmdNumber : uint32_t {
#define OGLCMD_ENUM_ROW(number, name, bind, in, out, window) OGLCMD_##name = number,
  OGLCMD_TABLE(OGLCMD_ENUM_ROW)
#undef OGLCMD_ENUM_ROW
  OGLCMD_FIRST = 1,
  OGLCMD_LAST = 63,
};

// One row of the table, indexed by sub-command number (0 and the reserved
// numbers have name == nullptr).
struct OglCmdInfo {
  const char *name;
  OglBindClass bind;
  uint32_t inBytes;
  uint32_t outBytes;
  bool needsWindowObject;
};

namespace ogl_escape_detail {
struct OglCmdInfoTable {
  OglCmdInfo rows[OGLCMD_LAST + 1];
};
constexpr OglCmdInfoTable makeOglCmdInfoTable() {
  OglCmdInfoTable table{};
#define OGLCMD_INFO_ROW(number, name, bind, in, out, window) \
  table.rows[number] = OglCmdInfo{"OGLCMD_" #name, bind, uint32_t(in), uint32_t(out), window != 0};
  OGLCMD_TABLE(OGLCMD_INFO_ROW)
#undef OGLCMD_INFO_ROW
  return table;
}
} // namespace ogl_escape_detail

inline constexpr ogl_escape_detail::OglCmdInfoTable kOglCmdInfo = ogl_escape_detail::makeOglCmdInfoTable();

// The row of sub-command s, or nullptr for a reserved or out-of-range number.
constexpr const OglCmdInfo *oglCmdInfo(uint32_t s) {
  return (s >= OGLCMD_FIRST && s <= OGLCMD_LAST && kOglCmdInfo.rows[s].name) ? &kOglCmdInfo.rows[s] : nullptr;
}

// ---- Records of the other escapes ------------------------------------------

// OPENGL_GETINFO: input one u32 query (0); output u32 2, u32 1, then the
// display driver's wide-character name from byte 8.
struct OglGetInfoOutput {
  uint32_t infoVersion;   // 2
  uint32_t driverVersion; // 1
  char16_t driverName[262];
};
static_assert(sizeof(OglGetInfoOutput) == 532);
#define OGL_GETINFO_NAME_LIMIT 522 // deviceNameBytes must stay below this

// WNDOBJ_SETUP input.
struct OglWndobjSetup {
  uintptr_t window; // window handle
  int32_t pixelFormat;
};

// ESC_READ_REGISTER input: one u32 byte offset; output one u32 word.
// ESC_WRITE_REGISTER input:
struct EscWriteRegister {
  uint32_t offset;
  uint32_t value;
};
static_assert(sizeof(EscWriteRegister) == 8);

// ESC_LOAD_GAMMA_RAMP input: 256 words each of red, green and blue; bits 8
// to 15 of each word are the entry.
struct EscGammaRamp {
  uint32_t red[256];
  uint32_t green[256];
  uint32_t blue[256];
};
static_assert(sizeof(EscGammaRamp) == 3072);

// The register space the register escapes reach: byte offsets 0 to
// 0xFFFFFC, 4-byte aligned; writes only from 0x400000 (the register window).
#define OGL_REGISTER_SPACE_LAST 0xFFFFFCu
#define OGL_REGISTER_WINDOW_FIRST 0x400000u
