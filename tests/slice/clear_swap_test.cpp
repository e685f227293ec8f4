// glClear fills the window's pixels in the back buffer, the frame's triangle
// is drawn over it there, and a swap flips the window's ID to that buffer
// (or copies it), with the frame's packets on the board before the flip; a
// covered window draws nothing until it is uncovered.
#include <GL/gl.h>

#include <cstring>
#include <memory>

#include "slice_fixture.h"
#include "support/window_triangle.h"

namespace {

constexpr int kX = 200, kY = 150, kW = 96, kH = 64;

void clearTo(float r, float g, float b) {
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The frame's triangle, in the current colour (white unless set).
constexpr float kTriangle[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.0f, 0.5f}};

void triangle() {
  glBegin(GL_TRIANGLES);
  for (const auto &v : kTriangle) glVertex2f(v[0], v[1]);
  glEnd();
}

// Pixels of the window the monitor shows wrongly for a white triangle over
// the background: inside the triangle white, outside it the background, on
// its edges either; `inside` counts the pixels well inside.
int shownWrongly(Board *board, uint32_t background, int *inside) {
  int wrong = 0;
  *inside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t c = board_displayColor(board, uint32_t(kX + x), uint32_t(kY + y));
      switch (triangleCover(kTriangle, kW, kH, x, y)) {
      case TriangleCover::Inside: ++*inside; wrong += c != 0xFFFFFFu; break;
      case TriangleCover::Outside: wrong += c != background; break;
      case TriangleCover::Edge: wrong += c != 0xFFFFFFu && c != background; break;
      }
    }
  return wrong;
}

// Pixels of the window's rectangle that the monitor shows in colour c.
int shown(Board *board, uint32_t c) {
  int n = 0;
  for (int y = kY; y < kY + kH; ++y)
    for (int x = kX; x < kX + kW; ++x) n += board_displayColor(board, uint32_t(x), uint32_t(y)) == c;
  return n;
}

// Pixels of the window's rectangle holding colour c in either colour buffer.
int stored(Board *board, uint32_t c) {
  int n = 0;
  for (BoardPlane plane : {BOARD_PLANE_COLOR0, BOARD_PLANE_COLOR1})
    for (int y = kY; y < kY + kH; ++y)
      for (int x = kX; x < kX + kW; ++x) n += (board_pixel(board, plane, uint32_t(x), uint32_t(y)) & 0xFFFFFFu) == c;
  return n;
}

// The two swap styles a window may have: FastBufferSwaps "TRUE" makes
// windows swap by flipping their window ID to the other buffer, otherwise
// the back buffer is copied to the front one.
struct SwapStyle {
  const char *fastBufferSwaps;
  bool flips;
};
void PrintTo(const SwapStyle &c, std::ostream *out) { *out << "FastBufferSwaps " << c.fastBufferSwaps; }

class SwapStyles : public Slice, public ::testing::WithParamInterface<SwapStyle> {
protected:
  void SetUp() override { bootWithDriverSetting("FastBufferSwaps", GetParam().fastBufferSwaps); }
};

