// The evaluator grids (GL_EVAL_BIT) and their entries.
#pragma once

#include <GL/gl.h>
#include <cstdint>

// Store a grid with no test, no error and no attribute save: what the
// attribute stack restores through.
void vtOgl_setMap1Grid(int32_t segments, float start, float end);
void vtOgl_setMap2Grid(int32_t uSegments, float uStart, float uEnd, int32_t vSegments, float vStart, float vEnd);

void vtOcm_glMapGrid1f(GLint un, GLfloat u1, GLfloat u2);
void vtOcm_glMapGrid1d(GLint un, GLdouble u1, GLdouble u2);
void vtOcm_glMapGrid2f(GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2);
void vtOcm_glMapGrid2d(GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2);
