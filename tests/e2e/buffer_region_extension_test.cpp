// GL_KTX_buffer_region: glReadBufferRegion saves a rectangle of one buffer
// (front, back, depth or stencil) and glDrawBufferRegion puts the saved
// pixels back inside the rectangle it names, where they were saved from.
// The window holds green in its lower-left quarter and red elsewhere, with
// depth and stencil to match; after a save it is cleared, then restored
// whole or in part. A table of regions and rectangles with the pixels
// worked by hand, in every configuration.
#include <GL/gl.h>

#include "extension_stack.h"
#include "ogl_extensions.h"
#include "oglrt/oglrt.h"

namespace buffer_region_extension_test {
namespace {

constexpr GLenum kFrontRegion = 0, kBackRegion = 1, kDepthRegion = 2, kStencilRegion = 3;

struct Rect {
  int x, y, width, height;
  bool holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct Case {
  const char *name;
  GLenum type;
  Rect saved, restored;
};

const Case kCases[] = {
    {"back, whole window", kBackRegion, {0, 0, 64, 64}, {0, 0, 64, 64}},
    {"back, saved whole, lower-left quarter restored", kBackRegion, {0, 0, 64, 64}, {0, 0, 32, 32}},
    {"back, saved whole, a middle square restored", kBackRegion, {0, 0, 64, 64}, {20, 24, 24, 16}},
    {"back, a square saved and restored", kBackRegion, {8, 8, 16, 16}, {8, 8, 16, 16}},
    {"back, a square saved, its upper rows restored", kBackRegion, {8, 8, 40, 40}, {8, 30, 40, 18}},
    {"front, whole window", kFrontRegion, {0, 0, 64, 64}, {0, 0, 64, 64}},
    {"front, saved whole, lower-left quarter restored", kFrontRegion, {0, 0, 64, 64}, {0, 0, 32, 32}},
    {"depth, whole window", kDepthRegion, {0, 0, 64, 64}, {0, 0, 64, 64}},
    {"depth, saved whole, a middle square restored", kDepthRegion, {0, 0, 64, 64}, {20, 24, 24, 16}},
    {"stencil, whole window", kStencilRegion, {0, 0, 64, 64}, {0, 0, 64, 64}},
    {"stencil, saved whole, a middle square restored", kStencilRegion, {0, 0, 64, 64}, {20, 24, 24, 16}},
    // Edges off the planes' words and transfer units: the pixels just left
    // and right of the rectangle keep what the window holds.
    {"back, saved whole, restored from 22 columns in", kBackRegion, {0, 0, 64, 64}, {22, 24, 21, 16}},
    {"front, saved whole, restored from 22 columns in", kFrontRegion, {0, 0, 64, 64}, {22, 24, 21, 16}},
    {"back, a square saved, restored from 5 columns into it", kBackRegion, {8, 8, 40, 40}, {13, 10, 30, 20}},
    {"depth, saved whole, restored from 22 columns in", kDepthRegion, {0, 0, 64, 64}, {22, 24, 21, 16}},
    {"stencil, saved whole, restored from 3 columns in", kStencilRegion, {0, 0, 64, 64}, {3, 4, 30, 30}},
    {"stencil, saved whole, 2 columns restored from 22 in", kStencilRegion, {0, 0, 64, 64}, {22, 24, 2, 16}},
};

// Object z 0.5 is depth 0.25, -0.5 is 0.75; stencil 1 and 2.
constexpr float kGreenZ = 0.5f, kRedZ = -0.5f;
constexpr int kSamples[][2] = {{4, 4},   {28, 28}, {31, 31}, {32, 32}, {10, 40}, {40, 10}, {60, 60}, {20, 24},
                               {43, 39}, {44, 40}, {8, 8},   {23, 23}, {24, 24}, {30, 30}, {47, 47}, {48, 48},
                               {16, 26}, {21, 25}, {22, 25}, {23, 27}, {42, 30}, {43, 30}, {0, 12},  {2, 10},
                               {3, 10},  {32, 20}, {33, 20}, {8, 12},  {12, 12}, {13, 12}, {42, 28}, {43, 29}};

bool greenAt(int x, int y) { return x < 32 && y < 32; }

class BufferRegionExtension : public ExtensionStack {
protected:
  explicit BufferRegionExtension(int width = kSize) : ExtensionStack(width, kSize) {}
  void SetUp() override {
    ExtensionStack::SetUp();
    if (HasFatalFailure()) return;
    newRegion = reinterpret_cast<OglNewBufferRegionFn>(wglGetProcAddress("glNewBufferRegion"));
    readRegion = reinterpret_cast<OglReadBufferRegionFn>(wglGetProcAddress("glReadBufferRegion"));
    drawRegion = reinterpret_cast<OglDrawBufferRegionFn>(wglGetProcAddress("glDrawBufferRegion"));
    deleteRegion = reinterpret_cast<OglDeleteBufferRegionFn>(wglGetProcAddress("glDeleteBufferRegion"));
    ASSERT_TRUE(newRegion && readRegion && drawRegion && deleteRegion);
  }
  // Green, depth 0.25 and stencil 1 in the lower-left quarter; red, depth
  // 0.75 and stencil 2 elsewhere; into the buffer glDrawBuffer names.
  static void drawScene() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 2, 0xFF);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    glColor3ub(255, 0, 0);
    glBegin(GL_QUADS);
    glVertex3f(0, 0, kRedZ), glVertex3f(64, 0, kRedZ), glVertex3f(64, 64, kRedZ), glVertex3f(0, 64, kRedZ);
    glEnd();
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glColor3ub(0, 255, 0);
    glBegin(GL_QUADS);
    glVertex3f(0, 0, kGreenZ), glVertex3f(32, 0, kGreenZ), glVertex3f(32, 32, kGreenZ), glVertex3f(0, 32, kGreenZ);
    glEnd();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
  }
  // What a pixel shows of the region's buffer: 1 green, 2 red, 0 cleared.
  static int shown(GLenum type, int x, int y) {
    if (type == kDepthRegion) {
      GLfloat d = -1;
      glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
      return d < 0.4f ? 1 : d < 0.9f ? 2 : 0;
    }
    if (type == kStencilRegion) {
      GLubyte s = 9;
      glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
      return s;
    }
    const std::array<int, 3> p = pixel(x, y);
    return p[1] > 128 ? 1 : p[0] > 128 ? 2 : p[2] > 128 ? 0 : -1;
  }
  OglNewBufferRegionFn newRegion = nullptr;
  OglReadBufferRegionFn readRegion = nullptr;
  OglDrawBufferRegionFn drawRegion = nullptr;
  OglDeleteBufferRegionFn deleteRegion = nullptr;
};

TEST_P(BufferRegionExtension, RestoresTheSavedPixelsInsideTheRectangle) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const GLenum buffer = c.type == kFrontRegion ? GL_FRONT : GL_BACK;
    glDrawBuffer(buffer);
    glReadBuffer(buffer);
    drawScene();
    OglRegionHandle region = newRegion(c.type);
    ASSERT_NE(region, nullptr);
    readRegion(region, c.saved.x, c.saved.y, c.saved.width, c.saved.height);
    glClearColor(0, 0, 1, 0);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    drawRegion(region, c.restored.x, c.restored.y, c.restored.width, c.restored.height, 0, 0);
    glFinish();
    for (const auto &s : kSamples) {
      const int x = s[0], y = s[1];
      const bool back = c.restored.holds(x, y) && c.saved.holds(x, y);
      EXPECT_EQ(shown(c.type, x, y), back ? (greenAt(x, y) ? 1 : 2) : 0) << "pixel (" << x << ", " << y << ")";
    }
    deleteRegion(region);
    glClearColor(0, 0, 0, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

INSTANTIATE_EVERY_CONFIG(BufferRegionExtension);

// A stencil region of a window wider than 64 pixels: the saved plane's rows
// are wider than its transfer unit, so a restore far into them moves its
// plane address by whole words of saved pixels. The columns hold stencil
// 1 to 15 in turn (the window has 4 stencil bits), so a restore that read
// columns some words off shows other values.
class WideStencilRegion : public BufferRegionExtension {
protected:
  static constexpr int kWide = 160;
  WideStencilRegion() : BufferRegionExtension(kWide) {}
  static int stencilOf(int x) { return 1 + x % 15; }
  static void drawColumns() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    for (int x = 0; x < kWide; ++x) {
      glStencilFunc(GL_ALWAYS, stencilOf(x), 0xFF);
      glBegin(GL_QUADS);
      glVertex2f(float(x), 0), glVertex2f(float(x + 1), 0), glVertex2f(float(x + 1), kSize), glVertex2f(float(x), kSize);
      glEnd();
    }
    glDisable(GL_STENCIL_TEST);
  }
};

TEST_P(WideStencilRegion, RestoresTheSavedStencilFarIntoTheRows) {
  GLint bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  ASSERT_GE(bits, 4);
  const struct {
    const char *name;
    Rect restored;
  } cases[] = {
      {"from 72 columns in", {72, 8, 40, 30}},
      {"from 70 columns in, edges off the words", {70, 10, 83, 21}},
      {"from 130 columns in to the right edge", {130, 0, 30, 64}},
      {"from 3 columns in across the whole width", {3, 20, 155, 4}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    drawColumns();
    OglRegionHandle region = newRegion(kStencilRegion);
    ASSERT_NE(region, nullptr);
    readRegion(region, 0, 0, kWide, kSize);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    drawRegion(region, c.restored.x, c.restored.y, c.restored.width, c.restored.height, 0, 0);
    glFinish();
    const Rect &r = c.restored;
    for (const int y : {r.y - 1, r.y, r.y + r.height / 2, r.y + r.height - 1, r.y + r.height}) {
      if (y < 0 || y >= kSize) continue;
      GLubyte row[kWide] = {};
      glReadPixels(0, y, kWide, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, row);
      for (int x = 0; x < kWide; ++x)
        EXPECT_EQ(int(row[x]), r.holds(x, y) ? stencilOf(x) : 0) << "pixel (" << x << ", " << y << ")";
    }
    deleteRegion(region);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

INSTANTIATE_EVERY_CONFIG(WideStencilRegion);

} // namespace
} // namespace buffer_region_extension_test
