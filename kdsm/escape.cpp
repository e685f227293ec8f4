// The escape dispatcher: QUERYESCSUPPORT, OPENGL_CMD with its binding
// classes, OPENGL_GETINFO, WNDOBJ_SETUP and the driver escapes for
// registers and gamma ramps. Every escape checks its input and output sizes
// against the record it reads or writes before touching either; an
// OPENGL_CMD record is copied once into kernel memory and read from there.
#include <algorithm>
#include <cstring>

#include "kdsm.h"
#include "kdsm_objects.h"
#include "kernel_owned_registers.h"

static_assert(offsetof(OglCmdHeader, flags) == ENG_OGLCMD_FLAGS_OFFSET);
static_assert(offsetof(OglCmdHeader, windowObject) == ENG_OGLCMD_WINDOW_OFFSET);
static_assert(OGLCMD_FLAG_WINDOW_OBJECT == ENG_OGLCMD_FLAG_WINDOW);

namespace {

constexpr uint32_t largestRecord() {
  uint32_t bytes = 0;
  for (const OglCmdInfo &row : kOglCmdInfo.rows)
    bytes = std::max(bytes, row.inBytes);
  return bytes;
}

uint32_t readWord(const void *input) {
  uint32_t word;
  std::memcpy(&word, input, sizeof word);
  return word;
}

// The board of the device behind the surface, null when there is none or
// the module was never bound to it.
DrvBoardRecord *boardOf(SURFOBJ *surface) {
  if (!surface || !surface->dhpdev)
    return nullptr;
  DrvBoardRecord *board = reinterpret_cast<DrvPdev *>(surface->dhpdev)->boardRecord;
  if (!board || !board->block.modulePrivate || !board->block.modulePrivate->registerBase)
    return nullptr;
  return board;
}

bool busy() { return kdsmModule()->attachCount > 1; }

// The texture-memory rows act for the calling process by its id and never
// on the record's context; the device module sends its texture deletions
// after its context is gone, with the handle it had.
bool actsForProcessOnly(uint32_t s) {
  return s >= OGLCMD_TEXTURE_INIT && s <= OGLCMD_TEXTURE_DUMP_TABLES && s != OGLCMD_TEXTURE_COPY_SUBIMAGE;
}

// The sub-commands that read the board's registers of a context (the
// register read, the state snapshot, the occlusion poll).
bool readsContextRegisters(uint32_t s) {
  return s == OGLCMD_READ_REGISTER || s == OGLCMD_GET_STATE_REGISTERS || s == OGLCMD_QUERY_OCCLUSION;
}

// The caller's context bound last on this board, switched in and clipped to
// its window by the context lock; nothingVisible gets the lock's answer.
// 0, with nothing bound, when the caller has none (the board's current
// context may be another process's, and nothing reads or writes it) or
// when that one was made in a mode of another pixel-format table.
uint32_t bindCallersLastContext(uint32_t &nothingVisible) {
  OglCmdHeader header{};
  header.contextHandle = vtKdsm_callerLastBoundContext();
  if (!vtKdsm_contextFitsMode(header.contextHandle))
    return 0;
  if (header.contextHandle)
    nothingVisible = vtKdsm_bindContext(header);
  return header.contextHandle;
}

// Board facts that hold nothing of any context, window or process: the
// model identification word and the board status. The device module probes
// the texture chip before its first context exists, and the display
// properties read the model with none at all.
bool isBoardFact(uint32_t offset) { return offset == 0 || offset == BOARD_REG_BOARD_STATUS; }

ULONG queryEscapeSupport(ULONG inputSize, const void *input) {
  if (inputSize < sizeof(uint32_t) || !input)
    return 0;
  const uint32_t escape = readWord(input);
  return (escape >= OPENGL_CMD && escape <= WNDOBJ_SETUP) ||
         (escape >= ESC_READ_REGISTER && escape <= ESC_RESET_GAMMA_RAMP);
}

ULONG dispatchCommand(ULONG inputSize, const void *input, ULONG outputSize, void *output) {
  if (busy())
    return OGL_ESCAPE_BUSY;
  if (inputSize < sizeof(uint32_t) || !input)
    return 0;
  const uint32_t s = readWord(input);
  const OglCmdInfo *info = oglCmdInfo(s);
  const KdsmCommandHandler handler = vtKdsm_commandHandler(s);
  if (!info || !handler)
    return 0;
  if (inputSize < info->inBytes || (info->outBytes && (outputSize < info->outBytes || !output)))
    return 0;

  alignas(std::max_align_t) uint8_t copy[largestRecord()];
  std::memcpy(copy, input, info->inBytes);
  // A register read naming no context reads the caller's own, bound last,
  // which the row's lock switches in; without one it is refused, the output
  // untouched: the board's current context may be another process's.
  if (readsContextRegisters(s) && !reinterpret_cast<const OglCmdHeader *>(copy)->contextHandle) {
    const uint32_t own = vtKdsm_callerLastBoundContext();
    if (!own)
      return 0;
    std::memcpy(copy + offsetof(OglCmdHeader, contextHandle), &own, sizeof own);
  }
  KdsmCommand command{};
  command.header = reinterpret_cast<const OglCmdHeader *>(copy);
  command.record = copy;
  command.recordBytes = info->inBytes;
  command.output = info->outBytes ? static_cast<uint8_t *>(output) : nullptr;
  command.outputBytes = info->outBytes ? outputSize : 0;
  if (command.header->flags & OGLCMD_FLAG_WINDOW_OBJECT)
    command.window = reinterpret_cast<WNDOBJ *>(command.header->windowObject);
  // The engine names the window of the caller's device context, which may
  // be another process's window: nothing acts on that one.
  if (command.window && !vtKdsm_callerOwnsWindow(command.window))
    return 0;
  // A row that acts on the window of the caller's device context needs one
  // the module set up for the caller; a record without one (the flag
  // clear, the desktop's device context) names no window of its own.
  if (info->needsWindowObject && !vtKdsm_windowOf(command.window))
    return 0;
  const OglCmdHeader &header = *command.header;
  // A record naming a context names one of the caller's own on this board,
  // or nothing is done: a handle that locks no context leaves the board with
  // whatever context it held, maybe another process's.
  if (header.contextHandle && !actsForProcessOnly(s) && !vtKdsm_callerOwnsContext(header.contextHandle))
    return 0;
  // A context made in a mode of another pixel-format table has frame-buffer
  // words for another frame buffer: nothing that locks it runs until such a
  // mode is back (the client driver fails its binds and swaps meanwhile).
  if (info->bind != OGL_BIND_NONE && !vtKdsm_contextFitsMode(header.contextHandle))
    return 0;

  const uint32_t softOverlay = kdsmModule()->softImageOverlay;
  switch (info->bind) {
  case OGL_BIND_NONE:
    break;
  case OGL_BIND_LOCK:
    vtKdsm_bindContext(header);
    break;
  case OGL_BIND_LOCK_COPY:
    vtKdsm_bindContext(header);
    vtKdsm_syncWindowGeometry(header.contextHandle);
    break;
  case OGL_BIND_GUARDED: {
    const uint32_t hidden = vtKdsm_bindContext(header);
    vtKdsm_syncWindowGeometry(header.contextHandle);
    if (hidden)
      return 1;
    break;
  }
  case OGL_BIND_GUARDED_READ: {
    const uint32_t hidden = vtKdsm_bindContext(header);
    vtKdsm_syncWindowGeometry(header.contextHandle);
    if (!hidden)
      break;
    // A scissor box that leaves no pixel of the window hides nothing from
    // a read: it runs over the unscissored window and the scissored clip
    // comes back after. A window no pixel of which shows reads too, every
    // covered pixel as 0 as in a partly covered window: left unwritten, the
    // caller's memory would pass off what it held before as the window.
    vtKdsm_bindContextUnscissored(header);
    const ULONG result = handler(command);
    vtKdsm_bindContext(header);
    return result;
  }
  case OGL_BIND_SUBMIT:
    command.nothingVisible = vtKdsm_bindContext(header);
    break;
  case OGL_BIND_BIND:
    if (softOverlay)
      vtKdsm_takeOverlayDrawMask(header.contextHandle);
    vtKdsm_bindContext(header);
    break;
  case OGL_BIND_ATTACH:
    vtKdsm_attachWindow(header.contextHandle, command.window);
    vtKdsm_bindContext(header);
    vtKdsm_syncWindowGeometry(header.contextHandle);
    break;
  case OGL_BIND_LOCK_OVERLAY_COPY:
    vtKdsm_bindContext(header);
    if (softOverlay)
      vtKdsm_syncWindowGeometry(header.contextHandle);
    break;
  }
  return handler(command);
}

ULONG getInfo(ULONG inputSize, const void *input, ULONG outputSize, void *output) {
  if (inputSize < sizeof(uint32_t) || !input || readWord(input) != 0)
    return 0;
  if (outputSize < sizeof(OglGetInfoOutput) || !output)
    return 0;
  const DrvModulePrivate *module = kdsmModule();
  if (module->deviceNameBytes >= OGL_GETINFO_NAME_LIMIT)
    return 0;
  OglGetInfoOutput answer{};
  answer.infoVersion = 2;
  answer.driverVersion = 1;
  std::memcpy(answer.driverName, module->deviceName, std::min<size_t>(module->deviceNameBytes, sizeof module->deviceName));
  std::memcpy(output, &answer, sizeof answer);
  return 1;
}

ULONG wndobjSetup(SURFOBJ *surface, ULONG inputSize, const void *input) {
  if (busy())
    return OGL_ESCAPE_BUSY;
  if (inputSize < sizeof(OglWndobjSetup) || !input)
    return 0;
  OglWndobjSetup setup;
  std::memcpy(&setup, input, sizeof setup);
  return vtKdsm_wndobjSetup(surface, setup);
}

ULONG escReadRegister(ULONG inputSize, const void *input, ULONG outputSize, void *output) {
  if (busy())
    return OGL_ESCAPE_BUSY;
  if (inputSize < sizeof(uint32_t) || !input || outputSize < sizeof(uint32_t) || !output)
    return 0;
  const uint32_t offset = readWord(input);
  if (!vtKdsm_validRegisterOffset(offset))
    return 0;
  // The record names no context: the read is of the caller's context bound
  // last, switched in first, as a register write lands there.
  uint32_t nothingVisible = 0;
  if (!isBoardFact(offset) && !bindCallersLastContext(nothingVisible))
    return 0;
  uint32_t word;
  if (!vtKdsm_readRegister(offset, &word))
    return 0;
  std::memcpy(output, &word, sizeof word);
  return 1;
}

ULONG escWriteRegister(ULONG inputSize, const void *input) {
  if (busy())
    return OGL_ESCAPE_BUSY;
  if (inputSize < sizeof(EscWriteRegister) || !input)
    return 0;
  EscWriteRegister request;
  std::memcpy(&request, input, sizeof request);
  // Only what a client's stream may write, and none whose value names a
  // resource: this path checks no value.
  if (!vtKdsm_validRegisterOffset(request.offset) || isRefusedClientRegister(request.offset) ||
      isValueCheckedRegister(request.offset))
    return 0;
  // The record names no context: the write goes to the caller's context
  // bound last, sent as its stream is. A caller with no context of its own
  // writes nothing.
  uint32_t nothingVisible = 0;
  const uint32_t handle = bindCallersLastContext(nothingVisible);
  if (!handle)
    return 0;
  vtKdsm_submitRegisterWrite(handle, request.offset, request.value, nothingVisible);
  return 1;
}

bool trueColorDepth() { return kdsmMode().bitsPerPixel == 32; }

ULONG loadGammaRamp(ULONG inputSize, const void *input) {
  if (inputSize < sizeof(EscGammaRamp) || !input || !trueColorDepth())
    return 0;
  if (!vtKdsm_acquireHardware())
    return 0;
  DrvModulePrivate *module = kdsmModule();
  vtKdsm_writeReg(BOARD_REG_CMAP_INDEX, 0);
  if (!module->gammaTable) {
    module->gammaTable = static_cast<uint8_t *>(EngAllocMem(0, 768, DRV_POOL_TAG));
    if (!module->gammaTable)
      return 0;
  }
  const EscGammaRamp *ramp = static_cast<const EscGammaRamp *>(input);
  uint8_t *table = module->gammaTable;
  for (int i = 0; i < 256; ++i) {
    uint32_t red, green, blue;
    std::memcpy(&red, &ramp->red[i], 4);
    std::memcpy(&green, &ramp->green[i], 4);
    std::memcpy(&blue, &ramp->blue[i], 4);
    table[i] = uint8_t(red >> 8);
    table[256 + i] = uint8_t(green >> 8);
    table[512 + i] = uint8_t(blue >> 8);
    vtKdsm_writeReg(BOARD_REG_CMAP_DATA, uint32_t(table[i]) << 16 | uint32_t(table[256 + i]) << 8 | table[512 + i]);
  }
  vtKdsm_fifoDone();
  vtKdsm_applyColorSettings();
  return 1;
}

ULONG resetGammaRamp() {
  if (!trueColorDepth() || !vtKdsm_acquireHardware())
    return 0;
  DrvModulePrivate *module = kdsmModule();
  vtKdsm_writeReg(BOARD_REG_CMAP_INDEX, 0);
  EngFreeMem(module->gammaTable);
  module->gammaTable = nullptr;
  for (uint32_t i = 0; i < 256; ++i)
    vtKdsm_writeReg(BOARD_REG_CMAP_DATA, i * 0x01010101u);
  vtKdsm_fifoDone();
  vtKdsm_applyColorSettings();
  return 1;
}

} // namespace

