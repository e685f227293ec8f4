// The texture matrix transforms the coordinates a polygon samples with
// (s t r q)' = M (s t r q), then s / q and t / q: through the whole stack in
// both modes, with and without a texture chip, given by glTranslatef,
// glRotatef, glScalef and glLoadMatrixf, taken back to the identity, on
// client arrays, and applied after texture-coordinate generation.
#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <vector>

#include "mode_fixture.h"
#include "no_texture_chip_stack.h"

namespace texture_matrix_test {
namespace {

constexpr int kTexW = 16, kTexH = 8;

// Texel (i, j) holds (16 i, 32 j, 0): the colour names the texel.
std::vector<GLubyte> namedTexels() {
  std::vector<GLubyte> t(size_t(4 * kTexW * kTexH));
  for (int j = 0; j < kTexH; ++j)
    for (int i = 0; i < kTexW; ++i) {
      GLubyte *p = &t[size_t(4 * (j * kTexW + i))];
      p[0] = GLubyte(16 * i), p[1] = GLubyte(32 * j), p[2] = 0, p[3] = 255;
    }
  return t;
}

// The GL rule: the matrix (column-major) on (s, t, 0, 1), divided by q,
// wrapped by GL_REPEAT, and the nearest texel's colour.
uint32_t expectedTexel(const double m[16], double s, double t) {
  double out[4];
  for (int r = 0; r < 4; ++r) out[r] = m[r] * s + m[4 + r] * t + m[12 + r];
  const double u = out[0] / out[3], v = out[1] / out[3];
  const int i = int(std::floor((u - std::floor(u)) * kTexW)), j = int(std::floor((v - std::floor(v)) * kTexH));
  return uint32_t(16 * i) << 16 | uint32_t(32 * j) << 8;
}

uint32_t pixelAt(int x, int y) {
  GLubyte p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

struct Case {
  const char *what;
  std::function<void()> load; // on the texture matrix
  double m[16];               // the same matrix, column-major
  double s, t;                // the coordinates every vertex carries
};

const double kPi = std::acos(-1.0);
const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);

// Samples kept clear of texel edges, so that rounding cannot pick a
// neighbour.
const Case kCases[] = {
    {"translate", [] { glTranslatef(0.2f, 0.5f, 0.0f); }, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.2, 0.5, 0, 1}, 0.1, 0.1},
    {"rotate 90", [] { glRotatef(90, 0, 0, 1); }, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.3, 0.1},
    {"rotate 30", [] { glRotatef(30, 0, 0, 1); }, {c30, s30, 0, 0, -s30, c30, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.4, 0.2},
    {"scale", [] { glScalef(2.0f, 0.5f, 1.0f); }, {2, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.2, 0.7},
    {"q from t", [] {
       const GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
       glLoadMatrixf(m);
     },
     {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1}, 0.8, 0.5},
    {"back to the identity", [] { glLoadIdentity(); }, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.1, 0.1},
};

void loadTextureMatrix(const std::function<void()> &load) {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  load();
  glMatrixMode(GL_MODELVIEW);
}

// Each case on its own square in window coordinates, every vertex with the
// case's coordinates: the whole square shows the one texel.
void runCases(int width, int height) {
  usePixelWindow(width, height);
  const std::vector<GLubyte> texels = namedTexels();
  const GLuint name = bindNearestTexture(kTexW, kTexH, texels.data(), GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  int x = 4;
  for (const Case &c : kCases) {
    loadTextureMatrix(c.load);
    glTexCoord2d(c.s, c.t);
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2i(x, 10);
    glVertex2i(x + 12, 10);
    glVertex2i(x, 22);
    glVertex2i(x + 12, 22);
    glEnd();
    x += 16;
  }
  // The same translation on vertices from client arrays.
  loadTextureMatrix(kCases[0].load);
  const GLint corners[4][2] = {{4, 26}, {16, 26}, {4, 38}, {16, 38}};
  const GLdouble coords[4][2] = {{kCases[0].s, kCases[0].t}, {kCases[0].s, kCases[0].t},
                                 {kCases[0].s, kCases[0].t}, {kCases[0].s, kCases[0].t}};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_INT, 0, corners);
  glTexCoordPointer(2, GL_DOUBLE, 0, coords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glFinish();
  x = 4;
  for (const Case &c : kCases) {
    EXPECT_EQ(pixelAt(x + 6, 16), expectedTexel(c.m, c.s, c.t)) << c.what;
    x += 16;
  }
  EXPECT_EQ(pixelAt(10, 32), expectedTexel(kCases[0].m, kCases[0].s, kCases[0].t)) << "from client arrays";
  // After generation: s = x / 128 in object space, then the translation.
  loadTextureMatrix([] { glTranslatef(0.25f, 0.5f, 0.0f); });
  const GLfloat plane[4] = {1.0f / 128.0f, 0, 0, 0};
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  glEnable(GL_TEXTURE_GEN_S);
  glTexCoord2d(0.0, 0.1);
  glBegin(GL_TRIANGLE_STRIP);
  glVertex2i(0, 40);
  glVertex2i(128, 40);
  glVertex2i(0, 52);
  glVertex2i(128, 52);
  glEnd();
  glFinish();
  glDisable(GL_TEXTURE_GEN_S);
  const double translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25, 0.5, 0, 1};
  for (int column : {12, 44, 100}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(pixelAt(column, 46), expectedTexel(translate, (column + 0.5) / 128.0, 0.1)) << "generated";
  }
  loadTextureMatrix([] {});
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

class TextureMatrix : public ModeStack {};
TEST_P(TextureMatrix, TransformsTheCoordinatesAPolygonSamples) { runCases(kWidth, kHeight); }
INSTANTIATE_BOTH_MODES(TextureMatrix);

class TextureMatrixNoChip : public NoTextureChipStack {};
TEST_P(TextureMatrixNoChip, TransformsTheCoordinatesAPolygonSamples) { runCases(kWidth, kHeight); }
INSTANTIATE_TEST_SUITE_P(Modes, TextureMatrixNoChip, ::testing::Bool(), modeName);

} // namespace
} // namespace texture_matrix_test
