/*
 * Draws small fixed-function OpenGL scenes and lists them in a table that is searched by name. A
 * scene's set-up runs once with the thread's context current; it leaves projection, depth test,
 * lights and display lists in that context, and the draws defined here rely on them without
 * setting them again. Each of those scene draws clears the buffers, reloads the modelview matrix
 * and takes its motion from the frame number alone, so a frame does not depend on the ones before
 * it. The window size and the scene report are kept per thread, beside the context they belong to.
 */
#include "demo_scene.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "demo_scene_parts.h"

namespace {

// Per thread, so scenes running on different threads keep their own sizes; both are 0 until
// demo_beginScene runs on the thread.
thread_local int t_width = 0, t_height = 0;

} // namespace

// Must run before a scene adds to its report, since it discards whatever an earlier scene on this
// thread recorded there.
void demo_beginScene(int width, int height) {
  t_width = width;
  t_height = height;
  demo_sceneReport() = DemoSceneReport{};
}

int demo_sceneWidth() { return t_width; }
int demo_sceneHeight() { return t_height; }

void demo_perspectiveSetUp(int width, int height) {
  demo_beginScene(width, height);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The test avoids dividing by a zero height. A 640 x 480 window gives 1.333, so the near plane
  // runs from -0.667 to 0.667 across and the picture is not stretched.
  const double aspect = height > 0 ? double(width) / height : 1.0;
  // With the near plane at 1 and half a unit tall each way, the visible half height is half the
  // distance: 1.5 at z = -3 and 3 at z = -6, which is why the larger cube is placed further back.
  glFrustum(-0.5 * aspect, 0.5 * aspect, -0.5, 0.5, 1.0, 20.0);
  // The modelview matrix has to stay selected on return: the draws call glLoadIdentity without
  // choosing a mode and would otherwise wipe out the projection.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glShadeModel(GL_SMOOTH);
}

void demo_clearColour(uint32_t frame, float out[3]) {
  // t climbs from 0 at frame 0 to 1 at frame 15 and drops back to 0 at frame 16. Red goes from 0.1
  // to 0.4 while blue falls from 0.35 to 0.15.
  const float t = float(frame % 16) / 15.0f;
  out[0] = 0.1f + 0.3f * t;
  out[1] = 0.15f;
  out[2] = 0.35f - 0.2f * t;
}

void demo_clearFrame(uint32_t frame) {
  float c[3];
  demo_clearColour(frame, c);
  glClearColor(c[0], c[1], c[2], 1.0f);
  // Depth is cleared to the far end, so that under GL_LESS the first fragment at a pixel passes
  // and later ones must be nearer.
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

namespace {

void perspectiveSetUp(int width, int height) { demo_perspectiveSetUp(width, height); }
void clearFrame(uint32_t frame) { demo_clearFrame(frame); }

// Two overlapping triangles at different depths, turning about z.
void drawTriangles(uint32_t frame) {
  clearFrame(frame);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -3.0f);
  glRotatef(float(frame) * 6.0f, 0.0f, 0.0f, 1.0f);
  glBegin(GL_TRIANGLES);
  glColor3f(1.0f, 0.2f, 0.2f);
  glVertex3f(-0.8f, -0.6f, 0.0f);
  glColor3f(1.0f, 0.8f, 0.2f);
  glVertex3f(0.8f, -0.6f, 0.0f);
  glColor3f(0.9f, 0.4f, 0.1f);
  glVertex3f(0.0f, 0.8f, 0.0f);
  glColor3f(0.2f, 0.4f, 1.0f);
  // This triangle's depth equals its x, while the first lies flat at z = 0. They cross along x =
  // 0: the right half of this one is in front and the left half behind, so drawing order alone
  // could not give the picture.
  glVertex3f(-0.5f, 0.5f, -0.5f);
  glColor3f(0.2f, 1.0f, 0.6f);
  glVertex3f(0.5f, 0.5f, 0.5f);
  glColor3f(0.6f, 0.2f, 1.0f);
  glVertex3f(0.0f, -0.9f, 0.0f);
  glEnd();
}

// A cube of six coloured quads, turning about two axes.
void drawCube(uint32_t frame) {
  static const float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                       {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  // Corners run counterclockwise seen from outside the cube, and the row number also picks the
  // face's colour.
  static const int kFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  static const float kColours[6][3] = {{1, 0.3f, 0.3f}, {0.3f, 1, 0.3f}, {0.3f, 0.3f, 1},
                                       {1, 1, 0.3f},    {0.3f, 1, 1},    {1, 0.3f, 1}};
  clearFrame(frame);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -6.0f);
  // The later call acts on the vertices first: the cube turns about its own y axis, then about x,
  // and is then moved away from the eye.
  glRotatef(float(frame) * 7.0f, 1.0f, 0.0f, 0.0f);
  glRotatef(float(frame) * 11.0f, 0.0f, 1.0f, 0.0f);
  glBegin(GL_QUADS);
  for (int f = 0; f < 6; ++f) {
    glColor3fv(kColours[f]);
    for (int corner : kFaces[f]) glVertex3fv(kCorners[corner]);
  }
  glEnd();
}

// A fan of sixteen triangles in the plane z = 0, with a colour per vertex.
void drawFan(uint32_t frame) {
  clearFrame(frame);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -3.0f);
  glRotatef(float(frame) * 4.0f, 0.0f, 0.0f, 1.0f);
  // The last rim point repeats the first; without it the fan would have fifteen triangles and a
  // gap.
  static const float kRim[17][2] = {{1, 0},       {0.92f, 0.38f},  {0.71f, 0.71f},   {0.38f, 0.92f},
                                    {0, 1},       {-0.38f, 0.92f}, {-0.71f, 0.71f},  {-0.92f, 0.38f},
                                    {-1, 0},      {-0.92f, -0.38f}, {-0.71f, -0.71f}, {-0.38f, -0.92f},
                                    {0, -1},      {0.38f, -0.92f}, {0.71f, -0.71f},  {0.92f, -0.38f}, {1, 0}};
  glBegin(GL_TRIANGLE_FAN);
  glColor3f(1.0f, 1.0f, 1.0f);
  glVertex2f(0.0f, 0.0f);
  for (int i = 0; i < 17; ++i) {
    // Maps a coordinate from -1..1 to a colour from 0..1: the rim point (-1, 0) becomes red 0,
    // green 0.5.
    glColor3f(0.5f + 0.5f * kRim[i][0], 0.5f + 0.5f * kRim[i][1], 0.5f);
    glVertex2f(kRim[i][0], kRim[i][1]);
  }
  glEnd();
}


} // namespace

