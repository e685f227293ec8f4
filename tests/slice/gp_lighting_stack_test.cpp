// Lighting on the board against the client driver's own lighting, through
// the whole stack: a scene with a spot light with attenuation, a directional
// light, a local viewer, two-sided lighting with different materials per
// face, a non-uniform scale with GL_NORMALIZE and materials changed between
// primitives. Device-direct mode (the board lights both faces) and pipeline
// mode (the client driver lights the face each polygon shows) must agree
// within one unit of 8-bit colour on the face each polygon shows.
#include <GL/gl.h>

#include <bit>
#include <cmath>

#include "doubles/board/recording_raster.h"
#include "slice_fixture.h"

namespace {

enum : uint32_t { kRasterControl = 0xCB0008, kTransformBit = 0x800, kSpotExponent0 = 0xC901E0 };

void setUp() {
  glViewport(0, 0, 160, 120);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.5, 0.5, -0.375, 0.375, 1.0, 10.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Lights in eye coordinates.
  // Close in front of the geometry, so the spot factor varies across it.
  const GLfloat spotPosition[4] = {0.3f, 0.3f, -1.2f, 1.0f}, spotDirection[3] = {-0.1f, -0.1f, -1.0f};
  const GLfloat spotDiffuse[4] = {0.9f, 0.8f, 0.6f, 1}, spotSpecular[4] = {0.7f, 0.7f, 0.7f, 1};
  const GLfloat spotAmbient[4] = {0.05f, 0.05f, 0.1f, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, spotPosition);
  glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, spotDirection);
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 50.0f);
  glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 8.0f);
  glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.1f);
  glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0.05f);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, spotDiffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, spotSpecular);
  glLightfv(GL_LIGHT0, GL_AMBIENT, spotAmbient);
  const GLfloat direction[4] = {-0.5f, 0.3f, 1.0f, 0.0f}, diffuse[4] = {0.3f, 0.4f, 0.8f, 1};
  glLightfv(GL_LIGHT1, GL_POSITION, direction);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  const GLfloat front[4] = {0.7f, 0.5f, 0.3f, 0.9f}, back[4] = {0.2f, 0.6f, 0.7f, 0.6f};
  const GLfloat specular[4] = {0.5f, 0.5f, 0.5f, 1};
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front);
  glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT, GL_SHININESS, 24.0f);
  glMaterialf(GL_BACK, GL_SHININESS, 6.0f);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  glEnable(GL_NORMALIZE);
  glEnable(GL_LIGHTING);
}

// A wavy strip, part of it turned away from the viewer, under a rotation
// and a non-uniform scale; then a material change and a fan.
void draw() {
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -3.0f);
  glRotatef(50.0f, 0.0f, 1.0f, 0.0f);
  glScalef(1.0f, 1.5f, 1.0f);
  glBegin(GL_TRIANGLE_STRIP);
  for (int k = 0; k <= 10; ++k) {
    const float x = -0.9f + 0.18f * float(k);
    const float z = 0.3f * std::sin(3.0f * x);
    glNormal3f(-0.9f * std::cos(3.0f * x), 0.2f, 1.0f);
    glVertex3f(x, -0.4f, z);
    glNormal3f(-0.9f * std::cos(3.0f * x), -0.2f, 1.0f);
    glVertex3f(x, 0.3f, z);
  }
  glEnd();
  const GLfloat emission[4] = {0.1f, 0.0f, 0.05f, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
  glBegin(GL_TRIANGLE_FAN);
  glNormal3f(0, 0, 1);
  glVertex3f(0.0f, -0.2f, 0.4f);
  for (int k = 0; k < 6; ++k) {
    const float a = 1.1f * float(k);
    glNormal3f(std::cos(a), std::sin(a), 1.0f);
    glVertex3f(0.5f * std::cos(a), -0.2f + 0.4f * std::sin(a), 0.4f - 0.2f * float(k % 2));
  }
  glEnd();
}

class GpLightingStack : public Slice {
protected:
  std::vector<RasterCall> drawOnce(bool pipeline) {
    workstation_forcePipeline(pipeline);
    openWindow(120, 90, 160, 120);
    setUp();
    glFinish();
    std::vector<RasterCall> calls;
    {
      RecordingRaster recorder(ws.board);
      draw();
      glFinish();
      calls = recorder.primitives();
    }
    if (!pipeline) {
      // The board lit these: the transform bit was on and the spot
      // exponent reached its register.
      EXPECT_TRUE(board_peek(ws.board, kRasterControl) & kTransformBit);
      EXPECT_FLOAT_EQ(std::bit_cast<float>(board_peek(ws.board, kSpotExponent0)), 8.0f);
    }
    workstation_closeWindow(&ws);
    return calls;
  }
};

// Front-facing (counter-clockwise in window coordinates) polygons have a
// negative area in device coordinates, whose y runs downward.
bool frontFacing(const RasterCall &c) {
  double area = 0.0;
  for (size_t k = 0; k < c.v.size(); ++k) {
    const BoardRasterVertex &a = c.v[k], &b = c.v[(k + 1) % c.v.size()];
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  return area < 0.0;
}

TEST_F(GpLightingStack, BoardLightingMatchesTheClientDriversOnTheFaceShown) {
  const std::vector<RasterCall> direct = drawOnce(false);
  const std::vector<RasterCall> pipeline = drawOnce(true);
  ASSERT_EQ(direct.size(), 25u); // 20 strip triangles, 5 fan triangles
  ASSERT_EQ(direct.size(), pipeline.size());
  int front = 0, back = 0;
  for (size_t i = 0; i < direct.size(); ++i) {
    ASSERT_EQ(direct[i].v.size(), pipeline[i].v.size());
    const int face = frontFacing(direct[i]) ? 0 : 1;
    ++(face ? back : front);
    for (size_t k = 0; k < direct[i].v.size(); ++k) {
      const BoardRasterVertex &d = direct[i].v[k], &p = pipeline[i].v[k];
      EXPECT_NEAR(d.x, p.x, 2e-3) << i;
      EXPECT_NEAR(d.y, p.y, 2e-3) << i;
      for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(d.colour[face][j], p.colour[0][j], 1.0f / 255.0f)
            << "primitive " << i << " vertex " << k << " component " << j << (face ? " (back)" : " (front)");
    }
  }
  EXPECT_GT(front, 0);
  EXPECT_GT(back, 0);
}

} // namespace
