// Colour-index state that reaches a drawn context other than through its
// setters (wglCopyContext into it while it is current, wglCopyContext into
// it and a bind after, glPopAttrib) takes effect at the next draw, as glGet
// reports it, and every other item keeps drawing as it did: the current and
// raster index, the material colour indexes, lighting and each light's
// switch, light colours, two-sided lighting, the shade model, fog index,
// mode and end, the clear index, index mask and logic op, index shift and
// offset, the pixel maps (which no group carries) and culling, each under
// the 20 attribute bits and GL_ALL_ATTRIB_BITS (copy_table.h). On the
// eight-bit desktop's colour-index windows, both modes, with and without
// the texture chip.
#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "copy_table.h"
#include "index_window.h"

namespace index_copy_groups {
namespace {

using copy_table::getFloat;
using copy_table::Item;

constexpr int kSize = 64;
// The material's ambient, diffuse and specular indexes; one light of full
// diffuse along the normal lights to the diffuse index, none to the
// ambient one.
constexpr GLfloat kIndexes[3] = {32, 132, 232};
constexpr uint32_t kUnlit = 32, kLit = 132;

void quad(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glVertex2f(x0, y0), glVertex2f(x1, y0), glVertex2f(x1, y1), glVertex2f(x0, y1);
  glEnd();
}

void indexWindow(int index) {
  glIndexi(index);
  quad(0, 0, kSize, kSize);
}

// Clockwise: a back face.
void backFace() {
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  glVertex2f(0, 0), glVertex2f(0, kSize), glVertex2f(kSize, kSize), glVertex2f(kSize, 0);
  glEnd();
}

void litWindow() {
  glNormal3f(0, 0, 1);
  quad(0, 0, kSize, kSize);
}

// Lighting on with the material's indexes and light i white, without
// specular, along the normal; the light's switch is each row's own.
void indexLight(int i) {
  const GLfloat white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1}, along[4] = {0, 0, 1, 0};
  const GLenum light = GLenum(GL_LIGHT0 + i);
  glLightfv(light, GL_DIFFUSE, white);
  glLightfv(light, GL_SPECULAR, none);
  glLightfv(light, GL_POSITION, along);
  glMaterialfv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, kIndexes);
  glEnable(GL_LIGHTING);
}

void switchTo(GLenum cap, bool on) {
  if (on) glEnable(cap);
  else glDisable(cap);
}

// Linear fog whose factor is 0 at eye distance 0 (all fog index), index 64.
void fullFog() {
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, -2);
  glFogf(GL_FOG_END, -1);
  glFogf(GL_FOG_INDEX, 64);
  glEnable(GL_FOG);
}

// One pixel of index 10 at the window's centre, through the pixel transfer.
void indexPixel() {
  const GLubyte index = 10;
  glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &index);
}

double lightValue(GLenum light, GLenum pname) {
  GLfloat v[4] = {};
  glGetLightfv(light, pname, v);
  return v[0];
}

template <int i> Item lightSwitch() {
  return {"light " + std::to_string(i) + " switch", GL_ENABLE_BIT | GL_LIGHTING_BIT,
          [](bool a) {
            indexLight(i);
            switchTo(GL_LIGHT0 + i, a);
          },
          litWindow, {{32, 32, kLit, kUnlit}}, [] { return double(glIsEnabled(GL_LIGHT0 + i)); }, 1, 0};
}

