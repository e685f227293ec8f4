// GL_WIN_swap_hint: glAddSwapHintRectWIN names the rectangles the next
// SwapBuffers must bring to the front; a swap with none brings the whole
// back buffer. Whatever lies outside the hints is the swap's choice, so
// only the hinted pixels are checked. A table of hint lists with the
// pixels worked by hand, in every configuration.
#include <GL/gl.h>

#include <vector>

#include "extension_stack.h"
#include "ogl_extensions.h"
#include "oglrt/oglrt.h"

namespace swap_hint_extension_test {
namespace {

struct Hint {
  int x, y, width, height;
};

struct Case {
  const char *name;
  std::vector<Hint> hints;
  std::vector<std::array<int, 2>> shown; // pixels that must show the new frame
};

const Case kCases[] = {
    {"no hint", {}, {{1, 1}, {32, 32}, {62, 62}}},
    {"one hint", {{8, 8, 16, 16}}, {{8, 8}, {23, 23}}},
    {"two hints", {{4, 4, 8, 8}, {40, 44, 12, 8}}, {{4, 4}, {11, 11}, {40, 44}, {51, 51}}},
    {"a hint left of and below the window", {{-5, -7, 20, 20}}, {{0, 0}, {14, 12}}},
};

class SwapHintExtension : public ExtensionStack {};

TEST_P(SwapHintExtension, HintedRectanglesReachTheFront) {
  const auto addHint = reinterpret_cast<OglAddSwapHintRectFn>(wglGetProcAddress("glAddSwapHintRectWIN"));
  ASSERT_NE(addHint, nullptr);
  glReadBuffer(GL_FRONT);
  int frame = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Alternate frames of red and green, swapped whole, then the next one
    // under the hints.
    const std::array<int, 3> colours[2] = {{255, 0, 0}, {0, 255, 0}};
    const std::array<int, 3> &before = colours[frame++ & 1], &after = colours[frame & 1];
    glClearColor(float(before[0]) / 255, float(before[1]) / 255, float(before[2]) / 255, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    SwapBuffers(window_.dc);
    glClearColor(float(after[0]) / 255, float(after[1]) / 255, float(after[2]) / 255, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    for (const Hint &h : c.hints) addHint(h.x, h.y, h.width, h.height);
    SwapBuffers(window_.dc);
    glFinish();
    for (const auto &p : c.shown) EXPECT_EQ(pixel(p[0], p[1]), held(after)) << "pixel (" << p[0] << ", " << p[1] << ")";
    // The hints were the one swap's: the next brings the whole frame.
    glClear(GL_COLOR_BUFFER_BIT);
    SwapBuffers(window_.dc);
    glFinish();
    EXPECT_EQ(pixel(62, 1), held(after));
    EXPECT_EQ(pixel(1, 62), held(after));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  glClearColor(0, 0, 0, 0);
}

INSTANTIATE_EVERY_CONFIG(SwapHintExtension);

} // namespace
} // namespace swap_hint_extension_test
