/*
 * Plays the kernel behind the window system's escape route. Each escape is copied into a log
 * entry, then answered by a scripted busy or refusal, by carrying out the OPENGL_CMD sub-command,
 * or by a register read, and is logged together with its result. One mutex covers the whole
 * escape, and the state it guards is shared with the tests, which fill in answers beforehand and
 * read the log afterwards. install() has to run before escapes can arrive here, since it sets the
 * route and creates the board.
 */
#include "doubles/dsm/kernel_double.h"

#include "dsm_private_context.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace dsm_test {
namespace {

KernelDouble *state = new KernelDouble;
std::mutex *lock = new std::mutex;

// Takes one scripted answer of key, if any is left: busy, then refused.
bool scripted(std::map<uint32_t, int> &counts, uint32_t key) {
  auto found = counts.find(key);
  // A missing or used-up count means no scripted answer; a count of 2 returns true twice, then
  // false.
  if (found == counts.end() || found->second <= 0) return false;
  --found->second;
  return true;
}

// An entry in the registers map overrides the board; with neither an entry nor a board the value
// is 0.
uint32_t readRegister(KernelDouble &k, uint32_t offset) {
  auto found = k.registers.find(offset);
  if (found != k.registers.end()) return found->second;
  return k.board ? board_read(k.board, offset, BOARD_SOURCE_CPU) : 0;
}

// Carries out one OPENGL_CMD sub-command as a kernel would; 1 when done, 0
// when refused.
int carryOut(KernelDouble &k, LoggedEscape &sent, const void *input, int outputSize, void *output) {
  const OglCmdInfo *info = oglCmdInfo(sent.subCommand);
  // Refuses unknown sub-commands and buffers below the listed sizes before any case reads the
  // record or writes to output.
  if (!info || sent.input.size() < info->inBytes || uint32_t(outputSize) < info->outBytes) return 0;
  switch (sent.subCommand) {
  case OGLCMD_GET_DSM_NAME: {
    OglDsmName name{};
    // Copying one byte less than the zeroed array holds keeps the terminator even when a long name
    // is cut.
    std::strncpy(name.name, k.moduleName.c_str(), sizeof name.name - 1);
    std::memcpy(output, &name, sizeof name);
    return 1;
  }
  case OGLCMD_CREATE_CONTEXT: {
    // A zero handle refuses before clientContext changes, so the previously named context stays in
    // force.
    if (!k.contextHandle) return 0;
    // Only the address is kept; the draw-pixels commands read through it later, so the client's
    // context must still exist then.
    k.clientContext = recordOf<OglCmdCreateContext>(sent).dsmPrivateContext;
    OglContextHandleOut out{k.contextHandle};
    std::memcpy(output, &out, sizeof out);
    return 1;
  }
  case OGLCMD_GET_COMMAND_BUFFERS: {
    OglCommandBuffers out{};
    out.buffers[0] = reinterpret_cast<uintptr_t>(k.commandBuffers[0]);
    out.buffers[1] = reinterpret_cast<uintptr_t>(k.commandBuffers[1]);
    std::memcpy(output, &out, sizeof out);
    return 1;
  }
  case OGLCMD_READ_SETTING: {
    const auto record = recordOf<OglCmdReadSetting>(sent);
    const char *name = reinterpret_cast<const char *>(record.name);
    sent.settingName = name;
    auto found = k.settings.find(name);
    uint32_t wasFound = 0;
    if (found != k.settings.end() && record.bufferSize > 0) {
      // One byte is reserved for the terminator: with bufferSize 4, the value "12345" comes back
      // as "123". A bufferSize of 0 counts as not found, which also keeps the subtraction from
      // wrapping.
      const size_t bytes = std::min<size_t>(found->second.size(), record.bufferSize - 1);
      char *buffer = reinterpret_cast<char *>(record.buffer);
      std::memcpy(buffer, found->second.data(), bytes);
      buffer[bytes] = '\0';
      wasFound = 1;
    }
    // The found flag is written through an address inside the record, not into the escape's output
    // buffer.
    std::memcpy(reinterpret_cast<void *>(record.found), &wasFound, sizeof wasFound);
    return 1;
  }
  case OGLCMD_READ_REGISTER:
  case OGLCMD_QUERY_OCCLUSION: {
    // The input record is echoed with just its value word replaced. For a register read, that same
    // word brings in the offset.
    OglCmdWord out = recordOf<OglCmdWord>(sent);
    out.value = sent.subCommand == OGLCMD_READ_REGISTER ? readRegister(k, out.value) : k.occlusion;
    std::memcpy(output, &out, sizeof out);
    return 1;
  }
  case OGLCMD_GET_STATE_REGISTERS: {
    const auto record = recordOf<OglCmdGetStateRegisters>(sent);
    std::memcpy(reinterpret_cast<void *>(record.snapshot), &k.snapshot, sizeof k.snapshot);
    return 1;
  }
  case OGLCMD_SUBMIT_COMMANDS: {
    const auto record = recordOf<OglCmdSubmitCommands>(sent);
    // Whole words only: a byteCount of 10 gives 2 words, so 8 bytes are copied. The copy lets the
    // log outlive reuse of the client's buffer.
    sent.submitted.resize(record.byteCount / 4);
    std::memcpy(sent.submitted.data(), reinterpret_cast<const void *>(record.start), sent.submitted.size() * 4);
    if (k.board) board_runStream(k.board, sent.submitted.data(), sent.submitted.size());
    return 1;
  }
  case OGLCMD_READ_RECT:
  case OGLCMD_WRITE_RECT: {
    const auto record = recordOf<OglCmdRect>(sent);
    if (record.surface) std::memcpy(&sent.surface, reinterpret_cast<const void *>(record.surface), sizeof sent.surface);
    return 1;
  }
  case OGLCMD_DRAW_PIXELS:
  case OGLCMD_DRAW_PIXELS_RGBA:
  case OGLCMD_DRAW_PIXELS_RGB: {
    const auto record = recordOf<OglCmdDrawPixels>(sent);
    if (record.source) std::memcpy(&sent.pixelSource, reinterpret_cast<const void *>(record.source), sizeof sent.pixelSource);
    if (record.destination)
      std::memcpy(&sent.pixelDestination, reinterpret_cast<const void *>(record.destination), sizeof sent.pixelDestination);
    if (k.clientContext) {
      const auto *client = reinterpret_cast<const DsmPrivateContext *>(k.clientContext);
      // Tells a context that was read and held zeros from one that was never named.
      sent.clientRead = true;
      sent.clientPathFlags = client->fragment.pixelPathFlags;
      sent.clientRasterFog = client->span.attributes[DSM_ATTR_FOG];
    }
    return 1;
  }
  case OGLCMD_READ_PIXELS_PACKED: {
    // The span reads of the pixel stages (32-bit words or bytes) come back
    // numbered byte by byte.
    const auto record = recordOf<OglCmdReadPixelsPacked>(sent);
    // A 4 by 2 read takes 32 bytes for unsigned-int depth and 8 bytes otherwise. The numbering
    // starts at 1 and wraps, so byte 255 holds 0.
    const size_t bytes = size_t(record.width) * record.height *
                         (record.format == GL_DEPTH_COMPONENT && record.type == GL_UNSIGNED_INT ? 4 : 1);
    if (record.destination && (record.type == GL_UNSIGNED_INT || record.type == GL_UNSIGNED_BYTE))
      for (size_t i = 0; i < bytes; ++i) reinterpret_cast<uint8_t *>(record.destination)[i] = uint8_t(i + 1);
    return 1;
  }
  case OGLCMD_TEXTURE_DEFINE:
  case OGLCMD_TEXTURE_GET_SLOT:
  case OGLCMD_TEXTURE_CHANGED:
  case OGLCMD_TEXTURE_DELETE: {
    const auto record = recordOf<OglCmdTextureRequest>(sent);
    // The copy is taken before a slot is written back below, so the log shows the request as the
    // client sent it.
    if (record.request)
      std::memcpy(&sent.textureRequest, reinterpret_cast<const void *>(record.request), sizeof sent.textureRequest);
    // Clears the whole output first, so words beyond the define answer read as 0.
    std::memset(output, 0, size_t(outputSize));
    if (sent.subCommand == OGLCMD_TEXTURE_DEFINE && outputSize >= 4) std::memcpy(output, &k.defineAnswer, 4);
    if (sent.subCommand == OGLCMD_TEXTURE_GET_SLOT && record.request && !k.getSlotAnswers.empty()) {
      auto *request = reinterpret_cast<TextureRequest *>(record.request);
      request->slot = k.getSlotAnswers.front();
      k.getSlotAnswers.erase(k.getSlotAnswers.begin());
    }
    return 1;
  }
  case OGLCMD_TEXTURE_SLOT_OP: {
    std::memset(output, 0, size_t(outputSize));
    if (!k.slotOpAnswers.empty() && outputSize >= 4) {
      std::memcpy(output, &k.slotOpAnswers.front(), 4);
      k.slotOpAnswers.erase(k.slotOpAnswers.begin());
    }
    return 1;
  }
  case OGLCMD_TEXTURE_FREE_PROCESS:
    if (k.echoFreeProcess)
      std::fprintf(stderr, "texture memory of process %u freed\n", recordOf<OglCmdTextureFreeProcess>(sent).processId);
    return 1;
  default:
    // The remaining known sub-commands succeed with a zeroed output and have no other effect.
    if (outputSize > 0) std::memset(output, 0, size_t(outputSize));
    (void)input;
    return 1;
  }
}

// The mutex is held while a submitted stream runs on the board, so nothing called from that run
// may enter escape() again on the same thread. Entries are logged after the answer is settled,
// because carryOut adds its captures to the same entry.
int escape(HDC dc, int number, int inputSize, const void *input, int outputSize, void *output) {
  std::lock_guard<std::mutex> guard(*lock);
  KernelDouble &k = *state;
  LoggedEscape sent{};
  sent.dc = dc;
  sent.window = WindowFromDC(dc);
  sent.escape = number;
  sent.outputSize = outputSize;
  if (input && inputSize > 0)
    sent.input.assign(static_cast<const unsigned char *>(input), static_cast<const unsigned char *>(input) + inputSize);
  // A record too short to hold the sub-command leaves it 0, and 0 is then also the script key.
  if (number == OPENGL_CMD && sent.input.size() >= sizeof(uint32_t))
    std::memcpy(&sent.subCommand, sent.input.data(), sizeof sent.subCommand);
  // Sub-commands and escape numbers share one key space, so a scripted count applies to either
  // kind with that number.
  const uint32_t key = number == OPENGL_CMD ? sent.subCommand : uint32_t(number);

  // With one busy answer and one refusal scripted, three calls get busy, 0 and the normal answer.
  // A scripted answer skips carryOut, so output stays untouched and the entry has no captures.
  if (scripted(k.busyAnswers, key)) sent.result = int(OGL_ESCAPE_BUSY);
  else if (scripted(k.refusals, key)) sent.result = 0;
  else if (number == OPENGL_CMD) sent.result = carryOut(k, sent, input, outputSize, output);
  else if (number == ESC_READ_REGISTER && inputSize >= 4 && outputSize >= 4) {
    uint32_t offset;
    std::memcpy(&offset, input, sizeof offset);
    const uint32_t value = readRegister(k, offset);
    std::memcpy(output, &value, sizeof value);
    sent.result = 1;
  } else sent.result = 0;
  k.log.push_back(sent);
  return sent.result;
}

// Returns 1 whatever the format asked for, and fills pfd only for format 1 with enough room.
int describePixelFormat(HDC, int format, UINT bytes, PIXELFORMATDESCRIPTOR *pfd) {
  std::lock_guard<std::mutex> guard(*lock);
  if (format == 1 && pfd && bytes >= sizeof *pfd) *pfd = state->pixelFormat;
  return 1;
}

BOOL setPixelFormat(HDC, int format) { return format == 1; }

PIXELFORMATDESCRIPTOR defaultPixelFormat() {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cRedBits = pfd.cGreenBits = pfd.cBlueBits = 8;
  // Blue keeps shift 0, so a pixel is laid out as 0x00RRGGBB.
  pfd.cRedShift = 16;
  pfd.cGreenShift = 8;
  pfd.cDepthBits = 24;
  return pfd;
}

} // namespace

