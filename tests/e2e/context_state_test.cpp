// Two simulated processes drawing in turn keep each their own board state.
// Each sets its viewport, depth range, depth test, blending, scissor and
// matrices once and then draws a few steps, flushing after each; the board
// changes hands between every step. What each window holds must be what the
// same steps give when the process draws alone.
#include <GL/gl.h>

#include <functional>
#include <vector>

#include "e2e_stack.h"
#include "sim_process.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;

void quad(float x0, float y0, float x1, float y1, float z) {
  glBegin(GL_QUADS);
  glVertex3f(x0, y0, z);
  glVertex3f(x1, y0, z);
  glVertex3f(x1, y1, z);
  glVertex3f(x0, y1, z);
  glEnd();
}

// A scene: the state set once, then the drawing steps.
struct Scene {
  std::function<void()> setUp;
  std::vector<std::function<void()>> steps;
};

// Depth-tested overlay in a viewport of its own with depth range 0-0.5 and
// a rotated, shrunken model-view: the green quad lies behind the red one and
// must stay hidden; the blue one lies in front.
Scene depthScene() {
  return {[] {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClearDepth(1.0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glViewport(20, 10, 120, 90);
            glDepthRange(0.0, 0.5);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
            glScalef(0.75f, 0.75f, 1.0f);
          },
          {[] {
             glColor3f(1.0f, 0.0f, 0.0f);
             quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.2f);
           },
           [] {
             glColor3f(0.0f, 1.0f, 0.0f);
             quad(-1.0f, -1.0f, 0.5f, 0.5f, 0.6f);
           },
           [] {
             glColor3f(0.0f, 0.0f, 1.0f);
             quad(-0.5f, -0.5f, 0.0f, 0.9f, -0.5f);
           }}};
}

// Additive blending without a depth test, over the whole window through a
// scissor box and an orthographic projection of its own.
Scene blendScene() {
  return {[] {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glViewport(0, 0, kWidth, kHeight);
            glDepthRange(0.5, 1.0);
            glDisable(GL_DEPTH_TEST);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            glEnable(GL_SCISSOR_TEST);
            glScissor(8, 4, 140, 100);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0.0, 4.0, 0.0, 4.0, -1.0, 1.0);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
          },
          {[] {
             glColor3f(0.25f, 0.0f, 0.0f);
             quad(0.0f, 0.0f, 4.0f, 4.0f, 0.9f);
           },
           [] {
             glColor3f(0.5f, 0.25f, 0.0f);
             quad(1.0f, 1.0f, 3.0f, 3.0f, -0.9f);
           },
           [] {
             glColor3f(0.0f, 0.25f, 0.5f);
             quad(0.5f, 2.0f, 2.5f, 3.5f, 0.0f);
           }}};
}

std::vector<uint8_t> readWindow() {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

size_t pixelsDiffering(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  size_t n = 0;
  for (size_t p = 0; p + 2 < a.size() && p + 2 < b.size(); p += 4)
    n += a[p] != b[p] || a[p + 1] != b[p + 1] || a[p + 2] != b[p + 2];
  return n;
}

// The pixel at window (x, y), 0x00RRGGBB.
uint32_t at(const std::vector<uint8_t> &pixels, int x, int y) {
  const size_t p = (size_t(y) * kWidth + size_t(x)) * 4;
  return uint32_t(pixels[p]) << 16 | uint32_t(pixels[p + 1]) << 8 | pixels[p + 2];
}

class ContextState : public E2eStack, public ::testing::WithParamInterface<bool> {
protected:
  void open(SimProcess &process, int index) {
    process.call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, 40 + 300 * index, 60, kWidth, kHeight, &error)) << error;
    });
  }
  static void close(SimProcess &process) {
    process.call([](GlWindow &gl) { closeGlWindow(&gl); });
  }
};

TEST_P(ContextState, EachProcessDrawsWithItsOwnStateWhileTheOtherDrawsInTurn) {
  forcePipeline(GetParam());
  const Scene scenes[2] = {depthScene(), blendScene()};

  // Each scene alone: one process at a time, from a fresh context.
  std::vector<uint8_t> alone[2];
  for (int p = 0; p < 2; ++p) {
    SimProcess process(DWORD(501 + p));
    open(process, p);
    process.call([&](GlWindow &) {
      scenes[p].setUp();
      for (const auto &step : scenes[p].steps) {
        step();
        glFlush();
      }
      alone[p] = readWindow();
    });
    close(process);
    eng_endProcess(process.pid());
  }
  // The pictures are the ones meant: the green quad hidden behind the red,
  // the blue one in front; the blended colours add up inside the scissor box.
  EXPECT_EQ(at(alone[0], 110, 60), 0xFF0000u);
  EXPECT_EQ(at(alone[0], 60, 45), 0x0000FFu);
  EXPECT_EQ(at(alone[0], 5, 5), 0x000000u) << "outside the viewport";
  EXPECT_EQ(at(alone[1], 20, 10), 0x400000u);
  EXPECT_EQ(at(alone[1], 60, 50), 0xC04000u);
  EXPECT_EQ(at(alone[1], 30, 80), 0x404080u);
  EXPECT_EQ(at(alone[1], 2, 2), 0x000000u) << "outside the scissor box";

  // Both at once, in turn: the board changes hands before every step.
  SimProcess a(511), b(512);
  SimProcess *both[2] = {&a, &b};
  open(a, 0);
  open(b, 1);
  for (int p = 0; p < 2; ++p)
    both[p]->call([&](GlWindow &) {
      scenes[p].setUp();
      glFlush();
    });
  for (size_t s = 0; s < scenes[0].steps.size(); ++s)
    for (int p = 0; p < 2; ++p)
      both[p]->call([&](GlWindow &) {
        scenes[p].steps[s]();
        glFlush();
      });
  for (int p = 0; p < 2; ++p) {
    std::vector<uint8_t> together;
    both[p]->call([&](GlWindow &) { together = readWindow(); });
    EXPECT_EQ(pixelsDiffering(together, alone[p]), 0u) << "process " << p << " drew with the other's state";
  }
  for (SimProcess *process : both) {
    close(*process);
    eng_endProcess(process->pid());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ContextState, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Pipeline" : "DeviceDirect");
                         });

} // namespace
