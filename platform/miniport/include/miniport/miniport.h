// The board's video miniport (pf_miniport.so): the control codes the display
// driver and the kernel module send with EngDeviceIoControl, over one board
// model and the shared registry. The engine opens one miniport device per
// board and passes it (as the miniport handle) to DrvEnablePDEV; its
// EngDeviceIoControl forwards to miniport_ioControl.
//
// Registry: the device's values live under
//   HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\VtLumoraQL\Device<N>
// (N the board number). Control codes 0x232010 / 0x232014 read and write
// values there; 0x234010 reads the subkey "OpenGL" from
//   HKEY_CURRENT_USER\Software\Vantrel\VtLumoraQL\OpenGL\DriverConfig, then
//   HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\VtLumoraQL\OpenGL\DriverConfig.
// Text values are delivered as UTF-16 characters, REG_DWORD as 4 bytes; for
// 0x234010 a text value that does not fit is cut and stays terminated.
//
// The board itself is configured by values of the same Device<N> key, each
// optional (defaults in board.h): "Board.PciBus", "Board.PciDevice",
// "Board.PciIdentifier", "Board.Bar0", "Board.Bar2", "Board.IdWord",
// "Board.TextureBanks" (REG_DWORD). The PCI configuration ports 0xCF8/0xCFC
// answer the identifier and the two BARs of every open board.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"

#define MINIPORT_API extern "C" __attribute__((visibility("default")))

// Control codes and their records (DrvBoardInfo, DrvModeEntry,
// DrvApertureRange, DrvRegValueRequest, DrvOglSettingRequest) are the display
// driver's, in include/drv_board.h.

// Results (0 is success).
#define MINIPORT_OK 0u
#define MINIPORT_ERROR_INVALID_FUNCTION 1u
#define MINIPORT_ERROR_NOT_FOUND 2u
#define MINIPORT_ERROR_INVALID_PARAMETER 87u
#define MINIPORT_ERROR_INSUFFICIENT_BUFFER 122u
#define MINIPORT_ERROR_NOT_MAPPED 487u

// Output of IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES.
struct MiniportModeCount {
  uint32_t modeCount;
  uint32_t modeEntryBytes;
};
static_assert(sizeof(MiniportModeCount) == 8);

typedef struct MiniportDevice MiniportDevice;

struct MiniportOptions {
  uint32_t boardNumber; // 0..3: the Device<N> key and byte 0 of the board information
  // Not NULL: use this board instead of creating one from the registry (the
  // device does not destroy it).
  Board *board;
};
// Opens the device (creating its board from the registry unless one is
// given); NULL when the number is taken or out of range or the board cannot
// be created.
MINIPORT_API MiniportDevice *miniport_open(const MiniportOptions *options);
MINIPORT_API void miniport_close(MiniportDevice *device);
MINIPORT_API Board *miniport_board(MiniportDevice *device);
MINIPORT_API MiniportDevice *miniport_byBoardNumber(uint32_t boardNumber);

// One control call, method-buffered: input and output are the caller's
// buffers (either may be NULL with size 0). *bytesReturned (may be NULL) gets
// the bytes written to the output. Returns 0 on success.
MINIPORT_API uint32_t miniport_ioControl(MiniportDevice *device, uint32_t code, const void *input,
                                         uint32_t inputSize, void *output, uint32_t outputSize,
                                         uint32_t *bytesReturned);

// Ranges currently mapped through IOCTL_DRV_MAP_RANGES and not unmapped, for
// leak checks.
MINIPORT_API uint32_t miniport_mappedRangeCount(MiniportDevice *device);
// Resets seen (IOCTL_VIDEO_RESET_DEVICE), for tests.
MINIPORT_API uint32_t miniport_resetCount(MiniportDevice *device);
// Makes the control codes answer failure (code 0 for every code), for tests.
MINIPORT_API void miniport_failCode(MiniportDevice *device, uint32_t code, bool fail);
