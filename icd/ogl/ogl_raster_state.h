// Point, line and polygon state: sizes and widths, the line stipple,
// culling, facing, polygon modes and offset, and the polygon stipple.
#pragma once

#include <GL/gl.h>
#include <cstdint>

void vtOcm_glPointSize(GLfloat size);
void vtOcm_glLineWidth(GLfloat width);
void vtOcm_glLineStipple(GLint factor, GLushort pattern);
void vtOcm_glCullFace(GLenum mode);
void vtOcm_glFrontFace(GLenum mode);
void vtOcm_glPolygonMode(GLenum face, GLenum mode);
void vtOcm_glPolygonOffset(GLfloat factor, GLfloat units);
void vtOcm_glPolygonStipple(const GLubyte *mask);

// Without test, validation or deferred save: compare, store and notify as
// the entries do. What the attribute stack restores through.
void vtOgl_setPointSize(float size);
void vtOgl_setLineWidth(float width);
void vtOgl_setLineStipple(int32_t factor, uint16_t pattern);
void vtOgl_setCullFace(GLenum mode);
void vtOgl_setFrontFace(GLenum mode);
void vtOgl_setPolygonMode(GLenum face, GLenum mode); // another face does nothing
void vtOgl_setPolygonOffset(float factor, float units);
void vtOgl_setPolygonStipple(const uint32_t rows[32]); // always stores and notifies
