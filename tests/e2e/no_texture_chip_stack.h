// The whole stack on a board booted without texture memory
// (Board.TextureBanks 0), drawing in window coordinates (object x, y are
// window pixels) over a black back buffer, read back from the board.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "mode_fixture.h"

class NoTextureChipStack : public ModeStack {
 protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0)); }
  void SetUp() override {
    ModeStack::SetUp();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    back_ = findBackPlane(board_);
  }
  // Window pixel (x, y), rows counted upward, as RGB.
  uint32_t at(int32_t x, int32_t y) const { return backPixel(board_, back_, x, y); }
  BackPlane back_;
};
