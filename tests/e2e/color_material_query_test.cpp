// glGetMaterialfv under colour material through the whole stack, in both
// modes: every tracked component, alpha included, is the current colour
// while the tracking lasts and keeps it when the tracking ends; the
// components not tracked keep their last glMaterial values.
#include "mode_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Colour = std::array<float, 4>;

constexpr Colour kMaterial = {0.1f, 0.2f, 0.3f, 0.4f};
constexpr Colour kTracked = {0.9f, 0.8f, 0.7f, 0.6f};
constexpr Colour kLater = {0.5f, 0.25f, 0.75f, 0.125f};
const GLenum kParameters[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};

// Whether glColorMaterial's mode tracks the material parameter.
bool tracks(GLenum mode, GLenum parameter) {
  return mode == parameter || (mode == GL_AMBIENT_AND_DIFFUSE && (parameter == GL_AMBIENT || parameter == GL_DIFFUSE));
}
bool tracksFace(GLenum faces, GLenum face) { return faces == GL_FRONT_AND_BACK || faces == face; }

class ColorMaterialQuery : public ModeStack {
protected:
  static void pointIn(const Colour &colour) {
    glBegin(GL_POINTS);
    glColor4fv(colour.data());
    glVertex2f(0.0f, 0.0f);
    glEnd();
  }
  // Each face's four colours as glGetMaterialfv gives them, against what
  // tracking of mode on faces gives: tracked ones are tracked, others
  // kMaterial.
  static void expectMaterials(GLenum faces, GLenum mode, const Colour &tracked) {
    for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)})
      for (GLenum parameter : kParameters) {
        Colour got = {-1, -1, -1, -1};
        glGetMaterialfv(face, parameter, got.data());
        const Colour &expected = tracksFace(faces, face) && tracks(mode, parameter) ? tracked : kMaterial;
        for (int i = 0; i < 4; ++i)
          EXPECT_FLOAT_EQ(got[size_t(i)], expected[size_t(i)])
              << "face 0x" << std::hex << face << ", parameter 0x" << parameter << ", component " << std::dec << i;
      }
  }
};

TEST_P(ColorMaterialQuery, TrackedComponentsAreTheCurrentColourAlphaIncluded) {
  for (GLenum faces : {GLenum(GL_FRONT), GLenum(GL_BACK), GLenum(GL_FRONT_AND_BACK)})
    for (GLenum mode : {GLenum(GL_AMBIENT), GLenum(GL_DIFFUSE), GLenum(GL_SPECULAR), GLenum(GL_EMISSION),
                        GLenum(GL_AMBIENT_AND_DIFFUSE)}) {
      SCOPED_TRACE(::testing::Message() << "glColorMaterial(0x" << std::hex << faces << ", 0x" << mode << ")");
      for (GLenum parameter : kParameters) glMaterialfv(GL_FRONT_AND_BACK, parameter, kMaterial.data());
      glColorMaterial(faces, mode);
      glEnable(GL_COLOR_MATERIAL);
      pointIn(kTracked);
      expectMaterials(faces, mode, kTracked);
      // The tracking ends: the materials keep what it gave them, whatever
      // the colour becomes.
      glDisable(GL_COLOR_MATERIAL);
      pointIn(kLater);
      expectMaterials(faces, mode, kTracked);
      EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));
    }
}

// The same with the colour given outside glBegin and glEnd and the tracking
// ended before any drawing.
TEST_P(ColorMaterialQuery, TrackingEndedBeforeDrawingKeepsTheColourItGave) {
  for (GLenum mode : {GLenum(GL_AMBIENT), GLenum(GL_SPECULAR), GLenum(GL_EMISSION)}) {
    SCOPED_TRACE(::testing::Message() << "mode 0x" << std::hex << mode);
    for (GLenum parameter : kParameters) glMaterialfv(GL_FRONT_AND_BACK, parameter, kMaterial.data());
    pointIn(kLater); // the context draws in its mode
    glColorMaterial(GL_FRONT_AND_BACK, mode);
    glEnable(GL_COLOR_MATERIAL);
    pointIn(kLater);
    glColor4fv(kTracked.data());
    glDisable(GL_COLOR_MATERIAL);
    glColor4fv(kLater.data());
    expectMaterials(GL_FRONT_AND_BACK, mode, kTracked);
  }
}

INSTANTIATE_BOTH_MODES(ColorMaterialQuery);

} // namespace
