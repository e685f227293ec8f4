// The hardware module's descriptor and callbacks: PCI probe, aperture
// mapping, board enable, and attach / select / detach of devices.
#include <cstring>

#include "board/io.h"
#include "drv_internal.h"
#include "hw_module.h"

#ifndef DRV_BOARD_IDENTIFIER
#error "DRV_BOARD_IDENTIFIER (device id << 16 | vendor id) is a build setting"
#endif

namespace {
// Callbacks that bring a board from PCI discovery to a usable current device. Probe reads the
// board's base addresses into its private block, map turns them into mapped ranges, and enable
// sets up the board and loads those ranges into g_hw. Each depends on what the one before it
// stored. Attach and detach keep a count and a context id per device, while select switches g_hw,
// the state shared by the module, to another device's board.
constexpr uint32_t kBackBufferOffset = 0x1000000u;
constexpr uint32_t kBarMask = 0xFE000000u;
constexpr char16_t kDeviceName[] = u"tolvadrv";
constexpr uint32_t kDeviceNameBytes = sizeof(kDeviceName); // 18, the NUL included
static_assert(kDeviceNameBytes == 18);

const DrvHwIdentity kIdentity = {5, 0, u"tolvadrv", kDeviceNameBytes};

// Bits 8 to 10 stay zero, so function 0 is addressed. Bus 1, device 0, register 0x10 gives
// 0x80010010.
uint32_t pciAddress(uint32_t bus, uint32_t device, uint32_t reg) {
  return 0x80000000u | bus << 16 | (device & 31) << 11 | reg;
}

uint32_t readPciDword(uint32_t bus, uint32_t device, uint32_t reg) {
  // The address must go out first: it selects the register that the data port then returns.
  WRITE_PORT_ULONG(0xCF8, pciAddress(bus, device, reg));
  return READ_PORT_ULONG(0xCFC);
}

void setRange(DrvApertureRange &range, uint32_t base, uint32_t length, uint8_t attribute) {
  range.physicalBase = base;
  range.length = length;
  range.zero = 0;
  range.attribute = attribute;
  range.zero2 = 0;
}

// Makes a board's apertures the module's current ones.
void loadApertures(DrvBoardBlock *block) {
  DrvModulePrivate *mp = block->modulePrivate;
  g_hw.block = block;
  g_hw.mp = mp;
  g_hw.pixelPort = mp->ranges[0].mappedAddress;
  g_hw.registerWindow = mp->ranges[1].mappedAddress;
  g_hw.lowerAperture = mp->ranges[2].mappedAddress;
  g_hw.frameAperture = mp->ranges[3].mappedAddress;
}
} // namespace

int32_t vtDrv_hwModuleInit(const DrvRangeMapper *mapper, DrvHwModuleDesc *desc) {
  g_hw = {};
  // The mapper is copied by value, after the clear that would otherwise wipe it.
  g_hw.mapper = *mapper;
  g_hw.firstModeSet = true;
  g_hw.lastClearedMode = 0xFF;
  *desc = {};
  desc->version = 1;
  desc->name = "tolvadrv";
  desc->boardPrivateSize = sizeof(DrvModulePrivate);
  desc->devicePrivateSize = 0;
  desc->one = 1;
  desc->identity = &kIdentity;
  desc->probe = vtDrv_hwProbe;
  desc->map = vtDrv_hwMap;
  desc->enable = vtDrv_hwEnable;
  desc->attach = vtDrv_hwAttach;
  desc->select = vtDrv_hwSelect;
  desc->detach = vtDrv_hwDetach;
  return 0;
}

int32_t vtDrv_readPciConfig(uint32_t bus, uint32_t device, uint32_t values[16]) {
  // Register 0 holds the device id over the vendor id. On a mismatch, values is left untouched.
  if (readPciDword(bus, device, 0) != DRV_BOARD_IDENTIFIER)
    return -1;
  for (uint32_t i = 0; i < 16; ++i)
    values[i] = readPciDword(bus, device, 4 * i);
  // A device number is never negative here, so callers need only test for a result below 0.
  return static_cast<int32_t>(device);
}

int32_t vtDrv_hwProbe(DrvBoardBlock *block) {
  uint32_t config[16];
  if (vtDrv_readPciConfig(block->pciBus, block->pciDevice, config) < 0)
    return -1;
  DrvModulePrivate *mp = block->modulePrivate;
  block->currentMode = 1 << 8; // mode 0 at refresh index 1
  // The old count is read before the assignment and so survives it.
  block->areaList = {block->areaList.count, DRV_AREA_SLOTS, mp->areas};
  block->modeList = {DRV_MODE_COUNT, DRV_MODE_COUNT, kDrvModeTable};
  block->barList = {DRV_BAR_COUNT, DRV_BAR_COUNT, mp->bars};
  block->boardCode = 0x1200;
  // Dword 4 is offset 0x10 (BAR 0) and dword 6 is offset 0x18 (BAR 2). The mask drops the flag
  // bits: 0xF0000008 becomes 0xF0000000.
  setRange(mp->bars[0], config[4] & kBarMask, 0x2000000, 0);
  setRange(mp->bars[1], config[6] & kBarMask, 0x2000000, 0);
  return 0;
}

void vtDrv_hwUnmap(DrvBoardBlock *block) {
  DrvModulePrivate *mp = block->modulePrivate;
  // Range 1 stands for the whole set: its null address means nothing is mapped, which makes a
  // repeated unmap harmless.
  if (!mp->ranges[1].mappedAddress)
    return;
  g_hw.mapper.unmap(block->miniportHandle, DRV_RANGE_COUNT, mp->ranges);
  for (DrvApertureRange &range : mp->ranges)
    range.mappedAddress = nullptr;
  block->registerWindow = nullptr;
  block->frameAperture = nullptr;
}

