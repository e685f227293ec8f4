// The fixture of the extension tests: a 64 x 64 RGBA window (or the size a
// derived fixture asks for) in one of the stack's configurations (both modes, with and without the texture chip, at
// 32 and 8 bits), window coordinates (glOrtho(0, width, 0, height, -1, 1)),
// dithering off, cleared black. Each extension the driver names gets a table
// of cases worked by hand from its text, since no reference renderer has
// these extensions.
#pragma once

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <string>

#include "mode_fixture.h"
#include "stack_config.h"

// An 8-bit channel as the window's buffer holds and reads it: at 8 bits per
// pixel (3-3-2) the nearest step of the channel's bits.
inline int channelAsHeld(int value, int bits) {
  const int top = (1 << bits) - 1;
  const int step = (value * top * 2 + 255) / (2 * 255);
  return (step * 255 * 2 + top) / (2 * top);
}

class ExtensionStack : public ConfiguredStack {
protected:
  static constexpr int kSize = 64;
  explicit ExtensionStack(int width = kSize, int height = kSize)
      : ConfiguredStack(width, height), windowWidth(width), windowHeight(height) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    usePixelWindow(windowWidth, windowHeight);
    glDisable(GL_DITHER);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  const int windowWidth, windowHeight;
  bool eightBits() const { return GetParam().bitsPerPixel == 8; }
  // Window pixel (x, y) of the read buffer as red, green, blue bytes.
  static std::array<int, 3> pixel(int x, int y) {
    GLubyte p[3] = {};
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  // The red, green and blue bytes the window shows for a worked colour:
  // exact at 32 bits, the 3-3-2 steps at 8.
  std::array<int, 3> held(std::array<int, 3> rgb) const {
    if (!eightBits()) return rgb;
    return {channelAsHeld(rgb[0], 3), channelAsHeld(rgb[1], 3), channelAsHeld(rgb[2], 2)};
  }
  // Whether a colour read back is a worked colour as the window holds it,
  // give or take two in each 8-bit channel before it is held (where the
  // driver's filters or lighting may round or truncate the other way; a
  // worked half-way value may land on either side of a 3-3-2 step).
  bool nearColour(std::array<int, 3> read, std::array<int, 3> worked) const {
    constexpr int kSlack = 2;
    for (int c = 0; c < 3; ++c) {
      bool found = false;
      for (int v = std::max(0, worked[c] - kSlack); v <= std::min(255, worked[c] + kSlack) && !found; ++v) {
        std::array<int, 3> probe = {0, 0, 0};
        probe[c] = v;
        found = held(probe)[c] == read[c];
      }
      if (!found) return false;
    }
    return true;
  }
  // Window rectangle [x0, x1) x [y0, y1) as a quad with texture
  // coordinates s0..s1, t0..t1 and r.
  static void texturedRect(float x0, float y0, float x1, float y1, float r = 0.0f) {
    glBegin(GL_QUADS);
    glTexCoord3f(0, 0, r), glVertex2f(x0, y0);
    glTexCoord3f(1, 0, r), glVertex2f(x1, y0);
    glTexCoord3f(1, 1, r), glVertex2f(x1, y1);
    glTexCoord3f(0, 1, r), glVertex2f(x0, y1);
    glEnd();
  }
};

// "r g b", for messages.
inline std::string colourText(const std::array<int, 3> &rgb) {
  return std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]);
}

#define INSTANTIATE_EVERY_CONFIG(suite)                                                                                \
  INSTANTIATE_TEST_SUITE_P(Configs, suite, ::testing::ValuesIn(everyStackConfig()), stackConfigName)
