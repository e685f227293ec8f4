// Flat-shaded RGBA primitives take their provoking vertex's colour at every
// pixel, untextured and textured (without the texture chip the driver's
// pipeline draws those, handing the device module device-coordinate runs
// whose format select, under the separate specular colour kept there,
// carries no flat-shading bit). Through the whole stack in both modes,
// with and without the texture chip, at 32 and 8 bits.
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
  }
  static uint32_t pixelAt(int x, int y) {
    GLubyte p[3] = {};
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

// Untextured, and under a white texture that GL_MODULATE leaves the colour
// alone with: without the texture chip the driver's pipeline then draws
// every primitive, handing the board device coordinates.
TEST_P(FlatSpecular, PrimitivesTakeTheProvokingColour) {
  const GLubyte white[4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  for (bool textured : {false, true}) {
    if (textured) glEnable(GL_TEXTURE_2D);
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (textured ? ", textured" : ""));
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
  }
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Configs, FlatSpecular, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

} // namespace
} // namespace flat_highlight_test
