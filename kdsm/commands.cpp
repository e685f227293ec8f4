// The OPENGL_CMD handlers small enough to live beside the dispatcher: the
// device-module name, counters, register reads, the occlusion query, the
// state-register snapshot, settings for the device module and the colour
// and stereo re-reads; and the table that maps sub-commands to handlers.
#include <cstring>
#include <unistd.h>

#include "kdsm.h"
#include "kdsm_objects.h"
#include "kdsm_pixels.h"
#include "texmem.h"

namespace {

template <typename T> T recordAs(const KdsmCommand &command) {
  T record;
  std::memcpy(&record, command.record, sizeof record);
  return record;
}

// Writes the word that the output form of OglCmdWord holds after the header.
void writeOutputWord(KdsmCommand &command, uint32_t value) {
  std::memcpy(command.output + offsetof(OglCmdWord, value), &value, sizeof value);
}

ULONG getDsmName(KdsmCommand &command) {
  static const OglDsmName name = {OGL_DSM_NAME};
  std::memcpy(command.output, &name, sizeof name);
  return 1;
}

// The occlusion poll reaches at most the eight chip selects.
constexpr uint32_t kMaxOcclusionChips = 8;

ULONG queryOcclusion(KdsmCommand &command) {
  uint32_t count = recordAs<OglCmdWord>(command).value;
  if (count > kMaxOcclusionChips)
    count = kMaxOcclusionChips;
  if (!vtKdsm_acquireHardware())
    return 0;
  writeOutputWord(command, vtKdsm_queryOcclusion(count));
  return 1;
}

ULONG readCounters(KdsmCommand &command) {
  DrvModulePrivate *module = kdsmModule();
  OglCounters counters;
  std::memcpy(counters.counters, module->statCounters, sizeof counters.counters);
  std::memcpy(command.output, &counters, sizeof counters);
  std::memset(module->statCounters, 0, sizeof module->statCounters);
  return 1;
}

ULONG nop(KdsmCommand &) { return 1; }

ULONG readRegister(KdsmCommand &command) {
  uint32_t word;
  if (!vtKdsm_readRegister(recordAs<OglCmdWord>(command).value, &word))
    return 0;
  writeOutputWord(command, word);
  return 1;
}

ULONG getStateRegisters(KdsmCommand &command) {
  vtKdsm_getStateRegisters(recordAs<OglCmdGetStateRegisters>(command).snapshot);
  return 1;
}

ULONG applyColorSettings(KdsmCommand &) {
  vtKdsm_applyColorSettings();
  return 1;
}

ULONG applyStereoSettings(KdsmCommand &) { return vtKdsm_applyStereoSettings(); }

// The longest value name the device module may ask for, NUL included.
constexpr uint32_t kMaxSettingName = 256;
// The largest value buffer it may pass.
constexpr uint32_t kMaxSettingBuffer = 65536;

// Copies a client zero-terminated byte string (at most `limit` bytes, NUL
// included) into name, securing it page by page and reading no byte past
// its terminator; false when it cannot be secured or has no NUL within the
// limit.
bool copyClientString(uintptr_t address, char *name, uint32_t limit) {
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  uint32_t copied = 0;
  while (copied < limit) {
    const uintptr_t at = address + copied;
    uint32_t chunk = uint32_t(page - at % page);
    if (chunk > limit - copied)
      chunk = limit - copied;
    HANDLE secured = EngSecureMemForRead(reinterpret_cast<PVOID>(at), chunk);
    if (!secured)
      return false;
    bool ended = false, read = true;
    for (uint32_t i = 0; i < chunk && !ended && read; ++i, ++copied) {
      read = EngSecureRead(secured, reinterpret_cast<const void *>(at + i), name + copied, 1);
      ended = read && name[copied] == 0;
    }
    EngUnsecureMem(secured);
    if (!read)
      return false;
    if (ended)
      return true;
  }
  return false;
}

// The miniport's text is wide; the device module reads bytes. The value is
// read into pool memory and narrowed into a pool copy of the client's
// buffer, so that the miniport writes only kernel memory and the client
// gets back its own bytes where the text does not reach.
ULONG readSetting(KdsmCommand &command) {
  const OglCmdReadSetting record = recordAs<OglCmdReadSetting>(command);
  const uint32_t size = record.bufferSize;
  char name[kMaxSettingName];
  if (size > kMaxSettingBuffer || !copyClientString(record.name, name, sizeof name))
    return 1;
  void *const buffer = reinterpret_cast<void *>(record.buffer);
  void *const found = reinterpret_cast<void *>(record.found);
  HANDLE securedBuffer = size ? EngSecureMem(buffer, size) : nullptr;
  HANDLE securedFound = EngSecureMemAccess(found, sizeof(uint32_t), ENG_SECURE_WRITE);
  uint8_t *value = size ? static_cast<uint8_t *>(EngAllocMem(0, size, DRV_POOL_TAG)) : nullptr;
  const uint32_t wideBytes = size * uint32_t(sizeof(char16_t));
  auto *wide = size ? static_cast<char16_t *>(EngAllocMem(FL_ZERO_MEMORY, wideBytes, DRV_POOL_TAG)) : nullptr;
  const bool ready = securedFound && (!size || (securedBuffer && value && wide &&
                                                EngSecureRead(securedBuffer, buffer, value, size)));
  if (ready) {
    const uint32_t wasFound = vtKdsm_readSetting(name, wide, wideBytes);
    if (wasFound && size) {
      vtKdsm_narrowSetting(wide, size, reinterpret_cast<char *>(value), size);
      EngSecureWrite(securedBuffer, buffer, value, size);
    }
    EngSecureWrite(securedFound, found, &wasFound, sizeof wasFound);
  }
  EngFreeMem(wide);
  EngFreeMem(value);
  if (securedFound)
    EngUnsecureMem(securedFound);
  if (securedBuffer)
    EngUnsecureMem(securedBuffer);
  return 1;
}

struct KdsmHandlerTable {
  KdsmCommandHandler handlers[OGLCMD_LAST + 1];
};

constexpr KdsmHandlerTable makeHandlerTable() {
  KdsmHandlerTable table{};
  table.handlers[OGLCMD_GET_DSM_NAME] = getDsmName;
  table.handlers[OGLCMD_QUERY_OCCLUSION] = queryOcclusion;
  table.handlers[OGLCMD_READ_COUNTERS] = readCounters;
  table.handlers[OGLCMD_NOP] = nop;
  table.handlers[OGLCMD_READ_REGISTER] = readRegister;
  table.handlers[OGLCMD_GET_STATE_REGISTERS] = getStateRegisters;
  table.handlers[OGLCMD_APPLY_COLOR_SETTINGS] = applyColorSettings;
  table.handlers[OGLCMD_APPLY_STEREO_SETTINGS] = applyStereoSettings;
  table.handlers[OGLCMD_READ_SETTING] = readSetting;
#define KDSM_ENTER_HANDLER(name, fn) table.handlers[OGLCMD_##name] = fn;
  KDSM_CONTEXT_HANDLERS(KDSM_ENTER_HANDLER)
  KDSM_PIXEL_HANDLERS(KDSM_ENTER_HANDLER)
  KDSM_TEXTURE_HANDLERS(KDSM_ENTER_HANDLER)
#undef KDSM_ENTER_HANDLER
  return table;
}

constexpr KdsmHandlerTable kHandlers = makeHandlerTable();

} // namespace

