// The textured cube: a 64 x 64 texture of four quadrants with all seven
// mipmap levels given by glTexImage2D (each level the 2 x 2 box filter of
// the one above), sampled with linear-mipmap-linear filtering on a turning
// cube.
#include <GL/gl.h>

#include <vector>

#include "demo_scene.h"
#include "demo_scene_parts.h"

namespace {

// Set by demo_setUpTexturedCube and read by demo_drawTexturedCube, so both must run on the same
// thread, with the same context current.
thread_local GLuint t_texture = 0;

// Rows are packed without padding, t = 0 first, which is the order glTexImage2D takes them in.
std::vector<GLubyte> levelZero() {
  std::vector<GLubyte> texels(size_t(3) * kDemoTextureSize * kDemoTextureSize);
  for (int t = 0; t < kDemoTextureSize; ++t)
    for (int s = 0; s < kDemoTextureSize; ++s) {
      const uint32_t rgb = demo_textureTexel(s, t);
      GLubyte *texel = &texels[3 * (size_t(t) * kDemoTextureSize + size_t(s))];
      texel[0] = GLubyte(rgb >> 16), texel[1] = GLubyte(rgb >> 8), texel[2] = GLubyte(rgb);
    }
  return texels;
}

// The next level down: each texel the rounded mean of the 2 x 2 above it.
std::vector<GLubyte> halved(const std::vector<GLubyte> &above, int side) {
  // Needs an even side; the caller starts at 64 and stops at 1, so this holds.
  const int half = side / 2;
  std::vector<GLubyte> below(size_t(3) * half * half);
  for (int t = 0; t < half; ++t)
    for (int s = 0; s < half; ++s)
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int ss, int tt) { return int(above[3 * (size_t(tt) * side + size_t(ss)) + size_t(c)]); };
        const int sum = at(2 * s, 2 * t) + at(2 * s + 1, 2 * t) + at(2 * s, 2 * t + 1) + at(2 * s + 1, 2 * t + 1);
        // Adding 2 rounds to nearest, and the largest sum, 1020, still gives 255. The last level
        // mixes the four quadrants: red is (224 + 56 + 48 + 240 + 2) / 4 = 142.
        below[3 * (size_t(t) * half + size_t(s)) + size_t(c)] = GLubyte((sum + 2) / 4);
      }
  return below;
}

} // namespace

void demo_setUpTexturedCube() {
  glGenTextures(1, &t_texture);
  glBindTexture(GL_TEXTURE_2D, t_texture);
  // The small levels have rows of 6 and 3 bytes. With the default alignment of 4, GL would expect
  // padding and read past the end of the vector.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::vector<GLubyte> level = levelZero();
  // The mipmap filter needs the whole chain down to 1 x 1; with a level absent the texture is
  // incomplete and GL draws as if texturing were off.
  for (int l = 0, side = kDemoTextureSize; l < kDemoTextureLevels; ++l, side /= 2) {
    glTexImage2D(GL_TEXTURE_2D, l, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, level.data());
    if (side > 1) level = halved(level, side);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Without clamping, linear filtering at a face's edge would blend in texels from the opposite
  // edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void demo_drawTexturedCube(const DemoRect &viewport, uint32_t frame, double depthFar) {
  const DemoCubePose pose = demo_texturedCubePose(frame);
  // Covers the viewport with its depth range, the texture binding and environment, and the matrix
  // mode. Matrices are not attributes, so they are pushed and popped separately.
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  glDepthRange(0.0, depthFar);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The frustum shows a square of side 2 x half at the cube's distance.
  const double h = double(pose.half) * pose.nearPlane / pose.distance;
  // With half 2.5, near 3 and distance 6, h is 1.25. The cube's corners stay within 1.74 of its
  // centre, so its depths, about 4.3 to 7.7, clear both planes.
  glFrustum(-h, h, -h, h, pose.nearPlane, pose.farPlane);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -pose.distance);
  glRotatef(pose.angleX, 1.0f, 0.0f, 0.0f);
  // The last rotation reaches the vertices first: the cube spins about its own y axis, then is
  // tilted and moved away.
  glRotatef(pose.angleY, 0.0f, 1.0f, 0.0f);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, t_texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  // Modulation multiplies texels by the current colour, so white leaves them unchanged.
  glColor3f(1.0f, 1.0f, 1.0f);
  static const float kCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  glBegin(GL_QUADS);
  for (int face = 0; face < 6; ++face) {
    float corners[4][3];
    demo_texturedCubeFace(face, corners);
    for (int k = 0; k < 4; ++k) {
      glTexCoord2fv(kCoords[k]);
      glVertex3fv(corners[k]);
    }
  }
  glEnd();
  // Modelview is still the current mode, so its stack is popped before switching to projection.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

void demo_texturesSetUp(int width, int height) {
  demo_perspectiveSetUp(width, height);
  demo_setUpTexturedCube();
}

void demo_texturesDraw(uint32_t frame) {
  demo_clearFrame(frame);
  // A far depth of 1.0 uses the whole depth range, as nothing else is drawn here.
  demo_drawTexturedCube(demo_soloLayout(demo_sceneWidth(), demo_sceneHeight()).texturedCube, frame, 1.0);
}
