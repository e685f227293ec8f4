// Small colour-index programs whose indexes are worked out by hand from GL
// 1.1's rules, checked in every configuration the generated programs are
// compared in: smooth interpolation, flat shading, index lighting, each fog
// mode, fogged indexes beyond the buffer's bits, the index mask, logic ops
// on primitives, images and copies, the pixel transfer of indexes and
// stencil indexes, index reads of every type, and glAccum's error; and the
// overlay layer's clear, drawing, images, copies and reads. Values lie a quarter index or more from a
// rounding boundary except in the rows that check the rounding itself.
#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "index_fuzz_accepted.h"
#include "index_fuzz_generator.h"

namespace index_fuzz_rules_test {
namespace {

constexpr int kWidth = 40, kHeight = 32;

struct RuleConfig {
  bool pipeline;
  bool textureChip;
};

std::string ruleConfigText(const RuleConfig &c) {
  return std::string(c.pipeline ? "Pipeline" : "DeviceDirect") + (c.textureChip ? "_TextureChip" : "_NoTextureChip");
}
std::string ruleConfigName(const ::testing::TestParamInfo<RuleConfig> &info) { return ruleConfigText(info.param); }
// Test lines name the configuration, not the parameter's bytes.
void PrintTo(const RuleConfig &c, std::ostream *out) { *out << ruleConfigText(c); }

// Window coordinates of pixel centre (x, y) under identity matrices.
float ndcX(float x) { return 2 * x / kWidth - 1; }
float ndcY(float y) { return 2 * y / kHeight - 1; }

int indexAt(int x, int y) {
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  glPixelTransferi(GL_INDEX_SHIFT, 0);
  glPixelTransferi(GL_INDEX_OFFSET, 0);
  GLubyte index = 0;
  glReadPixels(x, y, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &index);
  glPopAttrib();
  return index;
}

int stencilAt(int x, int y) {
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
  glPixelTransferi(GL_INDEX_SHIFT, 0);
  glPixelTransferi(GL_INDEX_OFFSET, 0);
  GLubyte stencil = 0;
  glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  glPopAttrib();
  return stencil;
}

void fullRect(float index) {
  glIndexf(index);
  glRectf(-1, -1, 1, 1);
}

// A quad over the window whose index runs from left at the left edge to
// right at the right edge: at pixel column x, left + (right - left) (x +
// 0.5) / width.
void horizontalRamp(float left, float right) {
  glBegin(GL_QUADS);
  glIndexf(left);
  glVertex2f(-1, -1);
  glIndexf(right);
  glVertex2f(1, -1);
  glIndexf(right);
  glVertex2f(1, 1);
  glIndexf(left);
  glVertex2f(-1, 1);
  glEnd();
}

// A quad over the window at object (= eye) z, so fog's eye distance is -z.
void quadAt(float z, float index) {
  glIndexf(index);
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, z);
  glVertex3f(1, -1, z);
  glVertex3f(1, 1, z);
  glVertex3f(-1, 1, z);
  glEnd();
}

void fog(GLenum mode, float fogIndex, float density, float start, float end) {
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GLint(mode));
  glFogf(GL_FOG_INDEX, fogIndex);
  glFogf(GL_FOG_DENSITY, density);
  glFogf(GL_FOG_START, start);
  glFogf(GL_FOG_END, end);
}

// Light 0 from the viewer (directional) with grey diffuse and specular,
// and the material's colour indexes.
void light(float diffuse, float specular, float a, float d, float s) {
  const GLfloat dc[4] = {diffuse, diffuse, diffuse, 1}, sc[4] = {specular, specular, specular, 1};
  const GLfloat position[4] = {0, 0, 1, 0}, indexes[3] = {a, d, s};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, dc);
  glLightfv(GL_LIGHT0, GL_SPECULAR, sc);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glMaterialfv(GL_FRONT_AND_BACK, GL_COLOR_INDEXES, indexes);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
  glNormal3f(0, 0, 1);
}

void logicRect(GLenum op) {
  glClearIndex(0x5A);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_INDEX_LOGIC_OP);
  glLogicOp(op);
  fullRect(0x3C);
}

// The raster position at pixel (x, y).
void rasterAt(int x, int y) { glRasterPos2f(ndcX(float(x) + 0.25f), ndcY(float(y) + 0.25f)); }

