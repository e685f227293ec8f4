// A whole run of the demo on a booted workstation: the desktop painted
// through the display driver, one or more simulated processes (each a
// thread with its own process id, window and rendering context) drawing a
// scene at once with a GDI progress tick after every frame, then every
// context deleted and every process ended, with the kernel side's counts
// taken before, while drawing and after.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "demo_heidi.h"
#include "demo_options.h"
#include "demo_run.h"
#include "desktop.h"
#include "stack_counts.h"

struct DemoProcessResult {
  uint32_t pid = 0;
  RECT window{};
  std::vector<double> frameMilliseconds;
  ProcessEscapes escapes;
  uint64_t submittedPackets = 0;
  uint64_t boardWrites = 0; // under its hardware ids
  uint64_t vertices = 0;    // emitted under its hardware ids
  bool ended = false;       // its simulated process was ended
  DemoSceneReport scene;    // what its scene reported
  std::string error;        // empty when it drew every frame
};

struct DemoSession {
  DemoResult total; // every process together (frames: the most any drew)
  std::vector<DemoProcessResult> processes;
  uint32_t gdiHardwareId = 0;
  DesktopCalls desktop;
  DemoHeidiResult heidi;
  StackCounts before, drawing, after;
};

// From this many frames on, the first process says on standard error how
// far it is, at each tenth of the frames.
inline constexpr uint32_t kDemoProgressFrames = 1000;

// The first simulated process id; the others follow.
inline constexpr uint32_t kDemoFirstPid = 2;

// Window `index`'s rectangle of `count`: options.window* for the first,
// the others in rows beside it with room for their frames when the screen
// holds them all so; otherwise all of them spread evenly over the room the
// screen leaves (to its right edge and the taskbar), each over part of
// those before it, so that every window shows where the screen allows.
RECT demo_windowRect(const DemoOptions &options, uint32_t index, uint32_t count, uint32_t screenWidth,
                     uint32_t screenHeight);

// Empty when `count` windows, frames included, fit the screen side by side
// as demo_windowRect places them; otherwise what does not fit and how they
// lie.
std::string demo_layoutProblem(const DemoOptions &options, uint32_t count, uint32_t screenWidth,
                               uint32_t screenHeight);

// The HEIDI window's rectangle, the scene's size: in the place the next
// OpenGL window would take when that is free, else in the first free place
// from the top and then from the left (free: on the screen above the
// taskbar, frames included, and a gap apart from every OpenGL window's
// frame). Without room it lies over OpenGL windows at the screen's lower
// right above the taskbar, and free (when given) is set false.
RECT demo_heidiRect(const DemoOptions &options, uint32_t glWindows, const HeidiScene &scene, uint32_t screenWidth,
                    uint32_t screenHeight, bool *free = nullptr);
// Empty when the HEIDI window finds a free place; otherwise the note that
// it lies over the OpenGL windows, and where.
std::string demo_heidiLayoutProblem(const DemoOptions &options, uint32_t glWindows, const HeidiScene &scene,
                                    uint32_t screenWidth, uint32_t screenHeight);

// Runs the session. whileDrawn runs on the calling thread once every
// process has drawn its frames and before any window closes, with the
// OpenGL windows in order (for images and the trace). With a HEIDI scene,
// one more simulated process plays it through varnhd in a window of its
// own (demo_heidiRect) while the others draw; its device is made before the
// desktop is painted, since making it probes the board on the desktop's
// device context and clears the screen. The windows open one at a time,
// the OpenGL windows by index and the HEIDI window last, each above those
// before it, so overlapping windows stack alike in every run. False with a
// With streaming, the submissions go to its trace file as they are made and
// the board's log is read and dropped as it grows, so that memory stays
// flat in the frames. False with a
// message when a process failed; the clean-up and the counts are done all
// the same.
bool demo_runSession(Workstation *ws, const DemoOptions &options, const DemoScene &scene, DemoSession *session,
                     const std::function<void(const std::vector<HWND> &)> &whileDrawn, std::string *error,
                     const HeidiScene *heidiScene = nullptr, DemoStreaming *streaming = nullptr);

// The lines for the processes, GDI, owner switches and the counts.
void demo_printSession(FILE *out, const DemoSession &session);
