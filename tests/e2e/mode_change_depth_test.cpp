// Contexts carried across a display-mode change to another depth, on the
// whole stack in device-direct and pipeline mode: a double-buffered and a
// single-buffered window, each with its context current on the thread of a
// process of its own, made on a 32-bit desktop (8-8-8 formats) or on an
// 8-bit one (3-3-2 formats). In a mode of the other depth the format index
// names another format: what the contexts draw reaches no pixel of the board,
// inside their windows or round them, and binding and swapping them fail
// with ERROR_INVALID_PIXEL_FORMAT, whether they were bound again or not;
// a new context made there on the same window draws right. Once a mode of
// their own depth is back, the same contexts bind and draw right: colour,
// depth, stencil, a buffer region and the monitor.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/boot.h"
#include "mode_fixture.h"
#include "monitor_probe.h"
#include "ogl_extensions.h"
#include "sim_process.h"
#include "stereo_window.h"
#include "support/client_window.h"
#include "win32/win32_system.h"

// Its own namespace: the programs build as one unit.
namespace mode_change_depth {
namespace {

constexpr int kWidth = 40, kHeight = 32;
// The picture: the foreground square over window pixels [0, kSquare) both
// ways at depth 0.25 and stencil 1, the background elsewhere at depth 1 and
// stencil 0.
constexpr int kSquare = 12;
constexpr float kSquareZ = 0.5f; // object z of depth 0.25 under useWindowCoordinates
constexpr uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF}; // exact at 3-3-2 and at 8-8-8

struct Placed {
  const char *name;
  int x, y;
  bool doubleBuffered;
};
constexpr Placed kDouble{"double-buffered", 60, 60, true}, kSingle{"single-buffered", 160, 60, false};

struct Mode {
  int width, height, depth;
};

struct Picture {
  uint32_t background, foreground;
};

// Window pixel (x, y) of the depth buffer, and of the stencil buffer.
float readDepth(int x, int y) {
  GLfloat depth = -1.0f;
  glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  return depth;
}
uint32_t readStencil(int x, int y) {
  GLubyte stencil = 0xEE;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  return stencil;
}

// The picture into the colour buffer buffer names, with depth and stencil.
void drawPicture(GLenum buffer, const Picture &p) {
  glViewport(0, 0, kWidth, kHeight);
  useWindowCoordinates(kWidth, kHeight);
  clearColourBuffers(buffer, p.background);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColor3ub(GLubyte(p.foreground >> 16), GLubyte(p.foreground >> 8), GLubyte(p.foreground));
  glBegin(GL_QUADS);
  glVertex3f(0, 0, kSquareZ);
  glVertex3f(kSquare, 0, kSquareZ);
  glVertex3f(kSquare, kSquare, kSquareZ);
  glVertex3f(0, kSquare, kSquareZ);
  glEnd();
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glFinish();
}

constexpr std::pair<int, int> kInSquare[] = {{0, 0}, {kSquare - 1, kSquare - 1}, {5, 3}};
constexpr std::pair<int, int> kOutside[] = {{kSquare, 0}, {0, kSquare}, {kWidth - 1, kHeight - 1}, {30, 20}};

// The picture's colours in the colour buffer buffer names.
void expectColours(GLenum buffer, const Picture &p) {
  for (auto [x, y] : kInSquare) EXPECT_EQ(readColour(buffer, x, y), p.foreground) << "at " << x << ", " << y;
  for (auto [x, y] : kOutside) EXPECT_EQ(readColour(buffer, x, y), p.background) << "at " << x << ", " << y;
}

void expectDepthAndStencil() {
  for (auto [x, y] : kInSquare) {
    EXPECT_NEAR(readDepth(x, y), 0.25f, 1e-4f) << "at " << x << ", " << y;
    EXPECT_EQ(readStencil(x, y), 1u) << "at " << x << ", " << y;
  }
  for (auto [x, y] : kOutside) {
    EXPECT_NEAR(readDepth(x, y), 1.0f, 1e-4f) << "at " << x << ", " << y;
    EXPECT_EQ(readStencil(x, y), 0u) << "at " << x << ", " << y;
  }
}

// A buffer region of the colour buffer buffer names saved whole, the buffer
// cleared to another colour, and the region put back: the picture again.
void expectRegionRoundTrip(GLenum buffer, const Picture &p) {
  const auto newRegion = reinterpret_cast<OglNewBufferRegionFn>(wglGetProcAddress("glNewBufferRegion"));
  const auto readRegion = reinterpret_cast<OglReadBufferRegionFn>(wglGetProcAddress("glReadBufferRegion"));
  const auto drawRegion = reinterpret_cast<OglDrawBufferRegionFn>(wglGetProcAddress("glDrawBufferRegion"));
  const auto deleteRegion = reinterpret_cast<OglDeleteBufferRegionFn>(wglGetProcAddress("glDeleteBufferRegion"));
  ASSERT_TRUE(newRegion && readRegion && drawRegion && deleteRegion);
  void *const region = newRegion(buffer == GL_BACK ? 1 : 0); // back or front colour region
  ASSERT_NE(region, nullptr);
  readRegion(region, 0, 0, kWidth, kHeight);
  clearColourBuffers(buffer, 0xFFFFFF);
  drawRegion(region, 0, 0, kWidth, kHeight, 0, 0);
  glFinish();
  deleteRegion(region);
  SCOPED_TRACE("after a buffer region's round trip");
  expectColours(buffer, p);
}

// The raw pixels of the colour, depth and stencil planes over the window's
// client area and a margin round it.
std::vector<uint32_t> planesAround(Board *board, HWND window) {
  constexpr int kMargin = 6;
  const RECT client = lark_test::clientRectOnScreen(window);
  std::vector<uint32_t> pixels;
  for (BoardPlane plane : {BOARD_PLANE_COLOR0, BOARD_PLANE_COLOR1, BOARD_PLANE_DEPTH, BOARD_PLANE_STENCIL})
    for (int y = client.top - kMargin; y < client.bottom + kMargin; ++y)
      for (int x = client.left - kMargin; x < client.right + kMargin; ++x)
        pixels.push_back(board_pixel(board, plane, uint32_t(x), uint32_t(y)));
  return pixels;
}

// Parameters: pipeline mode, the desktop's depth the contexts are made at.
class ModeChangeDepth : public E2eStack, public ::testing::WithParamInterface<std::tuple<bool, int>> {
protected:
  bool pipeline() const { return std::get<0>(GetParam()); }
  int homeDepth() const { return std::get<1>(GetParam()); }
  int otherDepth() const { return homeDepth() == 32 ? 8 : 32; }
  void prepareRegistry() override { ASSERT_TRUE(setBoardConfiguration(true, homeDepth())); }
  void SetUp() override {
    E2eStack::SetUp();
    if (HasFatalFailure())
      return;
    forcePipeline(pipeline());
    double_ = std::make_unique<SimProcess>(621);
    single_ = std::make_unique<SimProcess>(622);
    double_->call([&](GlWindow &gl) {
      std::string error;
      ASSERT_TRUE(openGlWindow(&gl, kDouble.x, kDouble.y, kWidth, kHeight, &error)) << error;
    });
    single_->call([&](GlWindow &gl) {
      PIXELFORMATDESCRIPTOR want{};
      want.nSize = sizeof want;
      want.nVersion = 1;
      want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
      want.iPixelType = PFD_TYPE_RGBA;
      want.cColorBits = BYTE(homeDepth());
      want.cDepthBits = 24;
      want.cStencilBits = 4;
      std::string error;
      ASSERT_TRUE(workstation_openFormatWindow("e2e single", kSingle.x, kSingle.y, kWidth, kHeight, want, &gl.window,
                                               &gl.dc, &gl.context, &error))
          << error;
    });
    for (const Placed *w : {&kDouble, &kSingle})
      onWindow(*w, [&](GlWindow &) {
        GLboolean doubleBuffered = GL_FALSE;
        glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
        ASSERT_EQ(doubleBuffered == GL_TRUE, w->doubleBuffered) << w->name;
        GLint redBits = 0;
        glGetIntegerv(GL_RED_BITS, &redBits);
        ASSERT_EQ(redBits, homeDepth() == 32 ? 8 : 3) << w->name;
      });
  }
  void TearDown() override {
    endSimProcesses({&double_, &single_}, [](GlWindow &gl) { closeGlWindow(&gl); });
    E2eStack::TearDown();
  }
  template <typename Step> void onWindow(const Placed &w, Step step) {
    (&w == &kDouble ? double_ : single_)->call([&](GlWindow &gl) { step(gl); });
  }
  void setMode(const Mode &m) {
    DEVMODEW mode;
    eng_makeDevmode(&mode, m.width, m.height, m.depth, 60);
    ASSERT_TRUE(eng_setMode(&mode));
    ASSERT_EQ(int(pdev()->boardRecord->block.mode.bitsPerPixel), m.depth);
  }

