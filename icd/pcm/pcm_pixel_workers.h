// The pipeline's side of glBitmap, glCopyPixels, glDrawPixels and
// glReadPixels: pending validation first, so that the device has seen every
// state change and the fog-mode bits of the raster fog value are current,
// then the device's pixel operation with the caller's arguments unchanged.
#pragma once

#include <GL/gl.h>

void vtPcm_bitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                  const GLubyte *bitmap);
void vtPcm_copyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type);
void vtPcm_drawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels);
void vtPcm_readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels);