const std::vector<Item> kItems = {
    {"current index", GL_CURRENT_BIT, [](bool a) { glIndexi(a ? 20 : 30); }, [] { quad(0, 0, kSize, kSize); },
     {{32, 32, 20, 30}}, [] { return getFloat(GL_CURRENT_INDEX); }, 20, 30},
    {"raster index", GL_CURRENT_BIT,
     [](bool a) {
       glIndexi(a ? 21 : 31);
       glRasterPos2i(32, 32);
       glIndexi(5);
     },
     [] {
       const GLubyte bit = 0x80;
       glBitmap(1, 1, 0, 0, 0, 0, &bit);
     },
     {{32, 32, 21, 31}}, [] { return getFloat(GL_CURRENT_RASTER_INDEX); }, 21, 31},
    {"colour indexes", GL_LIGHTING_BIT,
     [](bool a) {
       indexLight(0);
       glEnable(GL_LIGHT0);
       const GLfloat others[3] = {40, 140, 240};
       glMaterialfv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, a ? kIndexes : others);
     },
     litWindow, {{32, 32, kLit, 140}},
     [] {
       GLfloat v[3] = {};
       glGetMaterialfv(GL_FRONT, GL_COLOR_INDEXES, v);
       return double(v[1]);
     },
     kLit, 140},
    {"lighting switch", GL_ENABLE_BIT | GL_LIGHTING_BIT,
     [](bool a) {
       indexLight(0);
       glEnable(GL_LIGHT0);
       switchTo(GL_LIGHTING, a);
     },
     [] {
       glIndexi(7);
       litWindow();
     },
     {{32, 32, kLit, 7}}, [] { return double(glIsEnabled(GL_LIGHTING)); }, 1, 0},
    lightSwitch<0>(),
    lightSwitch<1>(),
    lightSwitch<2>(),
    lightSwitch<3>(),
    lightSwitch<4>(),
    lightSwitch<5>(),
    lightSwitch<6>(),
    lightSwitch<7>(),
    {"light colours", GL_LIGHTING_BIT,
     [](bool a) {
       indexLight(0);
       glEnable(GL_LIGHT0);
       const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1};
       if (!a) glLightfv(GL_LIGHT0, GL_DIFFUSE, grey);
     },
     // Half the diffuse weight: half-way from the ambient index.
     litWindow, {{32, 32, kLit, 82}}, [] { return lightValue(GL_LIGHT0, GL_DIFFUSE); }, 1, 0.5},
    {"two-sided lighting", GL_LIGHTING_BIT,
     [](bool a) {
       indexLight(0);
       glEnable(GL_LIGHT0);
       glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, a ? 1 : 0);
     },
     // Two-sided, the back face turns its normal away from the light.
     backFace, {{32, 32, kUnlit, kLit}}, [] { return getFloat(GL_LIGHT_MODEL_TWO_SIDE); }, 1, 0},
    {"shade model", GL_LIGHTING_BIT, [](bool a) { glShadeModel(a ? GL_FLAT : GL_SMOOTH); },
     [] {
       glBegin(GL_LINES);
       glIndexi(10);
       glVertex2f(0, 32.5f);
       glIndexi(74);
       glVertex2f(kSize, 32.5f);
       glEnd();
     },
     {{0, 32, 74, 10}}, [] { return getFloat(GL_SHADE_MODEL); }, GL_FLAT, GL_SMOOTH},
    {"fog index", GL_FOG_BIT,
     [](bool a) {
       fullFog();
       glFogi(GL_FOG_INDEX, a ? 60 : 70);
     },
     [] { indexWindow(5); }, {{32, 32, 65, 75}}, [] { return getFloat(GL_FOG_INDEX); }, 60, 70},
    {"fog mode", GL_FOG_BIT,
     [](bool a) {
       // GL_EXP's factor is 1 at eye distance 0: no fog.
       fullFog();
       glFogi(GL_FOG_MODE, a ? GL_LINEAR : GL_EXP);
     },
     [] { indexWindow(5); }, {{32, 32, 69, 5}}, [] { return getFloat(GL_FOG_MODE); }, GL_LINEAR, GL_EXP},
    {"fog end", GL_FOG_BIT,
     [](bool a) {
       // From -2 to 2 the factor at eye distance 0 is one half.
       fullFog();
       glFogf(GL_FOG_END, a ? -1 : 2);
     },
     [] { indexWindow(5); }, {{32, 32, 69, 37}}, [] { return getFloat(GL_FOG_END); }, -1, 2},
    {"clear index", GL_COLOR_BUFFER_BIT, [](bool a) { glClearIndex(a ? 40 : 50); },
     [] { glClear(GL_COLOR_BUFFER_BIT); }, {{32, 32, 40, 50}}, [] { return getFloat(GL_INDEX_CLEAR_VALUE); }, 40,
     50},
    {"index mask", GL_COLOR_BUFFER_BIT, [](bool a) { glIndexMask(a ? 0x0F : 0xFF); }, [] { indexWindow(0xF3); },
     {{32, 32, 0x03, 0xF3}}, [] { return getFloat(GL_INDEX_WRITEMASK); }, 0x0F, 0xFF},
    {"logic op", GL_COLOR_BUFFER_BIT,
     [](bool a) {
       glEnable(GL_INDEX_LOGIC_OP);
       glLogicOp(a ? GL_INVERT : GL_COPY);
     },
     [] { indexWindow(9); }, {{32, 32, 0xFF, 9}}, [] { return getFloat(GL_LOGIC_OP_MODE); }, GL_INVERT, GL_COPY},
    {"index shift", GL_PIXEL_MODE_BIT,
     [](bool a) {
       glRasterPos2i(32, 32);
       glPixelTransferi(GL_INDEX_SHIFT, a ? 1 : 0);
     },
     indexPixel, {{32, 32, 20, 10}}, [] { return getFloat(GL_INDEX_SHIFT); }, 1, 0},
    {"index offset", GL_PIXEL_MODE_BIT,
     [](bool a) {
       glRasterPos2i(32, 32);
       glPixelTransferi(GL_INDEX_OFFSET, a ? 5 : 0);
     },
     indexPixel, {{32, 32, 15, 10}}, [] { return getFloat(GL_INDEX_OFFSET); }, 5, 0},
    // No group carries the pixel maps: B's stays whatever the mask.
    {"pixel map", 0,
     [](bool a) {
       glRasterPos2i(32, 32);
       glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
       const GLuint map = a ? 77 : 88;
       glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 1, &map);
     },
     indexPixel, {{32, 32, 77, 88}},
     [] {
       GLuint map = 0;
       glGetPixelMapuiv(GL_PIXEL_MAP_I_TO_I, &map);
       return double(map);
     },
     77, 88},
    {"culling", GL_ENABLE_BIT | GL_POLYGON_BIT, [](bool a) { switchTo(GL_CULL_FACE, a); },
     [] {
       glIndexi(9);
       backFace();
     },
     {{32, 32, 0, 9}}, [] { return double(glIsEnabled(GL_CULL_FACE)); }, 1, 0},
};

