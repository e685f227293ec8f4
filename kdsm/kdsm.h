// The kernel OpenGL module's internal interface: the current board, register
// access, settings, colour maps, window IDs and plane fills, and the escape
// dispatcher. Everything runs in the caller's thread inside the engine's
// escape, pixel-format and swap calls, which the engine serialises.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board_registers.h"
#include "drv_board.h"
#include "engine/eng.h"
#include "ogl_escape.h"

// ---------------------------------------------------------------------------
// The current board: set by kq14_init and re-pointed by every escape to the
// board of the calling device.

extern DrvBoardRecord *g_kdsmBoard;
// 1 when TM_DMA is off (read by the texel download).
extern uint32_t g_textureDmaOff;

// The published context words: client addresses of the records of the
// context last locked, exported under these names.
extern "C" uintptr_t vtOgl_context;
extern "C" uintptr_t vtDsm_privateContext;
extern "C" uintptr_t vtDi_publicContext;

// The module's entry.
extern "C" uint32_t kq14_init(const DrvOglInitArgs *args, DrvOglTable *table);

inline DrvModulePrivate *kdsmModule() { return g_kdsmBoard->block.modulePrivate; }
inline const DrvModeEntry &kdsmMode() { return g_kdsmBoard->block.mode; }

// ---------------------------------------------------------------------------
// Register access by board address (0 .. 0xFFFFFC), through the board's I/O
// layer at registerBase + address.

uint32_t vtKdsm_readReg(uint32_t address);
void vtKdsm_writeReg(uint32_t address, uint32_t value);
// The board service's acquire-hardware operation: true with the board idle
// and safe to program; false when the board does not answer (every caller
// then declines before its first write).
bool vtKdsm_acquireHardware();
// Every routine that wrote registers ends with this, so that the display
// driver polls the FIFO again.
inline void vtKdsm_fifoDone() { kdsmModule()->fifoFreeCount = 0; }

// ---------------------------------------------------------------------------
// Settings under the subkey "OpenGL", read through the miniport.

uint32_t vtKdsm_readSetting(const char *name, void *buffer, uint32_t size);
// The one place where a setting's wide text becomes the byte text the
// device module reads (OGLCMD_READ_SETTING): up to the NUL or `count`
// characters, at most bytes - 1 of them, then a NUL; characters outside
// ASCII become '?', so that no other character passes for a letter.
// Answers the characters written before the NUL.
size_t vtKdsm_narrowSetting(const char16_t *text, size_t count, char *out, size_t bytes);
// The boolean rule: a missing value gives the default; with default on the
// value is on unless its first character is 'F', with default off it is on
// only when its first character is 'T'.
uint32_t vtKdsm_readBoolSetting(const char *name, uint32_t defaultOn);

// How a text setting becomes a switch.
enum KdsmSwitchRule : uint8_t {
  KDSM_ON_IF_T,     // on only when the first character is 'T'
  KDSM_ON_UNLESS_F, // on unless the first character is 'F'
};
// X(name, buffer bytes, value when missing, rule when present)
#define KDSM_SWITCH_SETTINGS(X)                        \
  X(PixelFormatAlpha, 256, 0, KDSM_ON_IF_T)            \
  X(PixelFormatDepth32, 256, 0, KDSM_ON_IF_T)          \
  X(FastBufferSwaps, 256, 0, KDSM_ON_IF_T)             \
  X(ColorIndexAcceleration, 256, 0, KDSM_ON_IF_T)      \
  X(ColorRecovery, 12, 1, KDSM_ON_UNLESS_F)            \
  X(SoftImageOverlay, 256, 0, KDSM_ON_IF_T)            \
  X(MS_Conformant_Overlays, 256, 0, KDSM_ON_UNLESS_F)  \
  X(DrawAllGdiBuffers, 256, 0, KDSM_ON_IF_T)           \
  X(NoTearing, 256, 0, KDSM_ON_IF_T)                   \
  X(StereoSyncEnabled, 12, 0, KDSM_ON_IF_T)            \
  X(TM_DMA, 512, 1, KDSM_ON_UNLESS_F)                  \
  X(DO_TIMEOUT, 512, 0, KDSM_ON_IF_T)

