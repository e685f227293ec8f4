// The demo's run and report on the booted workstation: what the summary
// counts agrees with what reached the board, and the outputs are written.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "demo_run.h"
#include "slice_fixture.h"
#include "support/temp_registry.h"

namespace {

TEST_F(Slice, RunCountsFramesSubmissionsAndWritesTheOutputs) {
  DemoOptions options;
  options.frames = 3;
  options.windowWidth = 80;
  options.windowHeight = 60;
  DemoResult result;
  std::string error;
  ASSERT_TRUE(demo_run(&ws, options, *demo_findScene("triangles"), &result, &error)) << error;

  EXPECT_EQ(result.frames, 3u);
  EXPECT_EQ(result.frameMilliseconds.size(), 3u);
  EXPECT_EQ(result.escapes.openglCommands[OGLCMD_CREATE_CONTEXT], 1u);
  EXPECT_EQ(result.escapes.openglCommands[OGLCMD_CLEAR_BUFFERS], 3u);
  EXPECT_EQ(result.escapes.openglCommands[OGLCMD_SWAP_LAYER_BUFFERS], 3u);
  EXPECT_EQ(result.submissions, result.escapes.openglCommands[OGLCMD_SUBMIT_COMMANDS]);
  EXPECT_EQ(result.board.verticesEmitted, 3u * 6u);
  EXPECT_GE(result.board.dmaStreams, result.submissions);
  uint64_t words = 0;
  for (const SubmittedStream &s : workstation_submittedStreams()) words += s.words.size();
  EXPECT_EQ(result.submittedBytes, 4 * words);
  EXPECT_EQ(result.board.dmaWrites[REG_GROUP_VERTEX] >= 3u * 6u * 3u, true) << "colour and position words";

  lark_test::TempRegistry scratch; // only for its temporary directory
  const std::string trace = scratch.directory() + "/trace.txt";
  ASSERT_TRUE(demo_writeTrace(trace, ws.board));
  std::ifstream in(trace);
  std::string line;
  int vertexPackets = 0, vertexLines = 0;
  while (std::getline(in, line)) {
    vertexPackets += line.rfind("VERTEX3 ", 0) == 0;
    vertexLines += line.rfind("vertex ", 0) == 0;
  }
  EXPECT_EQ(vertexPackets, 18);
  EXPECT_EQ(vertexLines, 18);

  // The window image is what the monitor shows over the window.
  uint32_t width = 0, height = 0;
  const std::vector<uint32_t> window = demo_windowPixels(ws, &width, &height);
  ASSERT_EQ(width, 80u);
  ASSERT_EQ(height, 60u);
  for (uint32_t y = 0; y < height; y += 7)
    for (uint32_t x = 0; x < width; x += 7)
      EXPECT_EQ(window[y * width + x], board_displayColor(ws.board, options.windowX + x, options.windowY + y));
  EXPECT_NE(window[0], 0u) << "the last frame's clear colour is not black";
  EXPECT_TRUE(demo_writeWindowPng(scratch.directory() + "/w.png", ws));

  std::string text;
  {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    demo_printSummary(out, ws, options, result);
    std::fclose(out);
    text.assign(buffer, size);
    free(buffer);
  }
  for (const char *part : {"frames: 3 swapped", "OGLCMD_SUBMIT_COMMANDS", "geometry: vertex data",
                           "vertices the geometry processor emitted: 18", "board-owner switches"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

} // namespace

namespace {

// The summary counts by process, not by hardware id: a write under an id is
// the process's the board was last switched to that id for, so when a freed
// id is taken again by another process each keeps its own writes, also those
// under its id between its escapes or early in another process's escape,
// before the board changes hands.
TEST(DemoTally, AReusedHardwareIdCarriesNoWorkFromOneProcessToAnother) {
  BoardOptions options;
  board_defaultOptions(&options);
  Board *board = board_create(&options);
  ASSERT_NE(board, nullptr);
  board_setLogReads(board, false);
  board_logClear(board);
  constexpr uint32_t kReused = 5, kOther = 6, kRegister = 0xC803C0;
  std::vector<EscapeSpan> spans;
  const auto write = [&](int n) {
    for (int i = 0; i < n; ++i) board_write(board, kRegister, uint32_t(i), BOARD_SOURCE_CPU);
  };
  // An escape of pid: writes before the switch (under the board's owner of
  // the moment), the switch to owner, writes after it.
  const auto escape = [&](uint32_t pid, int early, uint32_t owner, int writes) {
    EscapeSpan span{board_logCount(board), 0, 0, 0, pid};
    write(early);
    board_setOwner(board, owner);
    write(writes);
    span.logEnd = board_logCount(board);
    spans.push_back(span);
  };
  escape(100, 0, kReused, 3);
  write(1); // after the escape, still under id 5
  escape(200, 2, kOther, 1); // its first two writes still under id 5
  escape(300, 0, kReused, 7); // id 5 freed by process 100 and taken by 300
  escape(100, 0, kReused + 10, 2);
  const BoardTally tally = demo_tallyBoard(board, spans);
  board_destroy(board);
  EXPECT_EQ(tally.writesByOwner.at(kReused), 13u);
  const std::map<std::pair<uint32_t, uint32_t>, uint64_t> expected = {
      {{100, kReused}, 6}, {{200, kOther}, 1}, {{300, kReused}, 7}, {{100, kReused + 10}, 2}};
  EXPECT_EQ(tally.writesByProcessOwner, expected);
}

// The round-trip line's count says what the word before it says: the
// frames that were exact when every one was, else the frames that were not;
// then what "exact" means, or why the image could not come back exactly.
TEST(DemoSummary, TheRoundTripCountCountsWhatItsWordSays) {
  const auto trips = [](uint32_t frames, uint32_t exact, uint32_t differing, int bits = 8) {
    DemoSceneReport r;
    r.roundTrips = frames;
    r.exactRoundTrips = exact;
    r.pixelsDiffering = differing;
    r.colourBits = bits;
    return r;
  };
  const std::string exactly = " (exact: glReadPixels returned every pixel as glDrawPixels drew it)\n",
                    differ = " (some pixels glReadPixels returned differ from those glDrawPixels drew)\n";
  const struct {
    std::vector<DemoSceneReport> windows;
    std::string line;
  } cases[] = {
      {{trips(8, 8, 0)}, "exact in 8 of 8 frames" + exactly},
      {{trips(2, 0, 768)}, "NOT exact in 2 of 2 frames, 768 pixels differing in the last" + differ},
      {{trips(2, 0, 768, 4)},
       "NOT exact in 2 of 2 frames, 768 pixels differing in the last (the window keeps 4 bits a channel, so the "
       "image's 8 come back rounded)\n"},
      {{trips(4, 3, 0)}, "NOT exact in 1 of 4 frames" + differ},
      {{trips(2, 2, 0), trips(2, 0, 10), trips(2, 1, 5)},
       "NOT exact in 3 of 6 frames, 15 pixels differing in the last of each window" + differ},
  };
  for (const auto &c : cases) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    demo_printSceneReports(out, c.windows);
    std::fclose(out);
    const std::string printed(text, size);
    std::free(text);
    EXPECT_EQ(printed, "pixel round trip (glDrawPixels, then glReadPixels): " + c.line);
  }
}

} // namespace