class IndexCopyGroups : public copy_table::CopyTable<IndexWindowStack> {
protected:
  IndexCopyGroups() : CopyTable(kSize, kSize, 0) {}
  void prepare() override {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, 0, kSize, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DITHER);
    glClearIndex(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  // Read as held: glReadPixels takes an index through the shift, offset
  // and map too, so the row's transfer is set aside around the read.
  uint32_t read(int x, int y) override {
    GLint shift = 0, offset = 0, map = 0;
    glGetIntegerv(GL_INDEX_SHIFT, &shift);
    glGetIntegerv(GL_INDEX_OFFSET, &offset);
    glGetIntegerv(GL_MAP_COLOR, &map);
    glPixelTransferi(GL_INDEX_SHIFT, 0);
    glPixelTransferi(GL_INDEX_OFFSET, 0);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    GLubyte index = 0;
    glReadPixels(x, y, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &index);
    glPixelTransferi(GL_INDEX_SHIFT, shift);
    glPixelTransferi(GL_INDEX_OFFSET, offset);
    glPixelTransferi(GL_MAP_COLOR, map);
    return index;
  }
  // A smooth line's first pixel may round either way.
  bool matches(uint32_t read, uint32_t worked) const override { return std::abs(int(read) - int(worked)) <= 1; }
};

TEST_P(IndexCopyGroups, ArrivedGroupsDrawAtTheNextDrawAndTheOthersStay) { runTable(kItems); }

INSTANTIATE_TEST_SUITE_P(Configurations, IndexCopyGroups, ::testing::ValuesIn(indexWindowConfigs()),
                         stackConfigName);

} // namespace
} // namespace index_copy_groups
