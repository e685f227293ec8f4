// The benchmarks' sink board ("Board.SinkStreams" 1) through the whole stack
// in both modes: every command buffer the drivers submit reaches the board
// and is answered as run, so drawing goes on as usual, but the board carries
// nothing out.
#include <GL/gl.h>

#include <cstdint>

#include "mode_fixture.h"

namespace {

class SinkBoard : public ModeStack {
 protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.SinkStreams", 1)); }
};

TEST_P(SinkBoard, SubmittedBuffersAreTakenButNotCarriedOut) {
  clearBoardRecords();
  const uint64_t fragments = board_fragmentCount(board_);
  // Enough triangles to fill several command buffers.
  for (int frame = 0; frame < 40; ++frame) {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 300; ++i) {
      glColor3f(1, 0.5f, 0);
      glVertex3f(-0.5f + 0.001f * float(i % 3), -0.5f + 0.5f * float(i % 3 == 1), 0);
    }
    glEnd();
  }
  glFinish();
  uint64_t words = 0;
  BoardStreamRecord record{};
  for (size_t i = 0; board_streamRecord(board_, i, &record); ++i) {
    words += record.words;
    EXPECT_EQ(record.packets, 0u);
  }
  // Device-direct sends at least a 4-word packet a vertex; pipeline mode
  // sends the triangles in device coordinates.
  EXPECT_GT(words, 12000u * (pipeline() ? 1 : 4));
  EXPECT_GT(board_streamCount(board_), 1u);
  EXPECT_EQ(board_vertexCount(board_), 0u);
  EXPECT_EQ(board_fragmentCount(board_), fragments);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_BOTH_MODES(SinkBoard);

} // namespace
