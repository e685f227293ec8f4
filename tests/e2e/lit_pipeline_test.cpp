// Lit geometry in pipeline mode: the client driver's pipeline transforms and
// lights every vertex and hands it to the device module's rasterizers, which
// send it to the board. The colours the geometry processor receives must be
// the lighting equation's, worked out here in double precision from the
// scene's own numbers (eye-space lights, a rotated and translated model,
// a directional light with specular, an attenuated positional light).
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "e2e_stack.h"

namespace {

using Vec3 = std::array<double, 3>;
using Rgba = std::array<double, 4>;

Vec3 sub(const Vec3 &a, const Vec3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec3 &a, const Vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec3 &a) { return std::sqrt(dot(a, a)); }
Vec3 unit(const Vec3 &a) {
  const double l = length(a);
  return {a[0] / l, a[1] / l, a[2] / l};
}

struct Light {
  GLfloat position[4]; // eye space: set under an identity modelview
  GLfloat ambient[4], diffuse[4], specular[4];
  GLfloat constant, linear;
};
struct Material {
  GLfloat ambient[4], diffuse[4], specular[4], emission[4];
  GLfloat shininess;
};

const GLfloat kSceneAmbient[4] = {0.2f, 0.15f, 0.1f, 1.0f};
const Light kLights[2] = {
    {{1.0f, 1.0f, 2.0f, 0.0f}, {0.1f, 0.1f, 0.1f, 1.0f}, {0.9f, 0.8f, 0.7f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0.0f},
    {{-2.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.3f, 0.4f, 0.9f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0.25f},
};
const Material kFront = {{0.3f, 0.2f, 0.1f, 1.0f}, {0.6f, 0.5f, 0.4f, 0.8f}, {0.5f, 0.5f, 0.5f, 1.0f},
                         {0.05f, 0.0f, 0.1f, 1.0f}, 20.0f};
const Material kBack = {{0.1f, 0.3f, 0.2f, 1.0f}, {0.2f, 0.7f, 0.3f, 0.6f}, {0.4f, 0.4f, 0.4f, 1.0f},
                        {0.0f, 0.05f, 0.0f, 1.0f}, 5.0f};
constexpr double kAngle = 30.0; // degrees about y
constexpr double kDepth = -3.0;

// Two triangles facing the viewer after the rotation, with unit normals
// pointing towards, across and away from the lights.
const GLfloat kPositions[6][3] = {{-0.6f, -0.5f, 0.0f}, {0.6f, -0.5f, 0.1f}, {0.0f, 0.6f, -0.1f},
                                  {-0.4f, 0.1f, 0.3f},  {0.3f, -0.2f, 0.2f}, {0.2f, 0.5f, 0.0f}};
const GLfloat kNormals[6][3] = {{0.0f, 0.0f, 1.0f},     {0.6f, 0.0f, 0.8f},  {-0.48f, 0.6f, 0.64f},
                                {0.0f, -1.0f, 0.0f},    {-0.8f, 0.0f, -0.6f}, {0.36f, 0.48f, 0.8f}};
// Colours that colour material makes the ambient and diffuse reflectances.
const GLfloat kColours[6][4] = {{0.9f, 0.1f, 0.2f, 0.5f}, {0.2f, 0.8f, 0.3f, 1.0f}, {0.4f, 0.4f, 0.9f, 0.25f},
                                {1.0f, 1.0f, 0.0f, 0.75f}, {0.0f, 0.5f, 1.0f, 1.0f}, {0.3f, 0.6f, 0.6f, 0.9f}};

// What a case changes in the scene.
struct LitCase {
  const char *name;
  bool twoSided;       // GL_LIGHT_MODEL_TWO_SIDE
  bool reversed;       // each triangle given clockwise, so it faces away
  bool colourMaterial; // glColor sets the ambient and diffuse of both faces
};
void PrintTo(const LitCase &c, std::ostream *out) { *out << c.name; }

// The model's rotation about y, applied to a point or direction.
Vec3 rotate(const GLfloat v[3]) {
  const double a = kAngle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  return {c * v[0] + s * v[2], double(v[1]), -s * v[0] + c * v[2]};
}

struct Expected {
  Rgba colour;
  bool specular; // a specular term contributes (the pipeline takes it from a table)
};

// The lighting equation of OpenGL 1.1 for vertex i: infinite viewer, no
// spot lights. A back face of a two-sided model is lit with the back
// material and the reversed normal.
Expected lit(int i, const LitCase &c, bool backFacing) {
  Vec3 eye = rotate(kPositions[i]);
  eye[2] += kDepth;
  const bool back = c.twoSided && backFacing;
  Vec3 n = rotate(kNormals[i]);
  if (back)
    n = {-n[0], -n[1], -n[2]};
  Material m = back ? kBack : kFront;
  if (c.colourMaterial)
    for (int k = 0; k < 4; ++k)
      m.ambient[k] = m.diffuse[k] = kColours[i][k];
  Expected e{};
  for (int k = 0; k < 3; ++k)
    e.colour[k] = m.emission[k] + m.ambient[k] * kSceneAmbient[k];
  for (const Light &l : kLights) {
    const Vec3 position{l.position[0], l.position[1], l.position[2]};
    Vec3 toLight;
    double attenuation = 1.0;
    if (l.position[3] == 0.0f) {
      toLight = unit(position);
    } else {
      const Vec3 v = sub(position, eye);
      attenuation = 1.0 / (l.constant + l.linear * length(v));
      toLight = unit(v);
    }
    const double nl = std::max(0.0, dot(n, toLight));
    const Vec3 half = unit({toLight[0], toLight[1], toLight[2] + 1.0});
    const double nh = nl > 0.0 ? std::pow(std::max(0.0, dot(n, half)), double(m.shininess)) : 0.0;
    for (int k = 0; k < 3; ++k) {
      const double specular = nh * m.specular[k] * l.specular[k];
      e.specular = e.specular || specular > 0.0;
      e.colour[k] += attenuation * (m.ambient[k] * l.ambient[k] + nl * m.diffuse[k] * l.diffuse[k] + specular);
    }
  }
  for (int k = 0; k < 3; ++k)
    e.colour[k] = std::clamp(e.colour[k], 0.0, 1.0);
  e.colour[3] = m.diffuse[3];
  return e;
}

// The window position of vertex i (viewport 200 by 200, frustum +-1 at 1).
std::array<double, 2> windowPosition(int i) {
  Vec3 eye = rotate(kPositions[i]);
  eye[2] += kDepth;
  return {100.0 + 100.0 * (eye[0] / -eye[2]), 100.0 + 100.0 * (eye[1] / -eye[2])};
}

class LitPipeline : public E2eStack, public ::testing::WithParamInterface<LitCase> {
protected:
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(true);
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 120, 90, 200, 200, &error)) << error;
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  GlWindow window_;
};

void setMaterial(GLenum face, const Material &m) {
  glMaterialfv(face, GL_AMBIENT, m.ambient);
  glMaterialfv(face, GL_DIFFUSE, m.diffuse);
  glMaterialfv(face, GL_SPECULAR, m.specular);
  glMaterialfv(face, GL_EMISSION, m.emission);
  glMaterialf(face, GL_SHININESS, m.shininess);
}

void setUpScene(const LitCase &c) {
  glViewport(0, 0, 200, 200);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 10.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kSceneAmbient);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, c.twoSided ? GL_TRUE : GL_FALSE);
  for (GLenum k = 0; k < 2; ++k) {
    const Light &l = kLights[k];
    glLightfv(GL_LIGHT0 + k, GL_POSITION, l.position);
    glLightfv(GL_LIGHT0 + k, GL_AMBIENT, l.ambient);
    glLightfv(GL_LIGHT0 + k, GL_DIFFUSE, l.diffuse);
    glLightfv(GL_LIGHT0 + k, GL_SPECULAR, l.specular);
    glLightf(GL_LIGHT0 + k, GL_CONSTANT_ATTENUATION, l.constant);
    glLightf(GL_LIGHT0 + k, GL_LINEAR_ATTENUATION, l.linear);
    glEnable(GL_LIGHT0 + k);
  }
  setMaterial(GL_FRONT, kFront);
  setMaterial(GL_BACK, kBack);
  if (c.colourMaterial) {
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  }
  glEnable(GL_LIGHTING);
  glTranslated(0.0, 0.0, kDepth);
  glRotated(kAngle, 0.0, 1.0, 0.0);
}

