// The escape client: the one path every wrapper shares, and the wrappers.
#include "dsm_kernel_channel.h"

#include "dsm_command_page.h"
#include "dsm_current.h"

#include <GL/gl.h>
#include <bit>
#include <cstring>

namespace {

// X(sub-command, flush before, header flags): the rule of each wrapper.
#define DSM_ESCAPE_RULES(X)            \
  X(CREATE_CONTEXT, 0, 0)              \
  X(DELETE_CONTEXT, 0, 0)              \
  X(BIND_CONTEXT, 1, 0)                \
  X(ATTACH_WINDOW, 0, 1)               \
  X(SET_SCISSOR_ENABLE, 1, 0)          \
  X(SET_SCISSOR_BOX, 1, 0)             \
  X(QUERY_OCCLUSION, 1, 0)             \
  X(READ_RECT, 1, 1)                   \
  X(WRITE_RECT, 1, 1)                  \
  X(SUBMIT_COMMANDS, 0, 0)             \
  X(CLEAR_BUFFERS, 1, 0)               \
  X(ACCUM, 1, 0)                       \
  X(READ_REGISTER, 1, 0)               \
  X(DRAW_PIXELS, 1, 0)                 \
  X(GET_STATE_REGISTERS, 1, 0)         \
  X(DRAW_PIXELS_RGBA, 1, 0)            \
  X(DRAW_PIXELS_RGB, 1, 0)             \
  X(ADD_DAMAGE_RECT, 1, 1)             \
  X(GET_COMMAND_BUFFERS, 0, 0)         \
  X(READ_SETTING, 0, 0)                \
  X(READ_PIXELS_PACKED, 1, 0)          \
  X(TEXTURE_INIT, 1, 0)                \
  X(TEXTURE_DEFINE, 1, 0)              \
  X(TEXTURE_GET_SLOT, 1, 0)            \
  X(TEXTURE_CHANGED, 1, 0)             \
  X(TEXTURE_DELETE, 1, 0)              \
  X(TEXTURE_SLOT_OP, 1, 0)             \
  X(TEXTURE_SUBIMAGE, 1, 0)            \
  X(TEXTURE_COPY_SUBIMAGE, 1, 0)       \
  X(TEXTURE_LOAD, 1, 0)                \
  X(TEXTURE_FREE_PROCESS, 0, 0)

// Packs requests into fixed records and sends them to the kernel through ExtEscape. A wrapper
// zeroes a record, fills in its fields and passes it to vtCorvanDSM_sendCommand, which looks up
// the sub-command in kRules, flushes the command stream if told to, stamps the header and retries
// once on a fresh window device context. Pointers travel as integers, so what they point at must
// stay valid at least until the call returns. The lost-context probe and the process-wide texture
// release bypass that path and call escapeWhileBusy directly. Once a submission finds the context
// lost, later submissions return at once.
struct EscapeRule {
  bool known;
  bool flush;
  uint32_t flags;
};
struct EscapeRules {
  // Indexed by sub-command number. A number with no rule keeps an all-zero row, which means no
  // flush and no flags.
  EscapeRule rows[OGLCMD_LAST + 1];
};
// Evaluated at compile time, so a listed sub-command numbered above OGLCMD_LAST would be an
// out-of-range write and stop the build.
constexpr EscapeRules makeRules() {
  EscapeRules rules{};
// X(READ_RECT, 1, 1) becomes rows[OGLCMD_READ_RECT] = EscapeRule{true, true, 1}.
#define DSM_ESCAPE_RULE(name, flush, flags) rules.rows[OGLCMD_##name] = EscapeRule{true, flush != 0, flags};
  DSM_ESCAPE_RULES(DSM_ESCAPE_RULE)
#undef DSM_ESCAPE_RULE
  return rules;
}
constexpr EscapeRules kRules = makeRules();

// Each attempt sends the same record and reply buffer, so the record must be complete before the
// call. The loop ends only on an answer other than busy, and that answer is returned unchanged,
// zero or negative included.
int escapeWhileBusy(HDC dc, const void *record, size_t recordBytes, void *out, size_t outBytes) {
  int result;
  do {
    result = ExtEscape(dc, OPENGL_CMD, int(recordBytes), static_cast<LPCSTR>(record), int(outBytes),
                       static_cast<LPSTR>(out));
  } while (uint32_t(result) == OGL_ESCAPE_BUSY);
  return result;
}

// Passes the address of the header but the size of the whole record. The header must therefore be
// the first member, or the fields after it would not be sent.
template <typename Record> int send(DsmPrivateContext *c, Record &record, void *out = nullptr, size_t outBytes = 0) {
  return vtCorvanDSM_sendCommand(c, &record.header, sizeof record, out, outBytes);
}

// Zeroing first means that a field a wrapper leaves alone goes out as zero. The other header
// fields are stamped later by vtCorvanDSM_sendCommand.
template <typename Record> Record recordOf(OglCmdNumber subCommand) {
  Record record{};
  record.header.subCommand = subCommand;
  return record;
}

OglCmdHeader headerOf(OglCmdNumber subCommand) {
  OglCmdHeader header{};
  header.subCommand = subCommand;
  return header;
}

int sendHeader(DsmPrivateContext *c, OglCmdNumber subCommand, void *out = nullptr, size_t outBytes = 0) {
  OglCmdHeader header = headerOf(subCommand);
  return vtCorvanDSM_sendCommand(c, &header, sizeof header, out, outBytes);
}

// Whether the kernel still knows the context, after a refusal that may also
// come from a device context whose window is gone: a record naming it that
// acts on nothing, sent on the desktop's, is refused only for a context the
// caller does not own.
bool kernelKnowsContext(const DsmPrivateContext *c) {
  OglCmdHeader header = headerOf(OGLCMD_GET_COMMAND_BUFFERS);
  // The handle is set by hand because this probe does not pass through vtCorvanDSM_sendCommand,
  // which would start with c->hdc, the device context in doubt.
  header.contextHandle = c->kernelContext;
  OglCommandBuffers out{};
  HDC desktop = GetDC(nullptr);
  const int result = escapeWhileBusy(desktop, &header, sizeof header, &out, sizeof out);
  ReleaseDC(nullptr, desktop);
  // Only zero counts as a refusal here, while vtCorvanDSM_sendCommand also treats a negative
  // answer as a failure.
  return result != 0;
}

// The rectangle escapes leave the frame-buffer access to be set up again.
void sendRect(DsmPrivateContext *c, OglCmdNumber subCommand, uint32_t length, DsmSurface *surface, int32_t x,
              int32_t y, uint32_t width, uint32_t height, uint32_t planes) {
  auto record = recordOf<OglCmdRect>(subCommand);
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = height;
  record.planes = planes;
  record.surfaceBytes = length;
  record.surface = reinterpret_cast<uintptr_t>(surface);
  send(c, record);
  // Both marks are made whatever send() answered, so a refused rectangle also forces the set-up to
  // be repeated.
  c->accessMode = -1;
  if (DiPublicContext *di = vtCorvanDSM_currentDi()) di->flags |= 0x1F00;
}

// Shared by the three draw-pixels wrappers, which differ only in sub-command. The outcome is
// returned so that a caller can see whether the request was taken.
int sendDrawPixels(DsmPrivateContext *c, OglCmdNumber subCommand, DsmPixelBuffer *source,
                   DsmPixelBuffer *destination) {
  auto record = recordOf<OglCmdDrawPixels>(subCommand);
  record.source = reinterpret_cast<uintptr_t>(source);
  record.destination = reinterpret_cast<uintptr_t>(destination);
  return send(c, record);
}

uint32_t sendTextureRequest(DsmPrivateContext *c, OglCmdNumber subCommand, TextureRequest *request) {
  auto record = recordOf<OglCmdTextureRequest>(subCommand);
  record.request = reinterpret_cast<uintptr_t>(request);
  // Starts at zero, so a request that gets no reply answers 0.
  OglResultWord out{};
  send(c, record, &out, sizeof out);
  return out.value;
}

// The pack conversion record: pack, transfer and map state, then the read.
void sendReadPixels(DsmPrivateContext *c, OglCmdReadPixelsPacked &record, int32_t x, int32_t y, uint32_t width,
                    uint32_t height, uint32_t format, uint32_t type, void *pixels) {
  // Fills only the fields common to both readers. The access mode and the pack, transfer and map
  // state must be set by the caller beforehand and are left as they are.
  record.header.subCommand = OGLCMD_READ_PIXELS_PACKED;
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = height;
  record.format = format;
  record.type = type;
  record.destination = reinterpret_cast<uintptr_t>(pixels);
  send(c, record);
}

// The client driver's records and the wire forms have the same layout.
static_assert(sizeof(OglPixelStoreWire) == sizeof(OglPixelStoreModes));
// Equal sizes would not reveal reordered fields, so chosen offsets are compared as well.
// vtCorvanDSM_readPixelsPacked copies these blocks with memcpy and relies on the match.
static_assert(offsetof(OglPixelStoreWire, alignment) == offsetof(OglPixelStoreModes, alignment));
static_assert(sizeof(OglPixelTransferWire) == sizeof(OglPixelModeAttrib));
static_assert(offsetof(OglPixelTransferWire, mapColor) == offsetof(OglPixelModeAttrib, mapColor));
static_assert(offsetof(OglPixelTransferWire, zoomFlags) == offsetof(OglPixelModeAttrib, pixelZoomActive));

} // namespace

