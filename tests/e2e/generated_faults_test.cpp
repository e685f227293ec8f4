// Faults the generated programs found, each as a small whole-stack case in
// device-direct and pipeline mode with the value the GL rule gives.
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "mode_fixture.h"

namespace generated_faults_test {
namespace {

class GeneratedFaults : public ModeStack {
protected:
  void SetUp() override {
    ModeStack::SetUp();
    useWindowCoordinates(kWidth, kHeight);
    glDisable(GL_DITHER);
  }
  static std::array<int, 3> colourAt(int x, int y) {
    GLubyte p[3] = {};
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
};

// GL converts every colour component to the frame buffer's fixed point by
// rounding to the nearest value: the clear colour too, so a rectangle drawn
// in the clear colour leaves the cleared pixels as they are (a logic
// operation or a comparison of the two would see the difference).
TEST_P(GeneratedFaults, ClearColourRoundsToTheNearestLevel) {
  const float values[] = {2.0f / 7, 4.0f / 7, 5.0f / 7, 0.5f, 0.9f, 1.0f / 3};
  for (float v : values) {
    const int expected = int(std::lround(v * 255));
    glClearColor(v, v, v, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(colourAt(5, 5), (std::array<int, 3>{expected, expected, expected})) << "clear colour " << v;
    glColor3f(v, v, v);
    glRectf(10, 10, 20, 20);
    EXPECT_EQ(colourAt(15, 15), colourAt(5, 5)) << "rectangle in the clear colour " << v;
  }
}

INSTANTIATE_BOTH_MODES(GeneratedFaults);

} // namespace
} // namespace generated_faults_test
