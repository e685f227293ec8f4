// The stencil buffer through the whole stack in device-direct and pipeline
// mode: operations write it under drawn primitives only, the test masks
// later drawing, and the write mask and the depth-fail operation apply.
#include <GL/gl.h>

#include <functional>
#include <vector>

#include "mode_fixture.h"

namespace stencil_test {
namespace {

class Stencil : public ModeStack {
 protected:
  void SetUp() override {
    ModeStack::SetUp();
    useWindowCoordinates(kWidth, kHeight);
    glGetIntegerv(GL_STENCIL_BITS, &bits_);
    // GTEST_SKIP returns from SetUp at once; googletest then passes over the test body but still
    // runs TearDown.
    if (bits_ == 0) GTEST_SKIP() << "the window has no stencil planes";
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
  }
  void TearDown() override {
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    ModeStack::TearDown();
  }
  static int stencilAt(int x, int y) {
    // A value none of the tests expects, so a read that stores nothing fails the comparison
    // instead of passing as 0.
    GLubyte v = 0xEE;
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &v);
    return v;
  }
  static uint32_t colourAt(int x, int y) {
    GLubyte p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  // A triangle covering (15, 15) and not (55, 55), at depth z.
  static void triangle(float z = 0) {
    // The slanted edge is x + y = 70: pixel (15, 15) sums to about 30 and is inside, (55, 55) to
    // about 110 and is outside.
    glBegin(GL_TRIANGLES);
    glVertex3f(10, 10, z);
    glVertex3f(60, 10, z);
    glVertex3f(10, 60, z);
    glEnd();
  }
  GLint bits_ = 0;
};

TEST_P(Stencil, OperationsWriteUnderThePrimitiveOnly) {
  // GL_ALWAYS lets every fragment through, and with the depth test off it counts as a depth pass,
  // so the third operation stores value.
  const auto replace = [](int value) {
    glStencilFunc(GL_ALWAYS, value, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  };
  const struct {
    const char *what;
    std::function<void()> draw;
    int inside;
  } cases[] = {
      {"replace", [&] { replace(5), triangle(); }, 5},
      {"increment twice", [] {
         glStencilFunc(GL_ALWAYS, 0, 0xFF), glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
         triangle(), triangle();
       }, 2},
      {"replace through write mask 1", [&] { replace(7), glStencilMask(1), triangle(); }, 1},
      {"the depth-fail operation", [&] {
         glEnable(GL_DEPTH_TEST), glDepthFunc(GL_ALWAYS);
         replace(3), triangle(); // stencil 3, depth 0.5 written
         // Must follow replace, which sets its own function and operations. The first triangle
         // left 0.5, and 0.75 is not less, so the second operation runs.
         glDepthFunc(GL_LESS), glStencilOp(GL_KEEP, GL_ZERO, GL_KEEP);
         triangle(-0.5f); // depth 0.75: fails, so zero
       }, 0},
      {"the depth-pass operation", [&] {
         glEnable(GL_DEPTH_TEST), glDepthFunc(GL_ALWAYS);
         replace(3), triangle();
         // GL_ZERO stands in the depth-fail place, so a wrong depth result would read 0 rather
         // than 3 + 1 = 4.
         glDepthFunc(GL_LESS), glStencilOp(GL_KEEP, GL_ZERO, GL_INCR);
         triangle(0.5f); // depth 0.25: passes, so incremented
       }, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // glClear obeys the stencil write mask, so the mask of 1 left by an earlier case has to go
    // before the clear, or the upper bits would survive it.
    glStencilMask(0xFF);
    glDisable(GL_DEPTH_TEST);
    glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    c.draw();
    glFinish();
    EXPECT_EQ(stencilAt(15, 15), c.inside);
    EXPECT_EQ(stencilAt(55, 55), 0) << "outside the triangle";
  }
  glStencilMask(0xFF);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_P(Stencil, TheTestMasksLaterDrawing) {
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  // The colour mask does not touch stencil writes, so the mark is stored while the picture stays
  // black.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  triangle(); // marks the triangle, draws no colour
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilFunc(GL_EQUAL, 1, 0xFF);
  // Keeping the stencil on every outcome preserves the mark for the second rectangle, whose
  // GL_NOTEQUAL test paints only where the first one was rejected.
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glColor3f(1, 0, 0);
  glRectf(0, 0, 80, 80);
  glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
  glColor3f(0, 1, 0);
  glRectf(0, 0, 80, 80);
  glFinish();
  EXPECT_EQ(colourAt(15, 15), 0xFF0000u) << "inside the mark";
  EXPECT_EQ(colourAt(55, 55), 0x00FF00u) << "outside it";
  EXPECT_EQ(stencilAt(15, 15), 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_BOTH_MODES(Stencil);

} // namespace
} // namespace stencil_test
