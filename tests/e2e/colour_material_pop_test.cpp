// Colour material across glPopAttrib: while the tracking is enabled, the
// tracked material parameters are the current colour, also right after a
// pop of GL_LIGHTING_BIT restored the values pushed before the current
// colour changed; the parameters not tracked are the pushed ones. Queries
// and lighting agree, whichever render mode the colour was given in.
// Through the whole stack in both modes, with and without the texture
// chip, at 32 and 8 bits.
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "stack_config.h"

namespace colour_material_pop_test {
namespace {

using Colour = std::array<float, 4>;

constexpr int kSize = 16;
constexpr Colour kWhite = {1, 1, 1, 1}, kBlack = {0, 0, 0, 1};
constexpr Colour kLast = {0.375f, 0.25f, 0.5f, 0.625f};

struct Tracking {
  GLenum face, parameter;
};
// Each lights the probe with the current colour alone: specular with a
// shininess of 0 (the factor is 1), or emission.
const Tracking kTrackings[] = {{GL_FRONT_AND_BACK, GL_SPECULAR}, {GL_FRONT, GL_EMISSION}};

struct RenderMode {
  const char *name;
  GLenum mode;
};
const RenderMode kRenderModes[] = {{"render", GL_RENDER}, {"feedback", GL_FEEDBACK}, {"select", GL_SELECT}};

class ColourMaterialPop : public ConfiguredStack {
protected:
  ColourMaterialPop() : ConfiguredStack(kSize, kSize) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    glDisable(GL_DITHER);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, 0, kSize, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glFeedbackBuffer(GLsizei(feedback_.size()), GL_3D_COLOR, feedback_.data());
    glSelectBuffer(GLsizei(select_.size()), select_.data());
  }

  // Lighting that leaves only the tracked parameter's share: no ambient,
  // no diffuse, a white specular light straight along the normal.
  static void lightOnlyTheTracked() {
    const Colour none = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none.data());
    glLightfv(GL_LIGHT0, GL_AMBIENT, none.data());
    glLightfv(GL_LIGHT0, GL_DIFFUSE, none.data());
    glLightfv(GL_LIGHT0, GL_SPECULAR, kWhite.data());
    for (GLenum p : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION})
      glMaterialfv(GL_FRONT_AND_BACK, p, kBlack.data());
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
    glNormal3f(0, 0, 1);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
  }

  static void triangleEndingIn(const Colour &last) {
    glBegin(GL_TRIANGLES);
    glColor4f(0.9f, 0.1f, 0.2f, 0.3f);
    glVertex2f(1, 1);
    glVertex2f(3, 1);
    glColor4fv(last.data());
    glVertex2f(1, 3);
    glEnd();
  }

  static void expectMaterial(GLenum face, GLenum parameter, const Colour &expected, const char *when) {
    Colour got = {-1, -1, -1, -1};
    glGetMaterialfv(face, parameter, got.data());
    for (size_t i = 0; i < 4; ++i)
      EXPECT_FLOAT_EQ(got[i], expected[i]) << when << ": face 0x" << std::hex << face << ", parameter 0x" << parameter
                                           << std::dec << ", component " << i;
  }

  // The window's pixel against a colour: within a rounding at 8 bits a
  // channel, within one step of 3-3-2 at 8 bits a pixel.
  void expectPixel(int x, int y, const Colour &expected) {
    GLubyte p[3] = {};
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    const double slack = GetParam().bitsPerPixel == 8 ? 255.0 / 3 : 2.0;
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(p[c], expected[size_t(c)] * 255.0, slack) << "channel " << c << " at " << x << "," << y;
  }

  std::array<GLfloat, 4096> feedback_{};
  std::array<GLuint, 256> select_{};
};

TEST_P(ColourMaterialPop, TrackedParametersAreTheCurrentColourAfterThePop) {
  for (const Tracking &t : kTrackings)
    for (const RenderMode &m : kRenderModes) {
      SCOPED_TRACE(::testing::Message() << "tracking 0x" << std::hex << t.parameter << " of 0x" << t.face << ", "
                                        << m.name << " mode");
      lightOnlyTheTracked();
      glColorMaterial(t.face, t.parameter);
      glEnable(GL_COLOR_MATERIAL);
      glColor4fv(kWhite.data());
      glPushAttrib(GL_LIGHTING_BIT);
      glRenderMode(m.mode);
      triangleEndingIn(kLast);
      glPopAttrib();
      const GLenum other = t.face == GL_FRONT ? GL_BACK : GL_FRONT;
      expectMaterial(t.face == GL_FRONT_AND_BACK ? GL_FRONT : t.face, t.parameter, kLast, "after the pop");
      expectMaterial(other, t.parameter, t.face == GL_FRONT_AND_BACK ? kLast : kBlack, "after the pop");
      glRenderMode(GL_RENDER);
      expectMaterial(GL_BACK, GL_DIFFUSE, kBlack, "back in render mode");
      // Lit with the tracked parameter as it stands: the current colour.
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      glRecti(2, 2, 14, 14);
      expectPixel(8, 8, kLast);
      expectMaterial(t.face == GL_FRONT_AND_BACK ? GL_FRONT : t.face, t.parameter, kLast, "after drawing");
      glDisable(GL_COLOR_MATERIAL);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

INSTANTIATE_TEST_SUITE_P(Configs, ColourMaterialPop, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

} // namespace
} // namespace colour_material_pop_test