// Index 0x35 drawn (how 0: glRectf, 1: glDrawPixels, 2: glCopyPixels from
// pixel (2, 2)) onto 0xA5 under the index logic op and index mask; pixel
// (10, 10) after.
int logicPixels(GLenum op, int how, GLuint mask = 0xFF) {
  glClearIndex(0xA5);
  glClear(GL_COLOR_BUFFER_BIT);
  const GLubyte source = 0x35;
  rasterAt(2, 2);
  glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &source);
  glEnable(GL_INDEX_LOGIC_OP);
  glLogicOp(op);
  glIndexMask(mask);
  rasterAt(10, 10);
  if (how == 0) {
    glIndexi(0x35);
    glRectf(ndcX(10), ndcY(10), ndcX(11), ndcY(11));
  } else if (how == 1) {
    glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &source);
  } else {
    glCopyPixels(2, 2, 1, 1, GL_COLOR);
  }
  return indexAt(10, 10);
}

// Index 200 read through shift and offset as type T.
template <typename T> double readAs(GLenum type, int shift, int offset) {
  glClearIndex(200);
  glClear(GL_COLOR_BUFFER_BIT);
  glPixelTransferi(GL_INDEX_SHIFT, shift);
  glPixelTransferi(GL_INDEX_OFFSET, offset);
  T value{};
  glReadPixels(3, 3, 1, 1, GL_COLOR_INDEX, type, &value);
  return double(value);
}

struct Rule {
  const char *name;
  // Draws and answers the value checked.
  std::function<int()> run;
  int expected;
  // A rule whose value waits on a fault being mended on another branch.
  bool pendingRounding = false, pendingFlatFog = false;
};

const float kLn4 = std::log(4.0f);

