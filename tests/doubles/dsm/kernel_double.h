// A scripted kernel side for the device module's tests, installed as the
// window system's kernel route. It logs every escape with its record, answers
// busy or refuses as scripted, keeps a settings map and a register map, hands
// command buffers out on request, and runs every submitted stream through the
// board model's packet walker.
#pragma once

#include "board/board.h"
#include "dsm_pixel_buffer.h"
#include "dsm_surface.h"
#include "ogl_escape.h"
#include "win32/win32.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace dsm_test {

struct LoggedEscape {
  HDC dc;
  HWND window;                       // of dc at the time
  int escape;                        // OPENGL_CMD, ESC_READ_REGISTER, ...
  uint32_t subCommand;               // of an OPENGL_CMD record, else 0
  std::vector<unsigned char> input;  // the record as sent
  int outputSize;
  int result;                        // what the double answered
  std::string settingName;           // of OGLCMD_READ_SETTING
  std::vector<uint32_t> submitted;   // of OGLCMD_SUBMIT_COMMANDS: the stream's words
  // The records a command names by address, as they were during the escape.
  DsmSurface surface{};              // of OGLCMD_READ_RECT and OGLCMD_WRITE_RECT
  TextureRequest textureRequest{};   // of OGLCMD_TEXTURE_DEFINE to OGLCMD_TEXTURE_DELETE
  DsmPixelBuffer pixelSource{}, pixelDestination{}; // of OGLCMD_DRAW_PIXELS and its fast forms
  // Of the draw-pixels commands: what the kernel's software pass reads from
  // the client's private context (the one named at OGLCMD_CREATE_CONTEXT).
  bool clientRead = false;
  uint32_t clientPathFlags = 0; // fragment.pixelPathFlags
  double clientRasterFog = 0;   // span.attributes[DSM_ATTR_FOG]
};

struct KernelDouble {
  // Scripted answers per escape key (the OPENGL_CMD sub-command, or the
  // escape number of any other escape): this many busy answers first, then
  // this many refusals (result 0), then the normal answer.
  std::map<uint32_t, int> busyAnswers;
  std::map<uint32_t, int> refusals;

  std::map<std::string, std::string> settings; // OGLCMD_READ_SETTING
  std::map<uint32_t, uint32_t> registers;      // register reads; others are read from the board
  uint32_t contextHandle = 0x51;               // OGLCMD_CREATE_CONTEXT's answer (0: none)
  uint32_t *commandBuffers[2] = {nullptr, nullptr}; // OGLCMD_GET_COMMAND_BUFFERS
  uint32_t occlusion = 0;                      // OGLCMD_QUERY_OCCLUSION output word 5
  KdsmStateSnapshot snapshot{};                // OGLCMD_GET_STATE_REGISTERS
  std::string moduleName = "tolvadsm";         // OGLCMD_GET_DSM_NAME
  bool echoFreeProcess = false;                // print OGLCMD_TEXTURE_FREE_PROCESS to standard error
  // Texture answers: the define's output word, the slots get-slot writes
  // back in turn (none left: the request's -1 stays) and the slot
  // operations' answers in turn (none left: 0).
  uint32_t defineAnswer = 0;
  std::vector<int32_t> getSlotAnswers;
  std::vector<uint32_t> slotOpAnswers;
  PIXELFORMATDESCRIPTOR pixelFormat{};         // pixel format 1, the only one (RGBA 8-8-8, depth 24)

  Board *board = nullptr;
  std::vector<LoggedEscape> log;
  uintptr_t clientContext = 0; // the private context of the last OGLCMD_CREATE_CONTEXT

  // The logged escapes of one OPENGL_CMD sub-command, and the sub-commands in
  // order.
  std::vector<LoggedEscape> of(uint32_t subCommand) const;
  std::vector<uint32_t> subCommands() const;
  // Every submitted stream, joined.
  std::vector<uint32_t> submittedWords() const;
  std::vector<std::string> settingNames() const;
};

// The double's state (never destroyed: escapes may arrive at process exit).
KernelDouble &kernel();
// Installs the route (escapes, pixel formats) with a fresh state and a new board; remove() takes the
// route away and destroys the board.
void install();
void remove();

// A record of a logged escape, read back at its type.
template <typename Record> Record recordOf(const LoggedEscape &sent) {
  Record record{};
  std::memcpy(&record, sent.input.data(), sent.input.size() < sizeof record ? sent.input.size() : sizeof record);
  return record;
}

} // namespace dsm_test