ULONG vtKdsm_escape(SURFOBJ *surface, ULONG escape, ULONG inputSize, void *input, ULONG outputSize, void *output) {
  DrvBoardRecord *board = boardOf(surface);
  if (!board)
    return 0;
  g_kdsmBoard = board;
  const DrvPdev *device = reinterpret_cast<const DrvPdev *>(surface->dhpdev);
  vtKdsm_setEscapeDevice(device->engineDevice ? device->engineDevice : surface->hdev);
  switch (escape) {
  case QUERYESCSUPPORT:
    return queryEscapeSupport(inputSize, input);
  case OPENGL_CMD:
    return dispatchCommand(inputSize, input, outputSize, output);
  case OPENGL_GETINFO:
    return getInfo(inputSize, input, outputSize, output);
  case WNDOBJ_SETUP:
    return wndobjSetup(surface, inputSize, input);
  case ESC_READ_REGISTER:
    return escReadRegister(inputSize, input, outputSize, output);
  case ESC_WRITE_REGISTER:
    return escWriteRegister(inputSize, input);
  case ESC_LOAD_GAMMA_RAMP:
    return loadGammaRamp(inputSize, input);
  case ESC_RESET_GAMMA_RAMP:
    return resetGammaRamp();
  default:
    return 0;
  }
}
