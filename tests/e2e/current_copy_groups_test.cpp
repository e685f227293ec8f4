// State that reaches a drawn context other than through its setters
// (wglCopyContext into it while it is current, wglCopyContext into it and
// a bind after, glPopAttrib) takes effect at the next draw, as glGet
// reports it, and every other state item keeps drawing as it did,
// texturing included. One state item at a time, each with a value in the
// source A and another in the destination B whose pixels differ, under
// each of the 20 attribute bits and GL_ALL_ATTRIB_BITS (copy_table.h).
// The switches and terms the driver keeps beside the GL state (the
// enabled lights, the texture in use, the positional, spot and attenuated
// lights, the enabled clip planes) have rows of their own. Both modes, with
// and without the texture chip, at 32 and 8 bits.
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "copy_table.h"
#include "extension_stack.h"

namespace current_copy_groups {
namespace {

constexpr int kSize = 64;
constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000, kYellow = 0xFFFF00;

void quad(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glVertex2f(x0, y0), glVertex2f(x1, y0), glVertex2f(x1, y1), glVertex2f(x0, y1);
  glEnd();
}

// The red window: a red quad over all of it.
void redWindow() {
  glColor3f(1, 0, 0);
  quad(0, 0, kSize, kSize);
}

using copy_table::Item;
using copy_table::getFloat;

// Light 0 red and alone, no ambient anywhere, lighting on; the light's
// switch and position are each row's own.
void redLight() {
  const GLfloat none[4] = {0, 0, 0, 1}, red[4] = {1, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glLightfv(GL_LIGHT0, GL_AMBIENT, none);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, red);
  glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glEnable(GL_LIGHTING);
}

// A lit point at the window's centre facing the viewer.
void litPoint() {
  glPointSize(3);
  glBegin(GL_POINTS);
  glNormal3f(0, 0, 1);
  glVertex2f(32.5f, 32.5f);
  glEnd();
}

double lightValue(GLenum pname, int index = 0) {
  GLfloat v[4] = {};
  glGetLightfv(GL_LIGHT0, pname, v);
  return v[index];
}

const GLubyte kYellowTexel[4] = {255, 255, 0, 255};

const std::vector<Item> kItems = {
    {"texture environment", GL_TEXTURE_BIT,
     [](bool a) {
       bindNearestTexture(1, 1, kYellowTexel, a ? GL_MODULATE : GL_REPLACE);
       glEnable(GL_TEXTURE_2D);
     },
     [] {
       glColor3f(1, 0, 1);
       drawTexturedRect(0, 0, kSize, kSize);
     },
     {{32, 32, kRed, kYellow}},
     [] {
       GLint mode = 0;
       glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
       return double(mode);
     },
     GL_MODULATE, GL_REPLACE},
    {"clip plane", GL_TRANSFORM_BIT,
     [](bool a) {
       const GLdouble keepRight[4] = {1, 0, 0, -32}, keepLeft[4] = {-1, 0, 0, 32};
       glClipPlane(GL_CLIP_PLANE0, a ? keepRight : keepLeft);
       glEnable(GL_CLIP_PLANE0);
     },
     redWindow, {{16, 16, kBlack, kRed}, {48, 16, kRed, kBlack}},
     [] {
       GLdouble plane[4] = {};
       glGetClipPlane(GL_CLIP_PLANE0, plane);
       return plane[0];
     },
     1, -1},
    {"viewport", GL_VIEWPORT_BIT, [](bool a) { glViewport(0, 0, a ? kSize / 2 : kSize, kSize); }, redWindow,
     {{16, 16, kRed, kRed}, {48, 16, kBlack, kRed}}, [] { return getFloat(GL_VIEWPORT, 2); }, kSize / 2, kSize},
    {"culling", GL_ENABLE_BIT | GL_POLYGON_BIT,
     [](bool a) {
       if (a) glEnable(GL_CULL_FACE);
       else glDisable(GL_CULL_FACE);
     },
     [] {
       glColor3f(1, 0, 0);
       glBegin(GL_QUADS); // clockwise: a back face
       glVertex2f(0, 0), glVertex2f(0, kSize), glVertex2f(kSize, kSize), glVertex2f(kSize, 0);
       glEnd();
     },
     {{32, 32, kBlack, kRed}}, [] { return double(glIsEnabled(GL_CULL_FACE)); }, 1, 0},
    {"spot light", GL_LIGHTING_BIT,
     [](bool a) {
       // 63.4 degrees off the spot's axis: inside a cut-off of 70, outside 50.
       const GLfloat position[4] = {16, 32, 8, 1}, none[4] = {0, 0, 0, 1}, red[4] = {1, 0, 0, 1};
       glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
       glLightfv(GL_LIGHT0, GL_POSITION, position);
       glLightfv(GL_LIGHT0, GL_SPECULAR, none);
       glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, a ? 50 : 70);
       glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
       glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
       glEnable(GL_LIGHT0);
       glEnable(GL_LIGHTING);
     },
     [] {
       glPointSize(3);
       glBegin(GL_POINTS);
       glNormal3f(0, 0, 1);
       glVertex2f(32.5f, 32.5f);
       glEnd();
     },
     // n.L = 8 / |(16.5, 0.5, -8)|: red 111.
     {{32, 32, kBlack, 0x6F0000}},
     [] {
       GLfloat cutoff = 0;
       glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
       return double(cutoff);
     },
     50, 70},
    {"fog colour", GL_FOG_BIT,
     [](bool a) {
       // The fog factor is 0 at eye distance 0: all fog colour.
       const GLfloat purple[4] = {128 / 255.0f, 0, 128 / 255.0f, 1}, blue[4] = {0, 0, 1, 1};
       glFogi(GL_FOG_MODE, GL_LINEAR);
       glFogf(GL_FOG_START, -2);
       glFogf(GL_FOG_END, -1);
       glFogfv(GL_FOG_COLOR, a ? purple : blue);
       glEnable(GL_FOG);
     },
     redWindow, {{32, 32, 0x800080, 0x0000FF}}, [] { return std::round(getFloat(GL_FOG_COLOR, 0) * 255); }, 128, 0},
    {"scissor box", GL_SCISSOR_BIT,
     [](bool a) {
       glScissor(0, 0, a ? kSize / 2 : kSize, kSize);
       glEnable(GL_SCISSOR_TEST);
     },
     redWindow, {{16, 16, kRed, kRed}, {48, 16, kBlack, kRed}}, [] { return getFloat(GL_SCISSOR_BOX, 2); },
     kSize / 2, kSize},
    {"depth function", GL_DEPTH_BUFFER_BIT,
     [](bool a) {
       glDepthFunc(a ? GL_GREATER : GL_LESS);
       glEnable(GL_DEPTH_TEST);
     },
     redWindow, {{32, 32, kBlack, kRed}}, [] { return getFloat(GL_DEPTH_FUNC); }, GL_GREATER, GL_LESS},
    {"stencil function", GL_STENCIL_BUFFER_BIT,
     [](bool a) {
       glStencilFunc(a ? GL_NEVER : GL_ALWAYS, 0, 0xFF);
       glEnable(GL_STENCIL_TEST);
     },
     redWindow, {{32, 32, kBlack, kRed}}, [] { return getFloat(GL_STENCIL_FUNC); }, GL_NEVER, GL_ALWAYS},
    {"colour mask", GL_COLOR_BUFFER_BIT, [](bool a) { glColorMask(!a, 1, 1, 1); }, redWindow,
     {{32, 32, kBlack, kRed}}, [] { return double(getFloat(GL_COLOR_WRITEMASK) != 0); }, 0, 1},
    {"alpha test", GL_COLOR_BUFFER_BIT,
     [](bool a) {
       glAlphaFunc(a ? GL_NEVER : GL_ALWAYS, 0);
       glEnable(GL_ALPHA_TEST);
     },
     redWindow, {{32, 32, kBlack, kRed}}, [] { return getFloat(GL_ALPHA_TEST_FUNC); }, GL_NEVER, GL_ALWAYS},
    {"polygon mode", GL_POLYGON_BIT, [](bool a) { glPolygonMode(GL_FRONT_AND_BACK, a ? GL_LINE : GL_FILL); },
     [] {
       glColor3f(1, 0, 0);
       quad(8, 8, 56, 56);
     },
     {{32, 32, kBlack, kRed}}, [] { return getFloat(GL_POLYGON_MODE); }, GL_LINE, GL_FILL},
    {"polygon stipple", GL_POLYGON_STIPPLE_BIT,
     [](bool a) {
       GLubyte pattern[128];
       for (GLubyte &b : pattern) b = a ? 0x00 : 0xFF;
       glPolygonStipple(pattern);
       glEnable(GL_POLYGON_STIPPLE);
     },
     redWindow, {{32, 32, kBlack, kRed}},
     [] {
       GLubyte pattern[128] = {};
       glGetPolygonStipple(pattern);
       return double(pattern[0]);
     },
     0x00, 0xFF},
    {"line stipple", GL_LINE_BIT,
     [](bool a) {
       glLineStipple(1, a ? 0x0000 : 0xFFFF);
       glEnable(GL_LINE_STIPPLE);
     },
     [] {
       glColor3f(1, 0, 0);
       glBegin(GL_LINES);
       glVertex2f(0, 32.5f), glVertex2f(kSize, 32.5f);
       glEnd();
     },
     {{32, 32, kBlack, kRed}}, [] { return getFloat(GL_LINE_STIPPLE_PATTERN); }, 0x0000, 0xFFFF},
    {"point size", GL_POINT_BIT, [](bool a) { glPointSize(a ? 9 : 1); },
     [] {
       glColor3f(1, 0, 0);
       glBegin(GL_POINTS);
       glVertex2f(32.5f, 32.5f);
       glEnd();
     },
     {{32, 32, kRed, kRed}, {35, 32, kRed, kBlack}}, [] { return getFloat(GL_POINT_SIZE); }, 9, 1},
    // Given inside a primitive, where in device-direct mode the device
    // holds it.
    {"current colour", GL_CURRENT_BIT,
     [](bool a) {
       glBegin(GL_POINTS);
       glColor3f(a ? 0 : 1, a ? 1 : 0, 0);
       glEnd();
     },
     [] { quad(0, 0, kSize, kSize); }, {{32, 32, 0x00FF00, kRed}}, [] { return getFloat(GL_CURRENT_COLOR, 1); }, 1,
     0},
    {"pixel transfer", GL_PIXEL_MODE_BIT, [](bool a) { glPixelTransferf(GL_RED_SCALE, a ? 0.0f : 1.0f); },
     [] {
       const GLubyte red[3] = {255, 0, 0};
       glRasterPos2i(32, 32);
       glDrawPixels(1, 1, GL_RGB, GL_UNSIGNED_BYTE, red);
     },
     {{32, 32, kBlack, kRed}}, [] { return getFloat(GL_RED_SCALE); }, 0, 1},
    // No group carries the matrices: B's stays whatever the mask.
    {"modelview", 0,
     [](bool a) {
       glLoadIdentity();
       if (a) glTranslatef(kSize, 0, 0);
     },
     redWindow, {{32, 32, kRed, kRed}}, [] { return getFloat(GL_MODELVIEW_MATRIX, 12); }, 0, 0},
    // The switches and terms kept beside the GL state.
    {"light switch", GL_ENABLE_BIT | GL_LIGHTING_BIT,
     [](bool a) {
       redLight();
       if (a) glEnable(GL_LIGHT0);
       else glDisable(GL_LIGHT0);
     },
     litPoint, {{32, 32, kRed, kBlack}}, [] { return double(glIsEnabled(GL_LIGHT0)); }, 1, 0},
    {"positional light", GL_LIGHTING_BIT,
     [](bool a) {
       // Behind the lit face, or straight in front of it.
       const GLfloat behind[4] = {32.5f, 32.5f, -8, 1}, ahead[4] = {0, 0, 1, 0};
       redLight();
       glLightfv(GL_LIGHT0, GL_POSITION, a ? behind : ahead);
       glEnable(GL_LIGHT0);
     },
     litPoint, {{32, 32, kBlack, kRed}}, [] { return lightValue(GL_POSITION, 3); }, 1, 0},
    {"attenuated light", GL_LIGHTING_BIT,
     [](bool a) {
       const GLfloat above[4] = {32.5f, 32.5f, 1, 1};
       redLight();
       glLightfv(GL_LIGHT0, GL_POSITION, above);
       glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, a ? 2 : 1);
       glEnable(GL_LIGHT0);
     },
     litPoint, {{32, 32, 0x800000, kRed}}, [] { return lightValue(GL_CONSTANT_ATTENUATION); }, 2, 1},
    {"texture switch", GL_ENABLE_BIT | GL_TEXTURE_BIT,
     [](bool a) {
       bindNearestTexture(1, 1, kYellowTexel, GL_REPLACE);
       if (a) glEnable(GL_TEXTURE_2D);
       else glDisable(GL_TEXTURE_2D);
     },
     [] {
       glColor3f(1, 0, 0);
       drawTexturedRect(0, 0, kSize, kSize);
     },
     {{32, 32, kYellow, kRed}}, [] { return double(glIsEnabled(GL_TEXTURE_2D)); }, 1, 0},
    {"clip plane switch", GL_ENABLE_BIT | GL_TRANSFORM_BIT,
     [](bool a) {
       const GLdouble keepLeft[4] = {-1, 0, 0, 32};
       glClipPlane(GL_CLIP_PLANE0, keepLeft);
       if (a) glEnable(GL_CLIP_PLANE0);
       else glDisable(GL_CLIP_PLANE0);
     },
     redWindow, {{16, 16, kRed, kRed}, {48, 16, kBlack, kRed}}, [] { return double(glIsEnabled(GL_CLIP_PLANE0)); },
     1, 0},
};