const Rule kRules[] = {
    // left + (right - left)(x + 0.5)/40 = 0.25 + 4x + 2 at right 160.25.
    {"smooth ramp at column 10", [] { horizontalRamp(0.25f, 160.25f); return indexAt(10, 16); }, 42},
    {"smooth ramp at column 31", [] { horizontalRamp(0.25f, 160.25f); return indexAt(31, 3); }, 126},
    // 3.75x + 1.875: column 1 is 5.625, nearest 6.
    {"smooth ramp rounds to the nearest index", [] { horizontalRamp(0, 150); return indexAt(1, 16); }, 6, true},
    {"smooth ramp rounds down below a half", [] { horizontalRamp(0, 150); return indexAt(2, 16); }, 9},
    {"flat triangle takes the last vertex's index",
     [] {
       glShadeModel(GL_FLAT);
       glBegin(GL_TRIANGLES);
       glIndexf(40);
       glVertex3f(-0.9f, -0.9f, -0.5f);
       glIndexf(90);
       glVertex3f(0.9f, -0.9f, 0.2f);
       glIndexf(170.25f);
       glVertex3f(0, 0.9f, -0.3f);
       glEnd();
       return indexAt(20, 10);
     },
     170},
    {"flat triangle under fog of index 0",
     [] {
       fog(GL_EXP, 0, 1, 0, 1);
       glShadeModel(GL_FLAT);
       glBegin(GL_TRIANGLES);
       glIndexf(40);
       glVertex3f(-0.9f, -0.9f, -0.5f);
       glIndexf(90);
       glVertex3f(0.9f, -0.9f, 0.2f);
       glIndexf(170.25f);
       glVertex3f(0, 0.9f, -0.3f);
       glEnd();
       return indexAt(20, 10);
     },
     170, false, true},
    // The last vertex faces the light (30.25), the others are edge-on to it
    // (10.25): flat, every fragment takes 30.
    {"flat lit triangle takes the last vertex's lit index",
     [] {
       light(0.5f, 0, 10.25f, 50.25f, 90.25f);
       glShadeModel(GL_FLAT);
       glBegin(GL_TRIANGLES);
       glNormal3f(1, 0, 0);
       glVertex2f(-0.9f, -0.9f);
       glVertex2f(0.9f, -0.9f);
       glNormal3f(0, 0, 1);
       glVertex2f(0, 0.9f);
       glEnd();
       return indexAt(20, 8);
     },
     30, false, true},
    {"a whole rectangle's index rounds to the nearest",
     [] {
       fullRect(10.6f);
       const int first = indexAt(20, 16);
       fullRect(200.75f);
       return first * 1000 + indexAt(3, 3);
     },
     11 * 1000 + 201, true},
    // a + d'(d - a) with d' = 0.5 (the grey light's luminance): 10.25 + 20.
    {"lit index: diffuse", [] { light(0.5f, 0, 10.25f, 50.25f, 90.25f); fullRect(0); return indexAt(20, 16); }, 30},
    // Shininess 0: s' = 1, so a + (s - a).
    {"lit index: specular reaches the specular index",
     [] { light(0.5f, 1, 10.25f, 50.25f, 90.25f); fullRect(0); return indexAt(20, 16); }, 90},
    {"lit index: no light leaves the ambient index",
     [] { light(0, 0, 10.25f, 50.25f, 90.25f); fullRect(0); return indexAt(20, 16); }, 10},
    // I = i + (1 - f) i_f with f = 0.25 at eye distance 0.75: 40.25 + 15.
    {"linear fog", [] { fog(GL_LINEAR, 20, 1, 0, 1); quadAt(-0.75f, 40.25f); return indexAt(20, 16); }, 55},
    {"exponential fog", [] { fog(GL_EXP, 20, kLn4 / 0.75f, 0, 1); quadAt(-0.75f, 40.25f); return indexAt(20, 16); },
     55},
    {"squared exponential fog",
     [] {
       fog(GL_EXP2, 20, std::sqrt(kLn4) / 0.75f, 0, 1);
       quadAt(-0.75f, 40.25f);
       return indexAt(20, 16);
     },
     55},
    {"index mask keeps the masked bits",
     [] {
       glClearIndex(0x0F);
       glClear(GL_COLOR_BUFFER_BIT);
       glIndexMask(0xF0);
       fullRect(0xAB);
       return indexAt(5, 5);
     },
     0xAF},
    {"index mask under a clear",
     [] {
       fullRect(0xAB);
       glIndexMask(0x0F);
       glClearIndex(0x33);
       glClear(GL_COLOR_BUFFER_BIT);
       return indexAt(5, 5);
     },
     0xA3},
    {"logic op XOR", [] { logicRect(GL_XOR); return indexAt(7, 7); }, 0x66},
    {"logic op AND", [] { logicRect(GL_AND); return indexAt(7, 7); }, 0x18},
    {"logic op OR", [] { logicRect(GL_OR); return indexAt(7, 7); }, 0x7E},
    {"logic op INVERT", [] { logicRect(GL_INVERT); return indexAt(7, 7); }, 0xA5},
    {"logic op NOR", [] { logicRect(GL_NOR); return indexAt(7, 7); }, 0x81},
    {"logic op EQUIV", [] { logicRect(GL_EQUIV); return indexAt(7, 7); }, 0x99},
    {"logic op AND_REVERSE", [] { logicRect(GL_AND_REVERSE); return indexAt(7, 7); }, 0x24},
    {"logic op OR_INVERTED", [] { logicRect(GL_OR_INVERTED); return indexAt(7, 7); }, 0xDB},
    {"logic op COPY_INVERTED", [] { logicRect(GL_COPY_INVERTED); return indexAt(7, 7); }, 0xC3},
    {"logic op NAND", [] { logicRect(GL_NAND); return indexAt(7, 7); }, 0xE7},
    {"logic op SET", [] { logicRect(GL_SET); return indexAt(7, 7); }, 0xFF},
    // (5 << 2) + 3.
    {"drawn indexes through shift and offset",
     [] {
       glPixelTransferi(GL_INDEX_SHIFT, 2);
       glPixelTransferi(GL_INDEX_OFFSET, 3);
       rasterAt(10, 10);
       const GLubyte image[2] = {5, 9};
       glDrawPixels(2, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, image);
       return indexAt(10, 10) * 1000 + indexAt(11, 10);
     },
     23 * 1000 + 39},
    // 23 & 31 -> 255 - 46; 39 & 31 = 7 -> 255 - 14.
    {"drawn indexes through the I_TO_I map",
     [] {
       GLfloat map[32];
       for (int i = 0; i < 32; ++i) map[i] = float(255 - 2 * i);
       glPixelMapfv(GL_PIXEL_MAP_I_TO_I, 32, map);
       glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
       glPixelTransferi(GL_INDEX_SHIFT, 2);
       glPixelTransferi(GL_INDEX_OFFSET, 3);
       rasterAt(10, 10);
       const GLubyte image[2] = {5, 9};
       glDrawPixels(2, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, image);
       return indexAt(10, 10) * 1000 + indexAt(11, 10);
     },
     209 * 1000 + 241},
    // (100 << 2) + 3 = 403, masked to the buffer's 8 bits.
    {"drawn indexes beyond the buffer are masked",
     [] {
       glPixelTransferi(GL_INDEX_SHIFT, 2);
       glPixelTransferi(GL_INDEX_OFFSET, 3);
       rasterAt(10, 10);
       const GLushort image[1] = {100};
       glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_SHORT, image);
       return indexAt(10, 10);
     },
     403 & 0xFF},
    // (3 << 1) + 1 = 7, then map[7] = 14 (within the 4-bit stencil).
    {"drawn stencil indexes through shift, offset and the S_TO_S map",
     [] {
       GLuint map[16];
       for (int i = 0; i < 16; ++i) map[i] = GLuint(2 * i);
       glPixelMapuiv(GL_PIXEL_MAP_S_TO_S, 16, map);
       glPixelTransferi(GL_MAP_STENCIL, GL_TRUE);
       glPixelTransferi(GL_INDEX_SHIFT, 1);
       glPixelTransferi(GL_INDEX_OFFSET, 1);
       rasterAt(10, 10);
       const GLubyte image[1] = {3};
       glDrawPixels(1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, image);
       return stencilAt(10, 10);
     },
     14},
    // 12 read as (12 << 1) + 5.
    {"read indexes through shift and offset",
     [] {
       glClearIndex(12);
       glClear(GL_COLOR_BUFFER_BIT);
       glPixelTransferi(GL_INDEX_SHIFT, 1);
       glPixelTransferi(GL_INDEX_OFFSET, 5);
       GLubyte index = 0;
       glReadPixels(3, 3, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &index);
       return int(index);
     },
     29},
    // 7 copied as (7 << 1) + 2.
    {"copied indexes through shift and offset",
     [] {
       rasterAt(10, 10);
       const GLubyte image[1] = {7};
       glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, image);
       glPixelTransferi(GL_INDEX_SHIFT, 1);
       glPixelTransferi(GL_INDEX_OFFSET, 2);
       rasterAt(20, 10);
       glCopyPixels(10, 10, 1, 1, GL_COLOR);
       return indexAt(20, 10);
     },
     16},
    {"copied stencil through the S_TO_S map",
     [] {
       glClearStencil(5);
       glClear(GL_STENCIL_BUFFER_BIT);
       GLushort map[8];
       for (int i = 0; i < 8; ++i) map[i] = GLushort(10 + i);
       glPixelMapusv(GL_PIXEL_MAP_S_TO_S, 8, map);
       glPixelTransferi(GL_MAP_STENCIL, GL_TRUE);
       rasterAt(20, 10);
       glCopyPixels(10, 10, 1, 1, GL_STENCIL);
       return stencilAt(20, 10);
     },
     15},
    // Fog adds (1 - f) i_f without a cap; the buffer keeps the low 8 bits.
    // f = 1 at eye distance 0.75 to a far end: 300 & 255.
    {"fog changing nothing keeps an index beyond the buffer",
     [] { fog(GL_LINEAR, 200, 1, 0, 1e6f); quadAt(-0.75f, 300); return indexAt(20, 16); }, 300 & 0xFF},
    // f = 0.5: 200 + 100.
    {"linear fog beyond the largest index",
     [] { fog(GL_LINEAR, 200, 1, 0, 1.5f); quadAt(-0.75f, 200); return indexAt(20, 16); }, 300 & 0xFF},
    // f = e^-0.5: 200 + 200 x 0.3935 = 278.7.
    {"exponential fog beyond the largest index",
     [] { fog(GL_EXP, 200, 0.5f / 0.75f, 0, 1); quadAt(-0.75f, 200); return indexAt(20, 16); }, 279 & 0xFF},
    // Reads mask to the type asked for, not the buffer.
    {"index read as GL_UNSIGNED_SHORT through offset 100",
     [] { return int(readAs<GLushort>(GL_UNSIGNED_SHORT, 0, 100)); }, 300},
    {"index read as GL_SHORT through shift 1, offset 3", [] { return int(readAs<GLshort>(GL_SHORT, 1, 3)); }, 403},
    {"index read as GL_UNSIGNED_INT through offset 100",
     [] { return int(readAs<GLuint>(GL_UNSIGNED_INT, 0, 100)); }, 300},
    {"index read as GL_FLOAT through shift 1, offset 3", [] { return int(readAs<GLfloat>(GL_FLOAT, 1, 3)); }, 403},
    {"index read as GL_UNSIGNED_BYTE through offset 100",
     [] { return int(readAs<GLubyte>(GL_UNSIGNED_BYTE, 0, 100)); }, 300 & 0xFF},
    {"index read as GL_BYTE through offset 100", [] { return int(readAs<GLbyte>(GL_BYTE, 0, 100)); }, 300 & 0x7F},
    // 200 -> map[200] = 600, read as GL_UNSIGNED_SHORT.
    {"index read through the I_TO_I map keeps the map's bits",
     [] {
       std::vector<GLuint> map(256);
       for (size_t i = 0; i < map.size(); ++i) map[i] = GLuint(3 * i);
       glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 256, map.data());
       glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
       return int(readAs<GLushort>(GL_UNSIGNED_SHORT, 0, 0));
     },
     600},
    // 0x35 onto 0xA5.
    {"glRectf under logic op XOR", [] { return logicPixels(GL_XOR, 0); }, 0x90},
    {"glDrawPixels under logic op XOR", [] { return logicPixels(GL_XOR, 1); }, 0x90},
    {"glDrawPixels under logic op AND", [] { return logicPixels(GL_AND, 1); }, 0x25},
    {"glDrawPixels under logic op OR", [] { return logicPixels(GL_OR, 1); }, 0xB5},
    {"glDrawPixels under logic op INVERT", [] { return logicPixels(GL_INVERT, 1); }, 0x5A},
    {"glCopyPixels under logic op XOR", [] { return logicPixels(GL_XOR, 2); }, 0x90},
    {"glCopyPixels under logic op AND", [] { return logicPixels(GL_AND, 2); }, 0x25},
    {"glCopyPixels under logic op OR", [] { return logicPixels(GL_OR, 2); }, 0xB5},
    {"glCopyPixels under logic op INVERT", [] { return logicPixels(GL_INVERT, 2); }, 0x5A},
    {"glDrawPixels under logic op XOR and index mask 0x0F", [] { return logicPixels(GL_XOR, 1, 0x0F); },
     0xA0 | (0x90 & 0x0F)},
    {"glCopyPixels under logic op OR and index mask 0xF0", [] { return logicPixels(GL_OR, 2, 0xF0); },
     (0xB5 & 0xF0) | 0x05},
    {"glAccum in colour-index mode",
     [] {
       while (glGetError() != GL_NO_ERROR) {
       }
       glAccum(GL_ACCUM, 0.5f);
       return int(glGetError());
     },
     GL_INVALID_OPERATION},
    {"glAccum's return leaves the window alone",
     [] {
       glClearIndex(77);
       glClear(GL_COLOR_BUFFER_BIT);
       glAccum(GL_RETURN, 1);
       return indexAt(9, 9);
     },
     77},
};

