/*
 * Implements the GL, WGL and vendor surface functions in memory: a call is logged in one shared
 * state, and those that move pixels also work on a simulated frame buffer. Ordinary GL calls land
 * here by name, while the surface functions are reached through wglGetProcAddress.
 * recordingGl_reset has to run first, as it installs the pixel-format route and the swap hook, and
 * the frame buffer has no pixels until glViewport gives it a size. Pointer, raster and colour
 * calls leave values behind that later draws pick up. Tests then read the log, the draws and the
 * pixels.
 */
#include "recording_gl.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "oglrt/oglrt.h"
#include "ogl_extensions.h"

namespace {

// Held while the log grows or a block of pixels is copied. The accessors that hand out references,
// recordingGl and the pixel and depth ones, do not take it.
std::recursive_mutex lock;
RecordingGl state;

// The arguments of the last pointer call for an array. Only the address is kept: the memory behind
// it is read when glDrawArrays runs, so it has to be valid then. The stride is in bytes.
struct Client {
  int size = 3, stride = 12;
  const void *pointer = nullptr;
} vertexPointer, colorPointer, texCoordPointer;
unsigned currentColor = 0;
// Where glDrawPixels puts the lower left pixel of its image. The z of glRasterPos3i is logged but
// plays no part in drawing.
int rasterX = 0, rasterY = 0;
// One flag for the four channels: it is true when at least one of them may be written, so a mask
// of single channels acts like a full one.
bool colorMask = true;
// Targets for positions outside the frame buffer. The accessors set them to 0 on each such access,
// so a stray read gives 0 and a stray write is lost.
unsigned short dummyDepth;
unsigned dummyPixel;

// Takes the lock itself and copies the name and arguments. The default of -1 marks a call that has
// no entry in draws.
void note(const char *name, std::initializer_list<double> args, int drawn = -1) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  state.calls.push_back({name, args, GetCurrentThreadId(), drawn});
}

GLuint hardwareBuffer() { return note("glGetHardwareBufferVTEXT", {}), state.hardwareAnswer; }
// Returns 1 even when surfaces are refused, so a refusal shows only in the null pointer stored
// through surface.
GLuint createSurface(void **surface, GLuint planes) {
  note("glCreateSurfaceVTEXT", {double(planes)});
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (state.surfacesRefused)
    return *surface = nullptr, 1;
  // The state owns the surface through a unique_ptr, so the raw pointer handed out stays valid
  // while the vector grows, until a reset drops the whole state.
  state.surfaces.push_back(std::make_unique<RecordedSurface>());
  state.surfaces.back()->planes = planes;
  *surface = state.surfaces.back().get();
  return 1;
}
bool inside(int x, int y) { return x >= 0 && y >= 0 && x < state.fbWidth && y < state.fbHeight; }
// y is the rectangle's lowest row in GL's upward window coordinates, as the
// device module's surfaces take it.
GLuint saveSurface(void *surface, GLint x, GLint y, GLsizei width, GLsizei height, GLuint planes) {
  // The planes are only logged here: colours and depths are both copied, and the choice between
  // them is made on restoring.
  note("glSaveSurfaceVTEXT", {double(x), double(y), double(width), double(height), double(planes)});
  std::lock_guard<std::recursive_mutex> guard(lock);
  auto *s = static_cast<RecordedSurface *>(surface);
  if (!s)
    return 1;
  s->x = x, s->bottom = y, s->width = width, s->height = height;
  // Zero fill first, so that parts of the rectangle outside the window have a defined value.
  s->colors.assign(size_t(width) * size_t(height), 0);
  s->depths.assign(size_t(width) * size_t(height), 0);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      if (inside(x + c, s->bottom + r)) {
        // Rows are packed from the lowest up. For a 4 x 3 rectangle at (10, 48), pixel (11, 49)
        // has r = 1 and c = 1 and goes to index 5.
        s->colors[size_t(r) * width + c] = recordingGl_pixel(x + c, s->bottom + r);
        s->depths[size_t(r) * width + c] = recordingGl_depth(x + c, s->bottom + r);
      }
  return 1;
}
// Draws at the position given in the call, not at the one stored with the surface, so a wrong
// position shows up as misplaced pixels.
GLuint restoreSurface(void *surface, GLint x, GLint y, GLsizei width, GLsizei height, GLuint planes) {
  note("glRestoreSurfaceVTEXT", {double(x), double(y), double(width), double(height), double(planes)});
  std::lock_guard<std::recursive_mutex> guard(lock);
  auto *s = static_cast<RecordedSurface *>(surface);
  if (!s)
    return 1;
  const int bottom = y;
  // The smaller of the requested and saved sizes limits the copy, which keeps the index within the
  // saved vectors. The row step stays the saved width, even when fewer columns are drawn.
  for (int r = 0; r < std::min(height, s->height); ++r)
    for (int c = 0; c < std::min(width, s->width); ++c)
      if (inside(x + c, bottom + r)) {
        // Bit 2 selects colours and bit 4 depths, so planes of 6 would restore both and 2 leaves
        // the depths alone.
        if (planes & 2)
          recordingGl_pixel(x + c, bottom + r) = s->colors[size_t(r) * s->width + c];
        if (planes & 4)
          recordingGl_depth(x + c, bottom + r) = s->depths[size_t(r) * s->width + c];
      }
  return 1;
}
// Only logs the pointer. The surface itself lives on until the next reset, so the pointers in
// freedSurfaces can still be compared with those in surfaces.
GLuint freeSurface(void *surface) {
  note("glFreeSurfaceVTEXT", {});
  std::lock_guard<std::recursive_mutex> guard(lock);
  state.freedSurfaces.push_back(surface);
  return 1;
}

