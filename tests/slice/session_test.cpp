// The demo's whole session on the booted workstation: the desktop painted
// through the display driver, several simulated processes drawing the
// complete scene at once, and the clean-up bringing every count back.
#include <GL/gl.h>

#include <fstream>
#include <set>

#include "demo_session.h"
#include "slice_fixture.h"

namespace {

// Vertices one frame of each scene sends, from the scenes' geometry.
constexpr uint64_t kFloor = 18, kCube = 24, kRing = 2 * 25, kPointer = 3;
// The complete scene draws the lit objects twice (two frames blended in the
// accumulation buffer), then the textured cube, the surface's mesh (a quad
// strip of 2 x 13 vertices for each of its 12 rows) and the three tiles.
constexpr uint64_t kTexturedCube = 6 * 4, kSurfaceMesh = 12 * 2 * 13, kTiles = 3 * 4;
constexpr uint64_t kCompletePerFrame = 2 * (kFloor + kCube + kRing + kPointer) + kTexturedCube + kSurfaceMesh + kTiles;

DemoOptions sessionOptions(uint32_t processes, uint32_t frames, bool pipeline = false) {
  DemoOptions options;
  options.processes = processes;
  options.frames = frames;
  options.windowWidth = 96;
  options.windowHeight = 72;
  options.pipeline = pipeline;
  return options;
}

bool overlap(const RECT &a, const RECT &b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class Session : public Slice {
protected:
  bool run(const DemoOptions &options, const char *scene = "complete", DemoStreaming *streaming = nullptr) {
    std::string error;
    const auto look = [&](const std::vector<HWND> &windows) {
      ASSERT_EQ(windows.size(), options.processes);
      if (captureScreen) shownWhileDrawn = demo_screenPixels(ws);
      for (HWND w : windows) EXPECT_TRUE(IsWindowVisible(w));
    };
    const bool ran = demo_runSession(&ws, options, *demo_findScene(scene), &session, look, &error, nullptr, streaming);
    EXPECT_TRUE(ran) << error;
    return ran;
  }
  uint32_t shown(LONG x, LONG y) const { return shownWhileDrawn[size_t(y) * ws.screenWidth + size_t(x)]; }

  DemoSession session;
  bool captureScreen = false; // the screen is read while the windows are open
  std::vector<uint32_t> shownWhileDrawn;
};

TEST_F(Session, ProcessesDrawAtOnceUnderTheirOwnIdsAndEveryCountComesBack) {
  for (const bool pipeline : {false, true}) {
    SCOPED_TRACE(pipeline ? "pipeline" : "device-direct");
    ASSERT_TRUE(run(sessionOptions(3, 2, pipeline)));
    ASSERT_EQ(session.processes.size(), 3u);
    std::set<uint32_t> ids;
    uint64_t attributed = 0;
    for (const DemoProcessResult &p : session.processes) {
      SCOPED_TRACE(p.pid);
      EXPECT_EQ(p.frameMilliseconds.size(), 2u);
      EXPECT_EQ(p.escapes.contextsCreated, 1u);
      EXPECT_EQ(p.escapes.contextsDeleted, 1u);
      EXPECT_TRUE(p.ended);
      ASSERT_EQ(p.escapes.hardwareIds.size(), 1u) << "one context, one hardware id";
      const uint32_t id = *p.escapes.hardwareIds.begin();
      EXPECT_NE(id, session.gdiHardwareId);
      EXPECT_TRUE(ids.insert(id).second) << "two processes share hardware id " << id;
      EXPECT_EQ(p.vertices, 2 * kCompletePerFrame);
      EXPECT_GT(p.submittedPackets, 0u);
      attributed += p.boardWrites;
    }
    // Every board write ran under GDI's id or one of the processes'.
    uint64_t all = 0;
    for (const auto &[owner, writes] : session.total.board.writesByOwner) all += writes;
    const auto gdi = session.total.board.writesByOwner.find(session.gdiHardwareId);
    EXPECT_EQ(all, attributed + (gdi == session.total.board.writesByOwner.end() ? 0 : gdi->second));
    EXPECT_EQ(session.total.board.verticesEmitted, 3 * 2 * kCompletePerFrame);
    // GDI's progress ticks between the frames take the board back each time.
    const auto toGdi = session.total.board.switchesTo.find(session.gdiHardwareId);
    ASSERT_NE(toGdi, session.total.board.switchesTo.end());
    EXPECT_GE(toGdi->second, 1u);

    EXPECT_EQ(session.drawing.kernelContexts, session.before.kernelContexts + 3);
    EXPECT_EQ(session.drawing.hardwareIds, session.before.hardwareIds + 3);
    EXPECT_EQ(session.drawing.windowIds, session.before.windowIds + 3);
    EXPECT_GT(session.drawing.poolBlocks, session.before.poolBlocks);
    EXPECT_EQ(session.after, session.before);
    EXPECT_EQ(session.before.kernelContexts, 0u);
  }
}

TEST_F(Session, TheScreenShowsThePaintedDesktopAroundTheWindows) {
  const DemoOptions options = sessionOptions(2, 3);
  captureScreen = true;
  ASSERT_TRUE(run(options));
  EXPECT_GT(session.desktop.total(), 0u);
  EXPECT_EQ(session.desktop.refused, 0u);
  const RECT first = session.processes[0].window, second = session.processes[1].window;
  EXPECT_FALSE(overlap(first, second));
  for (const RECT &w : {first, second}) {
    EXPECT_GE(w.top, 26) << "room for the title bar";
    EXPECT_LE(w.right, LONG(ws.screenWidth));
  }
  // Inside a window: the scene's clear colour (the last frame's), the same
  // in both; outside: the desktop's colours.
  const uint32_t inside = shown(first.left + 5, first.top + 5);
  EXPECT_EQ(shown(second.left + 5, second.top + 5), inside);
  EXPECT_EQ(shown(first.right - 1, first.bottom - 1), inside);
  EXPECT_NE(inside, 0u);
  EXPECT_EQ(shown(ws.screenWidth - 1, 0), kDesktopTop) << "the top band";
  EXPECT_EQ(shown((first.left + first.right) / 2, first.top - 10), kDesktopTitle) << "the title bar";
  const RECT bar = desktop_taskbar();
  EXPECT_EQ(shown(bar.right - 100, bar.bottom - 1), kDesktopTaskbar);
  // Every process's progress bar ran to the end of its taskbar button.
  for (size_t i = 0; i < 2; ++i) {
    const RECT button = desktop_taskbarButton(i);
    EXPECT_EQ(shown(button.right - 5, button.bottom - 6), kDesktopProgress) << i;
    EXPECT_EQ(shown(button.left + 4, button.bottom - 6), kDesktopProgress) << i;
  }
}

TEST_F(Session, WithoutTheDesktopNoGdiDrawsAndTheDesktopStaysBlack) {
  DemoOptions options = sessionOptions(1, 2);
  options.desktop = false;
  captureScreen = true;
  ASSERT_TRUE(run(options));
  EXPECT_EQ(session.desktop.total(), 0u);
  EXPECT_EQ(shown(ws.screenWidth - 1, 0), 0u);
  const RECT w = session.processes[0].window;
  EXPECT_NE(shown(w.left + 1, w.top + 1), 0u);
  EXPECT_EQ(session.after, session.before);
}

// Four OpenGL windows and the HEIDI window on a screen the rows cannot
// hold them on: spread over it, each window's top left shows its own
// scene, and the five taskbar buttons share the room before the tray.
TEST_F(Session, FiveWindowsOnASmallScreenEachShowAndTheirButtonsFit) {
  std::string error;
  workstation_shutdown(&ws);
  ASSERT_TRUE(workstation_boot(&ws, &error, 640, 480, 32)) << error;
  DemoOptions options;
  options.processes = 4;
  options.frames = 1;
  HeidiScene heidi;
  ASSERT_TRUE(demo_loadHeidiScene(demo_heidiScenePath(options), &heidi, &error)) << error;
  const auto look = [&](const std::vector<HWND> &) { shownWhileDrawn = demo_screenPixels(ws); };
  ASSERT_TRUE(demo_runSession(&ws, options, *demo_findScene("complete"), &session, look, &error, &heidi)) << error;
  // The last window opened lies above all: the others' corners match its.
  const RECT top = session.processes.back().window;
  const uint32_t corner = shown(top.left + 1, top.top + 1);
  EXPECT_NE(corner, kDesktopTop);
  for (const DemoProcessResult &p : session.processes) {
    SCOPED_TRACE(p.pid);
    EXPECT_EQ(shown(p.window.left + 1, p.window.top + 1), corner);
    for (const DemoProcessResult &q : session.processes) {
      if (&q == &p) continue;
      EXPECT_FALSE(q.window.left == p.window.left && q.window.top == p.window.top) << q.pid;
    }
  }
  const RECT bar = desktop_taskbar();
  const LONG tray = bar.right - 90;
  LONG previous = 0;
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const RECT button = desktop_taskbarButton(i);
    EXPECT_GT(button.left, previous) << "over the button before it";
    EXPECT_LT(button.right, tray) << "over the tray";
    EXPECT_GT(button.right - button.left, 40);
    EXPECT_EQ(shown(button.right - 5, button.bottom - 6), kDesktopProgress) << "the progress bar ran to its end";
    previous = button.right;
  }
  EXPECT_NE(shown(tray + 8, bar.bottom - 6), kDesktopProgress);
  EXPECT_EQ(session.after, session.before);
}

// Each scene's vertices per frame and what its lighting must show: in
// device-direct mode the lights go to the geometry processor; in pipeline
// mode the client driver lights, so the cube's first face, turned away from
// both lights at frame 0, shows the ambient light times its colour only.
TEST_F(Session, ScenesSendTheirGeometryAndLightIt) {
  struct Case {
    const char *scene;
    uint64_t verticesPerFrame;
    bool lit;
  } cases[] = {
      {"triangles", 6, false},   {"lit", kCube, true},     {"arrays", kFloor + kCube, true},
      {"lists", 2 * kRing, true}, {"complete", kCompletePerFrame, true},
  };
  // Light registers written by DMA in device-direct mode by an unlit scene
  // (the context's initial state) and by each lit one.
  uint64_t unlitLightWrites = 0;
  std::vector<std::pair<const char *, uint64_t>> litLightWrites;
  std::vector<BoardVertex> litInPipeline;
  for (const Case &c : cases)
    for (const bool pipeline : {false, true}) {
      if (!c.lit && pipeline) continue; // the unlit scene is only the baseline
      SCOPED_TRACE(std::string(c.scene) + (pipeline ? " pipeline" : " device-direct"));
      DemoOptions options = sessionOptions(1, 1, pipeline);
      options.desktop = false;
      ASSERT_TRUE(run(options, c.scene));
      EXPECT_EQ(session.processes[0].vertices, c.verticesPerFrame);
      const uint64_t lightWrites = session.total.board.dmaWrites[REG_GROUP_LIGHTS];
      if (!pipeline) {
        if (c.lit) litLightWrites.emplace_back(c.scene, lightWrites);
        else unlitLightWrites = lightWrites;
      }
      if (pipeline && std::string(c.scene) == "lit") litInPipeline = emittedVertices();
      EXPECT_EQ(session.after, session.before);
    }
  for (const auto &[scene, writes] : litLightWrites) EXPECT_GT(writes, unlitLightWrites) << scene;

  ASSERT_EQ(litInPipeline.size(), kCube);
  const float ambient[3] = {0.15f, 0.15f, 0.2f}, faceColour[3] = {1.0f, 0.3f, 0.3f};
  for (int v = 0; v < 4; ++v)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(litInPipeline[v].colour[k], ambient[k] * faceColour[k], 1e-5f) << v;
  EXPECT_GT(litInPipeline[4].colour[1], litInPipeline[4].colour[0]) << "the lit second face keeps its green";
}

// The trace's lines without the submission headings (they name kernel
// context handles, which differ from session to session).
std::string packetLines(const std::string &path) {
  std::ifstream in(path);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind("# submission ", 0) != 0) kept += line + "\n";
  return kept;
}

