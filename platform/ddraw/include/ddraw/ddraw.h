// The DirectDraw image (vtddraw.so): a stand-in for the outside DirectDraw
// sub-driver that the display driver loads by the registry values
// "DirectDraw.DriverName" (DDRAW_IMAGE_NAME) and "DirectDraw.EntryPoint"
// (DDRAW_ENTRY_NAME). Its entry (a DrvDirectDrawEntryFn of
// include/drv_board.h) answers 0 and fills the three-slot DrvDirectDrawTable:
//  - getDirectDrawInfo: fills the counts (one heap, no FourCC codes) and
//    answers TRUE;
//  - enableDirectDraw: answers TRUE (the display driver then gives up its
//    off-screen heap);
//  - disableDirectDraw: nothing.
#pragma once

#include <cstdint>

#define DDRAW_API extern "C" __attribute__((visibility("default")))

#define DDRAW_IMAGE_NAME "vtddraw.dll"
#define DDRAW_ENTRY_NAME "vtDDraw_init"

struct DrvDirectDrawInitArgs;
struct DrvDirectDrawTable;

DDRAW_API int32_t vtDDraw_init(DrvDirectDrawInitArgs *args, DrvDirectDrawTable *table);

// For tests: entry calls, and enable / disable calls seen.
DDRAW_API uint32_t vtDDraw_initCount(void);
DDRAW_API uint32_t vtDDraw_enableCount(void);
DDRAW_API uint32_t vtDDraw_disableCount(void);