// Two lights (a white directional one and a warm positional one) over
// materials that follow glColor.
void demo_litSetUp(int width, int height) {
  demo_perspectiveSetUp(width, height);
  static const float kWhite[4] = {0.9f, 0.9f, 0.9f, 1.0f}, kWarm[4] = {0.8f, 0.55f, 0.3f, 1.0f},
                     kAmbient[4] = {0.15f, 0.15f, 0.2f, 1.0f}, kSpecular[4] = {0.6f, 0.6f, 0.6f, 1.0f};
  static const float kDirection[4] = {-0.4f, 0.6f, 1.0f, 0.0f}, kPosition[4] = {2.0f, -1.0f, 1.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kAmbient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, kWhite);
  glLightfv(GL_LIGHT0, GL_SPECULAR, kSpecular);
  // GL transforms a light's position by the modelview matrix current at this call. That is the
  // identity here, so both lights stay fixed to the eye while the objects turn. A fourth component
  // of 0 makes this one a direction, and 1 makes the other a point.
  glLightfv(GL_LIGHT0, GL_POSITION, kDirection);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, kWarm);
  glLightfv(GL_LIGHT1, GL_POSITION, kPosition);
  // The warm light fades as 1 / (1 + 0.2 d), so it is halved at a distance of 5.
  glLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.2f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kSpecular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 24.0f);
  // Only ambient and diffuse follow glColor; the specular colour set above stays as it is for
  // every object.
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  glEnable(GL_LIGHTING);
}

