// Swaps by window-ID flip (FastBufferSwaps "TRUE") over several frames on the
// booted workstation: each frame's clear lands in the buffer the window's ID
// does not show at that moment, and the monitor shows it only after the flip.
#include <GL/gl.h>

#include <cstring>
#include <memory>

#include "slice/slice_fixture.h"

namespace {

constexpr int kX = 240, kY = 180, kW = 40, kH = 24;

// Pixels of the window's rectangle the monitor shows in colour c, and those
// holding c in one colour buffer.
int shown(Board *board, uint32_t c) {
  int n = 0;
  for (int y = kY; y < kY + kH; ++y)
    for (int x = kX; x < kX + kW; ++x) n += board_displayColor(board, uint32_t(x), uint32_t(y)) == c;
  return n;
}

int held(Board *board, BoardPlane buffer, uint32_t c) {
  int n = 0;
  for (int y = kY; y < kY + kH; ++y)
    for (int x = kX; x < kX + kW; ++x) n += (board_pixel(board, buffer, uint32_t(x), uint32_t(y)) & 0xFFFFFFu) == c;
  return n;
}

class BoardExchangeSwap : public Slice {
protected:
  void SetUp() override { bootWithDriverSetting("FastBufferSwaps", "TRUE"); }
};

TEST_F(BoardExchangeSwap, EachFrameClearsTheHiddenBufferAndShowsOnlyAfterItsFlip) {
  openWindow(kX, kY, kW, kH);
  const uint32_t id = board_pixel(ws.board, BOARD_PLANE_WINDOW_ID, kX + 1, kY + 1) & 0xF;
  ASSERT_NE(id, 0u) << "the OpenGL window has no window ID of its own";
  const int all = kW * kH;

  // Three frames, so the window's ID flips to each buffer and back.
  const uint32_t colours[] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
  uint32_t previous = 0;
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    const uint32_t c = colours[frame];
    const uint32_t showing = board_windowIdBuffer(ws.board, id);
    const BoardPlane hidden = showing == 3 ? BOARD_PLANE_COLOR0 : BOARD_PLANE_COLOR1;
    const BoardPlane front = hidden == BOARD_PLANE_COLOR0 ? BOARD_PLANE_COLOR1 : BOARD_PLANE_COLOR0;

    glClearColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    EXPECT_EQ(held(ws.board, hidden, c), all) << "the clear missed the hidden buffer";
    EXPECT_EQ(held(ws.board, front, c), 0) << "the clear reached the buffer on screen";
    EXPECT_EQ(shown(ws.board, c), 0) << "the frame shows before its flip";
    if (frame > 0) {
      EXPECT_EQ(shown(ws.board, previous), all) << "the previous frame no longer shows whole";
    }

    ASSERT_TRUE(SwapBuffers(ws.dc));
    EXPECT_NE(board_windowIdBuffer(ws.board, id), showing) << "the swap did not flip the window's ID";
    EXPECT_EQ(shown(ws.board, c), all) << "the flip does not show the frame";
    previous = c;
  }
}

} // namespace
