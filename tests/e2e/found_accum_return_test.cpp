// Faults generated programs found in the accumulation buffer's return, each
// a small whole-stack case with the value the GL rule gives, in
// device-direct and pipeline mode at 32 bits (8 bits round to the format's
// steps on another path).
#include <GL/gl.h>

#include <cmath>
#include <string>

#include "mode_fixture.h"

namespace found_accum_return_test {
namespace {

using AccumReturn = ModeStack;

// glAccum(GL_RETURN, v) writes each channel a x v converted to fixed point
// by rounding to the nearest level: an accumulated 0.05 returns level 13
// (12.75), not 12, and 0.97 returns 247 (247.35), not 248. Blending with
// the destination colour afterwards multiplies a level lost here.
TEST_P(AccumReturn, ConvertsToTheNearestLevel) {
  struct Case {
    float accum;
    float value;
  };
  // Levels a tenth of a step or more from a half, so that the buffer's own
  // precision cannot decide the rounding.
  const Case cases[] = {{0.05f, 1.0f}, {0.97f, 1.0f}, {0.1f, 0.5f}, {0.3f, 1.5f}, {0.6f, 0.9f}};
  glDisable(GL_DITHER);
  for (const Case &k : cases) {
    SCOPED_TRACE("accumulated " + std::to_string(k.accum) + ", returned at " + std::to_string(k.value));
    glClearColor(0, 0, 0, 0);
    glClearAccum(k.accum, k.accum, k.accum, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    glAccum(GL_RETURN, k.value);
    const double exact = std::fmin(1.0, double(k.accum) * k.value) * 255.0;
    ASSERT_GT(std::fabs(exact - std::floor(exact) - 0.5), 0.1);
    const int want = int(std::lround(exact));
    GLubyte rgb[3] = {};
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(int(rgb[c]), want) << "channel " << c;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_BOTH_MODES(AccumReturn);

} // namespace
} // namespace found_accum_return_test
