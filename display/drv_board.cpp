// Board records and device records: board open and close, the twenty
// sub-driver values, the board service's start, device create and delete.
#include <cstring>

#include "drv_internal.h"
#include "hw_module.h"

// Keeps one record per board number and one per created device, all reached through this shared
// state. Opening a board asks the miniport for its number, finds or allocates the record, refills
// the sub-driver table, then runs the hardware module's probe, map and enable. A device can then
// be attached to the board, which raises the board's device count, and closing does nothing until
// that count is back to zero. The current board, device, record and primitives fields change
// together on create, make-current and delete.
DrvGlobals g_drv = {};

namespace {
enum ConfigField : uint8_t { FIELD_NAME, FIELD_ENTRY, FIELD_FLAGS_DI, FIELD_FLAGS_DS };

// The twenty sub-driver values in the order they are read.
struct ConfigValue {
  const char *name;
  DrvSubDriverSlot slot;
  ConfigField field;
};
// Adjacent string literals join, so "OpenGL" gives the rows "OpenGL.DriverName",
// "OpenGL.EntryPoint" and the two ConfigFlags names, all aimed at one slot. Five uses of four rows
// make the twenty.
#define DRV_SUBDRIVER_VALUES(slotName, slot)                                                                         \
  {slotName ".DriverName", slot, FIELD_NAME}, {slotName ".EntryPoint", slot, FIELD_ENTRY},                          \
      {slotName ".ConfigFlags.DI", slot, FIELD_FLAGS_DI}, {slotName ".ConfigFlags.DS", slot, FIELD_FLAGS_DS}
const ConfigValue kConfigValues[] = {
    DRV_SUBDRIVER_VALUES("Display", DRV_SUB_DISPLAY),   DRV_SUBDRIVER_VALUES("DirectDraw", DRV_SUB_DIRECTDRAW),
    DRV_SUBDRIVER_VALUES("OpenGL", DRV_SUB_OPENGL),     DRV_SUBDRIVER_VALUES("Direct3D", DRV_SUB_DIRECT3D),
    DRV_SUBDRIVER_VALUES("VtUtils", DRV_SUB_VTUTILS),
};
#undef DRV_SUBDRIVER_VALUES
static_assert(sizeof(kConfigValues) / sizeof(kConfigValues[0]) == 20);

// Reads a wide-text value and narrows it into field (low byte of each
// character) up to the NUL or maxChars characters; the field stays
// terminated because it was cleared and is one longer.
void readNarrowText(HANDLE miniport, const char *name, char *field, uint32_t maxChars) {
  char16_t wide[32] = {}; // the 64-byte scratch buffer
  uint32_t bytes = vtDrv_readRegistryValue(miniport, name, wide, sizeof(wide));
  // The returned byte count is halved, so 12 bytes give 6 characters.
  uint32_t chars = bytes / sizeof(char16_t);
  for (uint32_t i = 0; i < maxChars && i < chars; ++i) {
    char c = static_cast<char>(wide[i] & 0xFF);
    // A null field still walks the text but stores nothing.
    if (field)
      field[i] = c;
    if (c == 0)
      break;
  }
}

// Starts the service once its image loads, its entry point is found and the entry returns 0. The
// image is then kept under the board number so that closing can unload it; on any later failure it
// is unloaded here.
void startBoardService(DrvBoardRecord *record) {
  const DrvSubDriverConfig &config = record->subDriverConfig[DRV_SUB_VTUTILS];
  if (!config.DriverName[0] || !config.EntryPoint[0])
    return;
  HANDLE image = vtDrv_loadImageByName(config.DriverName);
  if (!image)
    return;
  auto entry = reinterpret_cast<DrvUtilsEntryFn>(EngFindImageProcAddress(image, config.EntryPoint));
  DrvUtilsInitArgs args = {&record->block, 0};
  DrvUtilsShutdownFn shutdown = nullptr;
  if (entry && entry(&args, &shutdown) == 0) {
    record->block.utilsShutdown = shutdown;
    g_drv.utilsImages[record->block.boardNumber] = image;
    return;
  }
  EngUnloadImage(image);
}

void clearCurrent(void) {
  g_drv.currentBoardNumber = 0;
  g_drv.currentDevice = nullptr;
  g_drv.currentRecord = nullptr;
  g_drv.currentPrimitives = nullptr;
}
} // namespace

