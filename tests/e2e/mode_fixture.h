// One window with a current context on the whole stack, in device-direct or
// in pipeline mode (the test's parameter), with an orthographic view of
// [-1, 1] over a 200 x 160 viewport.
#pragma once

#include <GL/gl.h>

#include <string>

#include "e2e_stack.h"
#include "gl_probe.h"

// Object x and y become window coordinates of a width x height viewport: an
// orthographic projection and an identity modelview.
inline void useWindowCoordinates(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Window coordinates and images packed and unpacked tightly (alignment 1):
// what the pixel tests draw and read with.
inline void usePixelWindow(int width, int height) {
  useWindowCoordinates(width, height);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

// A quad over window pixels (x0, y0)..(x1, y1) with texture coordinates
// 0..1 across it (under useWindowCoordinates).
inline void drawTexturedRect(int x0, int y0, int x1, int y1) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2i(x0, y0);
  glTexCoord2f(1, 0), glVertex2i(x1, y0);
  glTexCoord2f(1, 1), glVertex2i(x1, y1);
  glTexCoord2f(0, 1), glVertex2i(x0, y1);
  glEnd();
}

// A new 2-D texture of w x h RGBA bytes (unpacked with the current pixel
// storage), bound and filtered nearest both ways; with envMode, under that
// texture environment mode (the caller enables it and deletes it).
inline GLuint bindNearestTexture(int w, int h, const void *rgba, GLint envMode = 0) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (envMode != 0) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
  return name;
}

// Linear fog from eye distance 0 to end, in colour (the caller enables it):
// with end 2 a fragment at eye distance 1 goes half way to the fog colour.
inline void setLinearFog(float end, const GLfloat colour[4]) {
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, 0.0f);
  glFogf(GL_FOG_END, end);
  glFogfv(GL_FOG_COLOR, colour);
}

class ModeStack : public E2eStack, public ::testing::WithParamInterface<bool> {
protected:
  static constexpr int kWidth = 200, kHeight = 160;
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(pipeline());
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWidth, kHeight, &error)) << error;
    glViewport(0, 0, kWidth, kHeight);
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  bool pipeline() const { return GetParam(); }
  // The vertices the board emitted for draw, in render mode.
  std::vector<BoardVertex> boardVerticesOf(const std::function<void()> &draw) {
    clearBoardRecords();
    draw();
    glFinish();
    return emittedVertices();
  }
  // The pieces the pipeline's rasterizers drew for draw (pipeline mode).
  std::vector<DrawnPiece> boardPiecesOf(const std::function<void()> &draw) {
    const std::vector<BoardVertex> vertices = boardVerticesOf(draw);
    return drawnPieces(boardLog(), vertices);
  }
  GlWindow window_;
};

inline std::string modeName(const ::testing::TestParamInfo<bool> &info) {
  return info.param ? "Pipeline" : "DeviceDirect";
}

#define INSTANTIATE_BOTH_MODES(suite) INSTANTIATE_TEST_SUITE_P(Modes, suite, ::testing::Bool(), modeName)
