// GL_WIN_overlay: wglCreateLayerContext(dc, 1) gives a colour-index context
// of the window's overlay plane; what it clears and draws lands in the
// overlay, whose pixels read back as indexes, and the main plane keeps its
// colour. A table of overlay programs with the indexes worked by hand, in
// every configuration.
#include <GL/gl.h>

#include <vector>

#include "extension_stack.h"

namespace overlay_extension_test {
namespace {

constexpr int kClearIndex = 0x3C, kDrawnIndex = 0x5A, kImageIndex = 0x21;
constexpr std::array<int, 3> kMainColour = {182, 73, 170};

struct Probe {
  int x, y, index;
};

struct Case {
  const char *name;
  void (*draw)();
  std::vector<Probe> probes;
};

const Case kCases[] = {
    {"a clear", [] {}, {{1, 1, kClearIndex}, {40, 40, kClearIndex}}},
    {"a rectangle",
     [] {
       glIndexi(kDrawnIndex);
       glRecti(8, 6, 30, 20);
     },
     {{8, 6, kDrawnIndex}, {29, 19, kDrawnIndex}, {30, 19, kClearIndex}, {8, 20, kClearIndex}}},
    {"an index image",
     [] {
       const GLubyte image[4] = {kImageIndex, kImageIndex, kImageIndex, kImageIndex};
       glRasterPos2i(40, 40);
       glDrawPixels(2, 2, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, image);
     },
     {{40, 40, kImageIndex}, {41, 41, kImageIndex}, {42, 41, kClearIndex}}},
};

class OverlayExtension : public ExtensionStack {
protected:
  void TearDown() override {
    if (overlay_) {
      wglMakeCurrent(window_.dc, window_.context);
      EXPECT_TRUE(wglDeleteContext(overlay_));
    }
    ExtensionStack::TearDown();
  }
  static int indexAt(int x, int y) {
    GLuint index = 0xFFFF;
    glReadPixels(x, y, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_INT, &index);
    return int(index);
  }
  HGLRC overlay_ = nullptr;
};

TEST_P(OverlayExtension, LayerContextDrawsTheOverlay) {
  glClearColor(float(kMainColour[0]) / 255, float(kMainColour[1]) / 255, float(kMainColour[2]) / 255, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  overlay_ = wglCreateLayerContext(window_.dc, 1);
  ASSERT_NE(overlay_, nullptr);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(wglMakeCurrent(window_.dc, overlay_));
    glViewport(0, 0, kSize, kSize);
    usePixelWindow(kSize, kSize);
    glClearIndex(float(kClearIndex));
    glClear(GL_COLOR_BUFFER_BIT);
    c.draw();
    glFinish();
    for (const Probe &p : c.probes) EXPECT_EQ(indexAt(p.x, p.y), p.index) << "(" << p.x << ", " << p.y << ")";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(wglMakeCurrent(window_.dc, window_.context));
    for (const Probe &p : c.probes) EXPECT_EQ(pixel(p.x, p.y), held(kMainColour)) << "main plane (" << p.x << ", " << p.y << ")";
  }
}

INSTANTIATE_EVERY_CONFIG(OverlayExtension);

} // namespace
} // namespace overlay_extension_test