int vtCorvanDSM_sendCommand(DsmPrivateContext *c, OglCmdHeader *record, size_t recordBytes, void *out,
                            size_t outBytes) {
  const uint32_t subCommand = record->subCommand;
  // The bound is checked before indexing; a number past the table gets an empty rule.
  const EscapeRule rule = subCommand <= OGLCMD_LAST ? kRules.rows[subCommand] : EscapeRule{};
  // The flush must precede the escape, so that commands already written go out before the kernel
  // acts on the request. The SUBMIT_COMMANDS rule asks for none.
  if (rule.flush) vtCorvanDSM_flushCommand(c);
  // From here the header is overwritten in the caller's record, apart from the sub-command, so
  // values put in these fields earlier are lost.
  record->flags = rule.flags;
  record->windowObject = 0;
  record->reserved = 0;
  // Creation asks for a context; the process-wide request has none.
  record->contextHandle =
      (subCommand == OGLCMD_CREATE_CONTEXT || subCommand == OGLCMD_TEXTURE_FREE_PROCESS) ? 0 : c->kernelContext;

  const int result = escapeWhileBusy(c->hdc, record, recordBytes, out, outBytes);
  // Zero and negative results both go on to the fall-back.
  if (result > 0) return result;
  // One fall-back on a fresh device context of the window. A context without
  // a window has none: the desktop is no stand-in for it.
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (!di || !di->window) return 0;
  HDC dc = GetDC(di->window);
  if (!dc) return 0;
  // The stamped record is sent again as it stands, with the same busy loop and reply buffer.
  // c->hdc is not replaced, so the next command tries the old device context first again.
  const int fallback = escapeWhileBusy(dc, record, recordBytes, out, outBytes);
  ReleaseDC(di->window, dc);
  return fallback;
}

