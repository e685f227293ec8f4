// The simulated workstation as the demo drives it: the kernel side booted
// from the default registry (engine, display driver, board service, board at
// the registry's mode), an escape route in front of the engine's that counts
// what the user side asks and keeps the command streams it submits, and
// windows with a double-buffered RGBA pixel format for OpenGL.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "ogl_escape.h"
#include "win32/win32.h"

// What one simulated process asked: accepted submissions and the hardware
// context ids the board ran them under.
struct ProcessEscapes {
  uint64_t contextsCreated = 0, contextsDeleted = 0;
  uint64_t submissions = 0, submittedBytes = 0;
  std::set<uint32_t> hardwareIds;
};

// What the user side asked the kernel side since the workstation booted.
struct EscapeCounts {
  uint64_t openglCommands[OGLCMD_LAST + 1] = {}; // OPENGL_CMD calls by sub-command
  uint64_t busyAnswers = 0;                      // 0x11223344 answers (repeated by the caller)
  uint64_t getInfo = 0, wndobjSetup = 0;
  std::map<int, uint64_t> otherEscapes;         // by escape number (OPENGL_CMD: unknown sub-commands)
  uint64_t engineSwaps = 0, pixelFormatCalls = 0; // the route's swap and pixel-format calls
  std::map<uint32_t, ProcessEscapes> processes;  // by simulated process id
};

// One accepted OGLCMD_SUBMIT_COMMANDS: the kernel context and the words as
// the client handed them over, the simulated process that sent them and the
// hardware context id the board ran them under.
struct SubmittedStream {
  uint32_t contextHandle;
  std::vector<uint32_t> words;
  uint32_t pid = 0;
  uint32_t hardwareId = 0;
};

// The board work of one escape or swap: its log entries and emitted
// vertices (positions counted from the last board_logClear and
// board_vertexClear) and the simulated process that asked for it.
struct EscapeSpan {
  uint64_t logFirst, logEnd;
  uint64_t vertexFirst, vertexEnd;
  uint32_t pid;
};

struct Workstation {
  Board *board = nullptr;
  uint32_t screenWidth = 0, screenHeight = 0, bitsPerPixel = 0;
  HWND window = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr;
};

// Boots the kernel side at the registry's mode (or width x height x bits
// when width is not 0; bits 0 keeps the registry's depth) and puts the counting route in front of the
// engine's. False with a message when a step fails.
bool workstation_boot(Workstation *ws, std::string *error, uint32_t width = 0, uint32_t height = 0,
                      uint32_t bits = 0);
// Deletes the context and window the workstation made and shuts the kernel
// side down.
void workstation_shutdown(Workstation *ws);

// Whether the device module may use the geometry accelerator: the client
// driver reads VTOGLINT_DSM_DISABLE_ACCELERATION once per process, and the
// device module looks at the driver's copy when a context is created. Before
// the driver is loaded this sets the environment; afterwards the driver's
// table. Takes effect for contexts created later.
void workstation_forcePipeline(bool force);

// A visible top-level window whose client area is width x height at (x, y)
// on the desktop, its frame and title bar round it.
HWND workstation_createWindow(const char *title, int x, int y, int width, int height);

// A visible top-level window titled title, its client area width x height
// at (x, y), with a double-buffered RGBA pixel format with a depth buffer, and a rendering context made current
// on it through the runtime. What was made stays in the three handles, also
// on failure, for the caller to close.
bool workstation_openRgbaWindow(const char *title, int x, int y, int width, int height, HWND *window, HDC *dc,
                                HGLRC *context, std::string *error);
// The same with the pixel format the runtime chooses for want.
bool workstation_openFormatWindow(const char *title, int x, int y, int width, int height,
                                  const PIXELFORMATDESCRIPTOR &want, HWND *window, HDC *dc, HGLRC *context,
                                  std::string *error);
// The same for the workstation's own window and context.
bool workstation_openGlWindow(Workstation *ws, int x, int y, int width, int height, std::string *error);

// Deletes the rendering context and destroys the window (the kernel side
// stays up). On the thread the context is current on.
void workstation_closeWindow(Workstation *ws);

// Counting and the kept streams (cleared by workstation_resetCounts). Read
// them while no other thread draws.
const EscapeCounts &workstation_escapeCounts();
const std::vector<SubmittedStream> &workstation_submittedStreams();
// The spans of every escape and swap that reached the board, in order.
const std::vector<EscapeSpan> &workstation_escapeSpans();
void workstation_resetCounts();
// A long run's work read as it is made, so that memory stays flat in the
// frames: each accepted submission goes to onStream instead of being kept,
// and after an escape or swap that leaves the board's log holding many
// entries, onDrain gets the board and the spans recorded since the last
// call, to read and drop what the board holds (under the engine lock: no
// escape or swap is under way). nullptr keeps everything (the default).
struct WorkstationStreaming {
  std::function<void(const SubmittedStream &)> onStream;
  std::function<void(Board *, std::vector<EscapeSpan> &&)> onDrain;
};
void workstation_setStreaming(const WorkstationStreaming *streaming);
// Calls onDrain now, whatever the log holds (at the end of a run).
void workstation_drain();
// Streams beyond this many words in all are counted but not kept.
void workstation_setStreamLimit(size_t words);
