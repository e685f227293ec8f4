// The miniport's private state and the helpers its control codes share.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

#include "drv_board.h"
#include "miniport/miniport.h"
#include "registry/registry.h"

struct MiniportDevice {
  uint32_t number;
  Board *board;
  bool ownsBoard;
  uint32_t mappedRanges;
  uint32_t resets;
  std::set<uint32_t> failingCodes;
  std::mutex lock;
};

// The Device<N> key path under HKEY_LOCAL_MACHINE.
void miniportDeviceKey(uint32_t number, char *out, size_t size);

// The ten modes the board offers, in the display driver's row layout.
extern const DrvModeEntry kMiniportModes[];
extern const uint32_t kMiniportModeCount;

// Registry control codes (miniport_registry.cpp).
uint32_t miniportReadRegistry(MiniportDevice *d, const void *in, uint32_t inSize, void *out, uint32_t outSize,
                              uint32_t *returned);
uint32_t miniportWriteRegistry(MiniportDevice *d, const void *in, uint32_t inSize);
uint32_t miniportReadSetting(MiniportDevice *d, const void *in, uint32_t inSize);