// Follows the DescribePixelFormat convention: the result is the highest format index, here 2, or 0
// for an index out of range. A null pfd just asks for that number.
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

// The reference points into fbColor, so it is good only until glViewport changes the size or a
// reset. In a 200-wide window, (20, 60) is element 60 * 200 + 20 = 12020.
unsigned &recordingGl_pixel(int x, int y) {
  return inside(x, y) ? state.fbColor[size_t(y) * state.fbWidth + x] : (dummyPixel = 0);
}
unsigned short &recordingGl_depth(int x, int y) {
  return inside(x, y) ? state.fbDepth[size_t(y) * state.fbWidth + x] : (dummyDepth = 0);
}

void recordingGl_reset() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  // This also destroys the recorded surfaces and shrinks the frame buffer to 0 x 0, so pointers
  // and references taken earlier must not be used again.
  state = RecordingGl{};
  vertexPointer = colorPointer = texCoordPointer = Client{};
  currentColor = 0;
  rasterX = rasterY = 0;
  colorMask = true;
  Win32KernelRoute route{};
  route.describePixelFormat = &describe;
  route.setPixelFormat = &setFormat;
  win32_setKernelRoute(&route);
  win32_setSwapHook(&swap);
}

// Returns copies, so a test can keep the result while it clears the log or makes further calls.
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
  // The counter is not touched by a reset, so a handle is not handed out twice within a run. The
  // first one is 0x110.
  static uintptr_t next = 0x100;
  HGLRC context = reinterpret_cast<HGLRC>(next += 0x10);
  note("wglCreateContext", {double(uintptr_t(context))});
  state.contexts.push_back(context);
  return context;
}
extern "C" BOOL wglMakeCurrent(HDC, HGLRC context) {
  note("wglMakeCurrent", {double(uintptr_t(context))});
  // The failure switch applies to binding a context; releasing with a null context still succeeds.
  return context && state.makeCurrentFails ? FALSE : TRUE;
}
extern "C" BOOL wglDeleteContext(HGLRC context) {
  note("wglDeleteContext", {double(uintptr_t(context))});
  state.deletedContexts.push_back(context);
  return TRUE;
}
extern "C" FARPROC wglGetProcAddress(LPCSTR name) {
  note("wglGetProcAddress", {});
  // Logged before the switch below is looked at, so the lookups can be checked even when they find
  // nothing.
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
// Arguments are stored as double, which holds 32-bit integers and floats exactly, so tests can
// compare them with ==.
#define NOTE1(name, T1) \
  extern "C" void name(T1 a) { note(#name, {double(a)}); }
#define NOTE2(name, T1, T2) \
  extern "C" void name(T1 a, T2 b) { note(#name, {double(a), double(b)}); }
#define NOTE3(name, T1, T2, T3) \
  extern "C" void name(T1 a, T2 b, T3 c) { note(#name, {double(a), double(b), double(c)}); }
#define NOTE4(name, T1, T2, T3, T4) \
  extern "C" void name(T1 a, T2 b, T3 c, T4 d) { note(#name, {double(a), double(b), double(c), double(d)}); }

// The parameter types have to match the declarations in GL/gl.h, otherwise these definitions
// conflict with them.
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
NOTE0(glFinish)
NOTE0(glEnd)
NOTE1(glBegin, GLenum)
NOTE3(glVertex3i, GLint, GLint, GLint)

extern "C" void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  note("glViewport", {double(x), double(y), double(width), double(height)});
  std::lock_guard<std::recursive_mutex> guard(lock);
  // Setting the same size again keeps the pixels. Going from 200 x 100 to 120 x 60 replaces both
  // buffers with zeros.
  if (width != state.fbWidth || height != state.fbHeight) {
    state.fbWidth = width, state.fbHeight = height;
    state.fbColor.assign(size_t(width) * size_t(height), 0);
    state.fbDepth.assign(size_t(width) * size_t(height), 0);
  }
}
extern "C" GLenum glGetError(void) {
  note("glGetError", {});
  // Holds a single error, the latest one raised, and reading it clears it.
  GLenum e = state.pendingError;
  state.pendingError = GL_NO_ERROR;
  return e;
}
extern "C" void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  note("glColorMask", {double(r), double(g), double(b), double(a)});
  colorMask = r || g || b || a;
}
extern "C" void glRasterPos2i(GLint x, GLint y) {
  note("glRasterPos2i", {double(x), double(y)});
  rasterX = x, rasterY = y;
}
extern "C" void glRasterPos3i(GLint x, GLint y, GLint z) {
  note("glRasterPos3i", {double(x), double(y), double(z)});
  rasterX = x, rasterY = y;
}
// Only what the plug-in uses: RGBA bytes and 16-bit depths.
extern "C" void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                             void *data) {
  note("glReadPixels", {double(x), double(y), double(width), double(height), double(format), double(type)});
  std::lock_guard<std::recursive_mutex> guard(lock);
  // Row 0 of the result is the lowest row, y. Rows follow each other without padding, whatever
  // glPixelStorei was told: depth rows of 3 pixels lie 6 bytes apart.
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      size_t k = size_t(r) * width + c;
      if (format == GL_RGBA && type == GL_UNSIGNED_BYTE) {
        unsigned p = recordingGl_pixel(x + c, y + r);
        unsigned char *out = static_cast<unsigned char *>(data) + 4 * k;
        // Reorders 0xAARRGGBB into red, green, blue, alpha bytes: 0x11223344 is returned as 22 33
        // 44 11.
        out[0] = p >> 16, out[1] = p >> 8, out[2] = p, out[3] = p >> 24;
      } else if (format == GL_DEPTH_COMPONENT && type == GL_UNSIGNED_SHORT) {
        static_cast<unsigned short *>(data)[k] = recordingGl_depth(x + c, y + r);
      } else {
        // Any other format and type pair leaves the caller's memory untouched and is reported by
        // the next glGetError.
        state.pendingError = GL_INVALID_ENUM;
      }
    }
}
extern "C" void glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *data) {
  note("glDrawPixels", {double(width), double(height), double(format), double(type)});
  std::lock_guard<std::recursive_mutex> guard(lock);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      size_t k = size_t(r) * width + c;
      if (format == GL_RGBA && type == GL_UNSIGNED_BYTE) {
        const unsigned char *in = static_cast<const unsigned char *>(data) + 4 * k;
        // The mask holds back colours only. Depths below are written regardless of it, and of the
        // depth function and test, which are logged but not simulated.
        if (colorMask)
          recordingGl_pixel(rasterX + c, rasterY + r) =
              unsigned(in[3]) << 24 | unsigned(in[0]) << 16 | unsigned(in[1]) << 8 | in[2];
      } else if (format == GL_DEPTH_COMPONENT && type == GL_UNSIGNED_SHORT) {
        recordingGl_depth(rasterX + c, rasterY + r) = static_cast<const unsigned short *>(data)[k];
      }
    }
}
extern "C" void glTexImage2D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height, GLint border,
                             GLenum format, GLenum type, const void *pixels) {
  note("glTexImage2D", {double(target), double(level), double(internal), double(width), double(height),
                        double(border), double(format), double(type)});
  std::lock_guard<std::recursive_mutex> guard(lock);
  // A power of two shares no bit with its predecessor: 64 & 63 is 0, while 96 & 95 is 64. The n >
  // 0 test keeps 0 from passing.
  auto power = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
  if (!power(width) || !power(height)) {
    // Refused before anything is stored, so texImage and its size still describe the last accepted
    // image.
    state.pendingError = GL_INVALID_VALUE;
    return;
  }
  const unsigned char *in = static_cast<const unsigned char *>(pixels);
  // Copies four bytes per pixel whatever format says, so pixels has to point to width * height * 4
  // readable bytes.
  state.texImage.assign(in, in + size_t(width) * size_t(height) * 4);
  state.texWidth = width, state.texHeight = height;
}

extern "C" void glPolygonStipple(const GLubyte *mask) {
  // The pattern is 32 rows of 4 bytes. Logged are the first two bytes of row 0 and the first byte
  // of rows 1 and 31, enough to tell patterns and their row order apart.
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
  if (array == GL_TEXTURE_COORD_ARRAY)
    state.texCoordArray = true;
}
extern "C" void glDisableClientState(GLenum array) {
  note("glDisableClientState", {double(array)});
  if (array == GL_VERTEX_ARRAY)
    state.vertexArray = false;
  if (array == GL_COLOR_ARRAY)
    state.colorArray = false;
  if (array == GL_TEXTURE_COORD_ARRAY)
    state.texCoordArray = false;
}
extern "C" void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
  note("glVertexPointer", {double(size), double(type), double(stride)});
  vertexPointer = {size, stride, pointer};
}
extern "C" void glColorPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
  note("glColorPointer", {double(size), double(type), double(stride)});
  colorPointer = {size, stride, pointer};
}
extern "C" void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
  note("glTexCoordPointer", {double(size), double(type), double(stride)});
  texCoordPointer = {size, stride, pointer};
}
extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  // Takes a snapshot of the vertices at call time, so the caller may refill its arrays afterwards
  // without changing the record.
  GlDrawn d{mode, first, count, vertexPointer.size, {}, {}, currentColor, {}};
  // k counts from the start of the array, not from first: with first = 4 and a stride of 12,
  // reading begins at byte 48.
  for (int k = first; k < first + count; ++k) {
    if (state.vertexArray && vertexPointer.pointer) {
      const float *v = reinterpret_cast<const float *>(static_cast<const char *>(vertexPointer.pointer) +
                                                       size_t(k) * size_t(vertexPointer.stride));
      d.xyz.insert(d.xyz.end(), {v[0], v[1], vertexPointer.size > 2 ? v[2] : 0.0f});
    }
    if (state.colorArray && colorPointer.pointer) {
      const GLubyte *c = static_cast<const GLubyte *>(colorPointer.pointer) + size_t(k) * size_t(colorPointer.stride);
      // The fourth colour byte is left out, so these values are 0x00RRGGBB, unlike currentColor,
      // which carries alpha.
      d.colors.push_back(unsigned(c[0]) << 16 | unsigned(c[1]) << 8 | c[2]);
    }
    if (state.texCoordArray && texCoordPointer.pointer) {
      const float *t = reinterpret_cast<const float *>(static_cast<const char *>(texCoordPointer.pointer) +
                                                       size_t(k) * size_t(texCoordPointer.stride));
      d.st.insert(d.st.end(), {t[0], t[1]});
    }
  }
  std::lock_guard<std::recursive_mutex> guard(lock);
  // The draw is stored before its call, so that size() - 1 is its index; both happen under one
  // lock, so another thread's draw cannot come between them.
  state.draws.push_back(d);
  state.calls.push_back({"glDrawArrays", {double(mode), double(first), double(count)}, GetCurrentThreadId(),
                         int(state.draws.size() - 1)});
}
