// Running a scene on the workstation and reporting what reached the board:
// the summary, the decoded packet trace and the two images.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "demo_options.h"
#include "demo_scene.h"
#include "board_tally.h"
#include "demo_trace.h"
#include "register_table.h"
#include "workstation.h"

struct DemoResult {
  bool pipeline = false;
  uint32_t frames = 0;
  std::vector<double> frameMilliseconds;
  uint64_t submissions = 0, submittedPackets = 0, submittedBytes = 0;
  EscapeCounts escapes;
  BoardTally board;
  std::vector<DemoSceneReport> sceneReports; // one per window, in order
  RECT firstWindow{};                         // the first window's client area on the screen
};

// Opens the window and its context on a booted workstation, sets the scene
// up and draws options.frames frames, each followed by SwapBuffers. Counts
// start when the window opens. False with a message when a step fails.
bool demo_run(Workstation *ws, const DemoOptions &options, const DemoScene &scene, DemoResult *result,
              std::string *error);

// Draws `frames` frames of a set-up scene on the calling thread's current
// context, each ended by SwapBuffers on dc and followed by afterFrame (may
// be empty); the time of each frame goes to milliseconds. False with a
// message when a swap fails.
bool demo_drawFrames(HDC dc, const DemoScene &scene, uint32_t frames, const std::function<void(uint32_t)> &afterFrame,
                     std::vector<double> *milliseconds, std::string *error);

// A run's work read as it is made (workstation_setStreaming): the
// submissions written to the trace file, the board's log and vertices
// tallied and dropped. start() hooks it into the route; stop() unhooks it.
struct DemoStreaming {
  DemoTraceFile trace;
  BoardTallier board;
  WorkstationStreaming hooks;
  // Called when the first process has drawn its first and its second frame
  // (0, 1; on its thread).
  std::function<void(uint32_t frame)> frameDrawn;
  void start();
  void stop();
};

// Fills result's escapes, submissions and board tally from the route's
// counts and kept streams (or streaming's, which is drained first), the
// board's log and vertex trace, and its DMA stream records from index
// streamsBefore on.
void demo_collect(Board *board, size_t streamsBefore, DemoResult *result, DemoStreaming *streaming = nullptr);

// The board's log since it was last cleared, tallied by group and source.
BoardTally demo_tallyBoard(Board *board, const std::vector<EscapeSpan> &spans = {});

void demo_printSummary(FILE *out, const Workstation &ws, const DemoOptions &options, const DemoResult &result);
// One line per submitted packet, submission by submission, then the
// vertices the geometry processor emitted.
bool demo_writeTrace(const std::string &path, Board *board);
// How much of a window's rectangle (the client area's, or the whole
// window's) the window owns: pixels of the rectangle that other windows
// cover, and pixels of it off the screen. The window images show those
// black.
struct DemoWindowShare {
  uint64_t pixels = 0; // the whole rectangle
  uint64_t covered = 0, offScreen = 0;
};
// The screen as the monitor shows it, and the window's visible area, frame
// and title bar included (parts of its window rectangle that other windows
// cover or that lie off the screen are black; share, when given, counts
// them).
bool demo_writeScreenPng(const std::string &path, const Workstation &ws);
bool demo_writeWindowPng(const std::string &path, const Workstation &ws, DemoWindowShare *share = nullptr);
// The screen's pixels, 0x00RRGGBB row by row, and the window's client
// area's.
std::vector<uint32_t> demo_screenPixels(const Workstation &ws);
std::vector<uint32_t> demo_windowPixels(const Workstation &ws, uint32_t *width, uint32_t *height,
                                        DemoWindowShare *share = nullptr);
// The whole window's, frame and title bar included, as the window image.
std::vector<uint32_t> demo_framedWindowPixels(const Workstation &ws, uint32_t *width, uint32_t *height,
                                              DemoWindowShare *share = nullptr);
// "the window image PATH shows N of M pixels black that the first window
// does not own: C covered by other windows, O off the screen".
std::string demo_windowShareNote(const std::string &path, const DemoWindowShare &share);
