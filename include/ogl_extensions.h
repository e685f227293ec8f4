// The extension functions the client driver hands out through
// DrvGetProcAddress (wglGetProcAddress): the hardware-buffer query, surface
// save and restore, buffer regions and the swap hint. They act on the
// calling thread's current context and reach the device module through its
// DsmPublicContext; a null region or surface, or no current context, makes
// them do nothing (and answer 0 where they answer). Region handles are the
// addresses of the regions, so they are pointer-sized.
#pragma once

#include <GL/gl.h>
#include <cstdint>

typedef void *OglRegionHandle;

// 0 without a hardware back-left and depth buffer, else 3 with texture
// hardware, 1 without.
GLuint glGetHardwareBufferVTEXT(void);
GLuint glCreateSurfaceVTEXT(void **surface, GLuint planes);
GLuint glSaveSurfaceVTEXT(void *surface, GLint x, GLint y, GLsizei width, GLsizei height, GLuint planes);
GLuint glRestoreSurfaceVTEXT(void *surface, GLint x, GLint y, GLsizei width, GLsizei height, GLuint planes);
GLuint glFreeSurfaceVTEXT(void *surface);
OglRegionHandle glNewBufferRegion(GLenum type);
void glReadBufferRegion(OglRegionHandle region, GLint x, GLint y, GLsizei width, GLsizei height);
void glDrawBufferRegion(OglRegionHandle region, GLint x, GLint y, GLsizei width, GLsizei height, GLint xDest,
                        GLint yDest);
void glDeleteBufferRegion(OglRegionHandle region);
GLuint glBufferRegionEnabled(void);
void glAddSwapHintRectWIN(GLint x, GLint y, GLsizei width, GLsizei height);

// The types a caller of DrvGetProcAddress casts the addresses to.
typedef decltype(&glGetHardwareBufferVTEXT) OglGetHardwareBufferFn;
typedef decltype(&glCreateSurfaceVTEXT) OglCreateSurfaceFn;
typedef decltype(&glSaveSurfaceVTEXT) OglSaveSurfaceFn;
typedef decltype(&glRestoreSurfaceVTEXT) OglRestoreSurfaceFn;
typedef decltype(&glFreeSurfaceVTEXT) OglFreeSurfaceFn;
typedef decltype(&glNewBufferRegion) OglNewBufferRegionFn;
typedef decltype(&glReadBufferRegion) OglReadBufferRegionFn;
typedef decltype(&glDrawBufferRegion) OglDrawBufferRegionFn;
typedef decltype(&glDeleteBufferRegion) OglDeleteBufferRegionFn;
typedef decltype(&glBufferRegionEnabled) OglBufferRegionEnabledFn;
typedef decltype(&glAddSwapHintRectWIN) OglAddSwapHintRectFn;

// A buffer region (class 2): its planes, its device surface and the
// rectangle of its last read.
struct OglBufferRegion {
  uint32_t planes; // 1 << region type: 1 front, 2 back, 4 depth, 8 stencil
  void *surface;
  int32_t x, y, width, height;
};