KdsmCommandHandler vtKdsm_commandHandler(uint32_t s) { return s <= OGLCMD_LAST ? kHandlers.handlers[s] : nullptr; }

// The ports whose reads hand out pixels: the read-back queue, which holds
// the words of the kernel's last frame-buffer read for whichever window,
// with no position a clip could be applied to, and the texel port, which
// reads texture memory, where every process's textures lie, from a
// position only the kernel sets. A read takes what it gets off the port, so
// it is refused rather than confined.
static constexpr bool isPixelPort(uint32_t offset) {
  return offset == BOARD_REG_READBACK || offset == BOARD_REG_TEX_DATA;
}

ULONG vtKdsm_readRegister(uint32_t offset, uint32_t *word) {
  if (!vtKdsm_validRegisterOffset(offset) || isPixelPort(offset) || !vtKdsm_acquireHardware())
    return 0;
  *word = vtKdsm_readReg(offset);
  vtKdsm_fifoDone();
  return 1;
}

uint32_t vtKdsm_queryOcclusion(uint32_t count) {
  const uint32_t testControl = vtKdsm_readReg(BOARD_REG_TEST_CONTROL);
  const uint32_t hostOrigin = vtKdsm_readReg(BOARD_REG_WINDOW_ORIGIN);
  const uint32_t drawDepth = vtKdsm_readReg(BOARD_REG_DRAW_DEPTH);
  const uint32_t srcMode = vtKdsm_readReg(BOARD_REG_MIRROR_SRC_MODE);
  const uint32_t dstMode = vtKdsm_readReg(BOARD_REG_MIRROR_DST_MODE);
  const uint32_t pixelEnable = vtKdsm_readReg(BOARD_REG_MIRROR_PIXEL_ENABLE);
  vtKdsm_writeReg(BOARD_REG_TEST_CONTROL, 0xFF00FF00);
  vtKdsm_writeReg(BOARD_REG_WINDOW_ORIGIN, 0);
  vtKdsm_writeReg(BOARD_REG_DRAW_DEPTH, 0x50);
  vtKdsm_writeReg(BOARD_REG_SRC_MODE, 0);
  vtKdsm_writeReg(BOARD_REG_DST_MODE, 0);
  vtKdsm_writeReg(BOARD_REG_PIXEL_ENABLE, 0);
  vtKdsm_writeReg(BOARD_REG_READ_MODE, 0x8000000);
  vtKdsm_writeReg(BOARD_REG_READ_SIZE, 0x20002);
  vtKdsm_writeReg(BOARD_REG_READ_START, 0);
  vtKdsm_writeReg(BOARD_REG_TEST_CONTROL, testControl);
  vtKdsm_writeReg(BOARD_REG_WINDOW_ORIGIN, hostOrigin);
  vtKdsm_writeReg(BOARD_REG_DRAW_DEPTH, drawDepth);
  vtKdsm_writeReg(BOARD_REG_SRC_MODE, srcMode);
  vtKdsm_writeReg(BOARD_REG_DST_MODE, dstMode);
  vtKdsm_writeReg(BOARD_REG_PIXEL_ENABLE, pixelEnable);
  uint32_t result = 0;
  for (uint32_t i = 0; i < count; ++i) {
    vtKdsm_writeReg(BOARD_REG_OCCLUSION_SELECT, i & 7);
    result |= vtKdsm_readReg(BOARD_REG_OCCLUSION_COUNT);
  }
  vtKdsm_writeReg(BOARD_REG_OCCLUSION_START, 0xFF);
  vtKdsm_writeReg(BOARD_REG_OCCLUSION_COUNT, 0);
  vtKdsm_fifoDone();
  return result;
}

