// Rectangles, bitmaps and the pixel operations (glCopyPixels, glDrawPixels,
// glReadPixels): their error orders, what each render mode does with them,
// the lazy depth and stencil buffers they need, and the feedback item of the
// raster position.
#pragma once

#include <GL/gl.h>
#include <cstdint>

void vtOcm_glRectd(GLdouble x1, GLdouble y1, GLdouble x2, GLdouble y2);
void vtOcm_glRectdv(const GLdouble *a, const GLdouble *b);
void vtOcm_glRectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2);
void vtOcm_glRectfv(const GLfloat *a, const GLfloat *b);
void vtOcm_glRecti(GLint x1, GLint y1, GLint x2, GLint y2);
void vtOcm_glRectiv(const GLint *a, const GLint *b);
void vtOcm_glRects(GLshort x1, GLshort y1, GLshort x2, GLshort y2);
void vtOcm_glRectsv(const GLshort *a, const GLshort *b);

void vtOcm_glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                    const GLubyte *bitmap);
void vtOcm_glCopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type);
void vtOcm_glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels);
void vtOcm_glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels);

// One feedback item for the current raster position: the token, then the
// position, colour or index and texture coordinates the feedback type asks
// for. Only in feedback mode.
void vtOgl_writeRasterFeedback(uint32_t token);
