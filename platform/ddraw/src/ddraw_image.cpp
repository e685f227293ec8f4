// The DirectDraw image: an entry that succeeds and a table whose functions
// answer as a board with one heap of video memory and no FourCC codes would
// (the records behind the other pointers are left alone).
#include <atomic>

#include "ddraw/ddraw.h"
#include "drv_board.h"

namespace {

std::atomic<uint32_t> initCalls{0}, enableCalls{0}, disableCalls{0};

BOOL getDirectDrawInfo(DHPDEV device, DD_HALINFO *halInfo, DWORD *heapCount, VIDEOMEMORY *memoryList, DWORD *fourCCCount,
                       DWORD *fourCCs) {
  if (heapCount) *heapCount = 1;
  if (fourCCCount) *fourCCCount = 0;
  return TRUE;
}

BOOL enableDirectDraw(DHPDEV device, DD_CALLBACKS *callbacks, DD_SURFACECALLBACKS *surfaceCallbacks,
                      DD_PALETTECALLBACKS *paletteCallbacks) {
  enableCalls++;
  return TRUE;
}

void disableDirectDraw(DHPDEV device) { disableCalls++; }

} // namespace

int32_t vtDDraw_init(DrvDirectDrawInitArgs *args, DrvDirectDrawTable *table) {
  initCalls++;
  if (!args || !args->board || !table) return -1;
  table->getDirectDrawInfo = getDirectDrawInfo;
  table->enableDirectDraw = enableDirectDraw;
  table->disableDirectDraw = disableDirectDraw;
  return 0;
}

uint32_t vtDDraw_initCount(void) { return initCalls.load(); }
uint32_t vtDDraw_enableCount(void) { return enableCalls.load(); }
uint32_t vtDDraw_disableCount(void) { return disableCalls.load(); }