class IndexRules : public E2eStack, public ::testing::WithParamInterface<RuleConfig> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, 8));
    ASSERT_TRUE(registry_->setDriverSetting("ColorIndexAcceleration", "TRUE"));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    std::string error;
    ASSERT_TRUE(openIndexWindow(&window_, 100, 80, kWidth, kHeight, fuzz::kIndexBits, 24, &error)) << error;
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  GlWindow window_;
};

TEST_P(IndexRules, IndexesFollowTheRules) {
  for (const Rule &rule : kRules) {
    if ((rule.pendingRounding && fuzz::pending(fuzz::IndexPending::IndexRounding)) ||
        (rule.pendingFlatFog && fuzz::pending(fuzz::IndexPending::FlatShadingUnderFog)))
      continue;
    // A fresh context for each rule: every state at its default.
    HGLRC context = wglCreateContext(window_.dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(window_.dc, context));
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DITHER);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClearIndex(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    EXPECT_EQ(rule.run(), rule.expected) << rule.name;
    wglMakeCurrent(window_.dc, window_.context);
    wglDeleteContext(context);
  }
}

INSTANTIATE_TEST_SUITE_P(Configs, IndexRules,
                         ::testing::Values(RuleConfig{false, true}, RuleConfig{true, true}, RuleConfig{false, false},
                                           RuleConfig{true, false}),
                         ruleConfigName);

