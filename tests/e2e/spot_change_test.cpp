// A spot light's cut-off and exponent changed after a draw take effect at
// the next draw, whichever kind the light was: a cut-off of 180 turns a
// spot light into a plain positional one, any other turns a positional
// light into a spot light. Light 0 at (27.5, 32.5, 5) shines down the z
// axis onto a point at (32.5, 32.5, 0) with normal (0, 0, 1): n.L and the
// spot cosine are both cos 45 = 0.7071. Only the diffuse term counts (no
// ambient or specular light), so RGBA red is 255 x 0.7071 x the spot
// factor; in colour index, with material indexes (0, 100, 200) and a white
// light, the index is 100 x the same. In both modes, at 32 and 8 bits, in
// every lighting space, with the modelview left alone and loaded again.
#include <GL/gl.h>

#include <cmath>

#include "colour_mode_stack.h"
#include "extension_stack.h"

namespace spot_change_test {
namespace {

constexpr int kSize = 64;
constexpr float kAt[2] = {32.5f, 32.5f};

class SpotChange : public ColourModeStack {
protected:
  SpotChange() : ColourModeStack(kSize, kSize) {}
  void light() {
    const GLfloat position[4] = {27.5f, 32.5f, 5.0f, 1.0f}, white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    if (index()) {
      const GLfloat indexes[3] = {0, 100, 200};
      glMaterialfv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, indexes);
    } else {
      const GLfloat red[4] = {1, 0, 0, 1};
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
      glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
      glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    }
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
  }
  // The lit point's value, the pixel cleared first.
  int draw() {
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_POINTS);
    glNormal3f(0, 0, 1);
    glVertex2f(kAt[0], kAt[1]);
    glEnd();
    glFinish();
    return value(int(kAt[0]), int(kAt[1]));
  }
  // The value a diffuse share gives, as the window holds it: an index
  // rounded to the nearest, or a red byte (3 bits of it at 8 bits per
  // pixel); within one unit of the exact share.
  bool near(int read, double share) const {
    const double exact = share * (index() ? 100.0 : 255.0);
    for (int v = int(std::floor(exact)) - 1; v <= int(std::ceil(exact)) + 1; ++v) {
      const int clamped = v < 0 ? 0 : v > 255 ? 255 : v;
      const int held = !index() && GetParam().bitsPerPixel == 8 ? channelAsHeld(clamped, 3) : clamped;
      if (held == read) return true;
    }
    return false;
  }
};

struct Step {
  const char *name;
  GLenum pname;
  float value;
  double share; // n.L times the spot factor
};

const double kCos45 = std::sqrt(0.5);
// Applied in order, each followed by a draw.
const Step kSteps[] = {
    {"exponent 2 on a positional light", GL_SPOT_EXPONENT, 2, kCos45},
    {"cut-off 60 makes it a spot light", GL_SPOT_CUTOFF, 60, kCos45 * 0.5},
    {"cut-off 30 leaves the point outside", GL_SPOT_CUTOFF, 30, 0},
    {"cut-off 50 takes it back inside", GL_SPOT_CUTOFF, 50, kCos45 * 0.5},
    {"exponent 0 on the spot light", GL_SPOT_EXPONENT, 0, kCos45},
    {"exponent 4 on the spot light", GL_SPOT_EXPONENT, 4, kCos45 * 0.25},
    {"cut-off 180 makes it positional again", GL_SPOT_CUTOFF, 180, kCos45},
    {"cut-off 90 is a spot light", GL_SPOT_CUTOFF, 90, kCos45 * 0.25},
};

TEST_P(SpotChange, CutOffAndExponentSetAfterADrawTakeEffect) {
  for (bool reload : {false, true}) {
    SCOPED_TRACE(reload ? "modelview loaded again between the draws" : "modelview left alone");
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180);
    glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 0);
    light();
    const int first = draw();
    EXPECT_TRUE(near(first, kCos45)) << "before any change: read " << first;
    for (const Step &s : kSteps) {
      glLightf(GL_LIGHT0, s.pname, s.value);
      if (reload) useWindowCoordinates(kSize, kSize);
      const int read = draw();
      EXPECT_TRUE(near(read, s.share)) << s.name << ": read " << read << ", worked "
                                       << s.share * (index() ? 100.0 : 255.0);
    }
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Configs, SpotChange, ::testing::ValuesIn(colourModeConfigs(true)), colourModeConfigName);

} // namespace
} // namespace spot_change_test
