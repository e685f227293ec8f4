// Register access and hardware acquisition on the current board.
#include "kdsm.h"

#include "board/io.h"

// Reaches registers and the hardware-acquire service through module state, so kq14_init must set
// the board and registerBase first.
DrvBoardRecord *g_kdsmBoard = nullptr;
uint32_t g_textureDmaOff = 0;

static volatile ULONG *registerAt(uint32_t address) {
  // registerBase is biased down by BOARD_REGISTER_WINDOW, so address BOARD_REGISTER_WINDOW lands
  // on the window's first byte.
  return reinterpret_cast<volatile ULONG *>(kdsmModule()->registerBase + address);
}

uint32_t vtKdsm_readReg(uint32_t address) { return READ_REGISTER_ULONG(registerAt(address)); }

void vtKdsm_writeReg(uint32_t address, uint32_t value) { WRITE_REGISTER_ULONG(registerAt(address), value); }

bool vtKdsm_acquireHardware() {
  const DrvServiceObject *service = kdsmModule()->service.serviceObject;
  if (!service || !service->acquireHardware)
    return false;
  // The service reports success as 0, which becomes true here.
  return service->acquireHardware(service->handle) == 0;
}
