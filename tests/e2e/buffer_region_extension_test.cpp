// GL_KTX_buffer_region: glReadBufferRegion saves a rectangle of one buffer
// (front, back, depth or stencil) and glDrawBufferRegion puts the saved
// pixels back inside the rectangle it names, where they were saved from.
// The window holds green in its lower-left quarter and red elsewhere, with
// depth and stencil to match; after a save it is cleared, then restored
// whole or in part. A table of regions and rectangles with the pixels
// worked by hand, in every configuration. The surface save and restore
// functions, which move the same planes, on the colour planes of windows
// of either swap method.
#include <GL/gl.h>

#include "dsm_surface.h"
#include "extension_stack.h"
#include "monitor_probe.h"
#include "support/client_window.h"
#include "ogl_extensions.h"
#include "oglrt/oglrt.h"
#include "workstation.h"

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
    // Rectangles reaching past the saved one: its pixels inside them come
    // back, and none outside it.
    {"back, a square saved, restored from a row below it", kBackRegion, {8, 24, 16, 16}, {10, 23, 8, 8}},
    {"back, a square saved, restored past its width", kBackRegion, {8, 24, 16, 16}, {10, 26, 40, 8}},
    {"back, a square saved, restored inside it", kBackRegion, {8, 24, 16, 16}, {10, 26, 8, 8}},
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
  explicit BufferRegionExtension(int width = kSize, int height = kSize) : ExtensionStack(width, height) {}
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

