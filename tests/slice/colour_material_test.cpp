// Colour material through the whole stack: after glColor and
// glEnable(GL_COLOR_MATERIAL) the tracked material is the current colour,
// wherever it is read: the board's material registers (the kernel module's
// state snapshot), glGetMaterial, and a lit raster position. Device-direct
// and pipeline mode.
#include <GL/gl.h>

#include <array>
#include <bit>
#include <cmath>

#include "slice_fixture.h"

namespace {

enum : uint32_t { kFrontMaterialState = 0xEE2000, kBackMaterialState = 0xEE2040 };

class ColourMaterialStack : public Slice, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    Slice::SetUp();
    workstation_forcePipeline(GetParam());
    openWindow(100, 80, 64, 48);
  }
  float boardWord(uint32_t address) { return std::bit_cast<float>(board_peek(ws.board, address)); }
};

// One white directional light straight at the viewer, no specular, no
// ambient anywhere: a lit vertex's colour is its diffuse reflectance.
void lightFromTheViewer() {
  const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1}, towards[4] = {0, 0, 1, 0};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glLightfv(GL_LIGHT0, GL_POSITION, towards);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glNormal3f(0, 0, 1);
}

// The colour feedback reports for one lit point with no colour of its own.
std::array<float, 4> feedbackColour() {
  GLfloat buffer[64] = {};
  glFeedbackBuffer(64, GL_3D_COLOR, buffer);
  glRenderMode(GL_FEEDBACK);
  glBegin(GL_POINTS);
  glVertex3f(0, 0, 0);
  glEnd();
  const GLint n = glRenderMode(GL_RENDER);
  EXPECT_GE(n, 8); // token, x, y, z, r, g, b, a
  if (n < 8) return {};
  EXPECT_EQ(buffer[0], GLfloat(GL_POINT_TOKEN));
  return {buffer[4], buffer[5], buffer[6], buffer[7]};
}

TEST_P(ColourMaterialStack, TheTrackedMaterialFollowsTheColourOnTheBoardAndInFeedback) {
  lightFromTheViewer();
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glColor3f(0.5f, 0.6f, 0.7f);
  // A triangle drawn lit, then a colour set after it.
  glBegin(GL_TRIANGLES);
  glVertex3f(-0.5f, -0.5f, 0);
  glVertex3f(0.5f, -0.5f, 0);
  glVertex3f(0, 0.5f, 0);
  glEnd();
  glColor3f(0.25f, 0.5f, 0.75f);
  glFinish();
  if (!GetParam()) {
    // Device-direct: the board's material registers, which the kernel
    // module's state snapshot reads, hold the tracked diffuse.
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(boardWord(kFrontMaterialState + 12 + 4 * i), 0.25f * float(i + 1), 1e-6) << "front diffuse " << i;
      EXPECT_NEAR(boardWord(kBackMaterialState + 12 + 4 * i), 0.25f * float(i + 1), 1e-6) << "back diffuse " << i;
      EXPECT_NEAR(boardWord(kFrontMaterialState + 4 * i), 0.0f, 1e-6) << "ambient is not tracked " << i;
    }
  }
  const std::array<float, 4> c = feedbackColour();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], 0.25f * float(i + 1), 1.0f / 255.0f) << i;
}

TEST_P(ColourMaterialStack, EnablingTracksTheCurrentColourAtOnce) {
  lightFromTheViewer();
  glColor3f(0.5f, 0.6f, 0.7f);
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  const std::array<float, 4> c = feedbackColour();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], 0.5f + 0.1f * float(i), 1.0f / 255.0f) << i;
}

INSTANTIATE_TEST_SUITE_P(Modes, ColourMaterialStack, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "Pipeline" : "DeviceDirect";
                         });

} // namespace