HANDLE vtDrv_loadImageByName(const char name[16]) {
  if (!name[0])
    return nullptr;
  WCHAR wide[50] = {}; // 100 bytes
  ULONG bytes = 0;
  // The size passed is 98 of the 100 bytes, so the last character stays zero and the name is
  // terminated even when all 16 source bytes are used.
  EngMultiByteToUnicodeN(wide, sizeof(wide) - sizeof(WCHAR), &bytes, name, 16);
  return EngLoadImage(wide);
}

void vtDrv_readSubDriverConfig(DrvBoardRecord *record, HANDLE miniport) {
  // The record points at the one table in g_drv and holds no copy, so each open refills what every
  // opened record sees.
  record->subDriverConfig = g_drv.subDriverConfig;
  std::memset(g_drv.subDriverConfig, 0, sizeof(g_drv.subDriverConfig));
  for (const ConfigValue &value : kConfigValues) {
    DrvSubDriverConfig &slot = g_drv.subDriverConfig[value.slot];
    // This affects only the two text values; the Display flags are still stored in their slot.
    bool dropped = value.slot == DRV_SUB_DISPLAY; // read and dropped
    switch (value.field) {
    case FIELD_NAME:
      readNarrowText(miniport, value.name, dropped ? nullptr : slot.DriverName, sizeof(slot.DriverName) - 1);
      break;
    case FIELD_ENTRY:
      readNarrowText(miniport, value.name, dropped ? nullptr : slot.EntryPoint, sizeof(slot.EntryPoint) - 1);
      break;
    case FIELD_FLAGS_DI:
      vtDrv_readRegistryValue(miniport, value.name, slot.ConfigFlagsDI, sizeof(slot.ConfigFlagsDI));
      break;
    case FIELD_FLAGS_DS:
      vtDrv_readRegistryValue(miniport, value.name, slot.ConfigFlagsDS, sizeof(slot.ConfigFlagsDS));
      break;
    }
  }
}

DrvBoardRecord *vtDrv_openBoard(HANDLE miniport) {
  DrvBoardInfo info = {};
  // The number is checked before it indexes g_drv.boards, and nothing has been allocated yet if
  // this fails.
  if (!vtDrv_ioControl(miniport, IOCTL_DRV_BOARD_INFO, nullptr, 0, &info, sizeof(info), nullptr) ||
      info.boardNumber >= DRV_MAX_BOARDS)
    return nullptr;
  DrvBoardRecord *record = g_drv.boards[info.boardNumber];
  bool created = false;
  // A board already in the table keeps its record and identity fields, but its configuration is
  // read and the module steps are run again.
  if (!record) {
    record = static_cast<DrvBoardRecord *>(EngAllocMem(FL_ZERO_MEMORY, g_drv.boardRecordSize, DRV_POOL_TAG));
    if (!record)
      return nullptr;
    g_drv.boards[info.boardNumber] = record;
    DrvBoardBlock &block = record->block;
    block.boardNumber = info.boardNumber;
    block.pciBus = info.pciBus;
    block.pciDevice = info.pciDevice;
    block.infoByte = info.infoByte;
    block.infoWord = info.infoWord;
    block.miniportHandle = miniport;
    block.modulePrivate = &record->modulePrivateStorage;
    created = true;
  }
  vtDrv_readSubDriverConfig(record, miniport);
  const DrvHwModuleDesc &module = g_drv.hwDesc;
  // The steps run in this order and the first nonzero result stops the rest. The close then frees
  // the record, unless devices are still counted on it.
  if (module.probe(&record->block) != 0 || module.map(&record->block) != 0 || module.enable(&record->block, 0) != 0) {
    vtDrv_closeBoard(record);
    return nullptr;
  }
  record->block.holdOffscreenHeap = vtDrv_holdOffscreenHeap;
  // A reopened record skips this, so the service is not started a second time.
  if (created)
    startBoardService(record);
  return record;
}