enum KdsmSwitch : uint8_t {
#define KDSM_SWITCH_ENUM(name, bytes, missing, rule) KDSM_SWITCH_##name,
  KDSM_SWITCH_SETTINGS(KDSM_SWITCH_ENUM)
#undef KDSM_SWITCH_ENUM
  KDSM_SWITCH_COUNT
};
struct KdsmSwitchInfo {
  const char *name;
  uint32_t bufferBytes;
  uint32_t whenMissing;
  KdsmSwitchRule rule;
};
extern const KdsmSwitchInfo kKdsmSwitches[KDSM_SWITCH_COUNT];
// Reads one switch by its row.
uint32_t vtKdsm_readSwitch(KdsmSwitch which);
// The switch rule on the first character of a found text value.
uint32_t vtKdsm_switchValue(KdsmSwitchRule rule, char16_t first);

// The chip count: NUM_TOVRICK as decimal text (count = 2 x value, at least
// 2, at most 6, a negative value gives 6); without it 4 when the word at
// board address 0 is the four-chip identification word, else 6.
uint32_t vtKdsm_chipCount();
// The chip count of a NUM_TOVRICK text (wide characters, up to the NUL or
// `count` characters).
uint32_t vtKdsm_chipCountFromText(const char16_t *text, size_t count);
// Gamma percent of GammaRed, GammaGreen, GammaBlue (100 when missing),
// times 0.01.
void vtKdsm_readGamma(double factors[3]);

// ---------------------------------------------------------------------------
// Start-up, mode change, colour maps and stereo.

void vtKdsm_startUp();
void vtKdsm_modeChanged();
void vtKdsm_setupColor();
void vtKdsm_applyColorSettings();
uint32_t vtKdsm_applyStereoSettings();
// Loads the overlay colour map (or the soft overlay's) from the palette of
// the window that owns it, if any: after a mode change's colour set-up.
void vtKdsm_reloadOverlayMap();
// windowIdCount for the current mode.
uint32_t vtKdsm_windowIdCountForMode(const DrvModeEntry &mode);

// Colour maps: map n (1, 2, 3) takes 256 words (red << 16 | green << 8 | blue).
void vtKdsm_loadColorMap(uint32_t map, const uint32_t entries[256]);
// The ramps, as words for a colour map.
void vtKdsm_trueColorRamp(const uint8_t *gammaTable, const double factors[3], uint32_t out[256]);
void vtKdsm_ramp332(const double factors[3], uint32_t out[256]);
void vtKdsm_loadTrueColorMap(uint32_t map);
void vtKdsm_load332ColorMap(uint32_t map);
void vtKdsm_clearOverlayColorMap();

// ---------------------------------------------------------------------------
// Window IDs and plane fills.

// A rectangle in screen pixels, right and bottom exclusive.
struct KdsmRect {
  int32_t left, top, right, bottom;
};

// The board's planes hold 2048 rows of 2048 pixels; the pixel port's
// window-relative addressing has rows of as many pixels.
constexpr int32_t KDSM_PLANE_PIXELS = 2048;
// What a rectangle the module sends to the board may reach: the current
// mode's screen, which the planes hold.
KdsmRect vtKdsm_screenBounds();
// Clamps a rectangle to the screen bounds; false (rectangle unchanged) when
// nothing of it is left.
bool vtKdsm_clampToScreen(KdsmRect &rect);

// The window's ID for a format (its descriptor): one of its own while any is
// free, else the shared ID of the mode.
uint32_t vtKdsm_allocWindowId(const PIXELFORMATDESCRIPTOR &descriptor);
uint32_t vtKdsm_sharedWindowId(const PIXELFORMATDESCRIPTOR &descriptor);
void vtKdsm_releaseWindowId(uint32_t id);
uint32_t vtKdsm_ownsWindowId(uint32_t id);
uint32_t vtKdsm_partnerWindowId(uint32_t id);
// The window-ID fill of each rectangle, in list order.
void vtKdsm_paintWindowId(const KdsmRect *rects, uint32_t count, uint32_t id);

