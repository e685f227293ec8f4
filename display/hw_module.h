// The built-in hardware module: the board callbacks (probe, map, enable), the
// device callbacks (attach, select, detach), the mode table and mode set, the
// off-screen layout, the GDI register state and the primitive slots.
#pragma once

#include "board_registers.h"
#include "drv_board.h"
#include "engine/eng.h"

// Module-wide current state, set by select (and by enable for its board).
struct DrvHwCurrent {
  DrvPrimitiveTable *table;
  DrvBoardBlock *block;
  void *privateArea;
  DrvModulePrivate *mp;
  uint8_t *pixelPort;      // range 0
  uint8_t *registerWindow; // range 1: board address 0x400000
  uint8_t *lowerAperture;  // range 2: board address 0
  uint8_t *frameAperture;  // range 3
  DrvRangeMapper mapper;
  // Mode-set state.
  bool firstModeSet;
  bool restoreOnly;
  bool reapplyGuard;
  uint8_t lastClearedMode;
};
extern DrvHwCurrent g_hw;

extern const DrvModeEntry kDrvModeTable[DRV_MODE_COUNT];

// One row of the timing table.
struct DrvTimingRow {
  uint32_t timing[3]; // registers 0x800060, 0x800064, 0x800068
  uint32_t pllStart;
  uint32_t pllFinal;
  uint32_t last; // read by nothing
};
static_assert(sizeof(DrvTimingRow) == 24);
extern const DrvTimingRow kDrvTimingTable[DRV_TIMING_COUNT];

// Bounded waits: a board that does not answer within this many polls is
// marked dead.
#define DRV_BOARD_POLL_LIMIT 20000u
#define DRV_RESET_POLL_LIMIT 1000u
#define DRV_PLL_ATTEMPTS 21u

// The descriptor and the two functions of the miniport mapping.
int32_t vtDrv_hwModuleInit(const DrvRangeMapper *mapper, DrvHwModuleDesc *desc);

int32_t vtDrv_hwProbe(DrvBoardBlock *block);
int32_t vtDrv_hwMap(DrvBoardBlock *block);
int32_t vtDrv_hwEnable(DrvBoardBlock *block, uint32_t reset);
int32_t vtDrv_hwAttach(DrvPrimitiveTable *table);
int32_t vtDrv_hwSelect(DrvPrimitiveTable *table);
int32_t vtDrv_hwDetach(DrvPrimitiveTable *table);
// Unmaps the board's ranges when they are mapped (board release).
void vtDrv_hwUnmap(DrvBoardBlock *block);

int32_t vtDrv_readPciConfig(uint32_t bus, uint32_t device, uint32_t values[16]);
uint16_t vtDrv_findMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t refresh);
uint32_t vtDrv_setMode(uint32_t modeWord);
void vtDrv_reapplyMode(uint32_t modeWord);
void vtDrv_setDrawAllGdiBuffers(uint32_t flag);
bool vtDrv_restoreGdiState(void);
uint32_t vtDrv_checkPllLock(void);
void vtDrv_layoutOffscreen(const DrvModeEntry &row);
uint32_t vtDrv_readBoolSetting(const char *name, uint32_t defaultValue);
// For tests: the iterations of each PLL settling spin (default 1,000,000).
void vtDrv_setPllSpin(uint32_t iterations);

// Register access through the board I/O layer, by board address.
void vtDrv_writeReg(uint32_t address, uint32_t value);
uint32_t vtDrv_readReg(uint32_t address);
void vtDrv_writeLower(uint32_t address, uint32_t value); // board address below 0x400000
void vtDrv_busDelay(void);                               // one read of port 0x80

// FIFO rule: make room for n register writes (polling the free count when
// the cache runs short); false when the board stopped answering.
bool vtDrv_fifoReserve(uint32_t n);
// Waits until the free count is at least 0 and stores it.
bool vtDrv_fifoWait(void);
// The owner check: restores the GDI register state when another hardware
// context used the board; false when the board is dead.
bool vtDrv_ownerCheck(void);
// acquireHardware of the board service, when there is one; false when the
// board did not become idle.
bool vtDrv_acquireHardware(void);
bool vtDrv_boardDead(void);
void vtDrv_markDead(void);

// Primitive slots of this part of the driver.
int32_t vtDrv_findModeSlot(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t refresh);
int32_t vtDrv_loadPalette(uint32_t start, uint32_t count, const uint32_t *colors);
int32_t vtDrv_beginAccess(uint32_t dstCode, uint32_t srcCode);
int32_t vtDrv_endAccess(void);

// ---------------------------------------------------------------------------
// Drawing primitives (hw_primitives.cpp, hw_fills.cpp, hw_transfers.cpp,
// hw_text.cpp, hw_lines.cpp, hw_cursor.cpp).
//
// Results: 0 drawn; -2 declined before the first register or pixel write,
// so the graphics engine may draw the whole operation; -1 the board stopped
// answering after writing began (nothing may draw the operation again).
#define DRV_PRIM_DONE 0
#define DRV_PRIM_LOST (-1)
#define DRV_PRIM_DECLINED (-2)

typedef int32_t (*DrvBltFn)(DrvBltParams *params);

void vtDrv_installPrimitives(DrvPrimitiveTable *table);
void vtDrv_installDrawAllVariants(DrvPrimitiveTable *table, bool all);

// The owner check and room for n register writes, before a primitive's
// first write; false: decline.
bool vtDrv_primitiveBegin(uint32_t n);
// The mode word with bits 14-15 replaced by 0x8000 when the location code
// has bit 7 set (colour buffer 1).
uint32_t vtDrv_bufferMode(uint32_t mode, uint32_t code);
// (high << 16) | (low & 0xFFFF).
inline uint32_t vtDrv_pack(int32_t high, int32_t low) {
  return static_cast<uint32_t>(high) << 16 | (static_cast<uint32_t>(low) & 0xFFFFu);
}
uint32_t vtDrv_bytesPerPixel(void); // 4 at 32 bits per pixel, else 1

int32_t vtDrv_solidFill(DrvBltParams *params);
int32_t vtDrv_monoPatternFill(DrvBltParams *params);
int32_t vtDrv_colorPatternFill(DrvBltParams *params);
int32_t vtDrv_screenToScreen(DrvBltParams *params);
int32_t vtDrv_screenToHost(DrvBltParams *params);
int32_t vtDrv_hostToScreen(DrvBltParams *params);
int32_t vtDrv_hostToScreenAll(DrvBltParams *params);
int32_t vtDrv_indexed8ToScreen(DrvBltParams *params);
int32_t vtDrv_monoToScreen(DrvBltParams *params);
// The multi-pass split of a rop that mixes pattern, source and destination.
int32_t vtDrv_ropPasses(DrvBltParams *params, DrvBltFn sourceOperation);

int32_t vtDrv_textOpaqueRect(const DrvRect *rect, uint32_t color, uint32_t codes);
int32_t vtDrv_glyphExpand(int32_t x, int32_t y, uint32_t width, uint32_t height, const uint8_t *bits);
int32_t vtDrv_glyphRun(const DrvRect *bounds, uint32_t color, uint32_t codes);
int32_t vtDrv_endText(void);

int32_t vtDrv_polyline(DrvLineParams *params);
int32_t vtDrv_polylineAll(DrvLineParams *params);

int32_t vtDrv_setCursorShape(DrvCursorState *cursor);
int32_t vtDrv_moveCursor(DrvCursorState *cursor);
