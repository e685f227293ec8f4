// Waiting for room in the board's command FIFO, and the reset of a FIFO
// that stopped draining. Both are bounded: a board that does not recover
// after a few resets is left, and the caller sends nothing more.
#include "board/io.h"
#include "texmem.h"

namespace {

constexpr uint32_t kPollLimitTimeout = 50000;     // polls with DO_TIMEOUT set
constexpr uint32_t kPollLimit = 10000000;         // polls otherwise
constexpr uint32_t kRecoveriesBeforeGivingUp = 3; // resets one wait may try
constexpr uint32_t kResetBit = 0x100;
constexpr uint32_t kLaneWord = 0x01010101u;
constexpr USHORT kDelayPort = 0x80;
// Polls of the reset bit after a FIFO reset before it counts as failed.
constexpr uint32_t kResetPollLimit = 100000;

int32_t freeEntries(uint32_t value) { return (int32_t(value) >> 1) - 10; }

} // namespace

bool vtKdsm_recoverFifo() {
  (void)vtKdsm_readReg(BOARD_REG_FIFO_RECOVER_READ);
  vtKdsm_writeReg(BOARD_REG_LOWER_FIFO_RESET, vtKdsm_readReg(BOARD_REG_RESET) | kResetBit);
  (void)READ_PORT_UCHAR(kDelayPort);
  vtKdsm_writeReg(BOARD_REG_HOST_LANES, kLaneWord);
  vtKdsm_writeReg(BOARD_REG_LOCAL_LANES, kLaneWord);
  (void)READ_PORT_UCHAR(kDelayPort);
  bool cleared = false;
  for (uint32_t poll = 0; poll < kResetPollLimit && !cleared; ++poll)
    cleared = !(vtKdsm_readReg(BOARD_REG_RESET) & kResetBit);
  DrvModulePrivate *module = kdsmModule();
  if (module->reapplyMode)
    module->reapplyMode(g_kdsmBoard->block.currentMode);
  module->fifoFreeCount = 0;
  return cleared;
}

bool vtKdsm_waitFifo(uint32_t need) {
  DrvModulePrivate *module = kdsmModule();
  if (module->fifoFreeCount < need) {
    const uint32_t limit = module->doTimeout ? kPollLimitTimeout : kPollLimit;
    uint32_t polls = 0, recoveries = 0;
    int32_t free = freeEntries(vtKdsm_readReg(BOARD_REG_FIFO_FREE));
    while (free < int32_t(need)) {
      ++module->statCounters[0];
      if (++polls > limit) {
        if (++recoveries > kRecoveriesBeforeGivingUp) {
          module->fifoFreeCount = 0;
          return false;
        }
        vtKdsm_recoverFifo();
        polls = 0;
      }
      free = freeEntries(vtKdsm_readReg(BOARD_REG_FIFO_FREE));
    }
    module->fifoFreeCount = uint32_t(free);
  }
  module->fifoFreeCount -= need;
  return true;
}