// Returns copies, which stay valid when the log grows or is reset.
std::vector<LoggedEscape> KernelDouble::of(uint32_t subCommand) const {
  std::vector<LoggedEscape> found;
  for (const LoggedEscape &sent : log)
    if (sent.escape == OPENGL_CMD && sent.subCommand == subCommand) found.push_back(sent);
  return found;
}

std::vector<uint32_t> KernelDouble::subCommands() const {
  std::vector<uint32_t> numbers;
  for (const LoggedEscape &sent : log)
    if (sent.escape == OPENGL_CMD) numbers.push_back(sent.subCommand);
  return numbers;
}

std::vector<uint32_t> KernelDouble::submittedWords() const {
  std::vector<uint32_t> words;
  for (const LoggedEscape &sent : log) words.insert(words.end(), sent.submitted.begin(), sent.submitted.end());
  return words;
}

std::vector<std::string> KernelDouble::settingNames() const {
  std::vector<std::string> names;
  for (const LoggedEscape &sent : of(OGLCMD_READ_SETTING)) names.push_back(sent.settingName);
  return names;
}

// Gives access without taking the mutex, so callers must not touch the state while another thread
// is in an escape.
KernelDouble &kernel() { return *state; }

void install() {
  // Destroys an earlier board before the assignment below would drop its pointer. It takes the
  // same non-recursive mutex, so it has to run before the guard.
  remove();
  std::lock_guard<std::mutex> guard(*lock);
  *state = KernelDouble{};
  state->pixelFormat = defaultPixelFormat();
  BoardOptions options;
  board_defaultOptions(&options);
  state->board = board_create(&options);
  Win32KernelRoute route{};
  route.escape = escape;
  route.describePixelFormat = describePixelFormat;
  route.setPixelFormat = setPixelFormat;
  win32_setKernelRoute(&route);
}

void remove() {
  // The route goes first, so new escapes stop being sent here before the board is destroyed. The
  // log stays readable until the next install().
  win32_setKernelRoute(nullptr);
  std::lock_guard<std::mutex> guard(*lock);
  if (state->board) board_destroy(state->board);
  // Makes a repeated remove() harmless and sends later register reads to the 0 fallback.
  state->board = nullptr;
}

} // namespace dsm_test