// The geometry processor's state registers in snapshot order.
static constexpr uint32_t snapshotRegister(uint32_t word) {
  if (word == 0)
    return BOARD_REG_ALPHA_VALID;
  if (word <= 2)
    return BOARD_REG_FRONT_MATERIAL_FLAGS + 4 * (word - 1);
  if (word <= 6)
    return BOARD_REG_COLOUR_STATE + 4 * (word - 3);
  if (word <= 9)
    return BOARD_REG_NORMAL_STATE + 4 * (word - 7);
  if (word <= 14)
    return BOARD_REG_TEXTURE_STATE + 4 * (word - 10);
  if (word <= 28)
    return BOARD_REG_FRONT_MATERIAL_STATE + 4 * (word - 15);
  return BOARD_REG_BACK_MATERIAL_STATE + 4 * (word - 29);
}
static_assert(snapshotRegister(14) == BOARD_REG_EDGE_FLAG_STATE &&
              snapshotRegister(28) == BOARD_REG_FRONT_MATERIAL_STATE + 52 &&
              snapshotRegister(42) == BOARD_REG_BACK_MATERIAL_STATE + 52);

void vtKdsm_getStateRegisters(uintptr_t clientSnapshot) {
  if (!vtKdsm_acquireHardware())
    return;
  void *const client = reinterpret_cast<void *>(clientSnapshot);
  HANDLE secured = EngSecureMemAccess(client, sizeof(KdsmStateSnapshot), ENG_SECURE_WRITE);
  if (!secured)
    return;
  KdsmStateSnapshot snapshot;
  for (uint32_t i = 0; i < 43; ++i)
    snapshot.words[i] = vtKdsm_readReg(snapshotRegister(i));
  EngSecureWrite(secured, client, &snapshot, sizeof snapshot);
  EngUnsecureMem(secured);
  vtKdsm_fifoDone();
}