// The plane fills (x0, y0, x1, y1 in screen pixels, high corner exclusive).
// Each answers false, having written nothing, when the board does not
// answer.
bool vtKdsm_fillWindowId(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t id);
bool vtKdsm_clearWindowIdPlane(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value);
bool vtKdsm_fillOverlay(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, uint32_t mask);
bool vtKdsm_fillOverlayRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, uint32_t mask);
bool vtKdsm_fillClipMask(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value);
// Clears every plane a window keeps at the pixels of the rectangle (both
// colour buffers, depth, stencil, overlay and overlay region) to 0: pixels a
// window newly owns hold nothing of the window that had them before.
bool vtKdsm_clearExposedPixels(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The pixels a moved window takes along (back buffer, depth and stencil),
// held in pool memory between the two halves of the move: they are read
// from their old places when the window's new region is told, before any
// window of the same change clears or takes pixels, and written to their new
// places after every clear of the change, so that no window's move or clear
// reaches the pixels another window's move is still to read.
struct KdsmMovedPixels;
// Reads the pixels that move into the rectangle (screen pixels of the new
// region) from dx, dy back and puts them on the chain: depth and stencil
// always, the back buffer unless GDI draws into both buffers (and so moves
// it itself) or the mode is 32 bits at 1600 wide; nothing where the
// rectangle or its source leaves the screen (that part), or when memory or
// the board fails.
void vtKdsm_takeMovedPixels(KdsmMovedPixels **chain, const KdsmRect &to, int32_t dx, int32_t dy);
// Writes every rectangle of the chain to its new place, then frees it.
void vtKdsm_placeMovedPixels(KdsmMovedPixels *chain);
void vtKdsm_freeMovedPixels(KdsmMovedPixels *chain);
// The copy swap's copy of one rectangle from the back buffer to the front.
void vtKdsm_blitBackToFront(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// ---------------------------------------------------------------------------
// The escape dispatcher.

ULONG vtKdsm_escape(SURFOBJ *surface, ULONG escape, ULONG inputSize, void *input, ULONG outputSize, void *output);

// One OPENGL_CMD call as the handlers see it: a kernel copy of the record
// (the whole row size, read once), the engine's output buffer and the
// binding result.
struct KdsmCommand {
  const OglCmdHeader *header; // start of the record copy
  const uint8_t *record;      // the same bytes
  uint32_t recordBytes;       // the row's input size
  uint8_t *output;            // at least the row's output size, or null
  uint32_t outputBytes;
  uint32_t nothingVisible;    // the context lock's answer (submit class)
  // The engine's window object, null unless the engine supplied it.
  WNDOBJ *window;
};
typedef ULONG (*KdsmCommandHandler)(KdsmCommand &command);
// The handler of sub-command s, null while none is built (the escape then
// answers 0).
KdsmCommandHandler vtKdsm_commandHandler(uint32_t s);

// The binding of kernel contexts (context_binding.cpp): the context lock
// answers 0 when some of the window is visible, 1 when nothing is or the
// handle cannot be locked.
uint32_t vtKdsm_bindContext(const OglCmdHeader &header);
// The same lock with the context's scissor test left out of the clip (for
// reads, which the scissor does not limit); the context keeps its scissor.
uint32_t vtKdsm_bindContextUnscissored(const OglCmdHeader &header);
void vtKdsm_syncWindowGeometry(uint32_t handle);
void vtKdsm_attachWindow(uint32_t handle, WNDOBJ *window);
// At OGLCMD_BIND_CONTEXT in soft-image-overlay mode: the overlay draw mask
// of the context being bound goes back into overlayDrawMask.
void vtKdsm_takeOverlayDrawMask(uint32_t handle);

// The small handlers.
// A register word of the board's current context; 0 for an offset outside
// the register space or a port whose reads hand out pixels.
ULONG vtKdsm_readRegister(uint32_t offset, uint32_t *word);
uint32_t vtKdsm_queryOcclusion(uint32_t count);
void vtKdsm_getStateRegisters(uintptr_t clientSnapshot);
// The pixel-format entries of the table (pixel_format.cpp, window.cpp).
LONG vtKdsm_describePixelFormat(DHPDEV device, LONG format, ULONG bytes, PIXELFORMATDESCRIPTOR *pfd);
BOOL vtKdsm_setPixelFormat(SURFOBJ *surface, LONG format, HWND window);
BOOL vtKdsm_swapBuffers(SURFOBJ *surface, WNDOBJ *window);
ULONG vtKdsm_wndobjSetup(SURFOBJ *surface, const OglWndobjSetup &setup);

// The board address limit of the register escapes.
constexpr bool vtKdsm_validRegisterOffset(uint32_t offset) {
  return offset <= OGL_REGISTER_SPACE_LAST && (offset & 3u) == 0;
}