void vtCorvanDSM_createKernelContext(DsmPrivateContext *c) {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  auto request = recordOf<OglCmdCreateContext>(OGLCMD_CREATE_CONTEXT);
  // With no current record the three context addresses go out as zero and the creation is still
  // attempted.
  if (record) {
    request.diPublicContext = reinterpret_cast<uintptr_t>(record->diPublicContext);
    request.dsmPublicContext = reinterpret_cast<uintptr_t>(record->dsmPublicContext);
    request.oglContext = reinterpret_cast<uintptr_t>(record->oglContext);
  }
  request.dsmPrivateContext = reinterpret_cast<uintptr_t>(c);
  OglContextHandleOut out{};
  send(c, request, &out, sizeof out);
  // If no reply arrives, the handle stored is 0.
  c->kernelContext = out.handle;
}

// Of these three header-only requests, only binding flushes first and only attaching a window sets
// header flags. Deleting leaves kernelContext as it was.
void vtCorvanDSM_deleteKernelContext(DsmPrivateContext *c) { sendHeader(c, OGLCMD_DELETE_CONTEXT); }
void vtCorvanDSM_bindKernelContext(DsmPrivateContext *c) { sendHeader(c, OGLCMD_BIND_CONTEXT); }
void vtCorvanDSM_attachKernelWindow(DsmPrivateContext *c) { sendHeader(c, OGLCMD_ATTACH_WINDOW); }

