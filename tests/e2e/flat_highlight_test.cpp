// Flat-shaded RGBA primitives take their provoking vertex's colour at every
// pixel: untextured and textured through the whole stack in both modes,
// with and without the texture chip, at 32 and 8 bits; and lit under a
// separate specular colour that differs from vertex to vertex, whole and
// cut by the driver's clipping, where the board draws them (with the
// texture chip).
#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stack_config.h"

namespace flat_highlight_test {
namespace {

constexpr int kSize = 64;

// Colours exact at 3-3-2 and 8-8-8, each far from the others.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

struct Vertex {
  float x, y;
  uint32_t colour;
};
struct Probe {
  int x, y;
  uint32_t colour; // the provoking vertex's
};
struct Case {
  const char *name;
  GLenum mode;
  std::vector<Vertex> vertices;
  std::vector<Probe> probes;
};

// A triangle's provoking vertex is its last, a strip triangle's its third,
// a quad's its fourth, a line's its second. Probes lie near the vertices
// whose colours are not the provoking one.
const Case kCases[] = {
    {"triangle", GL_TRIANGLES, {{4, 4, kRed}, {60, 4, kGreen}, {4, 60, kBlue}}, {{8, 8, kBlue}, {50, 8, kBlue}}},
    {"strip",
     GL_TRIANGLE_STRIP,
     {{4, 4, kRed}, {4, 60, kGreen}, {32, 4, kBlue}, {32, 60, kWhite}},
     {{8, 8, kBlue}, {8, 50, kBlue}, {28, 56, kWhite}}},
    {"quad", GL_QUADS, {{4, 4, kRed}, {60, 4, kGreen}, {60, 60, kBlue}, {4, 60, kWhite}}, {{8, 8, kWhite}, {56, 8, kWhite}}},
    {"line", GL_LINES, {{4.5f, 32.5f, kRed}, {60.5f, 32.5f, kGreen}}, {{6, 32, kGreen}, {32, 32, kGreen}}},
};

class FlatSpecular : public ConfiguredStack {
protected:
  FlatSpecular() : ConfiguredStack(kSize, kSize) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    glDisable(GL_DITHER);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, 0, kSize, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_FLAT);
    // A white texture, bound but not enabled, which GL_MODULATE leaves the
    // colour alone with.
    const GLubyte white[4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  void TearDown() override {
    glDeleteTextures(1, &texture_);
    ConfiguredStack::TearDown();
  }
  static uint32_t pixelAt(int x, int y) {
    GLubyte p[3] = {};
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  // Draws the case on a black window, each vertex's texture coordinates its
  // place, and checks its probes.
  static void drawAndProbe(const Case &c) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(c.mode);
    for (const Vertex &v : c.vertices) {
      glColor3ub(GLubyte(v.colour >> 16), GLubyte(v.colour >> 8), GLubyte(v.colour));
      glTexCoord2f(v.x / kSize, v.y / kSize);
      glVertex2f(v.x, v.y);
    }
    glEnd();
    for (const Probe &p : c.probes)
      EXPECT_EQ(pixelAt(p.x, p.y), p.colour) << std::hex << "pixel " << std::dec << p.x << "," << p.y;
  }
  GLuint texture_ = 0;
};

// Untextured, and under the white texture: without the texture chip the
// driver's textured rasterizer then draws every primitive. The board draws
// them with its flat-shading bit, the rasterizer with the device module's.
TEST_P(FlatSpecular, PrimitivesTakeTheProvokingColour) {
  for (bool textured : {false, true}) {
    if (textured) glEnable(GL_TEXTURE_2D);
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (textured ? ", textured" : ""));
      drawAndProbe(c);
    }
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Configs, FlatSpecular, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

// The texture lighting mode (GL_VT_texture_lighting) that keeps the
// specular colour apart from the colour the texture modulates.
constexpr GLenum kTextureLightingMode = 0x8167, kPreSpecular = 0x8169;

// Lit with every term but the specular 0, the specular colour each
// vertex's glColor (colour material), one light straight ahead and
// shininess 0: each vertex's separate specular colour is its glColor, its
// colour 0, and a white texture under GL_MODULATE leaves both alone. Each
// vertex so carries a highlight of its own, which the board adds to its
// colour before a flat primitive spreads its provoking vertex's sum.
class FlatHighlight : public FlatSpecular {
protected:
  void SetUp() override {
    FlatSpecular::SetUp();
    if (HasFatalFailure()) return;
    glTexEnvi(GL_TEXTURE_ENV, kTextureLightingMode, kPreSpecular);
    glEnable(GL_TEXTURE_2D);
    const float none[4] = {0, 0, 0, 1}, full[4] = {1, 1, 1, 1}, ahead[4] = {0, 0, 1, 0};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, none);
    glLightfv(GL_LIGHT0, GL_SPECULAR, full);
    glLightfv(GL_LIGHT0, GL_POSITION, ahead);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    glColorMaterial(GL_FRONT_AND_BACK, GL_SPECULAR);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glNormal3f(0, 0, 1);
  }
};

// A strip's triangles take their third vertex's highlight: whole, and with
// the first triangle reaching out of the window, so that the polygon the
// driver's clipping leaves of it starts at a vertex the cut made between
// two vertices of other highlights.
TEST_P(FlatHighlight, StripTakesTheProvokingHighlight) {
  const Case cases[] = {
      kCases[1],
      {"clipped strip",
       GL_TRIANGLE_STRIP,
       {{-20, 4, kRed}, {4, 60, kGreen}, {32, 4, kBlue}, {32, 60, kWhite}},
       {{4, 8, kBlue}, {28, 8, kBlue}, {28, 56, kWhite}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    drawAndProbe(c);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The board draws these with the texture chip; without it the driver's
// textured rasterizer does, which adds no separate specular colour.
INSTANTIATE_TEST_SUITE_P(Configs, FlatHighlight, ::testing::ValuesIn(bothModesAt32And8Bits()), stackConfigName);

} // namespace
} // namespace flat_highlight_test

