#include "recording_gl.h"

#include <cstring>
#include <mutex>

#include "oglrt/oglrt.h"
#include "ogl_extensions.h"

namespace {

std::recursive_mutex lock;
RecordingGl state;

struct Client {
  int size = 3, stride = 12;
  const void *pointer = nullptr;
} vertexPointer, colorPointer;
unsigned currentColor = 0;

void note(const char *name, std::initializer_list<double> args, int drawn = -1) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  state.calls.push_back({name, args, GetCurrentThreadId(), drawn});
}

GLuint hardwareBuffer() { return note("glGetHardwareBufferVTEXT", {}), state.hardwareAnswer; }
GLuint createSurface(void **surface, GLuint planes) { return note("glCreateSurfaceVTEXT", {double(planes)}), 1; }
GLuint saveSurface(void *, GLint, GLint, GLsizei, GLsizei, GLuint) { return 1; }
GLuint restoreSurface(void *, GLint, GLint, GLsizei, GLsizei, GLuint) { return 1; }
GLuint freeSurface(void *surface) {
  note("glFreeSurfaceVTEXT", {});
  std::lock_guard<std::recursive_mutex> guard(lock);
  state.freedSurfaces.push_back(surface);
  return 1;
}

int describe(HDC, int format, UINT, PIXELFORMATDESCRIPTOR *pfd) {
  if (format < 1 || format > 2)
    return 0;
  if (pfd) {
    std::memset(pfd, 0, sizeof *pfd);
    pfd->nSize = sizeof *pfd;
    pfd->nVersion = 1;
    pfd->dwFlags = PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW | (format == 2 ? PFD_DOUBLEBUFFER : 0);
    pfd->iPixelType = PFD_TYPE_RGBA;
    pfd->cColorBits = BYTE(state.colorBits);
    pfd->cDepthBits = 24;
  }
  return 2;
}
BOOL setFormat(HDC, int format) {
  state.chosenFormat = format;
  return TRUE;
}
BOOL swap(HDC, BOOL *result) {
  ++state.swaps;
  *result = TRUE;
  return TRUE;
}

} // namespace

RecordingGl &recordingGl() { return state; }

void recordingGl_reset() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  state = RecordingGl{};
  vertexPointer = colorPointer = Client{};
  currentColor = 0;
  Win32KernelRoute route{};
  route.describePixelFormat = &describe;
  route.setPixelFormat = &setFormat;
  win32_setKernelRoute(&route);
  win32_setSwapHook(&swap);
}

std::vector<GlCall> recordingGl_callsOf(const std::string &name) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  std::vector<GlCall> out;
  for (const GlCall &c : state.calls)
    if (c.name == name)
      out.push_back(c);
  return out;
}

// WGL.
extern "C" HGLRC wglCreateContext(HDC) {
  static uintptr_t next = 0x100;
  HGLRC context = reinterpret_cast<HGLRC>(next += 0x10);
  note("wglCreateContext", {double(uintptr_t(context))});
  state.contexts.push_back(context);
  return context;
}
extern "C" BOOL wglMakeCurrent(HDC, HGLRC context) {
  note("wglMakeCurrent", {double(uintptr_t(context))});
  return context && state.makeCurrentFails ? FALSE : TRUE;
}
extern "C" BOOL wglDeleteContext(HGLRC context) {
  note("wglDeleteContext", {double(uintptr_t(context))});
  state.deletedContexts.push_back(context);
  return TRUE;
}
extern "C" FARPROC wglGetProcAddress(LPCSTR name) {
  note("wglGetProcAddress", {});
  state.procNames.push_back(name);
  if (!state.vendorFunctions)
    return nullptr;
  std::string n = name;
  if (n == "glGetHardwareBufferVTEXT")
    return reinterpret_cast<FARPROC>(&hardwareBuffer);
  if (n == "glCreateSurfaceVTEXT")
    return reinterpret_cast<FARPROC>(&createSurface);
  if (n == "glSaveSurfaceVTEXT")
    return reinterpret_cast<FARPROC>(&saveSurface);
  if (n == "glRestoreSurfaceVTEXT")
    return reinterpret_cast<FARPROC>(&restoreSurface);
  if (n == "glFreeSurfaceVTEXT")
    return reinterpret_cast<FARPROC>(&freeSurface);
  return nullptr;
}