  // The picture drawn by the context current on the window's thread: right
  // in its buffer, its depth and stencil, through a buffer region and, once
  // shown, on the monitor.
  void expectDrawsRight(const Placed &w, GlWindow &gl, const Picture &p) {
    SCOPED_TRACE(w.name);
    const GLenum buffer = w.doubleBuffered ? GL_BACK : GL_FRONT;
    drawPicture(buffer, p);
    expectColours(buffer, p);
    expectDepthAndStencil();
    expectRegionRoundTrip(buffer, p);
    if (w.doubleBuffered) {
      EXPECT_TRUE(SwapBuffers(gl.dc));
      glFinish();
      expectColours(GL_FRONT, p);
    }
    for (auto [x, y] : {kInSquare[0], kOutside[2]})
      EXPECT_EQ(monitorAt(board_, gl.window, x, y), readColour(GL_FRONT, x, y)) << "at " << x << ", " << y;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }

  // In a mode of the other depth, the context still current from before the
  // change: what it draws reaches no pixel in or round its window; its swap
  // and its bind fail with ERROR_INVALID_PIXEL_FORMAT, and a bind again
  // fails again; a new context on the window draws right.
  void expectRefusedButNewContextRight(const Placed &w, const Picture &p) {
    onWindow(w, [&](GlWindow &gl) {
      SCOPED_TRACE(w.name);
      ASSERT_EQ(wglGetCurrentContext(), gl.context);
      const std::vector<uint32_t> before = planesAround(board_, gl.window);
      drawPicture(w.doubleBuffered ? GL_BACK : GL_FRONT, p);
      EXPECT_TRUE(planesAround(board_, gl.window) == before) << "the context drew in a mode of another depth";
      SetLastError(0);
      EXPECT_FALSE(SwapBuffers(gl.dc));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
      for (int attempt = 0; attempt < 2; ++attempt) {
        SetLastError(0);
        EXPECT_FALSE(wglMakeCurrent(gl.dc, gl.context)) << "bind " << attempt + 1;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT) << "bind " << attempt + 1;
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
      }
      EXPECT_TRUE(planesAround(board_, gl.window) == before) << "a refused swap or bind changed pixels";

      SCOPED_TRACE("a new context in this mode");
      HGLRC fresh = wglCreateContext(gl.dc);
      ASSERT_NE(fresh, nullptr);
      ASSERT_TRUE(wglMakeCurrent(gl.dc, fresh));
      GLint redBits = 0;
      glGetIntegerv(GL_RED_BITS, &redBits);
      EXPECT_EQ(redBits, otherDepth() == 32 ? 8 : 3);
      expectDrawsRight(w, gl, Picture{p.foreground, p.background});
      EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
      EXPECT_TRUE(wglDeleteContext(fresh));
    });
  }