// By its rule this flushes first, so drawing issued earlier goes out ahead of the scissor change;
// the same holds for the box below.
int vtCorvanDSM_setScissorEnable(DsmPrivateContext *c, uint32_t enable) {
  auto record = recordOf<OglCmdScissorEnable>(OGLCMD_SET_SCISSOR_ENABLE);
  record.enable = enable;
  return send(c, record);
}

int vtCorvanDSM_setScissorBox(DsmPrivateContext *c, int32_t x, int32_t y, int32_t width, int32_t height) {
  auto record = recordOf<OglCmdScissorBox>(OGLCMD_SET_SCISSOR_BOX);
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = height;
  return send(c, record);
}

uint32_t vtCorvanDSM_queryOcclusion(DsmPrivateContext *c) {
  auto record = recordOf<OglCmdWord>(OGLCMD_QUERY_OCCLUSION);
  record.value = 2; // chips to poll
  // The request and the reply share a record type but not an object. Were the request reused, a
  // failed query would answer the 2 sent; the zeroed reply makes it answer 0.
  OglCmdWord out{};
  send(c, record, &out, sizeof out);
  return out.value;
}

void vtCorvanDSM_readRect(DsmPrivateContext *c, uint32_t length, DsmSurface *surface, int32_t x, int32_t y,
                          uint32_t width, uint32_t height, uint32_t planes) {
  sendRect(c, OGLCMD_READ_RECT, length, surface, x, y, width, height, planes);
}

void vtCorvanDSM_writeRect(DsmPrivateContext *c, uint32_t length, DsmSurface *surface, int32_t x, int32_t y,
                           uint32_t width, uint32_t height, uint32_t planes) {
  sendRect(c, OGLCMD_WRITE_RECT, length, surface, x, y, width, height, planes);
}

void vtCorvanDSM_submitCommandBuffer(DsmPrivateContext *c) {
  // A lost context's work is dropped: the kernel would refuse it again.
  if (c->kernelContextLost) return;
  auto record = recordOf<OglCmdSubmitCommands>(OGLCMD_SUBMIT_COMMANDS);
  record.start = reinterpret_cast<uintptr_t>(c->cmdStart);
  // Subtracting as integers gives bytes whatever the pointer type: sixteen 32-bit words between
  // start and write pointer give 64.
  record.byteCount = uint32_t(reinterpret_cast<uintptr_t>(c->cmdWritePtr) - reinterpret_cast<uintptr_t>(c->cmdStart));
  // The probe runs only after a submission fails. If the context is still known, the failure is
  // put down to the device context, and the function returns without raising an error or sending
  // the commands again.
  if (send(c, record) > 0 || kernelKnowsContext(c)) return;
  // The kernel no longer knows the context. The application learns of it
  // the one way OpenGL has, once; the process goes on.
  c->kernelContextLost = 1;
  vtCorvanDSM_recordGlError(GL_OUT_OF_MEMORY);
}

