// Textured lines minify by the level of detail GL gives a line: rho is the
// change of the texture coordinates per pixel of the segment's length; the
// mipmap filters choose and blend levels by it. A
// 64 x 64 texture whose seven levels are each one solid colour names the
// level a line's pixel sampled. Through the whole stack in both modes, with
// and without the texture chip, at 32 and 8 bits, with fog on (at a
// distance that leaves the colour alone) and off.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "stack_config.h"

namespace mipmapped_line_test {
namespace {

constexpr int kSize = 64;
// Level i's colour: red, green, blue, yellow, cyan, magenta, white.
constexpr uint32_t kLevelColour[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};

struct Vertex {
  float x, y, s, t;
};
struct Probe {
  int x, y;
  int level;
};
struct Case {
  const char *name;
  GLenum mode;
  std::vector<Vertex> vertices;
  std::vector<Probe> probes;
};

// Horizontal segments of 56 pixels (lambda 0.57, 1.33, 2.19), a slanted one
// of 60 pixels whose s and t both change (rho = |(512, 256)| / 60, lambda
// 3.25: the change along the line, not over the x or y difference alone),
// and a strip of two 28-pixel segments (lambda 2.19 each).
const Case kCases[] = {
    {"s to 1.3", GL_LINES, {{4.5f, 32.5f, 0, 0}, {60.5f, 32.5f, 1.3f, 0}}, {{32, 32, 1}}},
    {"s to 2.2", GL_LINES, {{4.5f, 32.5f, 0, 0}, {60.5f, 32.5f, 2.2f, 0}}, {{32, 32, 1}}},
    {"s to 4", GL_LINES, {{4.5f, 32.5f, 0, 0}, {60.5f, 32.5f, 4.0f, 0}}, {{32, 32, 2}}},
    {"slanted, s and t", GL_LINES, {{4.5f, 4.5f, 0, 0}, {52.5f, 40.5f, 8, 4}}, {{28, 22, 3}}},
    {"strip",
     GL_LINE_STRIP,
     {{4.5f, 32.5f, 0, 0}, {32.5f, 32.5f, 2, 0}, {60.5f, 32.5f, 4, 0}},
     {{18, 32, 2}, {46, 32, 2}}},
};

class MipmappedLine : public ConfiguredStack {
protected:
  MipmappedLine() : ConfiguredStack(kSize, kSize) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    glDisable(GL_DITHER);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, 0, kSize, 0, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    for (int level = 0, size = kSize; size >= 1; ++level, size /= 2) {
      const uint32_t c = kLevelColour[level];
      std::vector<GLubyte> texels;
      for (int i = 0; i < size * size; ++i) texels.insert(texels.end(), {GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c)});
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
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
  GLuint texture_ = 0;
};

TEST_P(MipmappedLine, SamplesTheLevelOfTheChangeAlongTheLine) {
  for (bool fog : {false, true}) {
    if (fog) {
      // Linear fog that ends beyond the lines: the factor clamps to 1.
      glFogi(GL_FOG_MODE, GL_LINEAR);
      glFogf(GL_FOG_START, 10.0f);
      glFogf(GL_FOG_END, 20.0f);
      glEnable(GL_FOG);
    }
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (fog ? ", fog on" : ", fog off"));
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      glBegin(c.mode);
      for (const Vertex &v : c.vertices) {
        glTexCoord2f(v.s, v.t);
        glVertex3f(v.x, v.y, -1.0f);
      }
      glEnd();
      for (const Probe &p : c.probes)
        EXPECT_EQ(pixelAt(p.x, p.y), kLevelColour[p.level])
            << "pixel " << p.x << "," << p.y << " should show level " << p.level;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// GL_NEAREST_MIPMAP_LINEAR at lambda 1.25 (s to 2^1.25 x 56 / 64 over 56
// pixels), three pixels wide: a quarter of the way from level 1 (green) to
// level 2 (blue), (0, 191, 64), on every row of the line; at 3-3-2 the
// steps nearest, (0, 182, 85).
TEST_P(MipmappedLine, BlendsTwoLevelsByTheFraction) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glLineWidth(3);
  glBegin(GL_LINES);
  glTexCoord2f(0, 0);
  glVertex3f(4.5f, 32.5f, -1.0f);
  glTexCoord2f(float(std::exp2(1.25) * 56 / kSize), 0);
  glVertex3f(60.5f, 32.5f, -1.0f);
  glEnd();
  const bool steps = GetParam().bitsPerPixel == 8;
  const int expected[3] = {0, steps ? 182 : 191, steps ? 85 : 64};
  for (int y : {31, 32, 33}) {
    const uint32_t got = pixelAt(32, y);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(int(got >> (16 - 8 * c) & 0xFF), expected[c], steps ? 0 : 2) << "row " << y << ", channel " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Configs, MipmappedLine, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

} // namespace
} // namespace mipmapped_line_test
