// The board-service image (vtutils.so): shares a board between GDI and the
// OpenGL kernel contexts through hardware context ids and lends DMA buffers.
// The display driver loads it by the registry values "VtUtils.DriverName"
// (BOARDSVC_IMAGE_NAME) and "VtUtils.EntryPoint" (BOARDSVC_ENTRY_NAME) and
// calls the entry (a DrvUtilsEntryFn of include/drv_board.h) with the board's
// DrvBoardBlock; the entry fills the DrvBoardService slots of the board's
// DrvModulePrivate and hands back the shutdown function.
//
// How it works here:
//  - Context ids 1..BOARDSVC_MAX_CONTEXT_IDS; switchContext makes the board
//    model's owner the id (board_setOwner) and stores it in the owner word.
//    The model keeps each context's own values of the registers its streams
//    load and puts them back at the switch; freeing an id drops them. The
//    kernel-loaded window registers and GDI's state are still reloaded by
//    their callers after a switch.
//  - The four DMA buffers (two image buffers of 16384 bytes, two command
//    buffers of 65536) are shared memory with a kernel mapping; a client
//    mapping of the same pages is made by mapBufferForClient, at another
//    address, so the kernel address is never handed to a client.
//  - submitDma runs the buffer's packets through the board's DMA engine at
//    once, under the board's current owner; startReadDma and startImageDma
//    do their transfer at once too. A stalled board runs nothing: the buffer
//    stays busy, and waitBufferIdle / acquireHardware give up after a
//    bounded wait and answer nonzero.
#pragma once

#include <cstddef>
#include <cstdint>

#define BOARDSVC_API extern "C" __attribute__((visibility("default")))

#define BOARDSVC_IMAGE_NAME "vtutils.dll"
#define BOARDSVC_ENTRY_NAME "vtUtils_init"
#define BOARDSVC_MAX_CONTEXT_IDS 64
#define BOARDSVC_IMAGE_BUFFER_BYTES 16384u
#define BOARDSVC_COMMAND_BUFFER_BYTES 65536u

struct DrvUtilsInitArgs;
typedef struct DrvBoardBlock *DrvBoardBlockPtr;
typedef void (*BoardSvcShutdownFn)(DrvBoardBlockPtr *block);

// The entry (exported undecorated as vtUtils_init).
BOARDSVC_API int32_t vtUtils_init(DrvUtilsInitArgs *args, BoardSvcShutdownFn *shutdown);

// For tests: services started and not shut down, and buffers allocated and not
// freed, across all boards.
BOARDSVC_API uint32_t vtUtils_liveServices(void);
BOARDSVC_API uint32_t vtUtils_liveBuffers(void);
// For tests: bounded waits spin at most this many times (default 100000).
BOARDSVC_API void vtUtils_setWaitLimit(uint32_t polls);
