// The transform and viewport groups (matrix mode, clip planes, viewport,
// depth range) and the client vertex arrays: the immediate entries and the
// unvalidated setters glPopAttrib restores through.
#pragma once

#include <GL/gl.h>
#include <cstdint>

void vtOcm_glMatrixMode(GLenum mode);
void vtOcm_glClipPlane(GLenum plane, const GLdouble *equation);
void vtOcm_glDepthRange(GLclampd near_val, GLclampd far_val);
void vtOcm_glViewport(GLint x, GLint y, GLsizei width, GLsizei height);

// No glBegin test, no argument test, no deferred save; each compares,
// stores and notifies a change (the matrix mode notifies nothing).
void vtOgl_setMatrixMode(GLenum mode);
void vtOgl_setClipPlane(uint32_t index, const float plane[4]); // eye coordinates
void vtOgl_setViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void vtOgl_setDepthRange(float near_val, float far_val);

void vtOcm_glVertexPointer(GLint size, GLenum type, GLsizei stride, const void *pointer);
void vtOcm_glNormalPointer(GLenum type, GLsizei stride, const void *pointer);
void vtOcm_glColorPointer(GLint size, GLenum type, GLsizei stride, const void *pointer);
void vtOcm_glIndexPointer(GLenum type, GLsizei stride, const void *pointer);
void vtOcm_glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void *pointer);
void vtOcm_glEdgeFlagPointer(GLsizei stride, const void *pointer);
void vtOcm_glInterleavedArrays(GLenum format, GLsizei stride, const void *pointer);

// The largest viewport width and height.
inline constexpr GLsizei OGL_MAX_VIEWPORT_DIM = 2048;