void vtDrv_closeBoard(DrvBoardRecord *record) {
  DrvBoardBlock &block = record->block;
  if (block.deviceCount != 0)
    return;
  // Copied out because the table entry is cleared after the record holding it has been freed.
  uint8_t number = block.boardNumber;
  if (block.utilsShutdown) {
    DrvBoardBlock *word = &block;
    block.utilsShutdown(&word);
    block.utilsShutdown = nullptr;
  }
  // The shutdown hook was supplied by this image's entry point, so the image may go only after the
  // hook has run.
  if (g_drv.utilsImages[number]) {
    EngUnloadImage(g_drv.utilsImages[number]);
    g_drv.utilsImages[number] = nullptr;
  }
  if (record->openGLImage)
    vtDrv_unloadOpenGLSubDriver(record);
  // The record's mappings and semaphores go with it.
  vtDrv_hwUnmap(&block);
  DrvModulePrivate *mp = block.modulePrivate;
  if (mp->hwSemaphore)
    EngDeleteSemaphore(mp->hwSemaphore);
  if (mp->spareSemaphore)
    EngDeleteSemaphore(mp->spareSemaphore);
  // The hardware state is cleared only if it refers to this board, so another board's selection
  // survives.
  if (g_hw.block == &block) {
    g_hw.block = nullptr;
    g_hw.mp = nullptr;
    g_hw.table = nullptr;
  }
  EngFreeMem(record);
  if (g_drv.boards[number] == record)
    g_drv.boards[number] = nullptr;
}

DrvPdev *vtDrv_createPdev(DrvBoardBlock *block) {
  auto *device = static_cast<DrvPdev *>(EngAllocMem(FL_ZERO_MEMORY, g_drv.pdevSize, DRV_POOL_TAG));
  if (!device)
    return nullptr;
  device->boardRecord = g_drv.boards[block->boardNumber];
  device->miniportHandle = block->miniportHandle;
  device->hwBlock.board = block;
  // The module's private area begins right behind the DrvPdev in the same allocation, so
  // g_drv.pdevSize has to cover both.
  if (g_drv.hwDesc.devicePrivateSize)
    device->hwBlock.privateArea = device + 1;
  // A failed attach leaves the device count and the current device untouched, so freeing the
  // memory is the whole cleanup.
  if (g_drv.hwDesc.attach(&device->hwBlock) != 0) {
    EngFreeMem(device);
    return nullptr;
  }
  g_drv.hwDesc.select(&device->hwBlock);
  g_drv.currentBoardNumber = block->boardNumber;
  g_drv.currentDevice = device;
  g_drv.currentRecord = device->boardRecord;
  g_drv.currentPrimitives = &device->hwBlock;
  block->deviceCount += 1;
  return device;
}

void vtDrv_deletePdev(DrvPdev *device) {
  device->hwBlock.board->deviceCount -= 1;
  g_drv.hwDesc.detach(&device->hwBlock);
  // Compared before the memory is freed; the current pointers are then cleared so that none is
  // left pointing at the deleted device.
  bool current = g_drv.currentDevice == device;
  EngFreeMem(device);
  if (current)
    clearCurrent();
}

void vtDrv_makeCurrent(DrvPdev *device) {
  // The module is told to select only on a real change of device, while the g_drv fields are
  // rewritten either way.
  if (g_drv.currentDevice != device)
    g_drv.hwDesc.select(&device->hwBlock);
  g_drv.currentBoardNumber = device->hwBlock.board->boardNumber;
  g_drv.currentDevice = device;
  g_drv.currentRecord = device->boardRecord;
  g_drv.currentPrimitives = &device->hwBlock;
}

// Closing clears the table entry as the loop goes; a board that still has devices keeps its
// record.
void vtDrv_releaseBoards(void) {
  for (DrvBoardRecord *record : g_drv.boards)
    if (record)
      vtDrv_closeBoard(record);
}