// A streamed session (the trace written as the submissions are made, the
// board's log, vertices and stream records read and dropped as they grow)
// tallies exactly what a session that keeps everything tallies, and writes
// the same trace, in both modes and at 8 and 32 bits.
TEST_F(Session, AStreamedSessionTalliesAndTracesWhatAKeptOneDoes) {
  const std::string keptTrace = ::testing::TempDir() + "kept_trace.txt",
                    streamedTrace = ::testing::TempDir() + "streamed_trace.txt";
  for (const uint32_t bits : {32u, 8u})
    for (const bool pipeline : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (pipeline ? " bits, pipeline" : " bits, device-direct"));
      workstation_shutdown(&ws);
      std::string error;
      ASSERT_TRUE(workstation_boot(&ws, &error, 640, 480, bits)) << error;
      const DemoOptions options = sessionOptions(1, 12, pipeline);
      ASSERT_TRUE(run(options));
      const DemoSession kept = session;
      ASSERT_TRUE(demo_writeTrace(keptTrace, ws.board));

      DemoStreaming streaming;
      ASSERT_TRUE(streaming.trace.open(streamedTrace));
      session = DemoSession{};
      ASSERT_TRUE(run(options, "complete", &streaming));
      ASSERT_TRUE(streaming.trace.finish(session.total.board.verticesEmitted, streaming.board.firstVertices()));

      const BoardTally &a = kept.total.board, &b = session.total.board;
      uint64_t writes = 0;
      for (const auto &[owner, count] : a.writesByOwner) writes += count;
      ASSERT_GT(writes, uint64_t(2) << 16) << "the streamed run reads its log more than once";
      for (size_t g = 0; g < REG_GROUP_COUNT; ++g) {
        EXPECT_EQ(a.cpuWrites[g], b.cpuWrites[g]) << g;
        EXPECT_EQ(a.dmaWrites[g], b.dmaWrites[g]) << g;
      }
      EXPECT_EQ(a.cpuPixelPortWrites, b.cpuPixelPortWrites);
      EXPECT_EQ(a.dmaPixelPortWrites, b.dmaPixelPortWrites);
      EXPECT_EQ(a.ownerSwitches, b.ownerSwitches);
      EXPECT_EQ(a.dmaStreams, b.dmaStreams);
      EXPECT_EQ(a.dmaPackets, b.dmaPackets);
      EXPECT_EQ(a.verticesEmitted, b.verticesEmitted);
      EXPECT_EQ(a.logDropped, b.logDropped);
      EXPECT_EQ(a.writesByOwner, b.writesByOwner);
      EXPECT_EQ(a.switchesTo, b.switchesTo);
      EXPECT_EQ(a.verticesByOwner, b.verticesByOwner);
      EXPECT_EQ(a.writesByProcessOwner, b.writesByProcessOwner);
      EXPECT_EQ(a.verticesByProcessOwner, b.verticesByProcessOwner);
      EXPECT_EQ(kept.total.submissions, session.total.submissions);
      EXPECT_EQ(kept.total.submittedPackets, session.total.submittedPackets);
      EXPECT_EQ(kept.total.submittedBytes, session.total.submittedBytes);
      EXPECT_EQ(kept.processes[0].boardWrites, session.processes[0].boardWrites);
      EXPECT_EQ(kept.processes[0].vertices, session.processes[0].vertices);
      EXPECT_EQ(kept.processes[0].submittedPackets, session.processes[0].submittedPackets);
      EXPECT_TRUE(packetLines(keptTrace) == packetLines(streamedTrace)) << "the traces differ";
    }
}

} // namespace