void vtCorvanDSM_clearBuffers(DsmPrivateContext *c, uint32_t mask, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
  auto record = recordOf<OglCmdClearBuffers>(OGLCMD_CLEAR_BUFFERS);
  record.mask = mask;
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = height;
  send(c, record);
}

void vtCorvanDSM_kernelAccum(DsmPrivateContext *c, uint32_t op, float value, const int32_t rectangle[4],
                             const float *clearColour) {
  auto record = recordOf<OglCmdAccum>(OGLCMD_ACCUM);
  record.operation = op;
  record.value = value;
  // The rectangle is ordered x, y, width, height.
  record.x = rectangle[0];
  record.y = rectangle[1];
  record.width = rectangle[2];
  record.height = rectangle[3];
  // For operations other than the clear the pointer may be null, and the four components then go
  // out as zero.
  if (clearColour) {
    record.red = clearColour[0];
    record.green = clearColour[1];
    record.blue = clearColour[2];
    record.alpha = clearColour[3];
  }
  send(c, record);
}

uint32_t vtCorvanDSM_readRegister(DsmPrivateContext *c, uint32_t offset) {
  auto record = recordOf<OglCmdWord>(OGLCMD_READ_REGISTER);
  record.value = offset;
  // A zeroed reply means a failed read answers 0, which a caller cannot tell from a register that
  // holds 0.
  OglCmdWord out{};
  send(c, record, &out, sizeof out);
  return out.value;
}

int vtDSM_drawPixelRasterizer(DsmPrivateContext *c, DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  return sendDrawPixels(c, OGLCMD_DRAW_PIXELS, source, destination);
}
int vtCorvanDSM_fastDrawPixelsRGBA(DsmPrivateContext *c, DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  return sendDrawPixels(c, OGLCMD_DRAW_PIXELS_RGBA, source, destination);
}
int vtCorvanDSM_fastDrawPixelsRGB(DsmPrivateContext *c, DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  return sendDrawPixels(c, OGLCMD_DRAW_PIXELS_RGB, source, destination);
}

void vtCorvanDSM_getStateRegisters(DsmPrivateContext *c, KdsmStateSnapshot *snapshot) {
  auto record = recordOf<OglCmdGetStateRegisters>(OGLCMD_GET_STATE_REGISTERS);
  // The snapshot's address travels inside the record, not as the escape's reply buffer, and the
  // outcome is not reported to the caller.
  record.snapshot = reinterpret_cast<uintptr_t>(snapshot);
  send(c, record);
}

int vtCorvanDSM_addDamageRect(DsmPrivateContext *c, int32_t x, int32_t y, int32_t width, int32_t height) {
  auto record = recordOf<OglCmdAddDamageRect>(OGLCMD_ADD_DAMAGE_RECT);
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = height;
  return send(c, record);
}

void vtCorvanDSM_getCommandBuffers(DsmPrivateContext *c, uint32_t **buffer0, uint32_t **buffer1) {
  // Zeroed so that both pointers come back null when no reply arrives.
  OglCommandBuffers out{};
  sendHeader(c, OGLCMD_GET_COMMAND_BUFFERS, &out, sizeof out);
  *buffer0 = reinterpret_cast<uint32_t *>(out.buffers[0]);
  *buffer1 = reinterpret_cast<uint32_t *>(out.buffers[1]);
}

uint32_t vtCorvanDSM_readSetting(DsmPrivateContext *c, const char *name, char *buffer, uint32_t size) {
  // The kernel reports through this variable's address, not through the reply buffer. Starting at
  // 0 makes a setting whose request never got through look absent.
  uint32_t found = 0;
  auto record = recordOf<OglCmdReadSetting>(OGLCMD_READ_SETTING);
  record.name = reinterpret_cast<uintptr_t>(name);
  record.buffer = reinterpret_cast<uintptr_t>(buffer);
  record.bufferSize = size;
  record.found = reinterpret_cast<uintptr_t>(&found);
  send(c, record);
  return found;
}