// GL: plain calls noted with their arguments.
#define NOTE0(name) \
  extern "C" void name(void) { note(#name, {}); }
#define NOTE1(name, T1) \
  extern "C" void name(T1 a) { note(#name, {double(a)}); }
#define NOTE2(name, T1, T2) \
  extern "C" void name(T1 a, T2 b) { note(#name, {double(a), double(b)}); }
#define NOTE3(name, T1, T2, T3) \
  extern "C" void name(T1 a, T2 b, T3 c) { note(#name, {double(a), double(b), double(c)}); }
#define NOTE4(name, T1, T2, T3, T4) \
  extern "C" void name(T1 a, T2 b, T3 c, T4 d) { note(#name, {double(a), double(b), double(c), double(d)}); }

NOTE0(glFlush)
NOTE0(glLoadIdentity)
NOTE1(glEnable, GLenum)
NOTE1(glDisable, GLenum)
NOTE1(glShadeModel, GLenum)
NOTE1(glDepthFunc, GLenum)
NOTE1(glCullFace, GLenum)
NOTE1(glLineWidth, GLfloat)
NOTE1(glDrawBuffer, GLenum)
NOTE1(glClear, GLbitfield)
NOTE1(glClearStencil, GLint)
NOTE1(glClearDepth, GLclampd)
NOTE1(glMatrixMode, GLenum)
NOTE2(glPolygonMode, GLenum, GLenum)
NOTE2(glColorMaterial, GLenum, GLenum)
NOTE2(glBlendFunc, GLenum, GLenum)
NOTE2(glLineStipple, GLint, GLushort)
NOTE2(glPixelStorei, GLenum, GLint)
NOTE2(glHint, GLenum, GLenum)
NOTE3(glTexEnvi, GLenum, GLenum, GLint)
NOTE3(glTexParameteri, GLenum, GLenum, GLint)
NOTE4(glClearColor, GLclampf, GLclampf, GLclampf, GLclampf)
NOTE4(glViewport, GLint, GLint, GLsizei, GLsizei)

extern "C" void glPolygonStipple(const GLubyte *mask) {
  note("glPolygonStipple", {double(mask[0]), double(mask[1]), double(mask[4]), double(mask[124])});
}
extern "C" void glLoadMatrixf(const GLfloat *m) {
  note("glLoadMatrixf", {});
  std::lock_guard<std::recursive_mutex> guard(lock);
  state.lastMatrix.assign(m, m + 16);
}
extern "C" void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  note("glColor4ub", {double(r), double(g), double(b), double(a)});
  currentColor = unsigned(a) << 24 | unsigned(r) << 16 | unsigned(g) << 8 | b;
}
extern "C" void glEnableClientState(GLenum array) {
  note("glEnableClientState", {double(array)});
  if (array == GL_VERTEX_ARRAY)
    state.vertexArray = true;
  if (array == GL_COLOR_ARRAY)
    state.colorArray = true;
}
extern "C" void glDisableClientState(GLenum array) {
  note("glDisableClientState", {double(array)});
  if (array == GL_VERTEX_ARRAY)
    state.vertexArray = false;
  if (array == GL_COLOR_ARRAY)
    state.colorArray = false;
}
extern "C" void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
  note("glVertexPointer", {double(size), double(type), double(stride)});
  vertexPointer = {size, stride, pointer};
}
extern "C" void glColorPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
  note("glColorPointer", {double(size), double(type), double(stride)});
  colorPointer = {size, stride, pointer};
}
extern "C" void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void *) {
  note("glTexCoordPointer", {double(size), double(type), double(stride)});
}
extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  GlDrawn d{mode, first, count, vertexPointer.size, {}, {}, currentColor};
  for (int k = first; k < first + count; ++k) {
    if (state.vertexArray && vertexPointer.pointer) {
      const float *v = reinterpret_cast<const float *>(static_cast<const char *>(vertexPointer.pointer) +
                                                       size_t(k) * size_t(vertexPointer.stride));
      d.xyz.insert(d.xyz.end(), {v[0], v[1], vertexPointer.size > 2 ? v[2] : 0.0f});
    }
    if (state.colorArray && colorPointer.pointer) {
      const GLubyte *c = static_cast<const GLubyte *>(colorPointer.pointer) + size_t(k) * size_t(colorPointer.stride);
      d.colors.push_back(unsigned(c[0]) << 16 | unsigned(c[1]) << 8 | c[2]);
    }
  }
  std::lock_guard<std::recursive_mutex> guard(lock);
  state.draws.push_back(d);
  state.calls.push_back({"glDrawArrays", {double(mode), double(first), double(count)}, GetCurrentThreadId(),
                         int(state.draws.size() - 1)});
}