TEST_P(SwapStyles, ClearFillsTheWindowAndTheSwapShowsItAfterTheFramesPackets) {
  openWindow(kX, kY, kW, kH);
  const uint32_t id = board_pixel(ws.board, BOARD_PLANE_WINDOW_ID, kX + 3, kY + 3) & 0xF;
  ASSERT_NE(id, 0u) << "the OpenGL window has no window ID of its own";
  EXPECT_EQ(board_pixel(ws.board, BOARD_PLANE_WINDOW_ID, kX + kW - 1, kY + kH - 1) & 0xF, id);
  const uint32_t outside = board_displayColor(ws.board, kX - 1, kY);
  const uint32_t first = board_windowIdBuffer(ws.board, id);
  board_logClear(ws.board);

  clearTo(1.0f, 0.0f, 0.0f);
  triangle();
  glFinish();
  // The clear filled the back buffer's window pixels and nothing shows yet.
  const BoardPlane drawn = first == 3 ? BOARD_PLANE_COLOR0 : BOARD_PLANE_COLOR1; // the one not shown
  EXPECT_EQ(board_pixel(ws.board, drawn, kX, kY) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(board_pixel(ws.board, drawn, kX + kW - 1, kY + kH - 1) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(board_pixel(ws.board, drawn, kX + kW / 2, kY + kH / 2) & 0xFFFFFFu, 0xFFFFFFu)
      << "the triangle is not in the back buffer";
  EXPECT_EQ(shown(ws.board, 0xFF0000u), 0) << "the clear reached the front buffer";
  EXPECT_NE(board_displayColor(ws.board, kX + kW / 2, kY + kH / 2), 0xFFFFFFu) << "the triangle reached the front buffer";
  ASSERT_TRUE(SwapBuffers(ws.dc));

  const uint32_t after = board_windowIdBuffer(ws.board, id);
  if (GetParam().flips)
    EXPECT_NE(after, first) << "the swap did not flip the window's buffer";
  else
    EXPECT_EQ(after, first) << "a copy swap flipped the window's buffer";
  // The monitor shows the cleared window with the triangle drawn over it in
  // its place (half the window wide, half as high, its apex at the top).
  int inside = 0;
  EXPECT_EQ(shownWrongly(ws.board, 0xFF0000u, &inside), 0) << "the monitor does not show the frame";
  EXPECT_GT(inside, 600) << "the triangle covers about 768 pixels";
  EXPECT_EQ(board_displayColor(ws.board, kX - 1, kY), outside) << "the clear reached outside the window";

  // The triangle's last vertex ran before the write that showed the frame.
  uint64_t lastVertex = 0, shownAt = 0;
  for (const BoardAccess &a : boardLog()) {
    if (a.kind != BOARD_ACCESS_WRITE) continue;
    if (a.address == 0xCA2208u && a.source == BOARD_SOURCE_DMA) lastVertex = a.sequence;
    const bool showing = GetParam().flips ? a.address == BOARD_REG_WID_BUFFER + 4 * id && a.value == after
                                          : a.address == BOARD_REG_COPY_SIZE || a.address == BOARD_REG_MOVE_SIZE;
    if (showing && lastVertex && !shownAt) shownAt = a.sequence;
  }
  ASSERT_NE(lastVertex, 0u) << "the frame's vertices never reached the board";
  EXPECT_NE(shownAt, 0u) << "no write after the frame's packets showed it";
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwapStyles,
                         ::testing::Values(SwapStyle{"TRUE", true}, SwapStyle{"FALSE", false}),
                         [](const ::testing::TestParamInfo<SwapStyle> &info) {
                           return std::string(info.param.flips ? "Exchange" : "Copy");
                         });

TEST_F(Slice, ACoveredWindowDrawsNothingUntilItIsUncovered) {
  openWindow(kX, kY, kW, kH);
  clearTo(0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(SwapBuffers(ws.dc));
  ASSERT_EQ(shown(ws.board, 0x0000FFu), kW * kH);

  HWND cover = win32_createWindow("cover", kX - 10, kY - 10, kW + 20, kH + 20, TRUE);
  ASSERT_NE(cover, nullptr);
  const uint64_t verticesBefore = board_vertexCount(ws.board);
  clearTo(1.0f, 0.0f, 0.0f);
  triangle();
  glFinish();
  EXPECT_EQ(stored(ws.board, 0xFF0000u), 0) << "the covered window's clear reached its pixels";
  ASSERT_TRUE(SwapBuffers(ws.dc));
  EXPECT_EQ(stored(ws.board, 0xFF0000u), 0);
  EXPECT_GT(board_vertexCount(ws.board), verticesBefore) << "the packets should still reach the board";

  ASSERT_TRUE(DestroyWindow(cover));
  clearTo(0.0f, 1.0f, 0.0f);
  ASSERT_TRUE(SwapBuffers(ws.dc));
  EXPECT_EQ(shown(ws.board, 0x00FF00u), kW * kH) << "drawing was not restored";
}

} // namespace
