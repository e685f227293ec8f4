// GL_EXT_rescale_normal: with GL_RESCALE_NORMAL_EXT on, a normal carried
// into eye space by the inverse transpose of the modelview is multiplied by
// the modelview's uniform scale, so that a scale leaves the normal's length
// as given; the scale is the current modelview's at each vertex, whenever
// it changed. Light 0 directional along z with diffuse 1, no ambient light,
// material diffuse 0.8, normalisation off: the quad's grey is 0.8 times the
// normal's z in eye space. A table of scales and normals with the greys
// worked by hand, in every configuration.
#include <GL/gl.h>

#include "extension_stack.h"

namespace rescale_normal_extension_test {
namespace {

constexpr GLenum kRescaleNormal = 0x803A;

struct Case {
  const char *name;
  bool rescale;
  float enabledUnder; // the modelview's scale when rescaling is enabled
  float drawnUnder;   // the scale the quad is drawn under
  float normalZ;
  int grey;
};

const Case kCases[] = {
    {"enabled under 2, drawn under 4", true, 2, 4, 0.25f, 51},   // 0.8 x 0.25
    {"enabled under 2, drawn under 0.5", true, 2, 0.5f, 1, 204}, // 0.8 x 1
    {"enabled under 4, drawn under 4", true, 4, 4, 0.25f, 51},
    {"enabled under 1, drawn under 2", true, 1, 2, 0.5f, 102}, // 0.8 x 0.5
    {"enabled under 2, drawn under 1", true, 2, 1, 0.5f, 102},
    {"off, drawn under 2", false, 2, 2, 1, 102}, // 0.8 x 1 / 2
    {"off, drawn under 0.5", false, 1, 0.5f, 0.25f, 102}, // 0.8 x 0.25 x 2
};

class RescaleNormalExtension : public ExtensionStack {};

TEST_P(RescaleNormalExtension, NormalsKeepTheirLengthUnderTheCurrentScale) {
  const GLfloat none[4] = {0, 0, 0, 1}, one[4] = {1, 1, 1, 1}, direction[4] = {0, 0, 1, 0};
  const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glLightfv(GL_LIGHT0, GL_POSITION, direction);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
    glScalef(c.enabledUnder, c.enabledUnder, c.enabledUnder);
    if (c.rescale) glEnable(kRescaleNormal);
    // A first quad under that scale, so the driver has drawn with it.
    glNormal3f(0, 0, 1);
    glRectf(0, 0, 1, 1);
    glLoadIdentity();
    glScalef(c.drawnUnder, c.drawnUnder, c.drawnUnder);
    glNormal3f(0, 0, c.normalZ);
    const float k = 1.0f / c.drawnUnder;
    glBegin(GL_QUADS);
    glVertex2f(16 * k, 16 * k), glVertex2f(48 * k, 16 * k), glVertex2f(48 * k, 48 * k), glVertex2f(16 * k, 48 * k);
    glEnd();
    glFinish();
    glDisable(kRescaleNormal);
    const std::array<int, 3> worked = {c.grey, c.grey, c.grey}, read = pixel(32, 32);
    EXPECT_TRUE(nearColour(read, worked)) << "read " << colourText(read) << ", worked " << colourText(worked);
  }
  glLoadIdentity();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_EVERY_CONFIG(RescaleNormalExtension);

} // namespace
} // namespace rescale_normal_extension_test
