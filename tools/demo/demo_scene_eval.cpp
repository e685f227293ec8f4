// The evaluator surface: a bicubic patch (glMap2f of GL_MAP2_VERTEX_3) with
// a bilinear colour map (GL_MAP2_COLOR_4), meshed with glMapGrid2f and
// glEvalMesh2, tilted back and turning, in parallel projection.
#include <GL/gl.h>

#include "demo_scene.h"
#include "demo_scene_parts.h"

void demo_setUpSurface() {
  // Control points with u across the outer index: stride 3 floats along v,
  // 12 along u.
  float points[4][4][3];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) demo_surfaceControlPoint(i, j, points[i][j]);
  glMap2f(GL_MAP2_VERTEX_3, 0.0f, 1.0f, 12, 4, 0.0f, 1.0f, 3, 4, &points[0][0][0]);
  float colours[2][2][4];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) demo_surfaceCornerColour(i, j, colours[i][j]);
  glMap2f(GL_MAP2_COLOR_4, 0.0f, 1.0f, 8, 2, 0.0f, 1.0f, 4, 2, &colours[0][0][0]);
}

void demo_drawSurface(const DemoRect &viewport, uint32_t frame, double depthFar) {
  const DemoSurfacePose pose = demo_surfacePose(frame);
  glPushAttrib(GL_ENABLE_BIT | GL_EVAL_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  glDepthRange(0.0, depthFar);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-pose.half, pose.half, -pose.half, pose.half, -pose.half, pose.half);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRotatef(pose.tiltX, 1.0f, 0.0f, 0.0f);
  glRotatef(pose.spinZ, 0.0f, 0.0f, 1.0f);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_MAP2_VERTEX_3);
  glEnable(GL_MAP2_COLOR_4);
  glShadeModel(GL_SMOOTH);
  glMapGrid2f(kDemoSurfaceGrid, 0.0f, 1.0f, kDemoSurfaceGrid, 0.0f, 1.0f);
  glEvalMesh2(GL_FILL, 0, kDemoSurfaceGrid, 0, kDemoSurfaceGrid);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

void demo_evalSetUp(int width, int height) {
  demo_perspectiveSetUp(width, height);
  demo_setUpSurface();
}

void demo_evalDraw(uint32_t frame) {
  demo_clearFrame(frame);
  demo_drawSurface(demo_soloLayout(demo_sceneWidth(), demo_sceneHeight()).surface, frame, 1.0);
}
