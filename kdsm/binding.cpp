// The module's binding export, kq14_init, which binds the module to a board
// and fills the display driver's table, the start-up sequence and the
// mode-change hook; and the three published context words. (The one other
// code export, vtKdsm_textureObjectCounts in texmem_state.cpp, only reports
// counts to the main program's clean-up table.)
#include "kdsm.h"
#include "texmem.h"
#include "lark_export.h"

// The client addresses of the context last locked (valid only within the
// escape that set them).
extern "C" {
LARK_EXPORT uintptr_t vtOgl_context = 0;
LARK_EXPORT uintptr_t vtDsm_privateContext = 0;
LARK_EXPORT uintptr_t vtDi_publicContext = 0;
}

uint32_t vtKdsm_windowIdCountForMode(const DrvModeEntry &mode) {
  const bool wide = mode.screenWidth == 1600;
  if (mode.bitsPerPixel == 8)
    return wide ? 11 : 9;
  if (mode.bitsPerPixel == 24 || mode.bitsPerPixel == 32)
    return wide ? 12 : 10;
  return 0; // no OpenGL window gets an ID of its own at other depths
}

void vtKdsm_startUp() {
  if (vtKdsm_acquireHardware()) {
    vtKdsm_writeReg(BOARD_REG_LOCAL_RESET, 0);
    const uint32_t chips = vtKdsm_chipCount();
    vtKdsm_writeReg(BOARD_REG_CHIP_COUNT, chips);
    vtKdsm_writeReg(BOARD_REG_RASTER_MODE, chips - 1);
    vtKdsm_writeReg(BOARD_REG_GP_POLYGON_CONTROL, 4);
  }
  vtKdsm_setupColor();
  vtKdsm_initTextureMemory();
  vtKdsm_applyStereoSettings();
  vtKdsm_fifoDone();
}

void vtKdsm_modeChanged() {
  if (!g_kdsmBoard)
    return;
  kdsmModule()->windowIdCount = vtKdsm_windowIdCountForMode(kdsmMode());
  vtKdsm_setupColor();
  // The colour set-up whitened the overlay map: the window that realized
  // its palette keeps it. (The engine tells every window its region again
  // once the new surface is up, which paints the window IDs back.)
  vtKdsm_reloadOverlayMap();
}

LARK_EXPORT_C uint32_t kq14_init(const DrvOglInitArgs *args, DrvOglTable *table) {
  if (!args || !args->board || !table || !args->board->block.modulePrivate || !args->board->block.registerWindow)
    return 0;
  g_kdsmBoard = args->board;
  DrvModulePrivate *module = kdsmModule();
  const DrvBoardBlock &block = g_kdsmBoard->block;

  module->registerBase = block.registerWindow - BOARD_REGISTER_WINDOW;
  uint8_t *lowerAperture = module->ranges[2].mappedAddress;
  module->auxWindowBase = lowerAperture ? lowerAperture + BOARD_AUX_WINDOW : nullptr;
  module->windowIdCount = vtKdsm_windowIdCountForMode(block.mode);
  module->readRegistryValue = args->readRegistryValue;
  module->writeRegistryValue = args->writeRegistryValue;

  const DrvBoardService &service = module->service;
  if (!service.serviceObject || !service.dmaBuffers[DRV_DMA_IMAGE0] || !service.dmaBuffers[DRV_DMA_COMMAND0] ||
      !service.dmaBuffers[DRV_DMA_COMMAND1])
    return 0;

  table->describePixelFormat = vtKdsm_describePixelFormat;
  table->setPixelFormat = vtKdsm_setPixelFormat;
  table->swapBuffers = vtKdsm_swapBuffers;
  table->escape = vtKdsm_escape;
  table->modeChanged = vtKdsm_modeChanged;

  module->doTimeout = vtKdsm_readSwitch(KDSM_SWITCH_DO_TIMEOUT);
  g_textureDmaOff = vtKdsm_readSwitch(KDSM_SWITCH_TM_DMA) ? 0 : 1;
  module->overlayFrontIndex = 1;
  module->overlayDrawMask = 15;
  module->windowCount = 0;

  vtKdsm_startUp();
  return 1;
}
