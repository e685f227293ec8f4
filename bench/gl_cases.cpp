// The cases' calls. The timing ends with glFinish, so a case pays for its
// vertices all the way to the renderer (our board, the reference's
// rasterizer set-up) and nothing is left queued between cases.
#include "gl_cases.h"

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kBatch = 255;    // vertices per glBegin/glEnd (85 triangles)
constexpr uint32_t kBatches = 40;   // per draw
constexpr uint32_t kListVertices = 9999;

GLuint list = 0;

// Perspective projection and a rotated, translated modelview. cullAll culls
// both faces: the cases measure vertices, not fill (both renderers transform
// and clip every vertex, then drop every triangle). The viewport's side in
// pixels.
void scene(bool cullAll, int viewport = 512) {
  glViewport(0, 0, viewport, viewport);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 20.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -5);
  glRotatef(36.87f, 0, 0, 1);
  glShadeModel(GL_SMOOTH);
  glDisable(GL_LIGHTING);
  glDisable(GL_CLIP_PLANE0);
  glDisable(GL_CLIP_PLANE1);
  if (cullAll) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
}

void lights(int count, bool positionalSpots) {
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
  const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1}, diffuse[] = {0.8f, 0.7f, 0.6f, 1},
                specular[] = {0.5f, 0.5f, 0.5f, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  // Light positions are given in eye space.
  glPushMatrix();
  glLoadIdentity();
  for (int i = 0; i < count; ++i) {
    const GLenum light = GL_LIGHT0 + i;
    const GLfloat dim[] = {0.05f, 0.05f, 0.05f, 1}, white[] = {1, 1, 1, 1};
    glLightfv(light, GL_AMBIENT, dim);
    glLightfv(light, GL_DIFFUSE, white);
    glLightfv(light, GL_SPECULAR, white);
    if (positionalSpots) {
      const float a = 0.785f * float(i);
      const GLfloat position[] = {3 * std::cos(a), 3 * std::sin(a), -2, 1};
      const GLfloat direction[] = {-std::cos(a), -std::sin(a), -1};
      glLightfv(light, GL_POSITION, position);
      glLightfv(light, GL_SPOT_DIRECTION, direction);
      glLightf(light, GL_SPOT_CUTOFF, 40);
      glLightf(light, GL_SPOT_EXPONENT, 4);
      glLightf(light, GL_LINEAR_ATTENUATION, 0.1f);
      glLightf(light, GL_QUADRATIC_ATTENUATION, 0.02f);
    } else {
      const GLfloat position[] = {0.3f, 0.5f, 1, 0};
      glLightfv(light, GL_POSITION, position);
    }
    glEnable(light);
  }
  glPopMatrix();
}

void clipPlanes() {
  const GLdouble first[] = {1, 0.2, 0, 1.5}, second[] = {-0.3, 1, 0, 1.5};
  glClipPlane(GL_CLIP_PLANE0, first);
  glClipPlane(GL_CLIP_PLANE1, second);
  glEnable(GL_CLIP_PLANE0);
  glEnable(GL_CLIP_PLANE1);
}

void noLights() {
  glDisable(GL_LIGHTING);
  for (int i = 0; i < 8; ++i)
    glDisable(GL_LIGHT0 + i);
  glDisable(GL_CLIP_PLANE0);
  glDisable(GL_CLIP_PLANE1);
}

// One batch's vertex data, made once: the timed loops read it, so neither
// side pays for working the numbers out.
struct BatchVertex {
  float colour[3], normal[3], position[3];
};
struct Batch {
  BatchVertex v[kBatch];
};
Batch makeBatch(float spread) {
  Batch b{};
  for (uint32_t i = 0; i < kBatch; ++i) {
    const float a = float(i % 3) * 0.5f;
    b.v[i] = {{a, 0.5f, 1 - a},
              {0.2f * a, 0.3f, 1},
              {spread * (float(i % 17) * 0.1f - 0.8f + a), spread * (float(i % 13) * 0.1f - 0.6f),
               float(i % 5) * 0.1f}};
  }
  return b;
}
template <int Spread> const Batch batch = makeBatch(float(Spread));