TEST_P(LitPipeline, TheBoardReceivesTheLightingEquationsColours) {
  const LitCase &c = GetParam();
  setUpScene(c);
  // A colour that lighting must ignore (unless colour material takes it).
  glColor4f(1.0f, 0.0f, 1.0f, 1.0f);
  clearBoardRecords();
  // The vertices in the order given: each triangle's last two swapped when
  // the case turns the triangles around.
  const int order[6] = {0, c.reversed ? 2 : 1, c.reversed ? 1 : 2, 3, c.reversed ? 5 : 4, c.reversed ? 4 : 5};
  glBegin(GL_TRIANGLES);
  for (int i : order) {
    if (c.colourMaterial)
      glColor4fv(kColours[i]);
    glNormal3fv(kNormals[i]);
    glVertex3fv(kPositions[i]);
  }
  glEnd();
  glFinish();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  const std::vector<BoardVertex> vertices = emittedVertices();
  ASSERT_EQ(vertices.size(), 6u);
  for (int t = 0; t < 2; ++t) {
    // Facing from the window positions: counter-clockwise is the front.
    const std::array<double, 2> p0 = windowPosition(order[3 * t]), p1 = windowPosition(order[3 * t + 1]),
                                p2 = windowPosition(order[3 * t + 2]);
    const double area = (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (p1[1] - p0[1]);
    EXPECT_EQ(area < 0.0, c.reversed) << "triangle " << t << " faces the wrong way for the case";
    for (int k = 3 * t; k < 3 * t + 3; ++k) {
      const int i = order[k];
      SCOPED_TRACE(i);
      const BoardVertex &v = vertices[size_t(k)];
      const Expected want = lit(i, c, area < 0.0);
      const double tolerance = want.specular ? 5e-3 : 1e-5;
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_NEAR(v.colour[ch], want.colour[ch], tolerance) << "channel " << ch;
      EXPECT_EQ(v.mode, uint32_t(GL_TRIANGLES));
      // The rasterizers hand the board the window position in the device's
      // own convention: half a pixel to the left, y negated, half a pixel up;
      // under a perspective projection sent with w, {x w, y w, z w, w}.
      const std::array<double, 2> w = windowPosition(i);
      const double q = v.position[3];
      ASSERT_GT(q, 0.0);
      EXPECT_NEAR(v.position[0] / q, w[0] - 0.5, 1e-3);
      EXPECT_NEAR(v.position[1] / q, 0.5 - w[1], 1e-3);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LitPipeline,
                         ::testing::Values(LitCase{"OneSided", false, false, false},
                                           LitCase{"OneSidedBackFaces", false, true, false},
                                           LitCase{"TwoSidedBackFaces", true, true, false},
                                           LitCase{"TwoSidedFrontFaces", true, false, false},
                                           LitCase{"ColourMaterial", false, false, true},
                                           LitCase{"ColourMaterialTwoSided", true, true, true}),
                         [](const ::testing::TestParamInfo<LitCase> &info) { return info.param.name; });

} // namespace