int32_t vtDrv_hwMap(DrvBoardBlock *block) {
  DrvModulePrivate *mp = block->modulePrivate;
  // Probe must have filled bars; entry 1 holds BAR 2.
  uint32_t bar0 = mp->bars[0].physicalBase, bar2 = mp->bars[1].physicalBase;
  DrvApertureRange ranges[DRV_RANGE_COUNT] = {};
  setRange(ranges[0], bar0 + BOARD_PIXEL_PORT, BOARD_PIXEL_PORT_SIZE, 1);
  setRange(ranges[1], bar0 + BOARD_REGISTER_WINDOW, BOARD_REGISTER_WINDOW_SIZE, 4);
  setRange(ranges[2], bar0 + BOARD_LOWER_APERTURE, BOARD_LOWER_APERTURE_SIZE, 4);
  setRange(ranges[3], bar2, 0x2000000, 0x41);
  // Maps into a local array, so a failure leaves the board's stored ranges as they were.
  int32_t result = g_hw.mapper.map(block->miniportHandle, DRV_RANGE_COUNT, ranges);
  if (result != 0)
    return result; // a board already mapped keeps its mapping
  // Every board open maps again: the previous mapping is given back.
  vtDrv_hwUnmap(block);
  mp->backBufferOffset = kBackBufferOffset;
  // Must follow the unmap, which reads the old addresses from mp->ranges and then nulls them.
  std::memcpy(mp->ranges, ranges, sizeof(ranges));
  block->rangeList = {DRV_RANGE_COUNT, DRV_RANGE_COUNT, mp->ranges};
  block->registerWindow = mp->ranges[1].mappedAddress;
  block->frameAperture = mp->ranges[3].mappedAddress;
  return 0;
}

int32_t vtDrv_hwEnable(DrvBoardBlock *block, uint32_t reset) {
  DrvModulePrivate *mp = block->modulePrivate;
  // Created on the first enable only; later enables keep the semaphores and the attach count.
  if (!mp->hwSemaphore) {
    mp->hwSemaphore = EngCreateSemaphore();
    mp->spareSemaphore = EngCreateSemaphore();
    mp->attachCount = 0;
    if (!mp->hwSemaphore || !mp->spareSemaphore)
      return -1;
  }
  mp->deviceNameBytes = kDeviceNameBytes;
  // A zero cached count makes the next reservation ask the board for its real free space.
  mp->fifoFreeCount = 0;
  std::memcpy(mp->deviceName, kDeviceName, kDeviceNameBytes);
  mp->reapplyMode = vtDrv_reapplyMode;
  mp->setDrawAllGdiBuffers = vtDrv_setDrawAllGdiBuffers;
  // Has to precede the register accesses below, which name an address but no board.
  loadApertures(block);
  // A board that answers again after being marked dead is served again.
  mp->boardDead = 0;
  vtDrv_writeReg(BOARD_REG_HOST_LANES, 0x01010101);
  vtDrv_writeReg(BOARD_REG_LOCAL_LANES, 0x01010101);
  if (reset) {
    vtDrv_writeReg(BOARD_REG_RESET, 0x100);
    // The board is marked dead once 1000 reads have all found the reset bit still set.
    uint32_t poll = 0;
    while (vtDrv_readReg(BOARD_REG_RESET) & 0x100)
      if (++poll >= DRV_RESET_POLL_LIMIT) {
        vtDrv_markDead();
        return -1;
      }
  }
  // Read back first so that the register's other bits are kept.
  vtDrv_writeReg(BOARD_REG_DISPLAY_CONFIG, vtDrv_readReg(BOARD_REG_DISPLAY_CONFIG) | 0x4000);
  return vtDrv_fifoWait() ? 0 : -1;
}

int32_t vtDrv_hwAttach(DrvPrimitiveTable *table) {
  DrvModulePrivate *mp = table->board->modulePrivate;
  table->version = DRV_PRIMITIVE_TABLE_VERSION;
  vtDrv_installPrimitives(table);
  // Counted before the id is requested, so a failed allocation has to take the count back.
  mp->attachCount += 1;
  DrvBoardService &service = mp->service;
  if (service.allocateContextId) {
    uint32_t type = DRV_CONTEXT_TYPE_GDI, id = 0;
    if (service.allocateContextId(service.idCookie, &type, &id) != 0) {
      mp->attachCount -= 1;
      return -1;
    }
    table->contextId = id;
  }
  return 0;
}

int32_t vtDrv_hwSelect(DrvPrimitiveTable *table) {
  g_hw.table = table;
  g_hw.privateArea = table->privateArea;
  loadApertures(table->board);
  // Needs g_hw.mp from loadApertures. The cached count is dropped because it may be out of date by
  // the time this device is selected.
  g_hw.mp->fifoFreeCount = 0;
  return 0;
}

int32_t vtDrv_hwDetach(DrvPrimitiveTable *table) {
  DrvModulePrivate *mp = table->board->modulePrivate;
  mp->attachCount -= 1;
  // Id 0 means none was allocated, so nothing is freed for it.
  if (table->contextId != 0 && mp->service.freeContextId)
    mp->service.freeContextId(mp->service.idCookie, table->contextId);
  table->contextId = 0;
  // Another device may be selected by now; its table must stay current.
  if (g_hw.table == table)
    g_hw.table = nullptr;
  return 0;
}
