// A board booted without texture memory (Board.TextureBanks 0) has no
// texture chip: textured primitives must go through the device module's
// software textured rasterizers, whose pixel runs the board writes.
#include <GL/gl.h>

#include <cstdint>

#include "no_texture_chip_stack.h"

namespace {

class NoTextureChip : public NoTextureChipStack {};

// A 2 x 2 checker of four colours, row 0 first.
const GLubyte kChecker[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};

TEST_P(NoTextureChip, TexturedQuadIsDrawnWithItsTexels) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kChecker);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  glColor3f(0.5f, 0.5f, 0.5f); // replaced by the texels
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(20, 20);
  glTexCoord2f(1, 0);
  glVertex2f(60, 20);
  glTexCoord2f(1, 1);
  glVertex2f(60, 60);
  glTexCoord2f(0, 1);
  glVertex2f(20, 60);
  glEnd();
  glFinish();
  EXPECT_EQ(takeGlError(), GLenum(GL_NO_ERROR));

  // Each quarter of the quad shows its texel; outside it stays clear.
  struct Probe {
    int32_t x, y;
    uint32_t rgb;
  };
  const Probe probes[] = {
      {22, 22, 0xFF0000}, {38, 38, 0xFF0000}, {42, 22, 0x00FF00}, {58, 38, 0x00FF00},
      {22, 42, 0x0000FF}, {38, 58, 0x0000FF}, {42, 42, 0xFFFFFF}, {58, 58, 0xFFFFFF},
      {18, 30, 0x000000}, {62, 30, 0x000000}, {30, 18, 0x000000}, {30, 62, 0x000000},
  };
  for (const Probe &p : probes)
    EXPECT_EQ(at(p.x, p.y), p.rgb) << "at (" << p.x << ", " << p.y << ")";
  glDeleteTextures(1, &name);
}

INSTANTIATE_BOTH_MODES(NoTextureChip);

} // namespace
