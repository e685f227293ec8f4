// Per-fragment operations, clears and the accumulation buffer through the
// whole stack, in device-direct and pipeline mode, at 32 and at 8 bits per
// pixel and (where the path changes) with and without the texture chip:
// cases generated programs found wrong, each checked against the GL rule.
#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "mode_fixture.h"
#include "stack_config.h"

namespace found_fragments_test {
namespace {

constexpr int kWidth = 64, kHeight = 48;

using Rgb = std::array<float, 3>;

// Level k of channel c on the steps of the 3-3-2 format (sevenths for red
// and green, thirds for blue), which every window format holds closely.
float level(int c, int k) { return float(k) / (c == 2 ? 3.0f : 7.0f); }

// One window of kWidth x kHeight in window coordinates (object x, y are
// window pixels, object z is minus the eye's z), in the parameter's mode.
class FragmentStack : public ConfiguredStack {
protected:
  FragmentStack() : ConfiguredStack(kWidth, kHeight) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    usePixelWindow(kWidth, kHeight);
    glGetIntegerv(GL_RED_BITS, &bits_[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits_[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits_[2]);
    ASSERT_GT(bits_[0], 0);
  }
  // The largest value of channel c in the window.
  int largest(int c) const { return (1 << bits_[c]) - 1; }
  // Window pixel (x, y) against want, each channel within a level of an
  // 8-bit channel (conversions may truncate) or half a step of a narrower
  // one (a 3-3-2 channel holds the step exactly); empty when it matches.
  std::string wrongPixel(int x, int y, const Rgb &want) const {
    GLubyte got[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
    std::ostringstream wrong;
    for (int c = 0; c < 3; ++c) {
      const float gotLevel = float(got[c]) * float(largest(c)) / 255.0f;
      const float wantLevel = want[size_t(c)] * float(largest(c));
      if (std::fabs(gotLevel - wantLevel) > (largest(c) >= 255 ? 1.0f : 0.5f))
        wrong << " channel " << c << " at (" << x << "," << y << ") " << int(got[c]) << " not " << want[size_t(c)];
    }
    return wrong.str();
  }
  GLint bits_[3] = {};
};

// glAccum(GL_RETURN) writes the channels the colour write mask opens and
// leaves the others as they were, whatever mask the last change of draw
// buffer found.
TEST_P(FragmentStack, AccumReturnWritesOnlyTheChannelsTheColourMaskOpens) {
  struct Case {
    const char *name;
    std::array<GLboolean, 3> maskAtDrawBuffer; // the mask when glDrawBuffer is called
    std::array<GLboolean, 3> mask;             // the mask at the return
  };
  const Case cases[] = {
      {"green closed", {1, 1, 1}, {1, 0, 1}},
      {"red and blue closed", {1, 1, 1}, {0, 1, 0}},
      {"all closed", {1, 1, 1}, {0, 0, 0}},
      {"opened again after a draw buffer under a partial mask", {0, 1, 0}, {1, 1, 1}},
      {"blue opened after a draw buffer with blue closed", {1, 1, 0}, {0, 0, 1}},
  };
  const Rgb window = {level(0, 2), level(1, 5), level(2, 1)};
  const Rgb accum = {level(0, 7), level(1, 3), level(2, 2)};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(window[0], window[1], window[2], 1);
    glClearAccum(accum[0], accum[1], accum[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    glColorMask(k.maskAtDrawBuffer[0], k.maskAtDrawBuffer[1], k.maskAtDrawBuffer[2], GL_TRUE);
    glDrawBuffer(GL_BACK);
    glColorMask(k.mask[0], k.mask[1], k.mask[2], GL_TRUE);
    glAccum(GL_RETURN, 1.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    Rgb want;
    for (size_t c = 0; c < 3; ++c) want[c] = k.mask[c] ? accum[c] : window[c];
    for (const auto &[x, y] : {std::pair{0, 0}, std::pair{kWidth / 2, kHeight / 3}, std::pair{kWidth - 1, kHeight - 1}})
      EXPECT_EQ(wrongPixel(x, y, want), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// A rectangle lying on the near or on the far plane of the view volume is
// inside it, whatever the depth range: it is drawn, at window depth n (near)
// or f (far).
TEST_P(FragmentStack, PrimitivesOnTheNearAndFarPlanesDrawUnderEveryDepthRange) {
  const std::pair<double, double> ranges[] = {{0.5, 0.75}, {1.0, 0.5}, {0.75, 0.5}, {1.0, 0.25}, {0.25, 1.0},
                                              {0.3, 0.6}, {0.0, 1.0}, {1.0, 0.0}};
  struct Plane {
    const char *name;
    float objectZ; // under glOrtho(..., -1, 1): +1 is the near plane, -1 the far one
    bool near;
  };
  const Plane planes[] = {{"near", 1.0f, true}, {"far", -1.0f, false}};
  const Rgb colour = {level(0, 5), level(1, 2), level(2, 3)};
  for (const auto &[n, f] : ranges)
    for (const Plane &plane : planes) {
      SCOPED_TRACE(std::string(plane.name) + " plane, depth range " + std::to_string(n) + " " + std::to_string(f));
      glDepthRange(0, 1);
      glClearColor(0, 0, 0, 0);
      glClearDepth(1.0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_ALWAYS);
      glDepthRange(n, f);
      glColor3f(colour[0], colour[1], colour[2]);
      glLoadIdentity();
      glTranslatef(0, 0, plane.objectZ);
      glRectf(4, 4, 28, 20);
      glLoadIdentity();
      glDisable(GL_DEPTH_TEST);
      EXPECT_EQ(wrongPixel(16, 12, colour), "");
      GLfloat depth = -1;
      glReadPixels(16, 12, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
      EXPECT_NEAR(depth, plane.near ? n : f, 1.0 / (1 << 20));
    }
  glDepthRange(0, 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The stencil operations work on the window's stencil bits: increment
// saturates at the largest value they hold, decrement at 0, and invert
// flips those bits; all under the stencil write mask.
TEST_P(FragmentStack, StencilOperationsSaturateAtTheWindowsStencilBits) {
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  ASSERT_GT(stencilBits, 0);
  const GLuint largest = (1u << stencilBits) - 1;
  struct Case {
    const char *name;
    GLenum op;
    GLuint start, writeMask;
  };
  const Case cases[] = {
      {"increment at the largest value", GL_INCR, largest, ~0u},
      {"increment below it", GL_INCR, largest - 1, ~0u},
      {"increment at the largest value, masked", GL_INCR, largest, 0x3},
      {"decrement at 0", GL_DECR, 0, ~0u},
      {"decrement", GL_DECR, 9 & largest, ~0u},
      {"invert", GL_INVERT, 5, ~0u},
      {"invert, masked", GL_INVERT, 5, 0x6},
  };
  auto applied = [largest](GLenum op, GLuint v) -> GLuint {
    switch (op) {
    case GL_INCR: return v < largest ? v + 1 : v;
    case GL_DECR: return v > 0 ? v - 1 : 0;
    default: return ~v & largest;
    }
  };
  enum Primitive { Rectangle, Point };
  for (const Case &k : cases)
    for (Primitive primitive : {Rectangle, Point}) {
      SCOPED_TRACE(std::string(k.name) + (primitive == Point ? ", point" : ", rectangle"));
      glStencilMask(~0u);
      glClearStencil(GLint(k.start));
      glClear(GL_STENCIL_BUFFER_BIT);
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_ALWAYS, 0, ~0u);
      glStencilOp(GL_KEEP, GL_KEEP, k.op);
      glStencilMask(k.writeMask);
      if (primitive == Rectangle) {
        glRectf(4, 4, 20, 20);
      } else {
        glPointSize(3);
        glBegin(GL_POINTS);
        glVertex2f(10.5f, 10.5f);
        glEnd();
        glPointSize(1);
      }
      glDisable(GL_STENCIL_TEST);
      glStencilMask(~0u);
      GLubyte stencil = 0xCD;
      glReadPixels(10, 10, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
      const GLuint want = ((applied(k.op, k.start) & k.writeMask) | (k.start & ~k.writeMask)) & largest;
      EXPECT_EQ(GLuint(stencil), want);
    }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Modes, FragmentStack,
                         ::testing::ValuesIn(bothModesAt32And8Bits()), stackConfigName);

// The same cases where the texture chip changes the path: without it the
// device module textures fragments itself and hands the board finished
// pixels.
class TexturedFragmentStack : public FragmentStack {};

// A primitive textured by one texel stores the texture environment's colour
// (GL's REPLACE, MODULATE, DECAL and BLEND) at the window's nearest step,
// with or without the texture chip.
TEST_P(TexturedFragmentStack, TexturedPrimitivesStoreTheEnvironmentsColourAtTheNearestStep) {
  const GLubyte texelBytes[4] = {73, 182, 170, 150};
  std::array<float, 4> texel;
  for (size_t c = 0; c < 4; ++c) texel[c] = float(texelBytes[c]) / 255.0f;
  const std::array<float, 4> fragment = {level(0, 6), level(1, 2), level(2, 1), 0.75f};
  const GLfloat envColour[4] = {level(0, 5), level(1, 5), level(2, 0), 0.5f};
  struct Case {
    const char *name;
    GLint mode;
    Rgb (*colour)(const std::array<float, 4> &f, const std::array<float, 4> &t, const GLfloat *c);
  };
  const Case cases[] = {
      {"replace", GL_REPLACE, [](const auto &, const auto &t, const GLfloat *) { return Rgb{t[0], t[1], t[2]}; }},
      {"modulate", GL_MODULATE,
       [](const auto &f, const auto &t, const GLfloat *) { return Rgb{f[0] * t[0], f[1] * t[1], f[2] * t[2]}; }},
      {"decal", GL_DECAL,
       [](const auto &f, const auto &t, const GLfloat *) {
         Rgb out;
         for (size_t c = 0; c < 3; ++c) out[c] = f[c] * (1 - t[3]) + t[c] * t[3];
         return out;
       }},
      {"blend", GL_BLEND,
       [](const auto &f, const auto &t, const GLfloat *cc) {
         Rgb out;
         for (size_t c = 0; c < 3; ++c) out[c] = f[c] * (1 - t[c]) + cc[c] * t[c];
         return out;
       }},
  };
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLuint texture = bindNearestTexture(1, 1, texelBytes);
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
  // Dithering may take either neighbouring step.
  glDisable(GL_DITHER);
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, k.mode);
    glEnable(GL_TEXTURE_2D);
    glColor4f(fragment[0], fragment[1], fragment[2], fragment[3]);
    glBegin(GL_QUADS);
    for (const auto &[x, y] : {std::pair{4, 4}, std::pair{28, 4}, std::pair{28, 20}, std::pair{4, 20}}) {
      glTexCoord2f(0.5f, 0.5f);
      glVertex2i(x, y);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(wrongPixel(16, 12, k.colour(fragment, texel, envColour)), "");
  }
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Modes, TexturedFragmentStack,
                         ::testing::ValuesIn(everyStackConfigAndFourBits(false)), stackConfigName);

} // namespace
} // namespace found_fragments_test