  // Back in a mode of the contexts' depth: each binds again and draws right.
  void expectBoundAndRight(const Placed &w, const Picture &p) {
    onWindow(w, [&](GlWindow &gl) {
      ASSERT_TRUE(wglMakeCurrent(gl.dc, gl.context)) << w.name;
      expectDrawsRight(w, gl, p);
    });
  }

  std::unique_ptr<SimProcess> double_, single_;
};

TEST_P(ModeChangeDepth, ContextsFailVisiblyInAModeOfAnotherDepthAndDrawRightOnceTheirsIsBack) {
  const int home = homeDepth(), other = otherDepth();
  // Each change to another depth is made with the contexts current and
  // just drawn; each change back finds them as that one left them. The
  // contexts are deleted in the last mode, of the other depth.
  const Mode modes[] = {
      {1024, 768, other}, {1024, 768, home}, {1280, 1024, other}, {1280, 1024, home}, {1024, 768, other}};
  int row = 0;
  const auto picture = [&] { return Picture{kColours[row % 3], kColours[(row + 1) % 3]}; };
  for (const Placed *w : {&kDouble, &kSingle}) expectBoundAndRight(*w, picture());
  for (const Mode &m : modes) {
    ++row;
    SCOPED_TRACE(testing::Message() << "after the change to " << m.width << " x " << m.height << " x " << m.depth);
    setMode(m);
    for (const Placed *w : {&kDouble, &kSingle}) {
      if (m.depth == home)
        expectBoundAndRight(*w, picture());
      else
        expectRefusedButNewContextRight(*w, picture());
    }
  }
  for (const Placed *w : {&kDouble, &kSingle})
    onWindow(*w, [&](GlWindow &gl) {
      EXPECT_TRUE(wglDeleteContext(gl.context)) << w->name;
      gl.context = nullptr;
    });
  EXPECT_EQ(counts().kernelContexts, 0u);
}

std::string depthName(const ::testing::TestParamInfo<std::tuple<bool, int>> &info) {
  return std::string(std::get<0>(info.param) ? "Pipeline" : "DeviceDirect") + "From" +
         std::to_string(std::get<1>(info.param)) + "Bits";
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeChangeDepth, ::testing::Combine(::testing::Bool(), ::testing::Values(32, 8)),
                         depthName);

} // namespace
} // namespace mode_change_depth
