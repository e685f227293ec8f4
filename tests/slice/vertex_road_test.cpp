// The road of one vertex: glVertex3f through the runtime's exported entry
// and the dispatch table lands on the device module's entry, which writes a
// four-word packet; the packet is submitted with OGLCMD_SUBMIT_COMMANDS, the
// kernel side copies it into a DMA buffer of the board service, and the
// board's DMA engine writes the three registers and emits the vertex.
#include <GL/gl.h>
#include <dlfcn.h>

#include "api/ocm_api.h"
#include "oglrt/oglrt.h"
#include "packet_trace.h"
#include "slice_fixture.h"

namespace {

TEST_F(Slice, OneVertexTravelsFromTheEntryPointToTheBoard) {
  openWindow(100, 100, 64, 64);
  glFinish(); // everything of the set-up is on the board
  board_logClear(ws.board);
  board_vertexClear(ws.board);
  workstation_resetCounts();

  glBegin(GL_POINTS);
  // The validating glBegin installed the device module's per-vertex entries.
  char path[4096];
  ASSERT_TRUE(win32_mapLibraryName("tolvadsm.dll", path, sizeof path));
  void *module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr) << "the device module is not loaded";
  void *entry = dlsym(module, "vtCorvanDSM_glVertex3f");
  dlclose(module);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(reinterpret_cast<void *>(oglrt_currentProcTable()[OCM_SLOT_glVertex3f]), entry);

  const float x = 1.5f, y = -2.25f, z = 0.75f;
  glVertex3f(x, y, z);
  glEnd();
  glFinish();

  // Submitted: exactly one four-word vertex packet, header 0x18CA2200.
  const uint32_t want[4] = {0x18CA2200u, floatBits(x), floatBits(y), floatBits(z)};
  int found = 0;
  uint32_t handle = 0;
  for (const SubmittedStream &stream : workstation_submittedStreams()) {
    for (size_t i = 0; i + 4 <= stream.words.size(); ++i)
      if (std::equal(want, want + 4, stream.words.begin() + i)) {
        ++found;
        handle = stream.contextHandle;
      }
  }
  ASSERT_EQ(found, 1);
  EXPECT_NE(handle, 0u);
  EXPECT_GE(workstation_escapeCounts().openglCommands[OGLCMD_SUBMIT_COMMANDS], 1u);

  // On the board: three consecutive DMA writes under the context's owner,
  // inside a stream the DMA engine ran.
  const std::vector<BoardAccess> log = boardLog();
  size_t at = log.size();
  for (size_t i = 0; i + 2 < log.size(); ++i)
    if (log[i].kind == BOARD_ACCESS_WRITE && log[i].address == 0xCA2200u && log[i].value == want[1]) at = i;
  ASSERT_LT(at, log.size()) << "the vertex never reached the board";
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(log[at + k].kind, BOARD_ACCESS_WRITE);
    EXPECT_EQ(log[at + k].source, BOARD_SOURCE_DMA);
    EXPECT_EQ(log[at + k].address, 0xCA2200u + 4 * k);
    EXPECT_EQ(log[at + k].value, want[1 + k]);
    EXPECT_EQ(log[at + k].owner, log[at].owner);
  }
  EXPECT_NE(log[at].owner, 0u) << "the packet ran without a hardware context";
  bool inStream = false;
  for (size_t s = 0; s < board_streamCount(ws.board); ++s) {
    BoardStreamRecord record{};
    ASSERT_TRUE(board_streamRecord(ws.board, s, &record));
    if (record.sequence <= log[at].sequence && log[at].sequence < record.sequence + record.words)
      inStream = record.owner == log[at].owner;
  }
  EXPECT_TRUE(inStream);

  // The geometry processor emitted it, inside the point primitive.
  const std::vector<BoardVertex> vertices = emittedVertices();
  ASSERT_EQ(vertices.size(), 1u);
  EXPECT_EQ(vertices[0].mode, uint32_t(GL_POINTS));
  EXPECT_EQ(vertices[0].owner, log[at].owner);
  EXPECT_FLOAT_EQ(vertices[0].position[0], x);
  EXPECT_FLOAT_EQ(vertices[0].position[1], y);
  EXPECT_FLOAT_EQ(vertices[0].position[2], z);
  EXPECT_FLOAT_EQ(vertices[0].position[3], 1.0f);
}

} // namespace