void vtCorvanDSM_readPixelSpan(DsmPrivateContext *c, int32_t x, int32_t y, uint32_t width, uint32_t height,
                               uint32_t words, void *pixels) {
  // The product is taken in 64 bits so that a large rectangle cannot wrap. For 64 x 1 pixels, 64
  // words give 1 and 16 words give 4; zero words give 0, which matches neither branch below.
  const uint64_t pixelsPerWord = words ? uint64_t(width) * height / words : 0;
  OglCmdReadPixelsPacked record{};
  // The ratio doubles as the pack alignment: 1 for depth, 4 for index bytes, whose rows then start
  // on word boundaries. The other pack fields and the transfer and map state stay zero, so the
  // application's settings play no part.
  record.pack.alignment = int32_t(pixelsPerWord);
  if (pixelsPerWord == 1) {
    record.accessMode = 20;
    sendReadPixels(c, record, x, y, width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, pixels);
  } else if (pixelsPerWord == 4) {
    record.accessMode = 0;
    sendReadPixels(c, record, x, y, width, height, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, pixels);
  }
}

void vtCorvanDSM_readPixelsPacked(DsmPrivateContext *c, int32_t x, int32_t y, uint32_t width, uint32_t height,
                                  uint32_t format, uint32_t type, void *pixels) {
  OglCmdReadPixelsPacked record{};
  const DsmFragmentState &f = c->fragment;
  // A missing state block leaves its part of the record zeroed. The length comes from the wire
  // form, which the assertions above hold equal to the driver's record.
  if (f.pixelPack) std::memcpy(&record.pack, f.pixelPack, sizeof record.pack);
  if (f.pixelTransfer) std::memcpy(&record.transfer, f.pixelTransfer, sizeof record.transfer);
  if (f.pixelMaps)
    for (int i = 0; i < OGL_PIXEL_MAPS; ++i) {
      // Only the size and address of each map are sent, not its entries, so the tables must stay
      // in place during the call.
      record.maps[i].size = f.pixelMaps[i].size;
      record.maps[i].table = reinterpret_cast<uintptr_t>(f.pixelMaps[i].entries);
    }
  // A colour read comes in the frame buffer's form: the draw-buffer word's
  // format code (an overlay layer's read-buffer word holds a plane code there).
  record.accessMode = format == GL_STENCIL_INDEX ? 21 : format == GL_DEPTH_COMPONENT ? 20 : (c->drawBufferWord >> 16) & 0x3F;
  sendReadPixels(c, record, x, y, width, height, format, type, pixels);
}

void vtCorvanDSM_textureInit(DsmPrivateContext *c) {
  auto record = recordOf<OglCmdWord>(OGLCMD_TEXTURE_INIT);
  OglResultWord out{};
  send(c, record, &out, sizeof out);
}

uint32_t vtCorvanDSM_textureDefine(DsmPrivateContext *c, TextureRequest *request) {
  return sendTextureRequest(c, OGLCMD_TEXTURE_DEFINE, request);
}
// The result word is dropped here and in the next two wrappers; only vtCorvanDSM_textureDefine
// hands it back.
void vtCorvanDSM_textureGetSlot(DsmPrivateContext *c, TextureRequest *request) {
  sendTextureRequest(c, OGLCMD_TEXTURE_GET_SLOT, request);
}
void vtCorvanDSM_textureChanged(DsmPrivateContext *c, TextureRequest *request) {
  sendTextureRequest(c, OGLCMD_TEXTURE_CHANGED, request);
}
void vtCorvanDSM_textureDelete(DsmPrivateContext *c, TextureRequest *request) {
  sendTextureRequest(c, OGLCMD_TEXTURE_DELETE, request);
}