namespace {

void litSetUp(int width, int height) { demo_litSetUp(width, height); }

// A unit cube as 24 vertices (four a face, each with the face's normal and
// colour) and the 24 indices of its six quads.
struct CubeArrays {
  float positions[24][3];
  float normals[24][3];
  float colours[24][3];
  GLubyte indices[24];
};
const CubeArrays &cubeArrays() {
  // Built once, on first use; C++ makes this initialisation safe when several threads arrive
  // together. The arrays then stay in place, as GL reads them through pointers at draw time.
  static const CubeArrays arrays = [] {
    static const float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    static const int kFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                     {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    static const float kNormals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
    static const float kColours[6][3] = {{1, 0.3f, 0.3f}, {0.3f, 1, 0.3f}, {0.3f, 0.3f, 1},
                                         {1, 1, 0.3f},    {0.3f, 1, 1},    {1, 0.3f, 1}};
    CubeArrays a{};
    for (int f = 0; f < 6; ++f)
      for (int k = 0; k < 4; ++k) {
        // Corners are not shared between faces because each face needs its own normal. Face 2, k =
        // 1 gives vertex 9: corner 1 at (1, -1, -1) with normal (0, -1, 0).
        const int v = 4 * f + k;
        std::memcpy(a.positions[v], kCorners[kFaces[f][k]], sizeof a.positions[v]);
        std::memcpy(a.normals[v], kNormals[f], sizeof a.normals[v]);
        std::memcpy(a.colours[v], kColours[f], sizeof a.colours[v]);
        a.indices[v] = GLubyte(v);
      }
    return a;
  }();
  return arrays;
}

// The cube from client arrays with glDrawElements.
void drawCubeElements() {
  const CubeArrays &a = cubeArrays();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, a.positions);
  glNormalPointer(GL_FLOAT, 0, a.normals);
  glColorPointer(3, GL_FLOAT, 0, a.colours);
  // GL leaves the current colour undefined after drawing with the colour array enabled, so a
  // caller must set it again or save it with GL_CURRENT_BIT.
  glDrawElements(GL_QUADS, 24, GL_UNSIGNED_BYTE, a.indices);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// A floor of 2 x 8 triangles as one strip from interleaved arrays with
// glDrawArrays: position and normal, one colour for all.
void drawFloorArrays() {
  static const float kStrip[18][6] = {
      {-2, 0, -2, 0, 1, 0}, {-2, 0, 2, 0, 1, 0}, {-1.5f, 0, -2, 0, 1, 0}, {-1.5f, 0, 2, 0, 1, 0},
      {-1, 0, -2, 0, 1, 0}, {-1, 0, 2, 0, 1, 0}, {-0.5f, 0, -2, 0, 1, 0}, {-0.5f, 0, 2, 0, 1, 0},
      {0, 0, -2, 0, 1, 0},  {0, 0, 2, 0, 1, 0},  {0.5f, 0, -2, 0, 1, 0},  {0.5f, 0, 2, 0, 1, 0},
      {1, 0, -2, 0, 1, 0},  {1, 0, 2, 0, 1, 0},  {1.5f, 0, -2, 0, 1, 0},  {1.5f, 0, 2, 0, 1, 0},
      {2, 0, -2, 0, 1, 0},  {2, 0, 2, 0, 1, 0}};
  glColor3f(0.55f, 0.6f, 0.5f);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  // Both pointers step by a whole row of six floats; the normals start three floats into the row.
  glVertexPointer(3, GL_FLOAT, sizeof kStrip[0], &kStrip[0][0]);
  glNormalPointer(GL_FLOAT, sizeof kStrip[0], &kStrip[0][3]);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 18);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// The display list of the ring: a strip of 24 quads (50 vertices) round the
// z axis with outward normals, compiled once per context; and the list that
// lays the ring round the cube by calling it.
constexpr GLuint kRingList = 1, kRingRoundCubeList = 2;
void compileRing() {
  // GL_COMPILE records without drawing. The colour is recorded too, so calling the list changes
  // the caller's current colour.
  glNewList(kRingList, GL_COMPILE);
  glColor3f(0.95f, 0.75f, 0.2f);
  glBegin(GL_QUAD_STRIP);
  // Steps of 15 degrees; i = 24 comes back to the starting angle and closes the ring, which makes
  // 25 pairs of vertices.
  for (int i = 0; i <= 24; ++i) {
    const float angle = float(i) * 6.2831853f / 24.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    glNormal3f(c, s, 0.0f);
    glVertex3f(c, s, -0.25f);
    glVertex3f(c, s, 0.25f);
  }
  glEnd();
  glEndList();
  glNewList(kRingRoundCubeList, GL_COMPILE);
  // The push and pop are part of the list, so calling it leaves the caller's matrix unchanged.
  glPushMatrix();
  glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
  // The cube's vertical edges are 1.41 from its y axis, so a ring of radius 1.8 clears them at any
  // turn.
  glScalef(1.8f, 1.8f, 1.8f);
  // Recorded as a call, not as a copy: the ring's list is looked up each time this one runs.
  glCallList(kRingList);
  glPopMatrix();
  glEndList();
}

void litImmediateDraw(uint32_t frame) {
  clearFrame(frame);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -6.0f);
  glRotatef(float(frame) * 7.0f, 1.0f, 0.0f, 0.0f);
  glRotatef(float(frame) * 11.0f, 0.0f, 1.0f, 0.0f);
  const CubeArrays &a = cubeArrays();
  glBegin(GL_QUADS);
  // A vertex takes the colour and normal current when glVertex is called, so both must be set
  // before it.
  for (int v = 0; v < 24; ++v) {
    glColor3fv(a.colours[v]);
    glNormal3fv(a.normals[v]);
    glVertex3fv(a.positions[v]);
  }
  glEnd();
}

void arraysDraw(uint32_t frame) {
  clearFrame(frame);
  glLoadIdentity();
  glTranslatef(0.0f, -0.5f, -7.0f);
  glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
  drawFloorArrays();
  // Applied after the tilt, so the move is along the floor's normal. The cube's half height is 1,
  // which leaves its underside 0.2 above the floor.
  glTranslatef(0.0f, 1.2f, 0.0f);
  glRotatef(float(frame) * 9.0f, 0.0f, 1.0f, 0.0f);
  drawCubeElements();
}

void listsSetUp(int width, int height) {
  litSetUp(width, height);
  // Display lists belong to the current context, so each context that draws them has to compile
  // them.
  compileRing();
}

void listsDraw(uint32_t frame) {
  clearFrame(frame);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -6.0f);
  glRotatef(float(frame) * 8.0f, 1.0f, 1.0f, 0.0f);
  glCallList(kRingList);
  // Continues from the first ring's matrix: the second ring stands at right angles to it and, at
  // radius 0.6, fits inside.
  glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
  glScalef(0.6f, 0.6f, 0.6f);
  glCallList(kRingList);
}

} // namespace

