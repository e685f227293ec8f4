/*
 * Runs a drawing callback in feedback or selection mode and turns the raw result buffer into items
 * or record words, and reads driver state and board pixels directly. The GL calls act on the
 * calling thread's current context, so one must be current first. Board writes and emitted
 * vertices are matched purely by order, so both must come from the same stretch of drawing. For
 * back-buffer pixels, the plane is found once and then passed to each read.
 */
#include "gl_probe.h"

#include <gtest/gtest.h>

#include <utility>

#include "glob_process.h"
#include "oglrt/oglrt.h"

namespace {

// The device-coordinate rasterizers' registers (dsm/dsm_emitters.h).
enum : uint32_t {
  kStart = 0xE00120,
  kEnd = 0xCA0800,
  kControl = 0xCB0008,
  kClass = 0xCB0020,
  kPosition3Last = 0xCA2208,
  kPosition4Last = 0xCA320C,
};

} // namespace

OglContext *currentGlState() {
  void *procs[3] = {};
  oglrt_callbackProcs(procs);
  auto currentValue = reinterpret_cast<void *(*)()>(procs[1]);
  auto *record = currentValue ? static_cast<GlobContextRecord *>(currentValue()) : nullptr;
  return record ? record->oglContext : nullptr;
}

GLenum takeGlError() {
  OglContext *gl = currentGlState();
  if (!gl) {
    ADD_FAILURE() << "no current context";
    return GL_NO_ERROR;
  }
  // Reading clears the error, so a second call gives zero unless another error was raised in
  // between.
  return GLenum(std::exchange(gl->pendingError, 0u));
}

int feedbackValuesPerVertex(GLenum type) {
  switch (type) {
  case GL_2D: return 2;
  case GL_3D: return 3;
  // Three coordinates plus four colour values; texture coordinates add four more, and w makes
  // twelve.
  case GL_3D_COLOR: return 7;
  case GL_3D_COLOR_TEXTURE: return 11;
  default: return 12; // GL_4D_COLOR_TEXTURE
  }
}

std::vector<FeedbackItem> feedbackOf(GLenum type, const std::function<void()> &draw) {
  std::vector<GLfloat> buffer(1 << 20);
  glFeedbackBuffer(GLsizei(buffer.size()), type, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  const GLint used = glRenderMode(GL_RENDER);
  std::vector<FeedbackItem> items;
  if (used < 0) {
    ADD_FAILURE() << "the feedback buffer overflowed";
    return items;
  }
  const int per = feedbackValuesPerVertex(type);
  size_t i = 0;
  auto vertex = [&] {
    std::vector<float> v(buffer.begin() + i, buffer.begin() + i + per);
    i += per;
    return v;
  };
  while (i < size_t(used)) {
    FeedbackItem item{GLenum(buffer[i++]), {}};
    int n = 0;
    switch (item.token) {
    case GL_POINT_TOKEN:
    case GL_BITMAP_TOKEN:
    case GL_DRAW_PIXEL_TOKEN:
    case GL_COPY_PIXEL_TOKEN: n = 1; break;
    case GL_LINE_TOKEN:
    case GL_LINE_RESET_TOKEN: n = 2; break;
    // The vertex count sits between the token and the vertices: a GL_3D triangle takes 1 + 1 + 3 *
    // 3 = 11 values.
    case GL_POLYGON_TOKEN: n = int(buffer[i++]); break;
    case GL_PASS_THROUGH_TOKEN: item.vertices.push_back({buffer[i++]}); break;
    default: ADD_FAILURE() << "unknown feedback token " << item.token << " at " << i - 1; return items;
    }
    for (int k = 0; k < n; ++k) item.vertices.push_back(vertex());
    items.push_back(item);
  }
  EXPECT_EQ(i, size_t(used)) << "the last item runs past what glRenderMode reported";
  return items;
}

GLint selectionOf(const std::function<void()> &draw, std::vector<GLuint> *records) {
  std::vector<GLuint> buffer(4096);
  glSelectBuffer(GLsizei(buffer.size()), buffer.data());
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(7);
  draw();
  const GLint hits = glRenderMode(GL_RENDER);
  if (records) {
    size_t words = 0;
    // A hit record is its name count, two depth words and the names, so one name makes 4 words. On
    // overflow hits is -1, the loop is skipped and the records come back empty.
    for (GLint h = 0; h < hits; ++h) words += 3 + buffer[words];
    records->assign(buffer.begin(), buffer.begin() + words);
  }
  return hits;
}

std::vector<DrawnPiece> drawnPieces(const std::vector<BoardAccess> &log, const std::vector<BoardVertex> &emitted) {
  std::vector<DrawnPiece> pieces;
  uint32_t control = 0, primitive = 0;
  size_t next = 0;
  bool open = false;
  for (const BoardAccess &a : log) {
    if (a.kind != BOARD_ACCESS_WRITE) continue;
    switch (a.address) {
    case kStart:
    // A marker only closes the run; the next vertex opens a piece, so markers in a row leave no
    // empty pieces.
    case kEnd: open = false; break;
    // The top two bits hold the mode: 0x40000000 gives 1, line.
    case kControl: control = a.value >> 30; break;
    case kClass: primitive = a.value; break;
    case kPosition3Last:
    case kPosition4Last:
      if (next >= emitted.size()) {
        ADD_FAILURE() << "a vertex beyond the trace";
        return pieces;
      }
      if (!open) pieces.emplace_back();
      open = true;
      pieces.back().polygonMode = control;
      pieces.back().primitive = primitive;
      pieces.back().vertices.push_back(emitted[next++]);
      break;
    default: break;
    }
  }
  EXPECT_EQ(next, emitted.size()) << "emitted vertices the log does not account for";
  return pieces;
}

BackPlane findBackPlane(Board *board) {
  BackPlane back;
  const uint32_t origin = board_peek(board, BOARD_REG_WINDOW_ORIGIN);
  // Each half is a signed 16-bit value, so 0xFFFF becomes -1.
  back.left = int32_t(int16_t(origin & 0xFFFF));
  back.bottom = int32_t(int16_t(origin >> 16));
  board_setPixel(board, BOARD_PLANE_COLOR0, uint32_t(back.left), uint32_t(back.bottom), 0x123456);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  // The marker is nonzero, so a zero here means the clear reached this plane. This needs a black
  // clear colour.
  back.plane = (board_pixel(board, BOARD_PLANE_COLOR0, uint32_t(back.left), uint32_t(back.bottom)) & 0xFFFFFF) == 0
                   ? BOARD_PLANE_COLOR0
                   : BOARD_PLANE_COLOR1;
  return back;
}

uint32_t backPixel(Board *board, const BackPlane &back, int32_t x, int32_t y) {
  // Board rows count downwards: with bottom 99, y = 2 reads row 97.
  return board_pixel(board, back.plane, uint32_t(back.left + x), uint32_t(back.bottom - y)) & 0xFFFFFF;
}