// A pattern drawn into the plane of a region's type, saved, cleared and
// drawn back, in windows of several sizes; every pixel of the plane is
// compared.
class RegionPlanes : public BufferRegionExtension {
protected:
  static constexpr int kFirstWidth = 133, kFirstHeight = 64;
  RegionPlanes() : BufferRegionExtension(kFirstWidth, kFirstHeight) {}
  // Window coordinates for a window of width x height.
  void useWindow(int width, int height) {
    width_ = width, height_ = height;
    glViewport(0, 0, width, height);
    usePixelWindow(width, height);
  }
  // The window's client area resized and the context bound to it again.
  void resizeAndBind(int width, int height) {
    ASSERT_TRUE(lark_test::moveClientWindow(window_.window, 100, 80, width, height));
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    ASSERT_TRUE(wglMakeCurrent(window_.dc, window_.context));
    useWindow(width, height);
  }
  // Every pixel of the plane of a region's type: colour as 0xRRGGBB, depth
  // as the 32-bit value, stencil as the index.
  std::vector<uint32_t> read(GLenum type) const {
    const size_t n = size_t(width_) * size_t(height_);
    std::vector<uint32_t> values(n);
    if (type == kDepthRegion) {
      glReadPixels(0, 0, width_, height_, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, values.data());
    } else if (type == kStencilRegion) {
      std::vector<GLubyte> bytes(n);
      glReadPixels(0, 0, width_, height_, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, bytes.data());
      std::copy(bytes.begin(), bytes.end(), values.begin());
    } else {
      std::vector<GLubyte> rgb(3 * n);
      glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
      for (size_t i = 0; i < n; ++i)
        values[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    }
    return values;
  }
  // A pattern of the region's plane that differs from pixel to pixel and
  // from the cleared plane everywhere: colour with blue below half (the
  // clear is full blue), depth below 0.9 (the clear is 1), stencil 1 to 15
  // (the clear is 0).
  void drawPattern(GLenum type) const {
    const size_t n = size_t(width_) * size_t(height_);
    glRasterPos2i(0, 0);
    if (type == kDepthRegion) {
      std::vector<GLfloat> depths(n);
      for (size_t i = 0; i < n; ++i) depths[i] = 0.1f + 0.7f * float(i) / float(n);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_ALWAYS);
      glDrawPixels(width_, height_, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
      glDisable(GL_DEPTH_TEST);
    } else if (type == kStencilRegion) {
      std::vector<GLubyte> indexes(n);
      for (size_t i = 0; i < n; ++i) indexes[i] = GLubyte(1 + (i % size_t(width_) * 3 + i / size_t(width_) * 5) % 15);
      glDrawPixels(width_, height_, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, indexes.data());
    } else {
      std::vector<GLubyte> rgba(4 * n);
      for (size_t i = 0; i < n; ++i) {
        const size_t x = i % size_t(width_), y = i / size_t(width_);
        rgba[4 * i] = GLubyte(x * 37 + y * 11), rgba[4 * i + 1] = GLubyte(y * 53 + x * 5);
        rgba[4 * i + 2] = GLubyte((x + y) * 29 % 128), rgba[4 * i + 3] = 255;
      }
      glDrawPixels(width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
  }
  static void clearPlanes() {
    glClearColor(0, 0, 1, 0);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
  }
  // The pattern (drawn here unless it is drawn already) saved from saved,
  // the planes cleared and the region drawn with drawn: the window shows the
  // pattern exactly where the two rectangles overlap inside it, and the
  // cleared plane everywhere else.
  void saveClearDraw(GLenum type, Rect saved, Rect drawn, bool patternDrawn = false) {
    const GLenum buffer = type == kFrontRegion ? GL_FRONT : GL_BACK;
    glDrawBuffer(buffer);
    glReadBuffer(buffer);
    if (!patternDrawn) drawPattern(type);
    const std::vector<uint32_t> pattern = read(type);
    OglRegionHandle region = newRegion(type);
    ASSERT_NE(region, nullptr);
    readRegion(region, saved.x, saved.y, saved.width, saved.height);
    clearPlanes();
    const std::vector<uint32_t> cleared = read(type);
    drawRegion(region, drawn.x, drawn.y, drawn.width, drawn.height, 0, 0);
    glFinish();
    const std::vector<uint32_t> shown = read(type);
    deleteRegion(region);
    int wrong = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const size_t i = size_t(y) * size_t(width_) + size_t(x);
        if (saved.holds(x, y)) {
          ASSERT_NE(pattern[i], cleared[i]) << "the pattern is not drawn at (" << x << ", " << y << ")";
        }
        const uint32_t want = saved.holds(x, y) && drawn.holds(x, y) ? pattern[i] : cleared[i];
        if (shown[i] != want && ++wrong <= 4)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") shows " << std::hex << shown[i] << ", not " << want
                        << (want == pattern[i] ? " (saved)" : " (cleared)");
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  int width_ = kFirstWidth, height_ = kFirstHeight;
};

// Windows narrower than a board word among them; in each a rectangle saved
// inside the window and two reaching past its corners, drawn back with
// rectangles past each edge of the saved one, past two, past all four and
// the window's, inside it, wholly outside it and of no width.
TEST_P(RegionPlanes, ADrawRestoresTheSavedPixelsItOverlapsInsideTheWindowAndNothingElse) {
  const struct {
    int width, height;
  } windows[] = {{3, 9}, {5, 7}, {37, 21}, {133, 17}, {64, 48}};
  for (const auto &window : windows) {
    resizeAndBind(window.width, window.height);
    if (HasFatalFailure()) return;
    const int w = window.width, h = window.height;
    const Rect saves[] = {{w / 4, h / 4, std::max(1, w / 2), std::max(1, h / 2)}, {w - 2, h - 3, 7, 9}, {-2, -3, 5, 6}};
    for (const Rect &s : saves) {
      const struct {
        const char *name;
        Rect drawn;
      } draws[] = {
          {"the saved rectangle", s},
          {"inside it", {s.x + s.width / 4, s.y + s.height / 4, std::max(1, s.width / 2), std::max(1, s.height / 2)}},
          {"past its left edge", {s.x - 2, s.y, s.width, s.height}},
          {"past its right edge", {s.x + s.width / 2, s.y, s.width, s.height}},
          {"past its bottom edge", {s.x, s.y - 1, s.width, s.height}},
          {"past its top edge", {s.x, s.y + s.height / 2, s.width, s.height}},
          {"past its right and bottom edges", {s.x + 1, s.y - 1, s.width + 5, s.height}},
          {"past its left and top edges", {s.x - 3, s.y + 1, s.width, s.height + 4}},
          {"past every edge of it and of the window", {-4, -4, w + 8, h + 8}},
          {"wholly right of it", {s.x + s.width, s.y, 4, s.height}},
          {"wholly below it", {s.x, s.y - 3, s.width, 3}},
          {"of no width", {s.x, s.y, 0, s.height}},
      };
      for (const GLenum type : {kFrontRegion, kBackRegion, kDepthRegion, kStencilRegion})
        for (const auto &d : draws) {
          SCOPED_TRACE(testing::Message() << "window " << w << " x " << h << ", region type " << type << ", saved {"
                                          << s.x << ", " << s.y << ", " << s.width << ", " << s.height << "}, drawn "
                                          << d.name);
          saveClearDraw(type, s, d.drawn);
          if (HasFatalFailure()) return;
        }
    }
  }
}

// The window changes size while its context stays current (no new bind):
// a region read afterwards is saved from, and drawn back to, the rows it
// names in the window as it is now. The rectangles lie in rows the window
// showed before the change, so that the pattern drawn before it is there.
TEST_P(RegionPlanes, ARegionReadAfterTheWindowChangesSizeDrawsBackWhereItWasRead) {
  resizeAndBind(64, 48);
  if (HasFatalFailure()) return;
  const struct {
    int width, height;
    Rect saved, drawn;
  } cases[] = {
      {64, 32, {5, 4, 30, 20}, {5, 4, 30, 20}},
      {64, 32, {5, 4, 30, 20}, {20, 10, 40, 20}},
      {64, 90, {5, 50, 30, 30}, {5, 50, 30, 30}},
      {64, 90, {5, 50, 30, 30}, {0, 45, 20, 20}},
  };
  for (const GLenum type : {kBackRegion, kDepthRegion})
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << "window 64 x 48 made " << c.width << " x " << c.height << ", region type "
                                      << type);
      resizeAndBind(64, 48);
      if (HasFatalFailure()) return;
      glDrawBuffer(GL_BACK);
      drawPattern(type);
      glFinish();
      ASSERT_TRUE(lark_test::moveClientWindow(window_.window, 100, 80, c.width, c.height));
      useWindow(c.width, c.height);
      saveClearDraw(type, c.saved, c.drawn, true);
      if (HasFatalFailure()) return;
    }
}

INSTANTIATE_EVERY_CONFIG(RegionPlanes);

// glSaveSurfaceVTEXT and glRestoreSurfaceVTEXT of a colour plane in windows
// that swap by copy (the default) and by exchange (FastBufferSwaps), single-
// and double-buffered: a save changes no pixel the window holds or shows,
// and a restore gives back the buffer the plane names (the back plane the
// buffer the context reads and draws, the front plane the front buffer),
// which the monitor shows, a back buffer once it is swapped. Bands of whole
// channels, which 3-3-2 holds exactly.
class SavedColourSurfaces : public BufferRegionExtension {
protected:
  static constexpr int kWidth = 64, kHeight = 48;
  static constexpr uint32_t kCleared = 0xFFFFFF;
  // Red, blue and green bands from the bottom up.
  static uint32_t band(int y) {
    constexpr uint32_t kBands[3] = {0xFF0000, 0x0000FF, 0x00FF00};
    return kBands[y * 3 / kHeight];
  }
  void SetUp() override {
    BufferRegionExtension::SetUp();
    if (HasFatalFailure()) return;
    create = reinterpret_cast<OglCreateSurfaceFn>(wglGetProcAddress("glCreateSurfaceVTEXT"));
    save = reinterpret_cast<OglSaveSurfaceFn>(wglGetProcAddress("glSaveSurfaceVTEXT"));
    restore = reinterpret_cast<OglRestoreSurfaceFn>(wglGetProcAddress("glRestoreSurfaceVTEXT"));
    release = reinterpret_cast<OglFreeSurfaceFn>(wglGetProcAddress("glFreeSurfaceVTEXT"));
    ASSERT_TRUE(create && save && restore && release);
  }
  // A window beside the fixture's, of the pixel format the runtime chooses
  // for RGBA with or without a back buffer, current in window coordinates.
  void openWindow(GlWindow *gl, bool doubleBuffered) {
    PIXELFORMATDESCRIPTOR want{};
    want.nSize = sizeof want;
    want.nVersion = 1;
    want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (doubleBuffered ? PFD_DOUBLEBUFFER : 0);
    want.iPixelType = PFD_TYPE_RGBA;
    want.cColorBits = 24;
    std::string error;
    ASSERT_TRUE(workstation_openFormatWindow("surfaces", 300, 80, kWidth, kHeight, want, &gl->window, &gl->dc,
                                             &gl->context, &error))
        << error;
    GLboolean isDouble = !doubleBuffered;
    glGetBooleanv(GL_DOUBLEBUFFER, &isDouble);
    ASSERT_EQ(isDouble != GL_FALSE, doubleBuffered);
    glViewport(0, 0, kWidth, kHeight);
    usePixelWindow(kWidth, kHeight);
    glDisable(GL_DITHER);
  }
  static void drawBands() {
    for (int y = 0; y < kHeight; y += kHeight / 3) {
      const uint32_t c = band(y);
      glColor3ub(GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c));
      glRecti(0, y, kWidth, y + kHeight / 3);
    }
  }
  // Every pixel, 0xRRGGBB with rows up from the bottom: of the read buffer,
  // and as the monitor shows the window.
  static std::vector<uint32_t> bufferPixels() {
    std::vector<GLubyte> rgb(3 * kWidth * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return out;
  }
  std::vector<uint32_t> monitorPixels(HWND window) const {
    std::vector<uint32_t> out;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) out.push_back(monitorAt(board_, window, x, y) & 0xFFFFFF);
    return out;
  }
  // Counts the pixels of got that differ from want(x, y); the first few fail.
  template <typename Want> static void expectPixels(const char *what, const std::vector<uint32_t> &got, Want want) {
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t w = want(x, y), g = got[size_t(y) * kWidth + size_t(x)];
        if (g != w && ++wrong <= 3)
          ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << g << ", not " << w;
      }
    EXPECT_EQ(wrong, 0) << what;
  }
  // The bands drawn into buffer, the rectangle r saved from the plane, the
  // buffer cleared and the rectangle restored.
  void saveClearRestore(const GlWindow &gl, GLenum buffer, uint32_t plane, Rect r) {
    glDrawBuffer(buffer);
    glReadBuffer(buffer);
    drawBands();
    glFinish();
    const std::vector<uint32_t> drawn = bufferPixels(), shownBefore = monitorPixels(gl.window);
    expectPixels("the bands drawn", drawn, [](int, int y) { return band(y); });
    void *surface = nullptr;
    create(&surface, plane);
    ASSERT_NE(surface, nullptr);
    save(surface, r.x, r.y, r.width, r.height, plane);
    glFinish();
    expectPixels("the buffer after the save", bufferPixels(),
                 [&](int x, int y) { return drawn[size_t(y) * kWidth + x]; });
    expectPixels("the monitor after the save", monitorPixels(gl.window),
                 [&](int x, int y) { return shownBefore[size_t(y) * kWidth + x]; });
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    restore(surface, r.x, r.y, r.width, r.height, plane);
    glFinish();
    release(surface);
    const auto restored = [&](int x, int y) { return r.holds(x, y) ? band(y) : kCleared; };
    expectPixels("the buffer after the restore", bufferPixels(), restored);
    if (buffer == GL_BACK) {
      ASSERT_TRUE(SwapBuffers(gl.dc));
      glFinish();
    }
    expectPixels("the monitor after the restore", monitorPixels(gl.window), restored);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  OglCreateSurfaceFn create = nullptr;
  OglSaveSurfaceFn save = nullptr;
  OglRestoreSurfaceFn restore = nullptr;
  OglFreeSurfaceFn release = nullptr;
};

TEST_P(SavedColourSurfaces, ARestoreGivesBackTheNamedBufferUnderEitherSwapMethod) {
  // Off the board's words at 8 bits, across every band.
  const Rect r{5, 3, 50, 40};
  const struct {
    const char *name;
    const char *fastBufferSwaps; // null: the default
  } swaps[] = {{"copy swaps (the default)", nullptr}, {"exchange swaps", "TRUE"}};
  const struct {
    const char *name;
    bool doubleBuffered;
    GLenum buffer;
    uint32_t plane;
  } rows[] = {
      {"single-buffered, the colour plane", false, GL_FRONT, DSM_PLANE_BACK},
      {"single-buffered, the front plane", false, GL_FRONT, DSM_PLANE_FRONT},
      {"double-buffered, the back plane", true, GL_BACK, DSM_PLANE_BACK},
      {"double-buffered, the front plane", true, GL_FRONT, DSM_PLANE_FRONT},
  };
  for (const auto &swap : swaps) {
    if (swap.fastBufferSwaps) {
      ASSERT_TRUE(registry_->setDriverSetting("FastBufferSwaps", swap.fastBufferSwaps));
    }
    for (const bool doubleBuffered : {false, true}) {
      GlWindow gl;
      openWindow(&gl, doubleBuffered);
      // Twice over: a double-buffered window's back plane swaps, so under
      // exchange swaps the second time its buffers are the other way round.
      for (int pass = 0; pass < 2 && !HasFatalFailure(); ++pass)
        for (const auto &row : rows) {
          if (row.doubleBuffered != doubleBuffered) continue;
          SCOPED_TRACE(testing::Message() << swap.name << ", " << row.name << ", pass " << pass);
          saveClearRestore(gl, row.buffer, row.plane, r);
          if (HasFatalFailure()) break;
        }
      closeGlWindow(&gl);
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_EVERY_CONFIG(SavedColourSurfaces);

} // namespace
} // namespace buffer_region_extension_test