// Has to run in the context before demo_drawLitObjects, because GL silently ignores a call to a
// list that does not exist.
void demo_compileRingLists() { compileRing(); }

// The floor from glDrawArrays, the cube from glDrawElements with the ring's
// list called round it through a second list, and an immediate-mode
// pointer, each inside its attribute push.
void demo_drawLitObjects(float step) {
  // Does not clear the buffers; that is left to the caller, which can therefore draw several
  // passes. A fractional step gives a position between two frames.
  glLoadIdentity();
  glTranslatef(0.0f, -0.6f, -8.0f);
  glRotatef(25.0f, 1.0f, 0.0f, 0.0f);
  glPushAttrib(GL_CURRENT_BIT);
  drawFloorArrays();
  glPopAttrib();
  // Saved so that the pointer below is placed in the tilted floor's coordinates, without the
  // cube's turn and scale.
  glPushMatrix();
  glTranslatef(0.0f, 1.3f, 0.0f);
  glRotatef(step * 9.0f, 0.0f, 1.0f, 0.0f);
  glScalef(0.7f, 0.7f, 0.7f);
  // The scale would lengthen the normals and blow the highlights out.
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
  glEnable(GL_NORMALIZE);
  drawCubeElements();
  glPopAttrib();
  // The ring's colour also changes the material through GL_COLOR_MATERIAL, and GL_LIGHTING_BIT
  // restores that.
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT);
  glEnable(GL_NORMALIZE);
  glCallList(kRingRoundCubeList);
  glPopAttrib();
  glPopMatrix();
  glPushAttrib(GL_CURRENT_BIT);
  glBegin(GL_TRIANGLES);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glColor3f(0.9f, 0.2f, 0.2f);
  glVertex3f(1.6f, 0.1f, 1.5f);
  glVertex3f(2.0f, 0.1f, 1.5f);
  glVertex3f(1.8f, 0.6f, 1.5f);
  glEnd();
  glPopAttrib();
}
// New scenes go above the null row, which ends every walk over the table. The header's extern
// declaration gives this const array external linkage.
const DemoScene kDemoScenes[] = {
    {"triangles", "two overlapping triangles at different depths, turning", perspectiveSetUp, drawTriangles},
    {"cube", "a cube of six coloured quads, turning about two axes", perspectiveSetUp, drawCube},
    {"fan", "a triangle fan of sixteen triangles with a colour per vertex", perspectiveSetUp, drawFan},
    {"lit", "the cube with a normal per face under two lights", litSetUp, litImmediateDraw},
    {"arrays", "a lit floor from glDrawArrays and a lit cube from glDrawElements", litSetUp, arraysDraw},
    {"lists", "a lit ring compiled into a display list, called twice a frame", listsSetUp, listsDraw},
    {"textures", "a cube with a mipmapped texture of four colours, turning", demo_texturesSetUp,
     demo_texturesDraw},
    {"pixels", "a caption in a bitmap font and an image drawn and read back", demo_pixelsSetUp, demo_pixelsDraw},
    {"eval", "an evaluator surface: a bicubic patch with a colour map, meshed", demo_evalSetUp, demo_evalDraw},
    {"pick", "three tiles, one picked by selection and lit up", demo_pickSetUp, demo_pickDraw},
    {"complete", "everything: the lit objects blended over two frames, and each object above",
     demo_completeSetUp, demo_completeDraw},
    {nullptr, nullptr, nullptr, nullptr},
};

// The match is exact, including case, and name must not be null. The result points into the static
// table, so the caller does not free it.
const DemoScene *demo_findScene(const char *name) {
  for (const DemoScene *scene = kDemoScenes; scene->name; ++scene)
    if (std::strcmp(scene->name, name) == 0) return scene;
  return nullptr;
}
