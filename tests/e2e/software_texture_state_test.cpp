// A textured primitive leaves GL state and later drawing as if it had not
// been drawn on another path: without a texture chip, device-direct mode
// textures in software, and what that path sets up for itself (the current
// colour, the fog of images) must not outlive it. Through the whole stack
// in both modes, with and without the texture chip, at 32 and 8 bits.
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <vector>

#include "mode_fixture.h"
#include "stack_config.h"

namespace software_texture_state_test {
namespace {

constexpr int kSize = 64;

class SoftwareTextureState : public ConfiguredStack {
protected:
  SoftwareTextureState() : ConfiguredStack(kSize, kSize) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    usePixelWindow(kSize, kSize);
    glDisable(GL_DITHER);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glGetIntegerv(GL_RED_BITS, &bits_[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits_[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits_[2]);
  }
  // A byte channel value as the window's buffer holds and reads it: the
  // nearest step of its bits.
  std::array<int, 3> held(std::array<int, 3> rgb) const {
    for (int k = 0; k < 3; ++k) {
      const int top = (1 << bits_[k]) - 1;
      const int step = (rgb[k] * top * 2 + 255) / (2 * 255);
      rgb[k] = (step * 255 * 2 + top) / (2 * top);
    }
    return rgb;
  }
  static std::array<int, 3> pixelAt(int x, int y) {
    GLubyte p[3] = {};
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  GLint bits_[3] = {8, 8, 8};
};

// A white 2x2 texture, nearest, under GL_REPLACE, drawn over a quad at
// (x, y).
void drawTexturedQuad(int x, int y) {
  const std::vector<GLubyte> white(2 * 2 * 4, 255);
  glBindTexture(GL_TEXTURE_2D, 9);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  drawTexturedRect(x, y, x + 4, y + 4);
  glDisable(GL_TEXTURE_2D);
  const GLuint name = 9;
  glDeleteTextures(1, &name);
}

std::array<GLfloat, 4> backAmbient() {
  std::array<GLfloat, 4> m{};
  glGetMaterialfv(GL_BACK, GL_AMBIENT, m.data());
  return m;
}

// The colour material tracks the back ambient of two-sided lighting. After
// a textured quad, the current colour set next is the material's, read
// before and after a pixel read, and a lit back face shows it: light 0
// straight along its flipped normal, diffuse 0.8, the model's ambient 0.2 x
// the colour (0.75, 0.5, 0.75) -> 0.95, 0.9, 0.95.
TEST_P(SoftwareTextureState, ATexturedPrimitiveLeavesTheCurrentColourAlone) {
  glColorMaterial(GL_BACK, GL_AMBIENT);
  glEnable(GL_COLOR_MATERIAL);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glNormal3f(0, 0, -1);
  drawTexturedQuad(40, 40);
  const std::array<GLfloat, 4> colour = {0.75f, 0.5f, 0.75f, 0.375f};
  glColor4fv(colour.data());
  EXPECT_EQ(backAmbient(), colour) << "before a read";
  GLubyte sink[4];
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, sink);
  EXPECT_EQ(backAmbient(), colour) << "after a read";
  GLfloat current[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_EQ((std::array<GLfloat, 4>{current[0], current[1], current[2], current[3]}), colour);
  // Clockwise: the back face.
  glBegin(GL_QUADS);
  glVertex2i(8, 8), glVertex2i(8, 16), glVertex2i(16, 16), glVertex2i(16, 8);
  glEnd();
  glFinish();
  EXPECT_EQ(pixelAt(12, 12), held({242, 230, 242}));
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// GL_EXP2 fog of density 1.125 at eye distance 0.5: f = exp(-(0.5625^2)),
// a white texel of the 1-D luminance texture under GL_REPLACE fogged to
// about (195, 246, 203) by the fog colour (0.125, 0.875, 0.25), for an
// image and a bitmap alike, before and after a textured primitive.
TEST_P(SoftwareTextureState, ATexturedPrimitiveLeavesTheFogOfImages) {
  const GLfloat fogColour[4] = {0.125f, 0.875f, 0.25f, 1};
  glFogi(GL_FOG_MODE, GL_EXP2);
  glFogf(GL_FOG_DENSITY, 1.125f);
  glFogfv(GL_FOG_COLOR, fogColour);
  glEnable(GL_FOG);
  const GLubyte luminance[4] = {255, 255, 255, 255};
  glBindTexture(GL_TEXTURE_1D, 4);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_LUMINANCE, 4, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, luminance);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // f + (1 - f) x the fog colour, within a step of rounding.
  const double f = std::exp(-std::pow(1.125 * 0.5, 2));
  std::array<int, 3> want;
  for (int k = 0; k < 3; ++k) want[size_t(k)] = int(std::lround((f + (1 - f) * fogColour[k]) * 255));
  const auto expectFogged = [&](std::array<int, 3> got, const char *what) {
    const std::array<int, 3> h = held(want);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[size_t(k)], h[size_t(k)], 1) << what << " channel " << k;
  };
  const GLubyte image[2 * 2 * 2] = {255, 255, 255, 255, 255, 255, 255, 255};
  const GLubyte bitmap[2] = {0xC0, 0xC0};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "after a textured primitive" : "before any textured primitive");
    if (round) drawTexturedQuad(50, 50);
    glEnable(GL_TEXTURE_1D);
    glRasterPos3f(25.25f, 29.25f, 0.5f);
    glDrawPixels(2, 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, image);
    glRasterPos3f(35.25f, 29.25f, 0.5f);
    glBitmap(2, 2, 0, 0, 0, 0, bitmap);
    glDisable(GL_TEXTURE_1D);
    glFinish();
    expectFogged(pixelAt(25, 29), "image");
    expectFogged(pixelAt(35, 29), "bitmap");
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_FOG);
  const GLuint name = 4;
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Configs, SoftwareTextureState, ::testing::ValuesIn(everyStackConfig()), stackConfigName);

} // namespace
} // namespace software_texture_state_test
