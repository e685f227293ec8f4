// OpenGL set-up on the render thread: the pixel format, the context, the
// state the draw actions assume, the vendor surface functions with the
// hardware probe, the window update and the projection of device
// coordinates.
#include "varn_device.h"

#include <algorithm>
#include <cstring>

#include "drv_info.h"
#include "win32/win32_system.h"
#include "oglrt/oglrt.h"
#include "varn_stipples.h"

// Describes the wanted format, lets GDI pick the nearest one and sets it on hdc. The same pfd is
// passed to DescribePixelFormat, so after that call it holds the chosen format rather than the
// request.
bool VarnDevice::setupPixelFormat() {
  PIXELFORMATDESCRIPTOR pfd;
  std::memset(&pfd, 0, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_SUPPORT_OPENGL | (doubleBuffering ? PFD_DOUBLEBUFFER : 0);
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 24;
  int index = ChoosePixelFormat(hdc, &pfd);
  if (index == 0) {
    MessageBoxA(nullptr, "ChoosePixelFormat failed", "Error", MB_OK);
    return false;
  }
  if (DescribePixelFormat(hdc, index, sizeof pfd, &pfd) == 0) {
    MessageBoxA(nullptr, "DescribePixelFormat failed", "Error", MB_OK);
    return false;
  }
  // Tests the colour depth actually obtained, not the 24 bits asked for: a 32-bit format leaves
  // the flag false, a 24-bit one sets it. fastSurfaces() refuses the vendor surfaces while it is
  // set.
  noFastPixelPath = pfd.cColorBits != 16 && pfd.cColorBits != 32;
  if (!SetPixelFormat(hdc, index, &pfd)) {
    MessageBoxA(nullptr, "SetPixelFormat failed", "Error", MB_OK);
    return false;
  }
  return true;
}

namespace {
// 1 / (2^n - 1) and 2^n - 1 for a depth buffer of n bits (2 <= n <= 30).
int32_t depthRange(int n) { return int32_t((1u << n) - 1u); }
} // namespace

void VarnDevice::initContext() {
  setupPixelFormat();
  // The context this Init replaces (the probe's, on the desktop) goes
  // before the new one is made: one context per device, and the kernel
  // context the probe held is free again for the window's, so a device
  // that could probe can draw even when no other context is left.
  releaseGl();
  glContext = wglCreateContext(hdc);
  bool current = glContext && wglMakeCurrent(hdc, glContext);
  bool depthSetUp = true;
  if (!current) {
    // A context that was made but could not be made current is deleted here, so a non-null
    // glContext after this point means it was current.
    if (glContext)
      wglDeleteContext(glContext);
    glContext = nullptr;
  } else {
    // Needs the current context, as does the extension lookup after it, since wglGetProcAddress
    // answers for the current context.
    initGLState();
    if (bindVendorExtensions())
      glFlush();
    else
      depthSetUp = false;
  }
  if (depthSetUp) {
    int n = varnBufferDepthOption(this);
    if (n < 2) {
      depthScale = 0.0f;
      if (depthTestOn)
        setDepthTest(false);
    } else {
      // Scales device depths to 0..1: with n = 16 the range is 65535, so depth 65535 becomes 1.0.
      // Fewer than 2 bits counts as no depth buffer and gives scale 0.
      depthScale = 1.0f / float(depthRange(n));
      if (!depthTestOn)
        setDepthTest(true);
      maxDepth = double(depthRange(n));
    }
  }
  setupProjection();
}

// Keeps depthTestOn in step with GL; doDrawColorImage() turns the test off for its pixels and
// reads the flag to decide whether to turn it back on.
void VarnDevice::setDepthTest(bool on) {
  depthTestOn = on ? 1 : 0;
  if (on)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
}

// Sets each cached value together with the GL state it mirrors. flushBatch() skips the GL call
// when the cache already matches, so changing one without the other would leave later batches
// drawn with stale state. The stipple tables are filled first because the solid face pattern is
// loaded from them below.
void VarnDevice::initGLState() {
  varnFillLineStipples(lineStipples);
  varnExpandFacePatterns(face_patterns, faceStipples);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClearStencil(0);
  glClearDepth(1.0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_NORMALIZE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  cachedShadeModel = GL_FLAT;
  glShadeModel(GL_FLAT);
  setDepthTest(false);
  glDepthFunc(GL_LEQUAL);
  glCullFace(GL_BACK);
  glDisable(GL_CULL_FACE);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  colorMaterialOn = 0;
  glDisable(GL_COLOR_MATERIAL);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  cachedLineWidth = 0;
  glLineWidth(0.0f);
  cachedLinePattern = 0;
  glLineStipple(1, 0xFFFF);
  glDisable(GL_LINE_STIPPLE);
  cachedFacePattern = HT_FACE_PATTERN_SOLID;
  glPolygonStipple(reinterpret_cast<const GLubyte *>(faceStipples[HT_FACE_PATTERN_SOLID]));
  glDisable(GL_POLYGON_STIPPLE);
  disableLighting();
  // The depth buffer too: the window update switches the depth test on
  // (GL_LEQUAL), and a depth buffer left as the board had it would hide
  // every primitive behind whatever depths were there before.
  glDrawBuffer(GL_FRONT_AND_BACK);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDrawBuffer(GL_BACK);
  GdiFlush();
  glDisable(GL_ALPHA_TEST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glDisable(GL_TEXTURE_2D);
}

void VarnDevice::disableLighting() {
  glDisable(GL_LIGHTING);
  if (colorMaterialOn) {
    colorMaterialOn = 0;
    glDisable(GL_COLOR_MATERIAL);
  }
}

namespace {
const char kNoHardwareText[] =
    "Hardware acceleration not support at this resolution.  Either use Display Settings from the Control Panel "
    "to reselect another resolution or pixeldepth.  Or restart application with the ZEZ driver";

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence
// the cast of its address and the LocalFree. If no message is found text stays null and an empty
// box is shown.
void showDriverInfoError(DWORD code) {
  char *text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char *>(&text), 0, nullptr);
  MessageBoxA(nullptr, text ? text : "", "Video Driver Info Error", MB_ICONINFORMATION);
  LocalFree(text);
}
} // namespace

// Looks up the surface functions and probes the board. The result lands in varnHardwareStatus, 1
// for hardware and 2 for none, which HD_Device() checks before handing out a device. A failed
// driver query is only reported and does not change the answer.
bool VarnDevice::bindVendorExtensions() {
  if (varnFirstDevice) {
    VarnVideoDriverInfo info;
    DWORD code = getVideoDriverInfo(0, &info);
    freeVideoDriverInfo(&info);
    if (code != 0)
      showDriverInfoError(code);
  }
  glCreateSurfaceVTEXT = reinterpret_cast<OglCreateSurfaceFn>(wglGetProcAddress("glCreateSurfaceVTEXT"));
  glSaveSurfaceVTEXT = reinterpret_cast<OglSaveSurfaceFn>(wglGetProcAddress("glSaveSurfaceVTEXT"));
  glRestoreSurfaceVTEXT = reinterpret_cast<OglRestoreSurfaceFn>(wglGetProcAddress("glRestoreSurfaceVTEXT"));
  glFreeSurfaceVTEXT = reinterpret_cast<OglFreeSurfaceFn>(wglGetProcAddress("glFreeSurfaceVTEXT"));
  glGetHardwareBufferVTEXT =
      reinterpret_cast<OglGetHardwareBufferFn>(wglGetProcAddress("glGetHardwareBufferVTEXT"));
  GLuint answer = glGetHardwareBufferVTEXT ? glGetHardwareBufferVTEXT() : 0;
  if (answer != 0) {
    varnHardwareStatus = 1;
    // Bit 1 of the answer is the texture flag: 3 gives 1, while 1 gives 0.
    varnTextureHardware = (answer >> 1) & 1;
  } else {
    varnHardwareStatus = 2;
  }
  if (varnHardwareStatus == 2 && varnFirstDevice)
    MessageBoxA(nullptr, kNoHardwareText, "MARROWGATE HEIDI warning", MB_OK);
  return varnHardwareStatus == 1;
}

// Brings depth, size and projection into line with the host's current options. Depth values and
// scales are recomputed only when their inputs change; the projection is reloaded every time.
void VarnDevice::updateWindow() {
  resetCachedState();
  hdc = device_options.context_id;
  int n = varnBufferDepthOption(this);
  if (n != bufferDepth) {
    bufferDepth = n;
    if (n > 1) {
      depthScale = 1.0f / float(depthRange(n));
      maxDepth = double(depthRange(n));
    } else {
      depthScale = 0.0f;
    }
  }
  // At least 1, so the scale divisions below cannot divide by zero.
  int w = std::max(current_renderer_options.window_size.width, 1);
  int h = std::max(current_renderer_options.window_size.height, 1);
  if (w != windowWidth || h != windowHeight) {
    // Saved rectangles belong to the old window size. Images from earlier fast reads keep their
    // memory but draw nothing once their surface is gone.
    freeSurfaces(true);
    windowWidth = w;
    windowHeight = h;
    scaleX = 2.0f / float(w);
    scaleY = 2.0f / float(h);
    cachedTextureId = 0;
  }
  fastReadback = varnFastReadbackOption(this) ? 1 : 0;
  setupProjection();
}

// Maps device coordinates straight to clip space, with the origin at the lower left. For a width
// of 800, scaleX is 0.0025, so x = 400 gives 400 * 0.0025 - 1 = 0, the middle. The matrix is
// column-major, which puts the -1 offsets at 12 and 13.
void VarnDevice::setupProjection() {
  glViewport(0, 0, windowWidth, windowHeight);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  GLfloat m[16] = {};
  m[0] = scaleX;
  m[5] = scaleY;
  m[10] = depthScale;
  m[12] = -1.0f;
  m[13] = -1.0f;
  m[15] = 1.0f;
  // The depth test is set from bufferDepth whatever its state before; doDrawRectangle() relies on
  // this to undo its own forced enable.
  if (bufferDepth > 1) {
    depthTestOn = 1;
    glEnable(GL_DEPTH_TEST);
  } else {
    depthTestOn = 0;
    glDisable(GL_DEPTH_TEST);
    // Without a depth buffer every z is flattened to 0, so no vertex is clipped for its depth.
    m[10] = 0.0f;
  }
  glLoadMatrixf(m);
  glFlush();
}