class CurrentCopyGroups : public copy_table::CopyTable<ExtensionStack> {
protected:
  void prepare() override {
    usePixelWindow(kSize, kSize);
    glDisable(GL_DITHER);
    glClearColor(0, 0, 0, 0);
  }
  uint32_t read(int x, int y) override {
    const std::array<int, 3> p = pixel(x, y);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
  }
  bool matches(uint32_t read, uint32_t worked) const override {
    return nearColour({int(read >> 16), int(read >> 8 & 0xFF), int(read & 0xFF)},
                      {int(worked >> 16), int(worked >> 8 & 0xFF), int(worked & 0xFF)});
  }
};

TEST_P(CurrentCopyGroups, ArrivedGroupsDrawAtTheNextDrawAndTheOthersStay) { runTable(kItems); }

// A copy while the destination compiles a list: the list goes on
// compiling (nothing drawn until it is called) and draws under the copied
// viewport.
TEST_P(CurrentCopyGroups, ACopyWhileCompilingKeepsTheListCompiling) {
  const Item &viewport = kItems[2];
  ASSERT_EQ(viewport.name, "viewport");
  HGLRC a = contextWith(viewport, true);
  HGLRC b = contextWith(viewport, false);
  clear();
  redWindow();
  glFinish();
  clear();
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glColor3f(0, 0, 1);
  ASSERT_TRUE(wglCopyContext(a, b, GL_VIEWPORT_BIT));
  quad(0, 0, kSize, kSize);
  glEndList();
  glFinish();
  EXPECT_TRUE(matches(read(16, 16), kBlack)) << "drawn while compiling";
  glColor3f(1, 0, 0);
  glCallList(list);
  glFinish();
  EXPECT_TRUE(matches(read(16, 16), 0x0000FF)) << "read " << copy_table::hexText(read(16, 16));
  EXPECT_TRUE(matches(read(48, 16), kBlack)) << "read " << copy_table::hexText(read(48, 16));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  ASSERT_TRUE(wglMakeCurrent(window_.dc, window_.context));
  EXPECT_TRUE(wglDeleteContext(a));
  EXPECT_TRUE(wglDeleteContext(b));
}

INSTANTIATE_EVERY_CONFIG(CurrentCopyGroups);

} // namespace
} // namespace current_copy_groups