// The overlay layer's rows: a context of layer plane 1 over an RGBA window
// of the 8-bit desktop (8 index bits, no depth or stencil), cleared to 4.
const Rule kOverlayRules[] = {
    {"overlay clear", [] { return indexAt(5, 5); }, 4},
    {"overlay rectangle under logic op XOR",
     [] {
       glEnable(GL_INDEX_LOGIC_OP);
       glLogicOp(GL_XOR);
       fullRect(0x35);
       return indexAt(5, 5);
     },
     0x35 ^ 4},
    // Index 1 through shift 1 and offset 1 at raster position (20.5, 20.5).
    {"overlay glDrawPixels through shift and offset",
     [] {
       glRasterPos2f(ndcX(20.5f), ndcY(20.5f));
       glPixelTransferi(GL_INDEX_SHIFT, 1);
       glPixelTransferi(GL_INDEX_OFFSET, 1);
       const GLubyte image = 1;
       glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &image);
       return indexAt(20, 20) * 1000 + indexAt(21, 20);
     },
     3 * 1000 + 4},
    {"overlay glDrawPixels under logic op OR and index mask 0xF0",
     [] {
       glClearIndex(0xA5);
       glClear(GL_COLOR_BUFFER_BIT);
       glEnable(GL_INDEX_LOGIC_OP);
       glLogicOp(GL_OR);
       glIndexMask(0xF0);
       rasterAt(10, 10);
       const GLubyte image = 0x35;
       glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &image);
       return indexAt(10, 10);
     },
     0xB5},
    // 9 copied as (9 << 1) + 2, XORed onto the clear's 4.
    {"overlay glCopyPixels through shift, offset and logic op XOR",
     [] {
       rasterAt(2, 2);
       const GLubyte image = 9;
       glDrawPixels(1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, &image);
       glPixelTransferi(GL_INDEX_SHIFT, 1);
       glPixelTransferi(GL_INDEX_OFFSET, 2);
       glEnable(GL_INDEX_LOGIC_OP);
       glLogicOp(GL_XOR);
       rasterAt(12, 12);
       glCopyPixels(2, 2, 1, 1, GL_COLOR);
       return indexAt(12, 12);
     },
     ((9 << 1) + 2) ^ 4},
    {"overlay read as GL_UNSIGNED_SHORT through offset 300",
     [] {
       glPixelTransferi(GL_INDEX_OFFSET, 300);
       GLushort value = 0;
       glReadPixels(5, 5, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_SHORT, &value);
       return int(value);
     },
     304},
};

class OverlayRules : public E2eStack, public ::testing::WithParamInterface<RuleConfig> {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, 8)); }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().pipeline);
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWidth, kHeight, &error)) << error;
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }
  GlWindow window_;
};

TEST_P(OverlayRules, OverlayIndexesFollowTheRules) {
  for (const Rule &rule : kOverlayRules) {
    // A fresh layer context for each rule: every state at its default.
    HGLRC overlay = wglCreateLayerContext(window_.dc, 1);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(wglMakeCurrent(window_.dc, overlay));
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DITHER);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glClearIndex(4);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(rule.run(), rule.expected) << rule.name;
    wglMakeCurrent(window_.dc, window_.context);
    wglDeleteContext(overlay);
  }
}

INSTANTIATE_TEST_SUITE_P(Configs, OverlayRules,
                         ::testing::Values(RuleConfig{false, true}, RuleConfig{true, true}, RuleConfig{false, false},
                                           RuleConfig{true, false}),
                         ruleConfigName);

} // namespace
} // namespace index_fuzz_rules_test