uint32_t vtCorvanDSM_textureSlotOp(DsmPrivateContext *c, uint32_t op, int32_t slot, uint32_t processId,
                                   uint32_t handle, uint16_t priority) {
  auto record = recordOf<OglCmdTextureSlotOp>(OGLCMD_TEXTURE_SLOT_OP);
  record.operation = op;
  record.slot = slot;
  record.processId = processId;
  record.handle = handle;
  record.priority = priority;
  // Zeroed, so an operation that gets no reply answers 0.
  OglResultWord out{};
  send(c, record, &out, sizeof out);
  return out.value;
}

void vtCorvanDSM_textureSubImage(DsmPrivateContext *c, const OglCmdTextureSubImage &fields) {
  // Works on a copy because the caller's fields are const and sending stamps the header. Any
  // header the caller put in them is replaced.
  OglCmdTextureSubImage record = fields;
  record.header = headerOf(OGLCMD_TEXTURE_SUBIMAGE);
  send(c, record);
}

void vtCorvanDSM_textureCopySubImage(DsmPrivateContext *c, const OglCmdTextureCopySubImage &fields) {
  OglCmdTextureCopySubImage record = fields;
  record.header = headerOf(OGLCMD_TEXTURE_COPY_SUBIMAGE);
  send(c, record);
}

void vtCorvanDSM_textureLoad(DsmPrivateContext *c, const void *textureObject, const void *handleNode) {
  auto record = recordOf<OglCmdTextureLoad>(OGLCMD_TEXTURE_LOAD);
  // Both arguments are sent as addresses; nothing is copied from them here.
  record.textureObject = reinterpret_cast<uintptr_t>(textureObject);
  record.handleNode = reinterpret_cast<uintptr_t>(handleNode);
  send(c, record);
}

void vtCorvanDSM_textureFreeProcess(uint32_t processId) {
  // There is no private context to take a device context or handle from, so the record goes
  // straight to escapeWhileBusy. The header fields left at zero agree with this sub-command's rule
  // and with the zero handle vtCorvanDSM_sendCommand would give it.
  auto record = recordOf<OglCmdTextureFreeProcess>(OGLCMD_TEXTURE_FREE_PROCESS);
  record.processId = processId;
  HWND desktop = GetDesktopWindow();
  HDC dc = GetDC(desktop);
  // Without a device context the request is dropped and the caller is not told.
  if (!dc) return;
  escapeWhileBusy(dc, &record, sizeof record, nullptr, 0);
  ReleaseDC(desktop, dc);
}

// Each lookup overwrites the context's previous one: its caller takes the
// text at once.
const char *vtCorvanDSM_lookupConfigValue(DsmPrivateContext *c, const char *name) {
  char *const value = c->configValue;
  // Clearing first removes the previous lookup's text, so a shorter value cannot end in leftovers
  // of a longer one.
  std::memset(value, 0, DSM_CONFIG_VALUE_BYTES);
  const uint32_t found = vtCorvanDSM_readSetting(c, name, value, DSM_CONFIG_VALUE_BYTES);
  // Ends the text even if the read filled the whole buffer; the longest value is then
  // DSM_CONFIG_VALUE_BYTES - 1 characters.
  value[DSM_CONFIG_VALUE_BYTES - 1] = '\0';
  // The found word decides, not the text, so a setting that is present but empty gives a pointer
  // to an empty string, not null.
  return found ? value : nullptr;
}

const char *vtCorvanDSM_isConfigTrue(DsmPrivateContext *c, const char *name) {
  const char *value = vtCorvanDSM_lookupConfigValue(c, name);
  // Five bytes take in the terminator: "TRUE" matches, but "TRUE1" and "true" do not. The pointer
  // returned is the context's buffer, so the next lookup overwrites it.
  return value && std::memcmp(value, "TRUE", 5) == 0 ? value : nullptr;
}
