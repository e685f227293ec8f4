// Register access, the FIFO rule, the owner check and the bounded waits of
// the hardware module. Every access goes through the board I/O layer.
#include "board/io.h"
#include "hw_module.h"

namespace {
constexpr uint16_t kDelayPort = 0x80;

// The free count the FIFO register reports: half the value less 10.
int32_t fifoFree(uint32_t value) { return (static_cast<int32_t>(value) >> 1) - 10; }

// Polls the FIFO until at least n entries are free; stores the count and
// answers true, or marks the board dead.
bool pollFifo(int32_t n) {
  // The poll limit keeps a board that stopped answering from hanging the caller.
  for (uint32_t poll = 0; poll < DRV_BOARD_POLL_LIMIT; ++poll) {
    // The count is signed because it can fall below zero: a register value of 84 gives 32 free
    // entries, 20 gives 0 and 10 gives -5.
    int32_t free = fifoFree(vtDrv_readReg(BOARD_REG_FIFO_FREE));
    if (free >= n) {
      // The full count is stored; vtDrv_fifoReserve takes its n off afterwards.
      g_hw.mp->fifoFreeCount = static_cast<uint32_t>(free);
      return true;
    }
  }
  vtDrv_markDead();
  return false;
}
} // namespace

// Zeroed at start, so mp is null and vtDrv_boardDead answers true until the module is set up.
DrvHwCurrent g_hw = {};

// Neither the FIFO nor the dead flag is checked here; reserving room is the caller's part.
void vtDrv_writeReg(uint32_t address, uint32_t value) {
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(g_hw.registerWindow + (address - BOARD_REGISTER_WINDOW)),
                       value);
}

uint32_t vtDrv_readReg(uint32_t address) {
  return READ_REGISTER_ULONG(
      reinterpret_cast<volatile ULONG *>(g_hw.registerWindow + (address - BOARD_REGISTER_WINDOW)));
}

void vtDrv_writeLower(uint32_t address, uint32_t value) {
  WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG *>(g_hw.lowerAperture + address), value);
}

// The byte read is discarded; the port access is made for the time it takes.
void vtDrv_busDelay(void) { (void)READ_PORT_UCHAR(kDelayPort); }

bool vtDrv_boardDead(void) { return g_hw.mp == nullptr || g_hw.mp->boardDead != 0; }

void vtDrv_markDead(void) {
  if (g_hw.mp) {
    g_hw.mp->boardDead = 1;
    g_hw.mp->fifoFreeCount = 0;
  }
}

// The register is polled only when the cached count is too small. With 32 cached, a reservation of
// 5 leaves 27 without touching the board.
bool vtDrv_fifoReserve(uint32_t n) {
  if (vtDrv_boardDead())
    return false;
  DrvModulePrivate *mp = g_hw.mp;
  if (mp->fifoFreeCount < n && !pollFifo(static_cast<int32_t>(n)))
    return false;
  mp->fifoFreeCount -= n;
  return true;
}

// Waits until the free count is no longer negative and refreshes the cached count; it does not
// wait for a given amount of room.
bool vtDrv_fifoWait(void) { return !vtDrv_boardDead() && pollFifo(0); }

bool vtDrv_acquireHardware(void) {
  if (vtDrv_boardDead())
    return false;
  DrvServiceObject *service = g_hw.mp->service.serviceObject;
  // A nonzero answer is a failure and marks the board dead. Without a service object or callback
  // there is nothing to acquire, and the call succeeds.
  if (service && service->acquireHardware && service->acquireHardware(service->handle) != 0) {
    vtDrv_markDead();
    return false;
  }
  return true;
}

bool vtDrv_ownerCheck(void) {
  if (vtDrv_boardDead())
    return false;
  const uint32_t *owner = g_hw.mp->service.ownerId;
  // Without a table the GDI side goes by context id 0.
  uint32_t mine = g_hw.table ? g_hw.table->contextId : 0;
  // A board without a board service has no other owner to yield to.
  if (owner && __atomic_load_n(owner, __ATOMIC_ACQUIRE) != mine)
    return vtDrv_restoreGdiState();
  return true;
}

// Takes the board back for GDI: switch context, acquire the hardware, then rewrite the registers
// GDI relies on. The order matters, since the writes must reach the board under GDI's own context.
bool vtDrv_restoreGdiState(void) {
  if (vtDrv_boardDead())
    return false;
  DrvModulePrivate *mp = g_hw.mp;
  DrvBoardService &service = mp->service;
  if (service.switchContext && service.switchContext(service.idCookie, g_hw.table ? g_hw.table->contextId : 0) != 0) {
    vtDrv_markDead();
    return false;
  }
  if (!vtDrv_acquireHardware())
    return false;
  // The cached count predates the switch and says nothing about the FIFO now, so zero forces a
  // fresh poll.
  mp->fifoFreeCount = 0;
  if (!vtDrv_fifoReserve(30))
    return false;
  bool deep = g_hw.block && g_hw.block->mode.bitsPerPixel == 32;
  const struct {
    uint32_t address, value;
  } state[] = {
      {BOARD_REG_MEMORY_ENABLE, 0xFFFFFFFFu}, {BOARD_REG_MEMORY_MODE, 0},
      {BOARD_REG_BYTE_ORDER, deep ? 0x1B1B1B1Bu : 0xE4E4E4E4u},
      {BOARD_REG_READ_BYTE_ORDER, deep ? 0x1B1B1B1Bu : 0xE4E4E4E4u}, {BOARD_REG_WINDOW_ORIGIN, 0},
      {BOARD_REG_HOST_ROW_START, 0}, {BOARD_REG_TEST_CONTROL, 0}, {BOARD_REG_CLIP_RECT_ENABLES, 0},
      {BOARD_REG_DRAW_BUFFER, 0}, {BOARD_REG_CLIP_ENABLE, 0}, {BOARD_REG_PIXEL_ENABLE, 0x40},
      {BOARD_REG_WRITE_MASK, 0xFFFFFFFFu}, {BOARD_REG_PATTERN_ORIGIN, 0x707},
      {BOARD_REG_ENGINE_WRITE_ORDER, 0xE4E4E4E4u}, {BOARD_REG_ENGINE_READ_ORDER, 0x1B1B1B1Bu},
      {BOARD_REG_ENGINE_FORMAT, 0x35}, {BOARD_REG_ENGINE_CONTROL, 0}, {BOARD_REG_SCREEN_MIN, 0},
      {BOARD_REG_SCREEN_MAX, mp->gdiClipMax}, {BOARD_REG_DRAW_DEPTH, mp->pixelDepthCode},
  };
  // Keeps the table in step with the reservation above: 20 writes fit in the 30 entries.
  static_assert(sizeof(state) / sizeof(state[0]) == 20);
  for (const auto &reg : state)
    vtDrv_writeReg(reg.address, reg.value);
  return true;
}