// One batch of 85 triangles; spread 1 keeps them in view, 4 pushes most of
// them across the view volume's sides.
template <int Spread, bool Colours, bool Normals> inline void triangles() {
  glBegin(GL_TRIANGLES);
  for (const BatchVertex &v : batch<Spread>.v) {
    if (Colours) glColor3f(v.colour[0], v.colour[1], v.colour[2]);
    if (Normals) glNormal3f(v.normal[0], v.normal[1], v.normal[2]);
    glVertex3f(v.position[0], v.position[1], v.position[2]);
  }
  glEnd();
}

template <int Spread, bool Colours, bool Normals> void drawBatches() {
  for (uint32_t b = 0; b < kBatches; ++b)
    triangles<Spread, Colours, Normals>();
}

void setupPlain(bool cullAll) { scene(cullAll); }
// The lit cases draw what they light: a renderer may skip lighting a
// triangle it culls, so no face is culled. The reference draws the named
// lit rows with the rasterizer discarding (referenceDiscards) and the
// "-fill" rows into a 4 x 4 viewport, which keeps its triangle set-up and
// fill to a few pixels a triangle.
constexpr int kLitViewport = 4;
void setupOneLight(bool) { scene(false, kLitViewport), lights(1, false); }
void setupSpots(bool) { scene(false, kLitViewport), lights(8, true); }
void setupClip(bool cullAll) { scene(cullAll), clipPlanes(); }
void setupList(bool cullAll) {
  scene(cullAll);
  list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  for (uint32_t i = 0; i < kListVertices; ++i) {
    const float a = float(i % 3) * 0.5f;
    glColor3f(a, 0.5f, 1 - a);
    glNormal3f(0.2f * a, 0.3f, 1);
    glVertex3f(float(i % 17) * 0.1f - 0.8f + a, float(i % 13) * 0.1f - 0.6f, float(i % 5) * 0.1f);
  }
  glEnd();
  glEndList();
}
void drawList() {
  glCallList(list);
}
void teardownList() { glDeleteLists(list, 1), list = 0; }

const GlCase kCases[] = {
    {"vertex3f-full", false, kBatch * kBatches, setupPlain, drawBatches<1, false, false>, noLights},
    {"cnv-full", false, kBatch * kBatches, setupPlain, drawBatches<1, true, true>, noLights},
    {"pipeline-unlit", true, kBatch * kBatches, setupPlain, drawBatches<1, true, false>, noLights},
    {"pipeline-1-light", true, kBatch * kBatches, setupOneLight, drawBatches<1, true, true>, noLights, true},
    {"pipeline-8-spots", true, kBatch * kBatches, setupSpots, drawBatches<1, true, true>, noLights, true},
    {"pipeline-clip", true, kBatch * kBatches, setupClip, drawBatches<4, true, false>, noLights},
    {"list-call-full", false, kListVertices, setupList, drawList, teardownList},
    {"pipeline-1-light-fill", true, kBatch * kBatches, setupOneLight, drawBatches<1, true, true>, noLights},
    {"pipeline-8-spots-fill", true, kBatch * kBatches, setupSpots, drawBatches<1, true, true>, noLights},
};

} // namespace

const GlCase *glCases(uint32_t *count) {
  *count = sizeof kCases / sizeof kCases[0];
  return kCases;
}

const GlCase *glCaseNamed(const char *name) {
  for (const GlCase &c : kCases)
    if (std::strcmp(c.name, name) == 0)
      return &c;
  return nullptr;
}

double glCaseTime(const GlCase &c, double millis) {
  using Clock = std::chrono::steady_clock;
  const auto spent = [](Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
  };
  // Warm-up as long as the timing: caches, allocators, the reference's
  // compiled shaders and vertex buffers.
  const Clock::time_point warm = Clock::now();
  do
    c.draw();
  while (spent(warm) < millis);
  glFinish();
  uint64_t draws = 0;
  const Clock::time_point start = Clock::now();
  double elapsed = 0;
  do {
    c.draw();
    ++draws;
    elapsed = spent(start);
  } while (elapsed < millis);
  glFinish();
  elapsed = spent(start);
  return elapsed * 1e6 / (double(draws) * c.vertices);
}
