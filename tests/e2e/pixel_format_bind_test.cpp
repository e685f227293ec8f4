// A context is made current only on device contexts of the pixel format it
// was made for, on the whole stack: a double-buffered context on a
// single-buffered window and the other way round are refused, and leave the
// thread without a context whose GL calls could reach a pixel; on windows of
// its own format each context draws as that format says. Both modes, at 32
// and 8 bits.
#include <GL/gl.h>

#include <string>

#include "e2e_stack.h"
#include "monitor_probe.h"
#include "stack_config.h"
#include "workstation.h"

namespace pixel_format_bind {
namespace {

constexpr int kWidth = 48, kHeight = 32;

void clearTo(float r, float g, float b) {
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
}

// GL_DOUBLEBUFFER of the thread's context; 7 when no context answers.
int doubleBufferAnswer() {
  GLboolean answer = 7;
  glGetBooleanv(GL_DOUBLEBUFFER, &answer);
  return answer;
}

// The parameter's configuration with its double-buffered window (double_)
// and a single-buffered one (single_), whose context is current.
class PixelFormatBind : public ConfiguredStack {
protected:
  PixelFormatBind() : ConfiguredStack(kWidth, kHeight) {}
  void SetUp() override {
    ConfiguredStack::SetUp();
    if (HasFatalFailure()) return;
    PIXELFORMATDESCRIPTOR want{};
    want.nSize = sizeof want;
    want.nVersion = 1;
    want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL; // single-buffered
    want.iPixelType = PFD_TYPE_RGBA;
    want.cColorBits = 24;
    want.cDepthBits = 24;
    std::string error;
    ASSERT_TRUE(workstation_openFormatWindow("single", 220, 80, kWidth, kHeight, want, &single_.window, &single_.dc,
                                             &single_.context, &error))
        << error;
    ASSERT_NE(GetPixelFormat(single_.dc), GetPixelFormat(double_.dc));
  }
  void TearDown() override {
    closeGlWindow(&single_);
    ConfiguredStack::TearDown();
  }
  uint32_t shown(const GlWindow &gl) const { return monitorAt(board_, gl.window, kWidth / 2, kHeight / 2); }

  GlWindow &double_ = window_;
  GlWindow single_;
};

TEST_P(PixelFormatBind, AContextIsRefusedOnAWindowOfAnotherPixelFormat) {
  // Each window shows blue, drawn by its own context.
  ASSERT_TRUE(wglMakeCurrent(double_.dc, double_.context));
  clearTo(0, 0, 1);
  SwapBuffers(double_.dc);
  glFinish();
  ASSERT_TRUE(wglMakeCurrent(single_.dc, single_.context));
  clearTo(0, 0, 1);
  const uint32_t doubleBlue = shown(double_), singleBlue = shown(single_);

  const struct {
    const char *what;
    HDC dc;
    HGLRC context;
  } refused[] = {
      {"the double-buffered context on the single-buffered window", single_.dc, double_.context},
      {"the single-buffered context on the double-buffered window", double_.dc, single_.context},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(wglMakeCurrent(single_.dc, single_.context)); // the thread has a context before
    EXPECT_FALSE(wglMakeCurrent(c.dc, c.context));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
    EXPECT_EQ(doubleBufferAnswer(), 7) << "a context answered after the refusal";
    clearTo(1, 0, 0);
    EXPECT_EQ(shown(double_), doubleBlue);
    EXPECT_EQ(shown(single_), singleBlue);
  }

  // On their own windows: the double-buffered context's clear shows at its
  // swap, the single-buffered context's at once.
  ASSERT_TRUE(wglMakeCurrent(double_.dc, double_.context));
  EXPECT_EQ(doubleBufferAnswer(), GL_TRUE);
  clearTo(0, 1, 0);
  EXPECT_EQ(shown(double_), doubleBlue) << "the clear reached the front buffer";
  SwapBuffers(double_.dc);
  glFinish();
  EXPECT_NE(shown(double_), doubleBlue) << "the swap showed nothing";
  ASSERT_TRUE(wglMakeCurrent(single_.dc, single_.context));
  EXPECT_EQ(doubleBufferAnswer(), GL_FALSE);
  clearTo(0, 1, 0);
  EXPECT_NE(shown(single_), singleBlue);

  // Another window of the same pixel format takes the context.
  GlWindow other;
  other.window = lark_test::createClientWindow("same format", 100, 160, kWidth, kHeight);
  ASSERT_NE(other.window, nullptr);
  other.dc = GetDC(other.window);
  ASSERT_TRUE(SetPixelFormat(other.dc, GetPixelFormat(double_.dc), nullptr));
  EXPECT_TRUE(wglMakeCurrent(other.dc, double_.context));
  EXPECT_EQ(wglGetCurrentContext(), double_.context);
  wglMakeCurrent(nullptr, nullptr);
  closeGlWindow(&other);
}

INSTANTIATE_TEST_SUITE_P(Configs, PixelFormatBind, ::testing::ValuesIn(bothModesAt32And8Bits()), stackConfigName);

} // namespace
} // namespace pixel_format_bind
