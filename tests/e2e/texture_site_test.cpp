// Who textures a textured primitive: on a board with its texture chip the
// board's texture unit samples texture memory and the device module sends
// no finished pixels; on a board booted without it (Board.TextureBanks 0)
// the device module's software rasterizers send every pixel as a pixel run
// and the board samples nothing. Read from the board's own counts, in both
// modes.
#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "e2e_stack.h"
#include "gl_probe.h"

namespace texture_site {

using Param = std::tuple<bool, bool>; // pipeline, texture chip

class TextureSite : public E2eStack, public ::testing::WithParamInterface<Param> {
protected:
  static constexpr int kWidth = 120, kHeight = 100;
  bool pipeline() const { return std::get<0>(GetParam()); }
  bool chip() const { return std::get<1>(GetParam()); }
  void prepareRegistry() override {
    if (!chip()) {
      ASSERT_TRUE(setBoardOption("Board.TextureBanks", 0));
    }
  }
  void SetUp() override {
    E2eStack::SetUp();
    if (HasFatalFailure()) return;
    forcePipeline(pipeline());
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWidth, kHeight, &error)) << error;
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
  }
  void TearDown() override {
    const GLuint name = 1;
    if (window_.context) glDeleteTextures(1, &name);
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }

  struct Counts {
    uint64_t fragments, textured, texels, runPixels;
  };
  Counts counts() const {
    return Counts{board_fragmentCount(board_), board_texturedFragmentCount(board_), board_texelReadCount(board_),
                  board_runPixelCount(board_)};
  }
  // The changes of the counts over draw.
  Counts over(void (*draw)()) {
    glFinish();
    const Counts before = counts();
    draw();
    glFinish();
    const Counts after = counts();
    return Counts{after.fragments - before.fragments, after.textured - before.textured, after.texels - before.texels,
                  after.runPixels - before.runPixels};
  }
  GlWindow window_;
};

// A 40 x 40 square on whole pixels: 1600 pixel centres.
constexpr uint64_t kSquarePixels = 1600;
void square() {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(20, 20);
  glTexCoord2f(1, 0), glVertex2f(60, 20);
  glTexCoord2f(1, 1), glVertex2f(60, 60);
  glTexCoord2f(0, 1), glVertex2f(20, 60);
  glEnd();
}

void loadChecker(GLenum filter) {
  const GLubyte texels[4][4] = {{200, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 200, 255}, {200, 200, 200, 255}};
  glBindTexture(GL_TEXTURE_2D, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
}

TEST_P(TextureSite, NearestSquareIsSampledByOneSideOnly) {
  loadChecker(GL_NEAREST);
  const Counts c = over(square);
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(c.fragments, kSquarePixels);
  if (chip()) {
    // The board textured every fragment, one texel each, and got no pixel
    // the device module had finished.
    EXPECT_EQ(c.textured, kSquarePixels);
    EXPECT_EQ(c.texels, kSquarePixels);
    EXPECT_EQ(c.runPixels, 0u);
  } else {
    EXPECT_EQ(c.textured, 0u);
    EXPECT_EQ(c.texels, 0u);
    EXPECT_EQ(c.runPixels, kSquarePixels);
  }
}

TEST_P(TextureSite, LinearFilterReadsFourTexelsAFragment) {
  loadChecker(GL_LINEAR);
  const Counts c = over(square);
  EXPECT_EQ(c.fragments, kSquarePixels);
  if (chip()) {
    EXPECT_EQ(c.textured, kSquarePixels);
    // No pixel centre falls on a texel centre here: four texels each.
    EXPECT_EQ(c.texels, 4 * kSquarePixels);
    EXPECT_EQ(c.runPixels, 0u);
  } else {
    EXPECT_EQ(c.texels, 0u);
    EXPECT_EQ(c.runPixels, kSquarePixels);
  }
}

// Untextured drawing is the board's own on both boards: no pixel runs, no
// sampling; so the pixel runs above come from texturing alone.
TEST_P(TextureSite, UntexturedSquareIsDrawnByTheBoardAlone) {
  const Counts c = over(square);
  EXPECT_EQ(c.fragments, kSquarePixels);
  EXPECT_EQ(c.textured, 0u);
  EXPECT_EQ(c.texels, 0u);
  EXPECT_EQ(c.runPixels, 0u);
}

INSTANTIATE_TEST_SUITE_P(Boards, TextureSite, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<Param> &info) {
                           return std::string(std::get<0>(info.param) ? "Pipeline" : "DeviceDirect") +
                                  (std::get<1>(info.param) ? "TextureChip" : "NoTextureChip");
                         });

} // namespace texture_site
